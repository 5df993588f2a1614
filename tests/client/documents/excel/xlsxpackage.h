#pragma once
// One-sheet .xlsx packages made in memory with libzip, for tests and the fuzz target that need a
// sheet part of their own: the parts around it are the least a reader needs.
//
//   std::string bytes = xlsxpackage::Build(xlsxpackage::Worksheet("<row r=\"1\">…</row>"));
//   xlsxpackage::Options o; o.store = true; o.sharedStrings = "<sst>…</sst>";
#include <cstdint>
#include <string>

namespace xlsxpackage {

struct Options {
    bool store = false;         // parts stored as they are; else deflated
    std::string sharedStrings;  // the shared string part, none when empty
    // The sheet part is `sheet` with this many spaces made as it is packed, before its last
    // "</sheetData>" (a part of any size without holding it).
    uint64_t fillerSpaces = 0;
};

// A worksheet part around the rows given.
std::string Worksheet(const std::string& rows);

// The package's bytes, "" when libzip fails.
std::string Build(const std::string& sheet, const Options& options = {});

// Makes the local and central headers of part `name` claim `size` unpacked bytes. False when the
// part is not found.
bool ClaimSize(std::string& package, const std::string& name, uint32_t size);

inline constexpr const char* kSheetPart = "xl/worksheets/sheet1.xml";
inline constexpr const char* kStringsPart = "xl/sharedStrings.xml";

} // namespace xlsxpackage
