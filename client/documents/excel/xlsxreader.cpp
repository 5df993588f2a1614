// Reading the first sheet of an .xlsx as the texts a spreadsheet program shows: libzip unpacks
// the few parts needed (package and workbook relationships, workbook, styles, shared strings,
// the sheet) chunk by chunk, each chunk counted against the limits and 取消 honoured between
// chunks, and XmlScan reads each part in one pass over a bounded window. Every cell form is read
// (shared, inline and formula texts, numbers, dates, booleans, errors); a cell that cannot be
// shown as a spreadsheet would show it is kept with a message naming it, for the import to refuse
// where it would use that cell, so nothing is ever left blank without a word.
#include "documents/excel/sheetfile.h"
#include "documents/excel/xmlscan.h"

#include "core/qtext.h"

#include <QDate>
#include <QFile>

#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace sheets {

namespace {

const QString kNotXlsx = QStringLiteral("不是可以读取的Excel（.xlsx）文件");
const QString kCancelled = QStringLiteral("已取消读取Excel表格");

QString TooBigMessage(const Limits& l)
{
    return QStringLiteral("Excel表格太大，无法读取（最多%1行、%2个单元格）").arg(l.maxRows).arg(l.maxCells);
}

// Ends the reading with a message (thrown from deep inside the parts' loops).
struct Stop {
    QString message;
};

// Any one part may take this much unpacked, plus a share for every cell the limits allow: a
// sheet with every cell it may hold fits, while a part of mostly filler is refused long before
// the whole package's allowance is unpacked.
constexpr qint64 kPartBase = 16LL * 1024 * 1024;
constexpr qint64 kPartPerCell = 64;

qint64 PartLimit(const Limits& l)
{
    return kPartBase + kPartPerCell * std::max<qint64>(l.maxCells, 0);
}

class Package {
public:
    // Over the bytes of a file in memory, or (with `path`) over the file itself, which is then
    // read as its parts are unpacked and never held whole.
    Package(std::string_view bytes, const QString& path, const Limits& limits, Progress* progress)
        : budget_(limits.maxUnpackedBytes), partLimit_(PartLimit(limits)), limits_(limits), progress_(progress)
    {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = path.isEmpty()
            ? zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error)
            : zip_source_file_create(QFile::encodeName(path).constData(), 0, -1, &error);
        if (source) {
            zip_ = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
            if (!zip_)
                zip_source_free(source);
        }
        zip_error_fini(&error);
        if (!zip_)
            throw Stop{kNotXlsx};
        // Parts are found by name: a name twice would make which one is read a guess.
        const zip_int64_t count = zip_get_num_entries(zip_, 0);
        std::set<std::string_view> names;
        for (zip_int64_t i = 0; i < count; ++i) {
            const char* name = zip_get_name(zip_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
            if (!name || !names.insert(name).second)
                throw Stop{kNotXlsx};
        }
    }
    ~Package()
    {
        if (zip_)
            zip_discard(zip_);
    }
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    bool has(const std::string& name) const { return zip_name_locate(zip_, name.c_str(), ZIP_FL_ENC_RAW) >= 0; }

    // One part opened for unpacking; its bytes come through read() as its scanner asks for them.
    class Part {
    public:
        Part(Package& zip, zip_file_t* file, qint64 limit, qint64 declared, bool showsProgress)
            : zip_(zip), file_(file, zip_fclose), limit_(limit), declared_(declared), showsProgress_(showsProgress)
        {
        }

        // Counted against the limits as the bytes come (a declared size is never trusted);
        // 取消 is looked at before every chunk, so a part of any size stops within one chunk.
        size_t read(char* into, size_t size)
        {
            Progress* progress = zip_.progress_;
            if (progress && progress->cancelled)
                throw Stop{kCancelled};
            const zip_int64_t n = zip_fread(file_.get(), into, std::min<size_t>(size, kChunk));
            if (n < 0)
                throw Stop{kNotXlsx};  // damaged data or a wrong check sum
            unpacked_ += n;
            zip_.budget_ -= n;
            // More than the part's headers say it holds: damaged, or made to slip past the size
            // check in open(), and stopped before it goes on unpacking.
            if (declared_ >= 0 && unpacked_ > declared_)
                throw Stop{kNotXlsx};
            if (unpacked_ > limit_ || zip_.budget_ < 0)
                throw Stop{TooBigMessage(zip_.limits_)};
            if (progress && showsProgress_)
                progress->done = unpacked_;
            return static_cast<size_t>(n);
        }

    private:
        static constexpr size_t kChunk = 256 * 1024;
        Package& zip_;
        std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file_;
        qint64 limit_;
        qint64 declared_;  // -1 when the headers do not say
        qint64 unpacked_ = 0;
        bool showsProgress_;
    };

    // The part opened for reading, nullptr when there is no such part. With `showsProgress` its
    // size is the progress window's whole.
    std::unique_ptr<Part> open(const std::string& name, bool showsProgress = false)
    {
        const zip_int64_t index = zip_name_locate(zip_, name.c_str(), ZIP_FL_ENC_RAW);
        if (index < 0)
            return nullptr;
        const qint64 limit = std::min(partLimit_, budget_);
        zip_stat_t st;
        zip_stat_init(&st);
        const bool sized = zip_stat_index(zip_, static_cast<zip_uint64_t>(index), 0, &st) == 0
            && (st.valid & ZIP_STAT_SIZE);
        // A part that says it is larger than it may be is refused before anything is unpacked.
        if (sized && st.size > static_cast<zip_uint64_t>(limit))
            throw Stop{TooBigMessage(limits_)};
        zip_file_t* file = zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0);
        if (!file)
            throw Stop{kNotXlsx};
        if (showsProgress && progress_) {
            progress_->done = 0;
            progress_->total = sized ? static_cast<qint64>(st.size) : limit;
        }
        return std::make_unique<Part>(*this, file, limit, sized ? static_cast<qint64>(st.size) : -1, showsProgress);
    }

private:
    zip_t* zip_ = nullptr;
    qint64 budget_;  // what all parts together may still unpack
    const qint64 partLimit_;
    const Limits& limits_;
    Progress* progress_;
};

// A scanner over a part as it is unpacked.
XmlScan ScanOf(Package::Part& part)
{
    return XmlScan([&part](char* into, size_t size) { return part.read(into, size); });
}

// Part names inside the package: a relationship's target against the folder of its source.
std::string Resolve(const std::string& folder, std::string_view target)
{
    std::vector<std::string> parts;
    std::string_view path = target;
    std::string joined;
    if (!path.empty() && path[0] == '/') {
        path.remove_prefix(1);
    } else {
        joined = folder + std::string(path);
        path = joined;
    }
    size_t at = 0;
    while (at <= path.size()) {
        size_t slash = path.find('/', at);
        if (slash == std::string_view::npos)
            slash = path.size();
        const std::string_view piece = path.substr(at, slash - at);
        if (piece == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!piece.empty() && piece != ".") {
            parts.emplace_back(piece);
        }
        at = slash + 1;
    }
    std::string out;
    for (const auto& p : parts)
        out += (out.empty() ? "" : "/") + p;
    return out;
}

std::string FolderOf(const std::string& part)
{
    const size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

bool EndsWith(std::string_view s, std::string_view tail)
{
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

struct Relationship {
    std::string id, type, target;
};

// The relationships of a part: "<folder>_rels/<name>.rels".
std::vector<Relationship> Relationships(Package& zip, const std::string& part)
{
    const std::string folder = FolderOf(part);
    std::vector<Relationship> out;
    const auto rels = zip.open(folder + "_rels/" + part.substr(folder.size()) + ".rels");
    if (!rels)
        return out;
    XmlScan x = ScanOf(*rels);
    for (auto t = x.next(); t != XmlScan::Done; t = x.next()) {
        if (t == XmlScan::Bad)
            throw Stop{kNotXlsx};
        if (t != XmlScan::Start || x.name() != "Relationship" || x.attribute("TargetMode") == "External")
            continue;
        Relationship r;
        std::string target;
        if (!x.attributeText("Id", r.id) || !x.attributeText("Type", r.type) || !x.attributeText("Target", target))
            throw Stop{kNotXlsx};
        r.target = Resolve(folder, target);
        out.push_back(std::move(r));
    }
    return out;
}

// Only the number format of each cell format matters: it tells dates from numbers.
class Styles {
public:
    void read(Package::Part& part)
    {
        XmlScan x = ScanOf(part);
        bool inCellXfs = false;
        for (auto t = x.next(); t != XmlScan::Done; t = x.next()) {
            if (t == XmlScan::Bad)
                throw Stop{kNotXlsx};
            if (t == XmlScan::End && x.name() == "cellXfs")
                inCellXfs = false;
            if (t != XmlScan::Start)
                continue;
            if (x.name() == "cellXfs") {
                inCellXfs = true;
            } else if (x.name() == "numFmt" && codes_.size() < 4096) {
                std::string code;
                if (x.attributeText("formatCode", code))
                    codes_[Number(x.attribute("numFmtId"))] = std::move(code);
            } else if (x.name() == "xf" && inCellXfs && cellFormats_.size() < 65536) {
                cellFormats_.push_back(Number(x.attribute("numFmtId")));
            }
        }
    }

    bool isDateFormat(size_t xf) const
    {
        if (xf >= cellFormats_.size())
            return false;
        const size_t id = cellFormats_[xf];
        if (auto it = codes_.find(id); it != codes_.end())
            return isDateCode(it->second);
        // Built-in date formats, the East Asian ones (27-31, 36, 50-58) included; times alone
        // (18-21, 32-35, 45-47, 55, 56) stay numbers.
        return (id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 31) || id == 36
            || (id >= 50 && id <= 54) || id == 57 || id == 58;
    }

    static size_t Number(std::string_view s)
    {
        size_t v = 0;
        const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        return r.ec == std::errc() ? v : 0;
    }

private:
    // A custom format shows a date when it has a year or day part outside quotes, brackets
    // and escaped characters.
    static bool isDateCode(const std::string& code)
    {
        bool quoted = false;
        int bracket = 0;
        for (size_t i = 0; i < code.size(); ++i) {
            const char c = code[i];
            if (quoted) {
                quoted = c != '"';
                continue;
            }
            switch (c) {
            case '"': quoted = true; break;
            case '[': ++bracket; break;
            case ']': bracket = std::max(0, bracket - 1); break;
            case '\\': ++i; break;
            case ';': return false;  // only the first section decides
            default:
                if (bracket == 0 && (c == 'y' || c == 'Y' || c == 'd' || c == 'D'))
                    return true;
            }
        }
        return false;
    }

    std::unordered_map<size_t, std::string> codes_;  // custom number formats by id
    std::vector<size_t> cellFormats_;                 // number format id of each cell format
};

// The shared string table, all texts in one block; a text becomes a QString once, when a cell
// first uses it.
class SharedStrings {
public:
    void read(Package::Part& part, size_t maxCount, const QString& tooMany)
    {
        XmlScan x = ScanOf(part);
        int inItem = 0, inText = 0, inPhonetic = 0;
        size_t from = 0;
        for (auto t = x.next(); t != XmlScan::Done; t = x.next()) {
            switch (t) {
            case XmlScan::Bad:
                throw Stop{kNotXlsx};
            case XmlScan::Start:
                if (x.name() == "si") {
                    ++inItem;
                    from = text_.size();
                } else if (x.name() == "t") {
                    ++inText;
                } else if (x.name() == "rPh") {
                    ++inPhonetic;  // the reading aid above East Asian text is not part of it
                }
                break;
            case XmlScan::End:
                if (x.name() == "si" && inItem > 0) {
                    --inItem;
                    if (spans_.size() >= maxCount)
                        throw Stop{tooMany};
                    spans_.push_back({from, text_.size() - from});
                } else if (x.name() == "t" && inText > 0) {
                    --inText;
                } else if (x.name() == "rPh" && inPhonetic > 0) {
                    --inPhonetic;
                }
                break;
            case XmlScan::Text:
                if (inItem && inText && !inPhonetic && !x.appendText(text_))
                    throw Stop{kNotXlsx};
                break;
            case XmlScan::Done:
                break;
            }
        }
        cache_.resize(spans_.size());
    }

    size_t size() const { return spans_.size(); }
    const QString& at(size_t i)
    {
        QString& s = cache_[i];
        if (s.isNull())
            s = QString::fromUtf8(text_.data() + spans_[i].first, static_cast<qsizetype>(spans_[i].second));
        return s;
    }

private:
    std::string text_;
    std::vector<std::pair<size_t, size_t>> spans_;
    std::vector<QString> cache_;
};

// What a date-formatted number shows: the day of its serial number.
QString DateText(double serial, const QDate& origin)
{
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466)
        return {};
    const qint64 days = static_cast<qint64>(std::floor(serial));
    if (origin == QDate(1899, 12, 30) && days < 61) {
        // The 1900 system counts a 29 February 1900 that never was (serial 60).
        if (days == 60)
            return QStringLiteral("1900-02-29");
        if (days == 0)
            return QStringLiteral("1900-01-00");
        return QDate(1899, 12, 31).addDays(days).toString(QStringLiteral("yyyy-MM-dd"));
    }
    return origin.addDays(days).toString(QStringLiteral("yyyy-MM-dd"));
}

std::optional<double> ParseNumber(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// A cell reference ("B7") as (row, column) from 0; false when it is not one.
bool ParseReference(std::string_view ref, int& row, int& col)
{
    size_t i = 0;
    long c = 0, r = 0;
    for (; i < ref.size() && i < 3 && ref[i] >= 'A' && ref[i] <= 'Z'; ++i)
        c = c * 26 + (ref[i] - 'A' + 1);
    const size_t letters = i;
    for (; i < ref.size() && i - letters < 7 && ref[i] >= '0' && ref[i] <= '9'; ++i)
        r = r * 10 + (ref[i] - '0');
    if (letters == 0 || i == letters || i != ref.size() || r < 1 || r > 1048576 || c > 16384)
        return false;
    row = static_cast<int>(r - 1);
    col = static_cast<int>(c - 1);
    return true;
}

class SheetReader {
public:
    SheetReader(Sheet& sheet, SharedStrings& strings, const Styles& styles, const QDate& origin,
                const Limits& limits)
        : sheet_(sheet), strings_(strings), styles_(styles), origin_(origin), limits_(limits)
    {
    }

    void read(Package::Part& part)
    {
        XmlScan x = ScanOf(part);
        bool inData = false, inCell = false, inValue = false, inInline = false, inText = false;
        int phonetic = 0;
        int row = -1, lastCol = -1;
        for (auto t = x.next(); t != XmlScan::Done; t = x.next()) {
            switch (t) {
            case XmlScan::Bad:
                throw Stop{kNotXlsx};
            case XmlScan::Start: {
                const std::string_view n = x.name();
                if (n == "sheetData") {
                    inData = true;
                } else if (!inData) {
                } else if (n == "row" && !inCell) {
                    const std::string_view r = x.attribute("r");
                    size_t number = 0;
                    if (r.empty())
                        ++row;
                    else if (std::from_chars(r.data(), r.data() + r.size(), number).ptr == r.data() + r.size()
                             && number >= 1 && number <= 1048576)
                        row = static_cast<int>(number - 1);
                    else
                        throw Stop{kNotXlsx};
                    lastCol = -1;
                } else if (n == "c") {
                    if (inCell || row < 0)
                        throw Stop{kNotXlsx};
                    inCell = true;
                    cell_ = {};
                    const std::string_view ref = x.attribute("r");
                    if (ref.empty()) {
                        cell_.row = row;
                        cell_.col = lastCol + 1;
                    } else if (!ParseReference(ref, cell_.row, cell_.col)) {
                        throw Stop{kNotXlsx};
                    }
                    if (cell_.col >= 16384)
                        throw Stop{kNotXlsx};
                    lastCol = cell_.col;
                    cell_.type = TypeOf(x.attribute("t"));
                    cell_.style = Styles::Number(x.attribute("s"));
                } else if (inCell && n == "v") {
                    inValue = true;
                    cell_.hasValue = true;
                } else if (inCell && n == "f") {
                    cell_.formula = true;
                } else if (inCell && n == "is") {
                    inInline = true;
                    cell_.hasInline = true;
                } else if (inInline && n == "t") {
                    inText = true;
                } else if (inInline && n == "rPh") {
                    ++phonetic;
                }
                break;
            }
            case XmlScan::End: {
                const std::string_view n = x.name();
                if (n == "sheetData") {
                    inData = false;
                } else if (n == "c" && inCell) {
                    inCell = inValue = inInline = inText = false;
                    phonetic = 0;
                    store();
                } else if (n == "v") {
                    inValue = false;
                } else if (n == "is") {
                    inInline = false;
                } else if (n == "t") {
                    inText = false;
                } else if (n == "rPh" && phonetic > 0) {
                    --phonetic;
                }
                break;
            }
            case XmlScan::Text:
                if (inValue) {
                    if (!x.appendText(cell_.value))
                        throw Stop{kNotXlsx};
                } else if (inText && !phonetic) {
                    if (!x.appendText(cell_.inlineText))
                        throw Stop{kNotXlsx};
                }
                break;
            case XmlScan::Done:
                break;
            }
        }
        sheet_.finish();
    }

private:
    // The cell's type attribute, read while its tag is at hand.
    enum class Type { Number, Shared, Inline, Str, Error, Bool, Date, Unknown };
    static Type TypeOf(std::string_view t)
    {
        if (t.empty() || t == "n")
            return Type::Number;
        if (t == "s")
            return Type::Shared;
        if (t == "inlineStr")
            return Type::Inline;
        if (t == "str")
            return Type::Str;
        if (t == "e")
            return Type::Error;
        if (t == "b")
            return Type::Bool;
        if (t == "d")
            return Type::Date;
        return Type::Unknown;
    }

    struct Cell {
        int row = 0, col = 0;
        Type type = Type::Number;
        size_t style = 0;
        bool formula = false, hasValue = false, hasInline = false;
        std::string value, inlineText;
    };

    // A cell that cannot be shown: the reading goes on with the cell's message kept, and the
    // import refuses the file only where it would use the cell.
    QString unreadable(const QString& what)
    {
        unshowable_ = true;
        what_ = what;
        return {};
    }

    QString noResult() { return unreadable(QString()); }

    // The text a spreadsheet shows for the cell just read.
    QString text()
    {
        const Type type = cell_.type;
        // A formula saved without its result shows what only a recalculation would give.
        if (cell_.formula && !cell_.hasValue && type != Type::Inline)
            return noResult();
        if (type == Type::Number) {
            if (cell_.value.empty()) {
                if (cell_.formula)
                    return noResult();
                return {};
            }
            const auto v = ParseNumber(cell_.value);
            if (!v)
                return unreadable(QStringLiteral("数字"));
            QString shown;
            if (styles_.isDateFormat(cell_.style))
                shown = DateText(*v, origin_);
            return shown.isEmpty() ? qtext::formatNumber(*v) : shown;
        }
        if (type == Type::Shared) {
            size_t index = 0;
            const std::string_view v = cell_.value;
            const auto r = std::from_chars(v.data(), v.data() + v.size(), index);
            if (v.empty() || r.ptr != v.data() + v.size() || index >= strings_.size())
                return unreadable(QStringLiteral("共享文字"));
            return strings_.at(index);
        }
        if (type == Type::Inline)
            return qtext::fromUtf8(cell_.hasInline ? cell_.inlineText : cell_.value);
        if (type == Type::Str || type == Type::Error)
            return qtext::fromUtf8(cell_.value);
        if (type == Type::Bool) {
            if (cell_.value == "1" || cell_.value == "true")
                return QStringLiteral("TRUE");
            if (cell_.value == "0" || cell_.value == "false")
                return QStringLiteral("FALSE");
            if (cell_.value.empty())
                return {};
            return unreadable(QStringLiteral("真假值"));
        }
        if (type == Type::Date) {
            if (cell_.value.empty())
                return {};
            const QDate d = QDate::fromString(QString::fromLatin1(cell_.value.substr(0, 10)), QStringLiteral("yyyy-MM-dd"));
            if (!d.isValid())
                return unreadable(QStringLiteral("日期"));
            return d.toString(QStringLiteral("yyyy-MM-dd"));
        }
        return unreadable(QStringLiteral("类型"));
    }

    void store()
    {
        unshowable_ = false;
        const QString shown = text();
        if (shown.isEmpty() && !unshowable_)
            return;
        if (cell_.row >= limits_.maxRows || cells_ >= limits_.maxCells)
            throw Stop{TooBigMessage(limits_)};
        ++cells_;
        if (unshowable_)
            sheet_.setUnreadable({cell_.row, cell_.col, what_});
        else
            sheet_.set(cell_.row, cell_.col, shown);
    }

    Sheet& sheet_;
    SharedStrings& strings_;
    const Styles& styles_;
    const QDate origin_;
    const Limits& limits_;
    Cell cell_;
    bool unshowable_ = false;  // the cell just read cannot be shown,
    QString what_;             // for this reason (Sheet::Unreadable)
    qint64 cells_ = 0;
};

// Every package names the types of its parts; one without that table is damaged.
void CheckContentTypes(Package& zip)
{
    const auto types = zip.open("[Content_Types].xml");
    if (!types)
        throw Stop{kNotXlsx};
    XmlScan x = ScanOf(*types);
    for (auto t = x.next(); t != XmlScan::Done; t = x.next())
        if (t == XmlScan::Bad)
            throw Stop{kNotXlsx};
}

// The package names its workbook; the usual place is taken when it does not.
std::string WorkbookPart(Package& zip)
{
    const std::string usual = "xl/workbook.xml";
    for (const auto& r : Relationships(zip, ""))
        if (EndsWith(r.type, "/officeDocument"))
            return r.target.empty() ? usual : r.target;
    return usual;
}

// What the workbook says of its sheets: the relationship id of the first, and the day its date
// numbers count from.
struct FirstSheet {
    std::string id;
    QDate origin{1899, 12, 30};
};

FirstSheet ReadWorkbook(Package::Part& part)
{
    FirstSheet first;
    XmlScan x = ScanOf(part);
    bool inSheets = false;
    for (auto t = x.next(); t != XmlScan::Done; t = x.next()) {
        if (t == XmlScan::Bad)
            throw Stop{kNotXlsx};
        if (t == XmlScan::End && x.name() == "sheets")
            inSheets = false;
        if (t != XmlScan::Start)
            continue;
        if (x.name() == "workbookPr") {
            const std::string_view d = x.attribute("date1904");
            if (d == "1" || d == "true")
                first.origin = QDate(1904, 1, 1);
        } else if (x.name() == "sheets") {
            inSheets = true;
        } else if (inSheets && x.name() == "sheet" && first.id.empty()) {
            // r:id, the only "id" of the element (its number is "sheetId").
            if (!x.attributeText("id", first.id) || first.id.empty())
                throw Stop{kNotXlsx};
        }
    }
    if (first.id.empty())
        throw Stop{NoSheetMessage()};
    return first;
}

// The parts the workbook's relationships point at: the first sheet, its texts and its styles.
struct BookParts {
    std::string sheet, strings, styles;
};

BookParts PartsOf(Package& zip, const std::string& workbook, const std::string& sheetId)
{
    BookParts parts;
    for (const auto& r : Relationships(zip, workbook)) {
        if (r.id == sheetId)
            parts.sheet = r.target;
        else if (EndsWith(r.type, "/sharedStrings"))
            parts.strings = r.target;
        else if (EndsWith(r.type, "/styles"))
            parts.styles = r.target;
    }
    if (parts.sheet.empty() || !zip.has(parts.sheet))
        throw Stop{kNotXlsx};
    return parts;
}

void Read(Package& zip, Sheet& sheet, const Limits& limits)
{
    CheckContentTypes(zip);
    const std::string workbook = WorkbookPart(zip);
    const auto book = zip.open(workbook);
    if (!book)
        throw Stop{kNotXlsx};
    const FirstSheet first = ReadWorkbook(*book);
    const BookParts parts = PartsOf(zip, workbook, first.id);

    Styles styles;
    if (!parts.styles.empty())
        if (const auto part = zip.open(parts.styles))
            styles.read(*part);
    SharedStrings strings;
    if (!parts.strings.empty())
        if (const auto part = zip.open(parts.strings)) {
            // More texts than the sheet could hold cells for is no real workbook.
            const size_t most = static_cast<size_t>(std::max<qint64>(limits.maxCells, 0)) * 2 + 1024;
            strings.read(*part, most, TooBigMessage(limits));
        }
    const auto part = zip.open(parts.sheet, true);
    if (!part)
        throw Stop{kNotXlsx};
    SheetReader(sheet, strings, styles, first.origin, limits).read(*part);
}

QString FileTooBig(const Limits& limits)
{
    return QStringLiteral("Excel文件太大，无法读取（最多%1MB）").arg(limits.maxFileBytes / (1024 * 1024));
}

// Reads from the bytes given, or from the file at `path` when it is not empty.
QString ReadPackage(std::string_view bytes, const QString& path, Sheet& sheet, Progress* progress, const Limits& limits)
{
    sheet.clear();
    try {
        Package zip(bytes, path, limits, progress);
        Read(zip, sheet, limits);
    } catch (const Stop& s) {
        sheet.clear();
        return s.message;
    } catch (const std::bad_alloc&) {
        sheet.clear();
        return TooBigMessage(limits);
    }
    if (progress)
        progress->done = progress->total.load();
    return {};
}

} // namespace

QString ReadFirstSheetFromMemory(std::string_view bytes, Sheet& sheet, Progress* progress, const Limits& limits)
{
    sheet.clear();
    if (static_cast<qint64>(bytes.size()) > limits.maxFileBytes)
        return FileTooBig(limits);
    return ReadPackage(bytes, {}, sheet, progress, limits);
}

QString ReadFirstSheet(const QString& path, Sheet& sheet, Progress* progress, const Limits& limits)
{
    sheet.clear();
    // The file is read as its parts are unpacked, never held whole.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return f.errorString();
    if (f.size() > limits.maxFileBytes)
        return FileTooBig(limits);
    f.close();
    return ReadPackage({}, path, sheet, progress, limits);
}

} // namespace sheets
