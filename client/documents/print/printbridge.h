#pragma once
// Hands a document's tables to the print-template library for one design, preview or print
// call, and brings saved templates back.
#include "core/stringgrid.h"

#include <QString>
#include <corlith/corlith.h>

enum TPrintMode { pmDesign = 0, pmPreview = 1, pmPrint = 2, pmPrintDirect = 3 };

// The library beside the program; tests may point elsewhere.
QString PrintLibraryPath();
void SetPrintLibraryPath(const QString& path);

// Loads the library, hands it the template and the tables, runs the mode's call and unloads
// the library again, in every case. Shows "打印组件异常，请重新打开软件" when the library or the
// mode's export is missing; answers whether the mode's call ran. The library's windows grow with
// `hostScale`, the program's display scale.
bool PrintWithLibrary(uintptr_t windowHandle, const QString& templateJson, const StringGrid* mainGrid,
                      const StringGrid& subGrid, const QString& title, TPrintMode mode, CorlithSavedFn onSaved,
                      void* context, double hostScale);

// A caption or title as a table's field name: ASCII spaces removed (a full-width space stays).
QString PrintFieldName(const QString& caption);
