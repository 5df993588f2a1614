// Reading the first sheet of an .xlsx through liborcus with an import factory of our own that
// keeps only what the displayed texts need: shared strings, number formats, cell values and
// the cached results of formulas.
#include "documents/excel/sheetfile.h"

#include "core/qtext.h"

#include <QDate>
#include <QFile>
#include <QXmlStreamReader>

#include <orcus/exception.hpp>
#include <orcus/orcus_xlsx.hpp>
#include <orcus/zip_archive.hpp>
#include <orcus/zip_archive_stream.hpp>
#include <orcus/spreadsheet/import_interface.hpp>

#include <cctype>
#include <cmath>
#include <algorithm>
#include <exception>
#include <limits>
#include <set>
#include <unordered_map>
#include <vector>

namespace sheets {

namespace ss = orcus::spreadsheet;
namespace iface = orcus::spreadsheet::iface;

namespace {

// Thrown from inside the factory to stop reading a sheet past the limits.
struct TooBig {};

QString TooBigMessage(const Limits& l)
{
    return QStringLiteral("Excel表格太大，无法读取（最多%1行、%2个单元格）").arg(l.maxRows).arg(l.maxCells);
}

class Strings final : public iface::import_shared_strings {
public:
    std::vector<std::string> pool;
    qint64 bytes = 0;
    qint64 maxBytes = 0;

    size_t append(std::string_view s) override { return push(std::string(s)); }
    size_t add(std::string_view s) override { return push(std::string(s)); }
    void set_segment_font(size_t) override {}
    void set_segment_bold(bool) override {}
    void set_segment_italic(bool) override {}
    void set_segment_font_name(std::string_view) override {}
    void set_segment_font_size(double) override {}
    void set_segment_font_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
    void append_segment(std::string_view s) override { segments_.append(s); }
    size_t commit_segments() override
    {
        std::string s;
        s.swap(segments_);
        return push(std::move(s));
    }

private:
    size_t push(std::string s)
    {
        bytes += static_cast<qint64>(s.size());
        if (bytes > maxBytes)
            throw TooBig{};
        pool.push_back(std::move(s));
        return pool.size() - 1;
    }
    std::string segments_;
};

// Only the number format of each cell format matters: it tells dates from numbers.
class Styles final : public iface::import_styles {
public:
    std::unordered_map<size_t, std::string> codes;  // custom number formats by id
    std::vector<size_t> cellFormats;                 // number format id of each cell format

    void set_font_count(size_t) override {}
    void set_font_bold(bool) override {}
    void set_font_italic(bool) override {}
    void set_font_name(std::string_view) override {}
    void set_font_size(double) override {}
    void set_font_underline(ss::underline_t) override {}
    void set_font_underline_width(ss::underline_width_t) override {}
    void set_font_underline_mode(ss::underline_mode_t) override {}
    void set_font_underline_type(ss::underline_type_t) override {}
    void set_font_underline_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
    void set_font_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
    void set_strikethrough_style(ss::strikethrough_style_t) override {}
    void set_strikethrough_type(ss::strikethrough_type_t) override {}
    void set_strikethrough_width(ss::strikethrough_width_t) override {}
    void set_strikethrough_text(ss::strikethrough_text_t) override {}
    size_t commit_font() override { return fonts_++; }
    void set_fill_count(size_t) override {}
    void set_fill_pattern_type(ss::fill_pattern_t) override {}
    void set_fill_fg_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
    void set_fill_bg_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
    size_t commit_fill() override { return fills_++; }
    void set_border_count(size_t) override {}
    void set_border_style(ss::border_direction_t, ss::border_style_t) override {}
    void set_border_color(ss::border_direction_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t,
                          ss::color_elem_t) override {}
    void set_border_width(ss::border_direction_t, double, orcus::length_unit_t) override {}
    size_t commit_border() override { return borders_++; }
    void set_cell_hidden(bool) override {}
    void set_cell_locked(bool) override {}
    void set_cell_print_content(bool) override {}
    void set_cell_formula_hidden(bool) override {}
    size_t commit_cell_protection() override { return protections_++; }
    void set_number_format_count(size_t) override {}
    void set_number_format_identifier(size_t id) override { formatId_ = id; }
    void set_number_format_code(std::string_view s) override { formatCode_ = s; }
    size_t commit_number_format() override
    {
        if (codes.size() < 4096)
            codes[formatId_] = formatCode_;
        formatCode_.clear();
        return formatId_;
    }
    void set_cell_xf_count(size_t) override {}
    void set_cell_style_xf_count(size_t) override {}
    void set_dxf_count(size_t) override {}
    void set_xf_font(size_t) override {}
    void set_xf_fill(size_t) override {}
    void set_xf_border(size_t) override {}
    void set_xf_protection(size_t) override {}
    void set_xf_number_format(size_t index) override { xfFormat_ = index; }
    void set_xf_style_xf(size_t) override {}
    void set_xf_apply_alignment(bool) override {}
    void set_xf_horizontal_alignment(ss::hor_alignment_t) override {}
    void set_xf_vertical_alignment(ss::ver_alignment_t) override {}
    size_t commit_cell_xf() override
    {
        if (cellFormats.size() < 65536)
            cellFormats.push_back(xfFormat_);
        xfFormat_ = 0;
        return cellFormats.size() - 1;
    }
    size_t commit_cell_style_xf() override { xfFormat_ = 0; return styleXfs_++; }
    size_t commit_dxf() override { xfFormat_ = 0; return dxfs_++; }
    void set_cell_style_count(size_t) override {}
    void set_cell_style_name(std::string_view) override {}
    void set_cell_style_xf(size_t) override {}
    void set_cell_style_builtin(size_t) override {}
    void set_cell_style_parent_name(std::string_view) override {}
    size_t commit_cell_style() override { return cellStyles_++; }

    bool isDateFormat(size_t xf) const
    {
        if (xf >= cellFormats.size())
            return false;
        const size_t id = cellFormats[xf];
        if (auto it = codes.find(id); it != codes.end())
            return isDateCode(it->second);
        // Built-in date formats, the East Asian ones (27-31, 36, 50-58) included; times alone
        // (18-21, 32-35, 45-47, 55, 56) stay numbers.
        return (id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 31) || id == 36
            || (id >= 50 && id <= 54) || id == 57 || id == 58;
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

    size_t formatId_ = 0, xfFormat_ = 0;
    std::string formatCode_;
    size_t fonts_ = 0, fills_ = 0, borders_ = 0, protections_ = 0, styleXfs_ = 0, dxfs_ = 0, cellStyles_ = 0;
};

class Settings final : public iface::import_global_settings {
public:
    QDate origin{1899, 12, 30};
    void set_origin_date(int year, int month, int day) override
    {
        const QDate d(year, month, day);
        if (d.isValid())
            origin = d;
    }
    void set_default_formula_grammar(ss::formula_grammar_t g) override { grammar_ = g; }
    ss::formula_grammar_t get_default_formula_grammar() const override { return grammar_; }
    void set_character_set(orcus::character_set_t) override {}

private:
    ss::formula_grammar_t grammar_ = ss::formula_grammar_t::xlsx;
};

// One cell as the file holds it; turned into text once every part has been read.
struct RawCell {
    enum Kind : uint8_t { SharedString, Text, Number, Boolean };
    int row;
    int col;
    Kind kind;
    double number;    // Number, Boolean
    uint32_t string;  // SharedString
    std::string text; // Text
};

class Cells {
public:
    explicit Cells(const Limits& l) : limits_(l) {}
    std::vector<RawCell> cells;
    std::unordered_map<uint64_t, size_t> formats;  // (row, col) -> cell format

    void add(RawCell c)
    {
        if (c.row < 0 || c.col < 0)
            return;
        if (c.row >= limits_.maxRows || static_cast<qint64>(cells.size()) >= limits_.maxCells)
            throw TooBig{};
        textBytes_ += static_cast<qint64>(c.text.size());
        if (textBytes_ > limits_.maxUnpackedBytes)
            throw TooBig{};
        cells.push_back(std::move(c));
    }
    void format(int row, int col, size_t xf)
    {
        if (row < 0 || col < 0 || row >= limits_.maxRows || static_cast<qint64>(formats.size()) >= limits_.maxCells)
            return;
        formats[key(row, col)] = xf;
    }
    static uint64_t key(int row, int col) { return (static_cast<uint64_t>(row) << 32) | static_cast<uint32_t>(col); }

private:
    const Limits& limits_;
    qint64 textBytes_ = 0;
};

class Formula final : public iface::import_formula {
public:
    explicit Formula(Cells& cells) : cells_(cells) {}
    void set_position(ss::row_t row, ss::col_t col) override { row_ = row; col_ = col; reset(); }
    void set_formula(ss::formula_grammar_t, std::string_view) override {}
    void set_shared_formula_index(size_t) override {}
    void set_result_string(std::string_view v) override { result_ = {row_, col_, RawCell::Text, 0, 0, std::string(v)}; has_ = true; }
    void set_result_value(double v) override { result_ = {row_, col_, RawCell::Number, v, 0, {}}; has_ = true; }
    void set_result_bool(bool v) override { result_ = {row_, col_, RawCell::Boolean, v ? 1.0 : 0.0, 0, {}}; has_ = true; }
    void set_result_empty() override { has_ = false; }
    void commit() override
    {
        if (has_)
            cells_.add(std::move(result_));
        reset();
    }

private:
    void reset() { has_ = false; result_ = {}; }
    Cells& cells_;
    int row_ = 0, col_ = 0;
    bool has_ = false;
    RawCell result_{};
};

class ArrayFormula final : public iface::import_array_formula {
public:
    explicit ArrayFormula(Cells& cells) : cells_(cells) {}
    void set_range(const ss::range_t&) override {}
    void set_formula(ss::formula_grammar_t, std::string_view) override {}
    void set_result_string(ss::row_t row, ss::col_t col, std::string_view v) override
    {
        cells_.add({row, col, RawCell::Text, 0, 0, std::string(v)});
    }
    void set_result_value(ss::row_t row, ss::col_t col, double v) override
    {
        cells_.add({row, col, RawCell::Number, v, 0, {}});
    }
    void set_result_bool(ss::row_t row, ss::col_t col, bool v) override
    {
        cells_.add({row, col, RawCell::Boolean, v ? 1.0 : 0.0, 0, {}});
    }
    void set_result_empty(ss::row_t, ss::col_t) override {}
    void commit() override {}

private:
    Cells& cells_;
};

class FirstSheet final : public iface::import_sheet {
public:
    explicit FirstSheet(const Limits& l) : cells(l), formula_(cells), array_(cells) {}
    Cells cells;

    iface::import_formula* get_formula() override { return &formula_; }
    iface::import_array_formula* get_array_formula() override { return &array_; }
    void set_auto(ss::row_t row, ss::col_t col, std::string_view s) override
    {
        cells.add({row, col, RawCell::Text, 0, 0, std::string(s)});
    }
    void set_string(ss::row_t row, ss::col_t col, ss::string_id_t id) override
    {
        cells.add({row, col, RawCell::SharedString, 0, id, {}});
    }
    void set_value(ss::row_t row, ss::col_t col, double v) override { cells.add({row, col, RawCell::Number, v, 0, {}}); }
    void set_bool(ss::row_t row, ss::col_t col, bool v) override
    {
        cells.add({row, col, RawCell::Boolean, v ? 1.0 : 0.0, 0, {}});
    }
    void set_date_time(ss::row_t row, ss::col_t col, int year, int month, int day, int, int, double) override
    {
        const QDate d(year, month, day);
        cells.add({row, col, RawCell::Text, 0, 0, d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")).toStdString() : std::string()});
    }
    void set_format(ss::row_t row, ss::col_t col, size_t xf) override { cells.format(row, col, xf); }
    void set_format(ss::row_t, ss::col_t, ss::row_t, ss::col_t, size_t) override {}
    void fill_down_cells(ss::row_t, ss::col_t, ss::row_t) override {}
    ss::range_size_t get_sheet_size() const override { return {1048576, 16384}; }

private:
    Formula formula_;
    ArrayFormula array_;
};

// The sheets after the first are read by orcus all the same; their cells are dropped.
class OtherSheet final : public iface::import_sheet {
public:
    void set_auto(ss::row_t, ss::col_t, std::string_view) override {}
    void set_string(ss::row_t, ss::col_t, ss::string_id_t) override {}
    void set_value(ss::row_t, ss::col_t, double) override {}
    void set_bool(ss::row_t, ss::col_t, bool) override {}
    void set_date_time(ss::row_t, ss::col_t, int, int, int, int, int, double) override {}
    void set_format(ss::row_t, ss::col_t, size_t) override {}
    void set_format(ss::row_t, ss::col_t, ss::row_t, ss::col_t, size_t) override {}
    void fill_down_cells(ss::row_t, ss::col_t, ss::row_t) override {}
    ss::range_size_t get_sheet_size() const override { return {1048576, 16384}; }
};

// Cell references as the sheet parts write them ("B7", "$B$7", "A1:C3"). A reference that is
// not one throws, which ends the reading with orcus's message.
class References final : public iface::import_reference_resolver {
public:
    ss::src_address_t resolve_address(std::string_view a) override
    {
        ss::src_address_t r{0, -1, -1};
        size_t i = 0;
        if (i < a.size() && a[i] == '$')
            ++i;
        long col = 0;
        size_t letters = 0;
        for (; i < a.size() && std::isalpha(static_cast<unsigned char>(a[i])) && letters < 4; ++i, ++letters)
            col = col * 26 + (std::toupper(static_cast<unsigned char>(a[i])) - 'A' + 1);
        if (i < a.size() && a[i] == '$')
            ++i;
        long row = 0;
        size_t digits = 0;
        for (; i < a.size() && std::isdigit(static_cast<unsigned char>(a[i])) && digits < 8; ++i, ++digits)
            row = row * 10 + (a[i] - '0');
        if (letters == 0 || digits == 0 || i != a.size() || row < 1 || col < 1 || row > 1048576 || col > 16384)
            throw orcus::invalid_arg_error("bad cell reference");
        r.row = static_cast<ss::row_t>(row - 1);
        r.column = static_cast<ss::col_t>(col - 1);
        return r;
    }
    ss::src_range_t resolve_range(std::string_view range) override
    {
        const size_t colon = range.find(':');
        if (colon == std::string_view::npos) {
            const auto a = resolve_address(range);
            return {a, a};
        }
        return {resolve_address(range.substr(0, colon)), resolve_address(range.substr(colon + 1))};
    }
};

class Factory final : public iface::import_factory {
public:
    explicit Factory(const Limits& l) : first(l) { strings.maxBytes = l.maxUnpackedBytes; }
    Strings strings;
    Styles styles;
    Settings settings;
    FirstSheet first;
    OtherSheet other;
    int sheets = 0;

    iface::import_global_settings* get_global_settings() override { return &settings; }
    iface::import_shared_strings* get_shared_strings() override { return &strings; }
    iface::import_styles* get_styles() override { return &styles; }
    iface::import_reference_resolver* get_reference_resolver(ss::formula_ref_context_t) override
    {
        return &references_;
    }
    iface::import_sheet* append_sheet(ss::sheet_t index, std::string_view name) override
    {
        ++sheets;
        if (index == 0)
            firstName_ = name;
        return index == 0 ? static_cast<iface::import_sheet*>(&first) : &other;
    }
    iface::import_sheet* get_sheet(std::string_view name) override
    {
        if (sheets == 0)
            return nullptr;
        return name == firstName_ ? static_cast<iface::import_sheet*>(&first) : &other;
    }
    iface::import_sheet* get_sheet(ss::sheet_t index) override
    {
        if (index < 0 || index >= sheets)
            return nullptr;
        return index == 0 ? static_cast<iface::import_sheet*>(&first) : &other;
    }
    void finalize() override {}

private:
    std::string firstName_;
    References references_;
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

QString BooleanText(double v) { return v != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); }

void Fill(const Factory& f, Sheet& sheet, Progress* progress)
{
    const auto& cells = f.first.cells;
    if (progress)
        progress->total = static_cast<qint64>(cells.cells.size());
    qint64 n = 0;
    for (const RawCell& c : cells.cells) {
        QString text;
        switch (c.kind) {
        case RawCell::SharedString:
            if (c.string < f.strings.pool.size())
                text = qtext::fromUtf8(f.strings.pool[c.string]);
            break;
        case RawCell::Text:
            text = qtext::fromUtf8(c.text);
            break;
        case RawCell::Boolean:
            text = BooleanText(c.number);
            break;
        case RawCell::Number: {
            auto it = cells.formats.find(Cells::key(c.row, c.col));
            if (it != cells.formats.end() && f.styles.isDateFormat(it->second))
                text = DateText(c.number, f.settings.origin);
            if (text.isEmpty())
                text = qtext::formatNumber(c.number);
            break;
        }
        }
        if (!text.isEmpty())
            sheet.set(c.row, c.col, text);
        if (progress && (++n & 0x3FF) == 0)
            progress->done = n;
    }
    sheet.finish();
    if (progress)
        progress->done = progress->total.load();
}

// The sum of the sizes the zip declares for its parts (directory and part headers), or -1 when the
// directory cannot be read. orcus unpacks whole parts into memory, so this bounds its use.
qint64 DeclaredUnpackedSize(std::string_view z)
{
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(static_cast<uint8_t>(z[at]) | static_cast<uint8_t>(z[at + 1]) << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (z.size() < 22)
        return -1;
    size_t eocd = std::string_view::npos;
    const size_t lowest = z.size() > 22 + 65535 ? z.size() - 22 - 65535 : 0;
    for (size_t i = z.size() - 22 + 1; i-- > lowest;)
        if (u32(i) == 0x06054b50) {
            eocd = i;
            break;
        }
    if (eocd == std::string_view::npos)
        return -1;
    // Every directory record counts, whatever number the end record gives (liborcus reads on).
    size_t at = u32(eocd + 16);
    if (at + 46 > z.size() || u32(at) != 0x02014b50)
        return -1;
    qint64 total = 0;
    while (at + 46 <= z.size() && u32(at) == 0x02014b50) {
        // The part's own header may claim another size than the directory; count the larger.
        const size_t local = u32(at + 42);
        if (local + 30 > z.size() || u32(local) != 0x04034b50)
            return -1;
        const uint32_t size = std::max({u32(at + 24), u32(at + 20), u32(local + 22), u32(local + 18)});
        if (size == 0xFFFFFFFF)
            return std::numeric_limits<qint64>::max();  // ZIP64: larger than we take
        total += size;
        at += 46 + u16(at + 28) + u16(at + 30) + u16(at + 32);
    }
    return total;
}

// A character reference past the last Unicode character ("&#301266810;") stops the program
// inside liborcus (a failed assertion), so the parts are looked through for one first.
bool HasBadCharacterReference(std::string_view xml)
{
    for (size_t at = xml.find("&#"); at != std::string_view::npos; at = xml.find("&#", at + 2)) {
        size_t i = at + 2;
        const bool hex = i < xml.size() && (xml[i] == 'x' || xml[i] == 'X');
        if (hex)
            ++i;
        uint64_t value = 0;
        for (; i < xml.size(); ++i) {
            const char c = xml[i];
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                break;
            value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
            if (value > 0x10FFFF)
                return true;
        }
    }
    return false;
}

// liborcus's parser reads past the end of some broken XML (it stops on an assertion), so every
// XML part must be well formed before it gets there.
bool WellFormed(std::string_view name, std::string_view xml)
{
    auto endsWith = [&](std::string_view tail) {
        return name.size() >= tail.size() && name.substr(name.size() - tail.size()) == tail;
    };
    if (!endsWith(".xml") && !endsWith(".rels"))
        return true;
    // The unpacked part comes with a terminating NUL.
    while (!xml.empty() && xml.back() == '\0')
        xml.remove_suffix(1);
    QXmlStreamReader reader(QByteArray::fromRawData(xml.data(), static_cast<qsizetype>(xml.size())));
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}

enum class Parts { Fine, InlineTexts, Damaged };

// Looks through every XML part before liborcus reads them: liborcus passes over texts kept
// inline in the cells (as some scripts write them) without a word, so such a file would import
// with its texts missing; and see HasBadCharacterReference and WellFormed.
Parts CheckParts(std::string_view bytes)
{
    orcus::zip_archive_stream_blob stream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    orcus::zip_archive zip(&stream);
    zip.load();
    std::vector<unsigned char> part;
    Parts found = Parts::Fine;
    std::set<std::string_view> names;
    for (size_t i = 0; i < zip.get_file_entry_count(); ++i) {
        const std::string_view name = zip.get_file_entry_name(i);
        // Parts are read by name: with a name twice, the one checked might not be the one read.
        if (!names.insert(name).second)
            return Parts::Damaged;
        if (!zip.read_file_entry(name, part))
            continue;
        const std::string_view xml(reinterpret_cast<const char*>(part.data()), part.size());
        if (HasBadCharacterReference(xml) || !WellFormed(name, xml))
            return Parts::Damaged;
        if (name.substr(0, 14) == "xl/worksheets/"
            && (xml.find("\"inlineStr\"") != std::string_view::npos || xml.find("'inlineStr'") != std::string_view::npos))
            found = Parts::InlineTexts;
    }
    return found;
}

} // namespace

QString ReadFirstSheetFromMemory(std::string_view bytes, Sheet& sheet, Progress* progress, const Limits& limits)
{
    sheet.clear();
    if (static_cast<qint64>(bytes.size()) > limits.maxFileBytes)
        return QStringLiteral("Excel文件太大，无法读取（最多%1MB）").arg(limits.maxFileBytes / (1024 * 1024));
    const qint64 unpacked = DeclaredUnpackedSize(bytes);
    if (unpacked > limits.maxUnpackedBytes)
        return TooBigMessage(limits);
    const QString notXlsx = QStringLiteral("不是可以读取的Excel（.xlsx）文件");
    if (unpacked < 0)
        return notXlsx;

    auto factory = std::make_unique<Factory>(limits);
    // Every orcus call may throw on a damaged file, the format detection included.
    try {
        switch (CheckParts(bytes)) {
        case Parts::InlineTexts:
            return InlineTextsMessage();
        case Parts::Damaged:
            return notXlsx;
        case Parts::Fine:
            break;
        }
        // The detection parses a part too, so it comes after the parts were checked.
        if (!orcus::orcus_xlsx::detect(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()))
            return notXlsx;
        orcus::orcus_xlsx reader(factory.get());
        reader.read_stream(bytes);
    } catch (const TooBig&) {
        return TooBigMessage(limits);
    } catch (const std::exception& e) {
        const QString what = QString::fromUtf8(e.what());
        return what.isEmpty() ? QStringLiteral("Excel文件读取失败") : what;
    } catch (...) {
        return QStringLiteral("Excel文件读取失败");
    }
    if (factory->sheets == 0)
        return NoSheetMessage();
    Fill(*factory, sheet, progress);
    return {};
}

QString ReadFirstSheet(const QString& path, Sheet& sheet, Progress* progress, const Limits& limits)
{
    sheet.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return f.errorString();
    if (f.size() > limits.maxFileBytes)
        return QStringLiteral("Excel文件太大，无法读取（最多%1MB）").arg(limits.maxFileBytes / (1024 * 1024));
    const QByteArray bytes = f.readAll();
    if (bytes.size() != f.size())
        return f.errorString();
    return ReadFirstSheetFromMemory(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), sheet,
                                    progress, limits);
}

} // namespace sheets
