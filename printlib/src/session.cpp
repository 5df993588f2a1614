/*
 * Keeps the host's job values and the owner-window id in function-local statics, one copy per
 * process, created on first use. InitJob overwrites the job fields, while registered tables live
 * in GridList and are not touched by it.
 */
#include "session.h"

#include "messages.h"
#include "registry.h"
#include "texts.h"

#include <QWidget>

namespace corlith {
namespace {
JobValues& job()
{
    static JobValues values;
    return values;
}
} // namespace

const JobValues& Job() { return job(); }

namespace {
uintptr_t& ownerHandle()
{
    static uintptr_t handle = 0;
    return handle;
}
} // namespace

void SetOwnerWindow(uintptr_t handle) { ownerHandle() = handle; }

// QWidget::find maps the stored native id to a widget of this process, or gives null; an id of 0
// skips the lookup.
QWidget* OwnerWindow() { return ownerHandle() ? QWidget::find(static_cast<WId>(ownerHandle())) : nullptr; }

void InitJob(const QString& moduleName, const QString& templateJson, CorlithSavedFn onSaved, void* context)
{
    JobValues& j = job();
    j.OnTemplateSaved = onSaved;
    j.SaveContext = context;
    j.PrintModuleName = moduleName;
    j.TemplateJson = templateJson;
    j.DbKind = 1;
}

void RegisterGrid(const QString& name, int rowCount, int colCount)
{
    if (name.isEmpty()) {
        ShowMessage(QString::fromUtf8(texts::kEmptyTableName));
        return;
    }
    GridList().Add(name, rowCount, colCount);
}

void SetRegisteredCell(QStringView name, int col, int row, QStringView value)
{
    GridList().SetCell(name, col, row, value);
}

void NotifyTemplateSaved(const std::string& utf8Json)
{
    const JobValues& j = job();
    // The routine receives the context pointer given to InitJob, followed by the JSON text as a
    // NUL-terminated UTF-8 string.
    if (j.OnTemplateSaved)
        j.OnTemplateSaved(j.SaveContext, utf8Json.c_str());
}

} // namespace corlith
