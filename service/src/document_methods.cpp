// Documents of one-part and two-part modules: saving, quick input, and a document's lines.
#include "abuselimits.h"
#include "methods.h"
#include "module_rules.h"

#include "common/numbers.h"
#include "common/text.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <ctime>
#include <functional>
#include <random>
#include <set>

namespace svc::documents {

namespace {

// Most rows a quick-input reply lists; passed to the store's headChoices and lineChoices.
constexpr int kChoiceRows = 50;
// Length caps counted in UTF-8 characters by text::utf8Length: a single-line head field, a
// multi-line field, and one cell of a document line.
constexpr size_t kFieldMax = 250;
constexpr size_t kMemoMax = 2000;
constexpr size_t kCellMax = 1000;
// Most rows the jdatas array may hold, counted before empty-first-column rows are dropped, so 1001
// rows are refused even if most of them are empty.
constexpr size_t kLinesMax = 1000;
// Byte caps on the raw jdataf and jdatas text, checked before parsing so an oversized text is
// refused without being parsed.
constexpr size_t kHeadBytes = 64 * 1024;
constexpr size_t kLinesBytes = 2 * 1024 * 1024;
constexpr size_t kLikeMax = 250;
// Insert attempts per new document; tries 0 to 9 reach number widths of 4 to 10 random digits
// before the save fails with Server.
constexpr int kNumberTries = 10;

// f21, and for one-part modules f28, are the multi-line fields.
bool isMemo(int index, std::string_view mtype) { return index == 20 || (mtype == "one" && index == 27); }

// Parses jdataf, an object of head-field keys to strings, into a 28-slot array at the 0-based
// positions headFieldIndex gives for the type, so "f1" lands in f[0]. Unknown keys, non-string
// values and over-long texts refuse; fields not sent stay empty, and f[0] must pass isIsoDate
// whether sent or not.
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
        // The refusal names the offending key rather than jdataf, so the client can point at the
        // field.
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
    // A non-array or an array over kLinesMax refuses the whole request; rows are never cut to fit.
    if (!j.is_array() || j.size() > kLinesMax)
        badParam("jdatas");
    std::vector<DocumentLine> lines;
    for (const auto& row : j) {
        if (!row.is_object())
            badParam("jdatas");
        DocumentLine line;
        for (const auto& [key, value] : row.items()) {
            const auto i = lineColumnIndex(key);
            // Each key must be a known line column holding a string of at most kCellMax
            // characters; unsent columns of the line stay empty.
            if (!i || !value.is_string() || text::utf8Length(value.get_ref<const std::string&>()) > kCellMax)
                badParam("jdatas");
            line[static_cast<size_t>(*i)] = value.get<std::string>();
        }
        if (!line[0].empty())
            lines.push_back(std::move(line));
    }
    return lines;
}

// "yyyyMMddHHmmss" in the service's zone and four random digits, unique in the account. An account
// that saves thousands of documents a second finds a second's four digits taken: each third try
// after the first three adds two digits, so that a number is always found within a few tries.
std::string newDocumentNumber(const Call& call, int tries)
{
    // The service's zone offset is added to the epoch seconds and gmtime_r is used on the result,
    // so the stamp shows that zone's wall clock without changing the process zone; an offset of
    // 480 minutes adds 28800 seconds.
    const std::time_t t = static_cast<std::time_t>(call.now + call.settings().tzOffsetMinutes * 60);
    std::tm tm{};
    gmtime_r(&t, &tm);
    // 14 digits and the terminator fit in 16 bytes for any four-digit year.
    char stamp[16];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &tm);
    // One generator per thread, seeded once, so concurrent requests share no generator state and
    // need no lock.
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string number = stamp;
    // Worked widths: tries 0 to 2 give 4 digits, 3 to 5 give 6, 6 to 8 give 8, 9 gives 10; from
    // try 12 the width stays at 12.
    const int width = 4 + 2 * std::min(tries / 3, 4);
    for (int i = 0; i < width; ++i)
        number += static_cast<char>('0' + random() % 10);
    return number;
}

// Only the exact text "yes" is echoed as "yes"; an absent or any other value gives "no".
std::string echoPrint(const Call& call)
{
    const std::string* v = call.find("isprint");
    return v && *v == "yes" ? "yes" : "no";
}

// Inserts or updates one document. Insert needs admin or right "0", takes author and display name
// from the caller and retries with fresh numbers; update finds the document by number in this
// module and lets only its author or an admin replace head and lines. Both reply with a message
// and the echoed isprint.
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
        // An empty display name falls back to the login, so fname is never left empty for a caller
        // that has a login.
        d.fname = me.user.displayName.empty() ? me.user.login : me.user.displayName;
        d.f = headParam(call, mtype);
        // One-part modules take no lines; a null line pointer tells the store there is no line
        // part to write.
        const std::vector<DocumentLine> lines = mtype == "two" ? linesParam(call) : std::vector<DocumentLine>{};
        for (int attempt = 0; attempt < kNumberTries; ++attempt) {
            d.fno = newDocumentNumber(call, attempt);
            // A false return is answered with another attempt on a new, and from the fourth
            // attempt a longer, number.
            if (call.db().insertDocument(me.user.accountId, d, mtype == "two" ? &lines : nullptr, call.now))
                return {{"msg", "addok"}, {"isprint", isprint}};
        }
        throw ApiError(Failure::Server);
    }

    // `id` here is the document number (fno), at most 40 characters, not the row id.
    const std::string fno = call.text("id", 40);
    const auto doc = call.db().documentInModule(me.user.accountId, m.id, fno);
    if (!doc)
        throw ApiError(Failure::NotFound, kNoSuchDocument);
    if (!me.isAdmin() && doc->fuser != me.user.login)
        throw ApiError(Failure::NotOwner);
    // Head and lines are parsed only after the ownership check, so a refused caller's body is
    // never parsed.
    const auto f = headParam(call, mtype);
    const std::vector<DocumentLine> lines = mtype == "two" ? linesParam(call) : std::vector<DocumentLine>{};
    // A false return from the store is reported the same way as a missing document.
    if (!call.db().updateDocument(me.user.accountId, m.id, fno, f, mtype == "two" ? &lines : nullptr, call.now))
        throw ApiError(Failure::NotFound, kNoSuchDocument);
    return {{"msg", "editok"}, {"isprint", isprint}};
}

// `xkey`: 1 to `count` keys joined by "^", each a key of the kind, none twice.
std::vector<int> choiceKeys(const Call& call, const std::function<std::optional<int>(const std::string&)>& index,
                            std::vector<std::string>& keys, size_t count)
{
    // Keys are checked one by one first (unknown or repeated refuses), then the count: e.g. with a
    // count of 21, 22 distinct valid keys still refuse.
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

// Row i's value j is placed under keys[j], so each row must hold at least as many values as there
// are keys; xkey is echoed rejoined from the checked keys.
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

// Distinct values for up to headFieldCount(mtype) head fields, optionally narrowed by xlike, at
// most kChoiceRows rows.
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

// Entry points fix the module type and, for saving, whether the request inserts or updates.
Json oneHeadChoices(Call& call) { return headChoices(call, "one"); }
Json oneInsert(Call& call) { return save(call, "one", false); }
Json oneUpdate(Call& call) { return save(call, "one", true); }

Json twoHeadChoices(Call& call) { return headChoices(call, "two"); }
Json twoInsert(Call& call) { return save(call, "two", false); }
Json twoUpdate(Call& call) { return save(call, "two", true); }

// Like headChoices, but the keys are line columns of two-part documents, at most 21 of them.
Json twoLineChoices(Call& call)
{
    const ModuleRecord m = call.requireModuleAccess("fjzb", "two");
    std::vector<std::string> keys;
    const auto positions = choiceKeys(call, [](const std::string& k) { return lineColumnIndex(k); }, keys, 21);
    const std::string like = call.optionalText("xlike", kLikeMax);
    const auto rows = call.db().lineChoices(call.me().user.accountId, m.id, positions, like, kChoiceRows);
    return choicesReply(keys, rows, text::join(keys, "^"));
}

// Lists a two-part document's lines by its number; cell i becomes "txt" + (i+1), so cell 0 is
// txt1. With isedit=yes the reply is the module's template with isedit and items added, otherwise
// just the items.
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

// ---------------------------------------------------------------- lists, deletion, import, statistics

namespace {

// Page-size bounds for list pages; perPageParam clamps to 1..kPerPageMax.
constexpr int64_t kPerPageMax = 200;
constexpr int64_t kPerPageDefault = 20;
// List pages read on the thread that read the request: at most this many pages from the start.
constexpr int64_t kLightPages = 10;
// Most rows one import request may carry, and most rows a statistic reply holds.
constexpr size_t kImportRows = 50;
constexpr int kStatRows = 5000;
// Most group columns a statistic definition may name.
constexpr size_t kGroupsMax = 10;
// Message of the 400 refusal when two columns of a statistic definition share a caption.
constexpr const char* kDuplicateCaption = "统计设置里有重名的列，请修改后再试";

using Source = DocumentFilter::Source;

// What a condition or total may name: head fields from `firstHead` (0 = f1) up to the type's
// count, fname, and (line statistics) line columns.
struct KeyRules {
    std::string_view mtype;
    // 1 keeps f1 out, as chart does for two-part modules.
    int firstHead = 0;
    bool author = true;
    bool lineColumns = false;
};

// Checks fname, then head fields, then line columns, so a key valid as both head field and line
// column resolves to the head; fname yields index 0 with Source::Author.
std::optional<std::pair<Source, int>> keyOf(const std::string& key, const KeyRules& rules)
{
    if (key == "fname" && rules.author)
        return std::make_pair(Source::Author, 0);
    if (auto i = headFieldIndex(key, rules.mtype); i && *i >= rules.firstHead)
        return std::make_pair(Source::Head, *i);
    if (auto i = lineColumnIndex(key); i && rules.lineColumns)
        return std::make_pair(Source::Line, *i);
    return std::nullopt;
}

// `xkey1`/`xkey2`: "key!*op!*value" or "keyop!*value"; an empty key means no condition.
std::optional<DocumentFilter::Condition> conditionParam(const Call& call, const char* name, const KeyRules& rules)
{
    // Key is a run of lowercase letters then digits. "f3!*=!*abc" gives key f3, op "=", value
    // "abc"; "f3>!*10" gives op ">", value "10". The value is everything after the second marker,
    // so it may itself contain "!*". Syntax is checked even when the key is empty, so "!*x" still
    // refuses.
    const std::string raw = call.optionalText(name, 400);
    if (raw.empty())
        return std::nullopt;
    size_t k = 0;
    while (k < raw.size() && raw[k] >= 'a' && raw[k] <= 'z')
        ++k;
    while (k < raw.size() && raw[k] >= '0' && raw[k] <= '9')
        ++k;
    const std::string key = raw.substr(0, k);
    std::string op, value;
    if (raw.compare(k, 2, "!*") == 0) {
        const size_t end = raw.find("!*", k + 2);
        if (end == std::string::npos)
            badParam(name);
        op = raw.substr(k + 2, end - k - 2);
        value = raw.substr(end + 2);
    } else {
        const size_t end = raw.find("!*", k);
        if (end == std::string::npos)
            badParam(name);
        op = raw.substr(k, end - k);
        value = raw.substr(end + 2);
    }
    if (key.empty())
        return std::nullopt;
    const auto target = keyOf(key, rules);
    if (!target)
        badParam(name);
    DocumentFilter::Condition c;
    c.source = target->first;
    c.column = target->second;
    if (op == "=")
        c.op = DocumentFilter::Op::Equal;
    else if (op == "<>")
        c.op = DocumentFilter::Op::NotEqual;
    else if (op == ">")
        c.op = DocumentFilter::Op::Greater;
    else if (op == "<")
        c.op = DocumentFilter::Op::Less;
    else
        badParam(name);
    // Only ">" and "<" can compare as numbers, and only when the value parses; "=" and "<>" always
    // compare as text.
    c.numeric = (op == ">" || op == "<") && num::parse(value).has_value();
    c.value = value;
    return c;
}

// The parameter is required; an absent or non-ISO value refuses with BadDate.
std::string dateParam(const Call& call, const char* name)
{
    const std::string* v = call.find(name);
    if (!v || !isIsoDate(*v))
        throw ApiError(Failure::BadDate);
    return *v;
}

// Both dates are required; xlike is trimmed; xkey1 then xkey2 add at most two conditions in that
// order.
DocumentFilter filterParams(const Call& call, const ModuleRecord& m, const KeyRules& rules)
{
    DocumentFilter f;
    f.accountId = m.accountId;
    f.moduleId = m.id;
    f.headFields = headFieldCount(m.mtype);
    f.from = dateParam(call, "sdate");
    f.to = dateParam(call, "edate");
    f.contains = text::trim(call.optionalText("xlike", 250));
    for (const char* name : {"xkey1", "xkey2"})
        if (auto c = conditionParam(call, name, rules))
            f.conditions.push_back(std::move(*c));
    return f;
}

// The module named by `id` in the caller's account, of `mtype`, that the caller may use.
ModuleRecord moduleById(const Call& call, const std::string& id, std::string_view mtype)
{
    auto m = call.db().moduleInAccount(call.me().user.accountId, id);
    if (!m || m->mtype != mtype)
        throw ApiError(Failure::NotFound, kNoSuchModule);
    if (!mayUseModule(*m, call.me()))
        throw ApiError(Failure::NotMember);
    return *m;
}

// Rows a page: the client sends its settings file's value as it stands, so a value that is
// not a whole number gets the default page size instead of failing every list request.
int64_t perPageParam(const Call& call)
{
    // Examples: "abc" or "" give 20, " 50 " gives 50, "0" and "-5" give 1, "500" gives 200.
    const std::string* raw = call.find("perpage");
    int64_t n = kPerPageDefault;
    if (raw) {
        const std::string v = text::trim(*raw);
        int64_t parsed = 0;
        const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), parsed);
        if (ec == std::errc() && end == v.data() + v.size() && !v.empty())
            n = parsed;
    }
    return std::clamp<int64_t>(n, 1, kPerPageMax);
}

Json listPage(Call& call, std::string_view mtype)
{
    // A list needs the module's id, type and members, not its layouts.
    const ModuleRecord m = call.requireModuleAccess("fjzb", mtype, Storage::ModuleParts::Head);
    // Defaults: conditions may name any head field from f1 and fname, never line columns.
    const KeyRules rules{mtype};
    const DocumentFilter filter = filterParams(call, m, rules);
    const int64_t perPage = perPageParam(call);
    // Any page is accepted here and clamped once the page count is known: count 45 at 20 a page
    // gives 3 pages, so page 7 becomes 3, page -2 becomes 1, and an empty result still has page 1.
    int64_t page = call.integer("page", -1000000000, 1000000000);
    const bool ascending = call.oneOf("xsort", {"0", "1"}) == "1";
    // "0" or "fname" asks for no total (sumField -1, reply "0"); any other value must be a head
    // field of the type.
    const std::string sumKey = call.optionalText("xsum", 10, "0");
    int sumField = -1;
    if (sumKey != "0" && sumKey != "fname") {
        const auto i = headFieldIndex(sumKey, mtype);
        if (!i)
            badParam("xsum");
        sumField = *i;
    }
    const auto [count, total] = call.db().countDocuments(filter, sumField);
    // A total past the largest double has no decimal form; "INF" would show as a number-less text.
    if (!std::isfinite(total))
        badParam("xsum");
    const int64_t pages = std::max<int64_t>(1, (count + perPage - 1) / perPage);
    page = std::clamp<int64_t>(page, 1, pages);
    const int fields = headFieldCount(mtype);
    // Page 3 at 20 a page skips 40 documents.
    const auto docs = call.db().documentPage(filter, ascending, (page - 1) * perPage, perPage);
    // Written straight into text: a page is hundreds of values, each of which would otherwise be
    // built, written and freed as a value of a tree.
    static const auto fieldKeys = [] {
        std::array<std::string, 28> keys;
        for (size_t i = 0; i < keys.size(); ++i)
            keys[i] = ",\"f" + std::to_string(i + 1) + "\":";
        return keys;
    }();
    std::string items;
    // A size guess to avoid regrowth; a larger page only reallocates.
    items.reserve(64 + docs.size() * (128 + 8 * static_cast<size_t>(fields)));
    items += '[';
    for (const auto& d : docs) {
        // Anything beyond the opening bracket means an item precedes, so a comma separates it.
        if (items.size() > 1)
            items += ',';
        items += "{\"id\":";
        items += std::to_string(d.id);
        items += ",\"fuser\":";
        appendJsonString(items, d.fuser);
        items += ",\"fname\":";
        appendJsonString(items, d.fname);
        items += ",\"fno\":";
        appendJsonString(items, d.fno);
        for (int i = 0; i < fields; ++i) {
            items += fieldKeys[static_cast<size_t>(i)];
            appendJsonString(items, d.f[static_cast<size_t>(i)]);
        }
        items += '}';
    }
    items += ']';
    // The item text is wrapped by prewritten, so it joins the reply as already-written JSON rather
    // than as a string.
    return {{"page", page},
            {"xnum", pages},
            {"xsum", sumField < 0 ? std::string("0") : num::formatPlain(total)},
            {"items", prewritten(std::move(items))}};
}

// Checks module access, right "2", the document's presence and its ownership in that order before
// deleting; a false delete reports the document as missing.
Json removeDocument(Call& call, std::string_view mtype)
{
    const ModuleRecord m = call.requireModuleAccess("fjzb", mtype);
    call.requireRight("2", Failure::NoDel);
    const std::string fno = call.text("id", 40);
    const auto doc = call.db().documentInModule(m.accountId, m.id, fno);
    if (!doc)
        throw ApiError(Failure::NotFound, kNoSuchDocument);
    if (!call.me().isAdmin() && doc->fuser != call.me().user.login)
        throw ApiError(Failure::NotOwner);
    if (!call.db().deleteDocument(m.accountId, m.id, fno))
        throw ApiError(Failure::NotFound, kNoSuchDocument);
    return {{"msg", "delok"}};
}

// A group or sum expression of a statistic definition.
std::optional<StatColumn> statExpression(const std::string& expr, const KeyRules& rules, bool group)
{
    if (group && expr == "f1")
        return StatColumn{Source::Head, 0, 0};
    if (group && expr == "DATE_FORMAT(f1,'%Y-%m')")
        return StatColumn{Source::Head, 0, 7};
    if (group && expr == "DATE_FORMAT(f1,'%Y')")
        return StatColumn{Source::Head, 0, 4};
    KeyRules r = rules;
    r.author = false;
    r.firstHead = 1;
    if (!group && rules.lineColumns) {
        // Line statistics sum line columns only.
        const auto i = lineColumnIndex(expr);
        return i ? std::optional<StatColumn>(StatColumn{Source::Line, *i, 0}) : std::nullopt;
    }
    const auto k = keyOf(expr, r);
    if (!k)
        return std::nullopt;
    return StatColumn{k->first, k->second, 0};
}

// xgroup must be an object with a "group" object of 1 to kGroupsMax entries and an optional "sum"
// object of at most headFieldCount entries, each expression mapped to a caption. Captions, groups
// first, become the reply's row keys; at most kStatRows rows return.
Json chart(Call& call, std::string_view mtype, bool lines)
{
    const ModuleRecord m = call.requireModuleAccess("fjzb", mtype);
    // statExpression forces firstHead to 1 itself, so this firstHead only narrows conditions:
    // two-part modules cannot filter on f1 here.
    KeyRules rules{mtype, mtype == "two" ? 1 : 0, true, lines};
    const Json def = parseJsonParam(call.text("xgroup", 16 * 1024), "xgroup");
    if (!def.is_object() || !def.contains("group") || !def["group"].is_object())
        badParam("xgroup");
    // A missing "sum" gives no sum columns.
    const Json sumDef = def.contains("sum") ? def["sum"] : Json::object();
    if (!sumDef.is_object() || def["group"].empty() || def["group"].size() > kGroupsMax
        || sumDef.size() > static_cast<size_t>(headFieldCount(mtype)))
        badParam("xgroup");
    std::vector<StatColumn> groups, sums;
    std::vector<std::string> captions;
    // captions grows in step with groups then sums, so the c-th caption belongs to the c-th value
    // of a result row.
    auto take = [&](const Json& members, bool group, std::vector<StatColumn>& out) {
        for (const auto& [expr, caption] : members.items()) {
            const auto c = statExpression(expr, rules, group);
            if (!c || !caption.is_string())
                badParam("xgroup");
            out.push_back(*c);
            captions.push_back(caption.get<std::string>());
        }
    };
    take(def["group"], true, groups);
    take(sumDef, false, sums);
    if (std::set<std::string>(captions.begin(), captions.end()).size() != captions.size())
        throw ApiError(400, kDuplicateCaption);
    DocumentFilter filter = filterParams(call, m, rules);
    // For line statistics, xlike is also searched in line cells.
    filter.containsInLines = lines;
    Json items = Json::array();
    for (const auto& r : call.db().statistics(filter, lines, groups, sums, kStatRows)) {
        Json row = Json::object();
        size_t c = 0;
        // Relies on each result row carrying exactly one value per group and per sum column.
        for (const auto& g : r.groups)
            row[captions[c++]] = g;
        for (double s : r.sums) {
            if (!std::isfinite(s))
                badParam("xgroup");
            row[captions[c++]] = num::formatPlain(s);
        }
        items.push_back(std::move(row));
    }
    return {{"items", std::move(items)}};
}

} // namespace

// Such a page is read through the module's date index, its count is usually known already; a
// search or a condition reads every document of the module, a far page every row before it.
bool listIsLight(const Call& call)
{
    for (const char* name : {"xlike", "xkey1", "xkey2"})
        if (const std::string* v = call.find(name); v && !v->empty())
            return false;
    const std::string* page = call.find("page");
    int64_t n = 0;
    return page && !page->empty() && page->size() <= 3
        && std::from_chars(page->data(), page->data() + page->size(), n).ptr == page->data() + page->size()
        && n <= kLightPages;
}

bool listIsCostly(const Call& call) { return !listIsLight(call); }

Json oneList(Call& call) { return listPage(call, "one"); }
Json oneDelete(Call& call) { return removeDocument(call, "one"); }
Json oneChart(Call& call) { return chart(call, "one", false); }
Json twoList(Call& call) { return listPage(call, "two"); }
Json twoDelete(Call& call) { return removeDocument(call, "two"); }
Json twoChart(Call& call) { return chart(call, "two", false); }
Json twoLineChart(Call& call) { return chart(call, "two", true); }

// Right "4" is checked first. 1 to kImportRows rows must all name the same one-part module in
// fjzb; the first row's module is looked up and membership checked, later rows must equal its
// mjzb. Every row is checked before insertDocuments runs, so one bad row stores nothing.
Json oneImport(Call& call)
{
    call.requireRight("4", Failure::NoImport);
    // page is only echoed back in the reply.
    const int64_t page = call.integer("page", 0, 1000000000);
    const std::string* raw = call.find("jdata");
    if (!raw)
        badParam("jdata");
    const Json rows = parseJsonParam(*raw, "jdata");
    if (!rows.is_array() || rows.empty() || rows.size() > kImportRows)
        badParam("jdata");
    std::optional<ModuleRecord> m;
    std::vector<DocumentRecord> docs;
    const Caller& me = call.me();
    for (const auto& row : rows) {
        if (!row.is_object() || !row.contains("fjzb") || !row["fjzb"].is_string())
            badParam("jdata");
        const std::string id = row["fjzb"].get<std::string>();
        if (!m)
            m = moduleById(call, id, "one");
        else if (id != m->mjzb)
            badParam("jdata");
        DocumentRecord d;
        d.moduleId = m->id;
        d.fuser = me.user.login;
        d.fname = me.user.displayName.empty() ? me.user.login : me.user.displayName;
        for (const auto& [key, value] : row.items()) {
            if (!value.is_string())
                badParam("jdata");
            if (key == "fjzb" || key == "fname")
                continue;  // the author comes from the token
            const auto i = headFieldIndex(key, "one");
            // Same key and length rules as headParam, with fjzb and fname skipped before the
            // lookup.
            if (!i || text::utf8Length(value.get_ref<const std::string&>()) > (isMemo(*i, "one") ? kMemoMax : kFieldMax))
                badParam("jdata");
            d.f[static_cast<size_t>(*i)] = value.get<std::string>();
        }
        if (!isIsoDate(d.f[0]))
            throw ApiError(Failure::BadDate);
        docs.push_back(std::move(d));
    }
    // Numbers come from the same generator as single saves; a false return fails the whole import
    // with Server.
    if (!call.db().insertDocuments(me.user.accountId, docs, [&call](int tries) { return newDocumentNumber(call, tries); }, call.now))
        throw ApiError(Failure::Server);
    return {{"msg", "addok"}, {"page", page}};
}

} // namespace svc::documents
