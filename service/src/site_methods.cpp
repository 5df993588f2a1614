// The welcome page's links.
#include "methods.h"

#include "common/text.h"

#include <algorithm>

namespace svc::site {

Json getLoginHtml(Call& call)
{
    const std::string channel = call.optionalText("qd", 20);
    Json help = Json::array();
    for (const auto& l : call.db().welcomeLinks(channel)) {
        // The table only holds http(s) addresses and digit colours; a row that somehow does not
        // is left out rather than handed to the system opener or ending the client's list.
        const bool urlOk = l.aurl.empty() || l.aurl.rfind("http://", 0) == 0 || l.aurl.rfind("https://", 0) == 0;
        const bool colourOk = !l.acolor.empty()
            && std::all_of(l.acolor.begin(), l.acolor.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!urlOk || !colourOk)
            continue;
        Json row = Json::object();
        row["atitle"] = l.atitle;
        row["aurl"] = l.aurl;
        row["acolor"] = l.acolor;
        row["fontjia"] = l.fontjia;
        row["isbold"] = l.isbold;
        row["ishang"] = l.ishang;
        help.push_back(std::move(row));
    }
    return Json{{"help", std::move(help)}};
}

} // namespace svc::site
