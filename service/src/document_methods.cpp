// Documents of one-part and two-part modules: saving, quick input, and a document's lines.
#include "methods.h"
#include "module_rules.h"

#include "common/text.h"

#include <ctime>
#include <functional>
#include <random>
#include <set>

namespace svc::documents {

namespace {

constexpr int kChoiceRows = 50;
constexpr size_t kFieldMax = 250;
constexpr size_t kMemoMax = 2000;
constexpr size_t kCellMax = 1000;
constexpr size_t kLinesMax = 1000;
constexpr size_t kHeadBytes = 64 * 1024;
constexpr size_t kLinesBytes = 2 * 1024 * 1024;
constexpr size_t kLikeMax = 250;
constexpr int kNumberTries = 10;

// f21, and for one-part modules f28, are the multi-line fields.
bool isMemo(int index, std::string_view mtype) { return index == 20 || (mtype == "one" && index == 27); }

std::array<std::string, 28> headParam(const Call& call, std::string_view mtype)
{
    const std::string* raw = call.find("jdataf");
    if (!raw || raw->size() > kHeadBytes)
        badParam("jdataf");
    const Json j = parseJsonParam(*raw, "jdataf");
    if (!j.is_object())
        badParam("jdataf");
    std::array<std::string, 28> f;
    for (const auto& [key, value] : j.items()) {
        const auto i = headFieldIndex(key, mtype);
        if (!i || !value.is_string())
            badParam("jdataf");
        const std::string& v = value.get_ref<const std::string&>();
        if (text::utf8Length(v) > (isMemo(*i, mtype) ? kMemoMax : kFieldMax))
            badParam(key);
        f[static_cast<size_t>(*i)] = v;
    }
    if (!isIsoDate(f[0]))
        throw ApiError(Failure::BadDate);
    return f;
}

// The lines of a two-part document in the order sent. A line whose first column is empty is
// left out and the lines after it kept, the way printing treats the same grid.
std::vector<DocumentLine> linesParam(const Call& call)
{
    const std::string* raw = call.find("jdatas");
    if (!raw || raw->size() > kLinesBytes)
        badParam("jdatas");
    const Json j = parseJsonParam(*raw, "jdatas");
    if (!j.is_array() || j.size() > kLinesMax)
        badParam("jdatas");
    std::vector<DocumentLine> lines;
    for (const auto& row : j) {
        if (!row.is_object())
            badParam("jdatas");
        DocumentLine line;
        for (const auto& [key, value] : row.items()) {
            const auto i = lineColumnIndex(key);
            if (!i || !value.is_string() || text::utf8Length(value.get_ref<const std::string&>()) > kCellMax)
                badParam("jdatas");
            line[static_cast<size_t>(*i)] = value.get<std::string>();
        }
        if (!line[0].empty())
            lines.push_back(std::move(line));
    }
    return lines;
}

// "yyyyMMddHHmmss" in the service's zone and four random digits.
std::string newDocumentNumber(const Call& call)
{
    const std::time_t t = static_cast<std::time_t>(call.now + call.settings().tzOffsetMinutes * 60);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[16];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &tm);
    thread_local std::mt19937 random{std::random_device{}()};
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04u", static_cast<unsigned>(random() % 10000));
    return std::string(stamp) + digits;
}

std::string echoPrint(const Call& call)
{
    const std::string* v = call.find("isprint");
    return v && *v == "yes" ? "yes" : "no";
}

Json save(Call& call, std::string_view mtype, bool update)
{
    const ModuleRecord m = call.requireModuleAccess("fjzb", mtype);
    const Caller& me = call.me();
    const std::string isprint = echoPrint(call);

    if (!update) {
        if (!me.isAdmin() && !me.has("0"))
            throw ApiError(Failure::NoAdd);
        DocumentRecord d;
        d.moduleId = m.id;
        d.fuser = me.user.login;
        d.fname = me.user.displayName.empty() ? me.user.login : me.user.displayName;
        d.f = headParam(call, mtype);
        const std::vector<DocumentLine> lines = mtype == "two" ? linesParam(call) : std::vector<DocumentLine>{};
        for (int attempt = 0; attempt < kNumberTries; ++attempt) {
            d.fno = newDocumentNumber(call);
            if (call.db().insertDocument(me.user.accountId, d, mtype == "two" ? &lines : nullptr, call.now))
                return {{"msg", "addok"}, {"isprint", isprint}};
        }
        throw ApiError(Failure::Server);
    }

    const std::string fno = call.text("id", 40);
    const auto doc = call.db().documentInModule(me.user.accountId, m.id, fno);
    if (!doc)
        throw ApiError(Failure::NotFound, kNoSuchDocument);
    if (!me.isAdmin() && doc->fuser != me.user.login)
        throw ApiError(Failure::NotOwner);
    const auto f = headParam(call, mtype);
    const std::vector<DocumentLine> lines = mtype == "two" ? linesParam(call) : std::vector<DocumentLine>{};
    if (!call.db().updateDocument(me.user.accountId, m.id, fno, f, mtype == "two" ? &lines : nullptr, call.now))
        throw ApiError(Failure::NotFound, kNoSuchDocument);
    return {{"msg", "editok"}, {"isprint", isprint}};
}

// `xkey`: 1 to `count` keys joined by "^", each a key of the kind, none twice.
std::vector<int> choiceKeys(const Call& call, const std::function<std::optional<int>(const std::string&)>& index,
                            std::vector<std::string>& keys, size_t count)
{
    keys = text::split(call.text("xkey", 400), '^');
    std::vector<int> positions;
    std::set<int> seen;
    for (const auto& k : keys) {
        const auto i = index(k);
        if (!i || !seen.insert(*i).second)
            badParam("xkey");
        positions.push_back(*i);
    }
    if (keys.empty() || keys.size() > count)
        badParam("xkey");
    return positions;
}

Json choicesReply(const std::vector<std::string>& keys, const std::vector<std::vector<std::string>>& rows,
                  const std::string& xkey)
{
    Json items = Json::array();
    for (const auto& row : rows) {
        Json item = Json::object();
        for (size_t i = 0; i < keys.size(); ++i)
            item[keys[i]] = row[i];
        items.push_back(std::move(item));
    }
    return {{"items", std::move(items)}, {"xkey", xkey}};
}

Json headChoices(Call& call, std::string_view mtype)
{
    const ModuleRecord m = call.requireModuleAccess("fjzb", mtype);
    std::vector<std::string> keys;
    const auto positions = choiceKeys(
        call, [&](const std::string& k) { return headFieldIndex(k, mtype); }, keys,
        static_cast<size_t>(headFieldCount(mtype)));
    const std::string like = call.optionalText("xlike", kLikeMax);
    const auto rows = call.db().headChoices(call.me().user.accountId, m.id, positions, like, kChoiceRows);
    return choicesReply(keys, rows, text::join(keys, "^"));
}

} // namespace

Json oneHeadChoices(Call& call) { return headChoices(call, "one"); }
Json oneInsert(Call& call) { return save(call, "one", false); }
Json oneUpdate(Call& call) { return save(call, "one", true); }

Json twoHeadChoices(Call& call) { return headChoices(call, "two"); }
Json twoInsert(Call& call) { return save(call, "two", false); }
Json twoUpdate(Call& call) { return save(call, "two", true); }

Json twoLineChoices(Call& call)
{
    const ModuleRecord m = call.requireModuleAccess("fjzb", "two");
    std::vector<std::string> keys;
    const auto positions = choiceKeys(call, [](const std::string& k) { return lineColumnIndex(k); }, keys, 21);
    const std::string like = call.optionalText("xlike", kLikeMax);
    const auto rows = call.db().lineChoices(call.me().user.accountId, m.id, positions, like, kChoiceRows);
    return choicesReply(keys, rows, text::join(keys, "^"));
}

Json twoLines(Call& call)
{
    const ModuleRecord m = call.requireModuleAccess("fjzb", "two");
    const auto doc = call.db().documentInModule(call.me().user.accountId, m.id, call.text("fno", 40));
    if (!doc)
        throw ApiError(Failure::NotFound, kNoSuchDocument);
    Json items = Json::array();
    for (const auto& line : call.db().documentLines(doc->id)) {
        Json item = Json::object();
        for (size_t i = 0; i < line.size(); ++i)
            item["txt" + std::to_string(i + 1)] = line[i];
        items.push_back(std::move(item));
    }
    const std::string* isedit = call.find("isedit");
    if (!isedit || *isedit != "yes")
        return {{"items", std::move(items)}};
    Json data = moduleTemplate(m);
    data["isedit"] = "yes";
    data["items"] = std::move(items);
    return data;
}

} // namespace svc::documents
