// The six functions the host calls. Each one converts its arguments and forwards; no exception may
// reach the host, so every body catches everything (a failed call simply does nothing).
#include "corlith/corlith.h"

#include "printjob.h"
#include "session.h"

#include <QString>

namespace {

QString fromHost(const char16_t* text)
{
    return text ? QString::fromUtf16(text) : QString();
}

// The host's text where it lies, for the calls that only read it: a table is handed over one
// cell a call, a million calls and more.
QStringView viewOfHost(const char16_t* text)
{
    return text ? QStringView(text) : QStringView();
}

} // namespace

extern "C" {

CORLITH_EXPORT void SetInit(uintptr_t ownerHandle, const char16_t* moduleName, const char16_t* templateJson,
                            CorlithSavedFn onSaved, void* saveContext)
{
    try {
        corlith::SetOwnerWindow(ownerHandle);
        corlith::InitJob(fromHost(moduleName), fromHost(templateJson), onSaved, saveContext);
    } catch (...) {
    }
}

CORLITH_EXPORT void AddGrid(const char16_t* tableName, int32_t rowCount, int32_t colCount)
{
    try {
        corlith::RegisterGrid(fromHost(tableName), rowCount, colCount);
    } catch (...) {
    }
}

CORLITH_EXPORT void SetGridCells(const char16_t* tableName, int32_t col, int32_t row, const char16_t* value)
{
    try {
        corlith::SetRegisteredCell(viewOfHost(tableName), col, row, viewOfHost(value));
    } catch (...) {
    }
}

CORLITH_EXPORT void ShowDesign(void)
{
    try {
        corlith::RunShowingCall(corlith::ShowKind::Design, false);
    } catch (...) {
    }
}

CORLITH_EXPORT void ShowPreview(void)
{
    try {
        corlith::RunShowingCall(corlith::ShowKind::Preview, false);
    } catch (...) {
    }
}

CORLITH_EXPORT void ShowPrint(int32_t showDialog)
{
    try {
        corlith::RunShowingCall(corlith::ShowKind::Print, showDialog != 0);
    } catch (...) {
    }
}

} // extern "C"
