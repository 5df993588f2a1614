#pragma once
// The spreadsheet libraries (libxlsxwriter, libzip and what they pull in: minizip, zlib and
// the other compressors) live in the module libvelmora_sheetio.so in the program's folder, loaded the first
// time a file is written or read: the program does not load them at start-up, before the
// sign-in dialog. The module hands over its routines through this table.
#include "documents/excel/sheetfile.h"

namespace sheets {

struct SheetIo {
    int version;
    QString (*writeSheet)(const QString& path, const QString& sheetName, const Table& table, Progress* progress);
    QString (*readFirstSheet)(const QString& path, Sheet& sheet, Progress* progress, const Limits& limits);
    QString (*readFirstSheetFromMemory)(std::string_view bytes, Sheet& sheet, Progress* progress, const Limits& limits);
};

// Raised whenever the table or what it hands over (Sheet, Limits, Progress) changes.
constexpr int kSheetIoVersion = 2;
constexpr const char* kSheetIoEntry = "velmora_sheetio";

} // namespace sheets

// The module's one export.
extern "C" const sheets::SheetIo* velmora_sheetio();
