// The spreadsheet import's reading of .xlsx bytes: whatever the file holds, reading ends with
// texts or a message, never a crash, a hang or memory past the limits.
#include "documents/excel/sheetfile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sheets::Limits limits;
    limits.maxRows = 2000;
    limits.maxCells = 20000;
    limits.maxUnpackedBytes = 4 * 1024 * 1024;
    sheets::Sheet sheet;
    const QString error = sheets::ReadFirstSheetFromMemory(
        std::string_view(reinterpret_cast<const char*>(data), size), sheet, nullptr, limits);
    if (!error.isEmpty() && sheet.lastRow() != -1)
        __builtin_trap();  // a failed read must leave no cells behind
    for (int r = 0; r <= sheet.lastRow(); ++r)
        for (int c = 0; c <= sheet.lastCol() && c < 64; ++c)
            (void)sheet.text(r, c);
    return 0;
}
