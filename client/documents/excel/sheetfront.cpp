// The program's side of the spreadsheet routines: each call goes to libvelmora_sheetio.so,
// which is loaded on the first call and stays loaded.
#include "documents/excel/sheetio.h"

#include "core/moduleload.h"

namespace sheets {
namespace {

const modules::Module<SheetIo>& Module()
{
    // Loaded once, whichever thread writes or reads first.
    static const auto loaded = modules::Load<SheetIo>(QStringLiteral("libvelmora_sheetio.so"), kSheetIoEntry,
                                                      kSheetIoVersion,
                                                      QStringLiteral("电子表格组件无法载入，请重新安装软件（%1）"));
    return loaded;
}

} // namespace

QString WriteSheet(const QString& path, const QString& sheetName, const Table& table, Progress* progress)
{
    const auto& m = Module();
    return m.table ? m.table->writeSheet(path, sheetName, table, progress) : m.error;
}

QString ReadFirstSheet(const QString& path, Sheet& sheet, Progress* progress, const Limits& limits)
{
    sheet.clear();
    const auto& m = Module();
    return m.table ? m.table->readFirstSheet(path, sheet, progress, limits) : m.error;
}

QString ReadFirstSheetFromMemory(std::string_view bytes, Sheet& sheet, Progress* progress, const Limits& limits)
{
    sheet.clear();
    const auto& m = Module();
    return m.table ? m.table->readFirstSheetFromMemory(bytes, sheet, progress, limits) : m.error;
}

} // namespace sheets
