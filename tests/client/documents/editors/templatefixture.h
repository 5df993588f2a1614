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

// A two-part module: head f1..f21, columns txt1 品名, txt2 数量, txt3 单价 (formula 数量 × 单价 -> 金额),
// txt4 金额 with its total in head field f5; the other columns hidden; txt1 offers combination input.
inline Json moduleTwo()
{
    Json mjson = Json::object();
    for (int n = 1; n <= 21; ++n)
        mjson["f" + std::to_string(n)] = fieldEntry(n, n == 1 ? "日期" : n == 5 ? "合计金额" : "字段" + std::to_string(n),
                                                    10 + ((n - 1) % 3) * 320, 10 + ((n - 1) / 3) * 50);
    const char* captions[] = {"品名", "数量", "单价", "金额"};
    for (int n = 1; n <= 21; ++n) {
        Json c{{"name", "txt" + std::to_string(n)}, {"caption", n <= 4 ? captions[n - 1] : "列" + std::to_string(n)},
               {"visible", n <= 4}, {"width", 120}, {"gorder", n - 1}, {"ismore", false}, {"more", ""},
               {"issum", false}, {"sum1", ""}, {"sum2", ""}, {"sum3", ""}, {"isheji", false}, {"heji", "0"}};
        mjson["txt" + std::to_string(n)] = c;
    }
    mjson["txt3"]["issum"] = true;
    mjson["txt3"]["sum1"] = "txt2";
    mjson["txt3"]["sum2"] = "乘";
    mjson["txt3"]["sum3"] = "txt4";
    mjson["txt4"]["isheji"] = true;
    mjson["txt4"]["heji"] = "f5";
    mjson["txt1"]["ismore"] = true;
    mjson["txt1"]["more"] = "txt1^txt3";
    return Json{{"mjson", mjson}, {"mprint", ""}, {"mwidth", 1200}, {"mheight", 800}, {"gmheight", 300},
                {"mbtn", "开单"}, {"musers", "alice,"}, {"mclass", "销售"}, {"madmin", "alice"}, {"mtitle", "销售订单"}};
}

inline std::string envelope(const Json& data)
{
    Json d = data;
    d["code"] = 200;
    d["msg"] = "ok";
    return Json{{"ret", 200}, {"msg", ""}, {"data", d}}.dump();
}

} // namespace fixture
