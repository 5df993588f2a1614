#pragma once
// The job values of the loaded library: what the host's last SetInit gave. One set per process.
#include "corlith/corlith.h"

#include <QString>
#include <cstdint>

class QWidget;
#include <string>

namespace corlith {

struct JobValues {
    QString PrintModuleName;
    QString TemplateJson;             // kept as given; every showing call reads it afresh
    CorlithSavedFn OnTemplateSaved = nullptr;
    void* SaveContext = nullptr;
    int DbKind = 0;                   // set to 1 by every SetInit; no reader uses it
};

const JobValues& Job();

// Starts or restarts the job; registered tables are kept.
void InitJob(const QString& moduleName, const QString& templateJson, CorlithSavedFn onSaved, void* context);
// Registers a table; an empty name is refused with a message to the user.
void RegisterGrid(const QString& name, int rowCount, int colCount);
void SetRegisteredCell(QStringView name, int col, int row, QStringView value);
// The host's window that SetInit named (its native window id): the owner of the library's windows.
// Nothing when the id names no window of this process.
void SetOwnerWindow(uintptr_t handle);
QWidget* OwnerWindow();
// Hands a saved template to the host, when it gave a routine.
void NotifyTemplateSaved(const std::string& utf8Json);

} // namespace corlith
