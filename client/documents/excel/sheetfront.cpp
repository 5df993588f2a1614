// The program's side of the spreadsheet routines: each call goes to libvelmora_sheetio.so,
// which is loaded on the first call and stays loaded.
#include "documents/excel/sheetio.h"

#include <QCoreApplication>
#include <QLibrary>

namespace sheets {
namespace {

struct Loaded {
    const SheetIo* io = nullptr;
    QString error;
};

const Loaded& Module()
{
    // Loaded once, whichever thread writes or reads first.
    static const Loaded loaded = [] {
        Loaded l;
        // By absolute path in the program's folder, never through the system's search path.
        auto* library = new QLibrary(QCoreApplication::applicationDirPath() + QStringLiteral("/libvelmora_sheetio.so"));
        using Entry = const SheetIo* (*)();
        auto entry = library->load() ? reinterpret_cast<Entry>(library->resolve(kSheetIoEntry)) : nullptr;
        const SheetIo* io = entry ? entry() : nullptr;
        if (io && io->version == kSheetIoVersion) {
            l.io = io;
        } else {
            l.error = QStringLiteral("电子表格组件无法载入，请重新安装软件（%1）").arg(library->errorString());
            delete library;
        }
        return l;
    }();
    return loaded;
}

} // namespace

QString WriteSheet(const QString& path, const QString& sheetName, const Table& table, Progress* progress)
{
    const Loaded& m = Module();
    return m.io ? m.io->writeSheet(path, sheetName, table, progress) : m.error;
}

QString ReadFirstSheet(const QString& path, Sheet& sheet, Progress* progress, const Limits& limits)
{
    sheet.clear();
    const Loaded& m = Module();
    return m.io ? m.io->readFirstSheet(path, sheet, progress, limits) : m.error;
}

QString ReadFirstSheetFromMemory(std::string_view bytes, Sheet& sheet, Progress* progress, const Limits& limits)
{
    sheet.clear();
    const Loaded& m = Module();
    return m.io ? m.io->readFirstSheetFromMemory(bytes, sheet, progress, limits) : m.error;
}

} // namespace sheets
