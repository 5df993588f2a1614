// The spreadsheet import's reading of one part of an .xlsx: the fuzzer's bytes become the sheet
// (or, built with FUZZ_SHARED_STRINGS, the shared string table) of a package stored without
// compression, its check sums right, so that every mutation reaches our XML scanner and the cell
// reading rather than stopping at the zip layer. Whatever the part holds, reading ends with texts
// or a message, never a crash, a hang or memory past the limits.
#include "documents/excel/sheetfile.h"
#include "documents/excel/xmlscan.h"
#include "xlsxpackage.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// What the fixed part around the fuzzed one holds: texts for the sheet to point at, or a sheet
// that points at the first texts.
#ifndef FUZZ_SHARED_STRINGS
const std::string kStrings =
    "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"3\" uniqueCount=\"3\">"
    "<si><t>日期</t></si><si><r><t>富</t></r><r><t xml:space=\"preserve\">文 本</t></r></si>"
    "<si><t>a&amp;b</t><rPh sb=\"0\" eb=\"1\"><t>フ</t></rPh></si></sst>";
#else
std::string StringsSheet()
{
    std::string rows;
    for (int r = 1; r <= 4; ++r) {
        rows += "<row r=\"" + std::to_string(r) + "\">";
        for (int c = 0; c < 4; ++c)
            rows += "<c r=\"" + std::string(1, static_cast<char>('A' + c)) + std::to_string(r) + "\" t=\"s\"><v>"
                + std::to_string((r - 1) * 4 + c) + "</v></c>";
        rows += "</row>";
    }
    return xlsxpackage::Worksheet(rows);
}
#endif

// The tokens of a scan as one text, consecutive texts joined as the readers join them.
std::string Tokens(sheets::XmlScan& x)
{
    std::string out, text;
    bool inText = false;
    for (int n = 0; n < 100000; ++n) {
        const auto t = x.next();
        if (t == sheets::XmlScan::Text) {
            inText = true;
            if (!x.appendText(text))
                return out + "T[" + text + "]BAD-ENTITY";
            continue;
        }
        if (inText)
            out += "T[" + text + "]";
        text.clear();
        inText = false;
        if (t == sheets::XmlScan::Start) {
            out += "S[" + std::string(x.name()) + " " + std::string(x.attribute("r")) + " " + std::string(x.attribute("t")) + "]";
        } else if (t == sheets::XmlScan::End) {
            out += "E[" + std::string(x.name()) + "]";
        } else {
            return out + (t == sheets::XmlScan::Done ? "DONE" : "BAD");
        }
    }
    return out;
}

// The scanner over the part taken in small chunks gives what it gives over the part held whole.
void CompareChunked(const std::string& xml)
{
    sheets::XmlScan whole(xml);
    const std::string expected = Tokens(whole);
    const size_t chunk = xml.empty() ? 1 : static_cast<unsigned char>(xml.back()) % 13 + 1;
    size_t at = 0;
    sheets::XmlScan chunked([&](char* into, size_t size) {
        const size_t n = std::min({chunk, size, xml.size() - at});
        std::memcpy(into, xml.data() + at, n);
        at += n;
        return n;
    });
    if (Tokens(chunked) != expected)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string fuzzed(reinterpret_cast<const char*>(data), size);
    CompareChunked(fuzzed);
    xlsxpackage::Options options;
    options.store = true;
#ifdef FUZZ_SHARED_STRINGS
    static const std::string sheetPart = StringsSheet();
    options.sharedStrings = fuzzed.empty() ? std::string(" ") : fuzzed;
    const std::string package = xlsxpackage::Build(sheetPart, options);
#else
    options.sharedStrings = kStrings;
    const std::string package = xlsxpackage::Build(fuzzed, options);
#endif
    if (package.empty())
        __builtin_trap();  // the package around any bytes is always made

    sheets::Limits limits;
    limits.maxRows = 2000;
    limits.maxCells = 20000;
    limits.maxUnpackedBytes = 4 * 1024 * 1024;
    sheets::Sheet sheet;
    const QString error = sheets::ReadFirstSheetFromMemory(package, sheet, nullptr, limits);
    if (!error.isEmpty() && (sheet.lastRow() != -1 || !sheet.unreadable().isEmpty()))
        __builtin_trap();  // a failed read must leave no cells behind
    for (int r = 0; r <= sheet.lastRow(); ++r)
        for (int c = 0; c <= sheet.lastCol() && c < 64; ++c)
            (void)sheet.text(r, c);
    for (const auto& u : sheet.unreadable()) {
        if (!sheet.isUnreadable(u.row, u.col) || u.row > sheet.lastRow() || u.col > sheet.lastCol())
            __builtin_trap();
        (void)sheets::UnreadableMessage(u);
    }
    return 0;
}
