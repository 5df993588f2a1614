#include "documents/print/printbridge.h"

#include "core/busypopup.h"
#include "core/msgbox.h"

#include "common/fontfaces.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QVariant>

namespace {
QString& libraryPathOverride()
{
    static QString p;
    return p;
}

// UTF-16 copies that live for the call.
std::u16string u16(const QString& s) { return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size())); }

// The program's display scale on the application object while a call runs: the library's windows
// grow with the program's.
class HostScaleHandedOver {
public:
    explicit HostScaleHandedOver(double scale) { QCoreApplication::instance()->setProperty(CORLITH_HOST_SCALE_PROPERTY, scale); }
    ~HostScaleHandedOver() { QCoreApplication::instance()->setProperty(CORLITH_HOST_SCALE_PROPERTY, QVariant()); }
    HostScaleHandedOver(const HostScaleHandedOver&) = delete;
    HostScaleHandedOver& operator=(const HostScaleHandedOver&) = delete;
};

void handOver(const StringGrid& grid, CorlithAddGridFn addGrid, CorlithSetGridCellsFn setCells)
{
    const std::u16string name = u16(grid.hint());
    if (addGrid)
        addGrid(name.c_str(), grid.rowCount(), grid.colCount());
    if (setCells)
        for (int r = 0; r < grid.rowCount(); ++r)
            for (int c = 0; c < grid.colCount(); ++c) {
                const std::u16string value = u16(grid.cell(r, c));
                setCells(name.c_str(), c, r, value.c_str());
            }
}
} // namespace

QString PrintLibraryPath()
{
    if (!libraryPathOverride().isEmpty())
        return libraryPathOverride();
    // By absolute path in the program's folder, never through the system's search path.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/libcorlith.so");
}

void SetPrintLibraryPath(const QString& path) { libraryPathOverride() = path; }

QString PrintFieldName(const QString& caption)
{
    QString out = caption;
    out.remove(QLatin1Char(' '));
    return out;
}

bool PrintWithLibrary(uintptr_t windowHandle, const QString& templateJson, const StringGrid* mainGrid,
                      const StringGrid& subGrid, const QString& title, TPrintMode mode, CorlithSavedFn onSaved,
                      void* context, double hostScale)
{
    // The library draws and prints with the faces its host registered.
    fontfaces::RegisterFaces(fontfaces::FacesFolder());
    QLibrary library(PrintLibraryPath());
    if (!library.load()) {
        msgbox::ShowMessage(QStringLiteral("打印组件异常，请重新打开软件"));
        return false;
    }
    bool ran = false;
    // The library's windows are modal and often come up from a reply's handler (save and print),
    // while that request still counts as running: the busy indicator, which stays on top, would
    // otherwise sit over the preview, the print dialog or the designer until they close.
    TF_pop::Suspended busyHidden;
    const HostScaleHandedOver scale(hostScale);
    if (auto setInit = reinterpret_cast<CorlithSetInitFn>(library.resolve("SetInit"))) {
        const std::u16string t = u16(title), json = u16(templateJson);
        setInit(windowHandle, t.c_str(), json.c_str(), onSaved, context);
    }
    auto addGrid = reinterpret_cast<CorlithAddGridFn>(library.resolve("AddGrid"));
    auto setCells = reinterpret_cast<CorlithSetGridCellsFn>(library.resolve("SetGridCells"));
    if (mainGrid)
        handOver(*mainGrid, addGrid, setCells);
    if (subGrid.colCount() > 0)
        handOver(subGrid, addGrid, setCells);
    switch (mode) {
    case pmPreview:
        if (auto show = reinterpret_cast<CorlithShowPreviewFn>(library.resolve("ShowPreview"))) {
            show();
            ran = true;
        }
        break;
    case pmPrint:
    case pmPrintDirect:
        if (auto show = reinterpret_cast<CorlithShowPrintFn>(library.resolve("ShowPrint"))) {
            show(mode == pmPrint ? 1 : 0);
            ran = true;
        }
        break;
    default:
        if (auto show = reinterpret_cast<CorlithShowDesignFn>(library.resolve("ShowDesign"))) {
            show();
            ran = true;
        }
        break;
    }
    if (!ran)
        msgbox::ShowMessage(QStringLiteral("打印组件异常，请重新打开软件"));
    library.unload();
    return ran;
}
