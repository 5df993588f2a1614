// Entry of libvelmora_sheetio.so: the routines of sheetfile.cpp and xlsxreader.cpp as built
// into this module.
#include "documents/excel/sheetio.h"

extern "C" __attribute__((visibility("default"))) const sheets::SheetIo* velmora_sheetio()
{
    static const sheets::SheetIo io{sheets::kSheetIoVersion, &sheets::WriteSheet, &sheets::ReadFirstSheet,
                                    &sheets::ReadFirstSheetFromMemory};
    return &io;
}
