#pragma once
// Module templates for tests, built the way the service hands them out.
#include <nlohmann/json.hpp>
#include <string>

using Json = nlohmann::ordered_json;

namespace fixture {

inline Json fieldEntry(int n, const std::string& caption, int left, int top, bool visible = true)
{
    return Json{{"name", "f" + std::to_string(n)}, {"caption", caption}, {"visible", visible}, {"left", left},
                {"top", top}, {"width", 300}, {"height", 40}, {"taborder", n}, {"ishao", false}, {"ismore", false},
                {"more", ""}};
}

// A one-part module: 28 fields in two columns; field 2 "客户", field 3 "单号" numbered.
inline Json moduleOne()
{
    Json mjson = Json::object();
    for (int n = 1; n <= 28; ++n) {
        std::string caption = n == 1 ? "日期" : n == 2 ? "客户" : n == 3 ? "单号" : "字段" + std::to_string(n);
        mjson["f" + std::to_string(n)] = fieldEntry(n, caption, 10 + ((n - 1) % 2) * 320, 10 + ((n - 1) / 2) * 50);
    }
    mjson["f3"]["ishao"] = true;
    mjson["f2"]["ismore"] = true;
    mjson["f2"]["more"] = "f2^f4";
    return Json{{"mjson", mjson}, {"mprint", "{\"kovra_scene\":{}}"}, {"mwidth", 900}, {"mheight", 700},
                {"gmheight", 0}, {"mbtn", "开一单"}, {"musers", "alice,bob,"}, {"mclass", "销售"},
                {"madmin", "alice"}, {"mtitle", "销售单"}};
}

inline std::string envelope(const Json& data)
{
    Json d = data;
    d["code"] = 200;
    d["msg"] = "ok";
    return Json{{"ret", 200}, {"msg", ""}, {"data", d}}.dump();
}

} // namespace fixture
