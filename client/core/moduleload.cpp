#include "core/moduleload.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

namespace modules {

const void* LoadTable(const QString& fileName, const char* entry, int version, const QString& failure,
                      QString* error)
{
    const QString path = QCoreApplication::applicationDirPath() + QLatin1Char('/') + fileName;
    if (!QFileInfo::exists(path)) {
        if (error)
            *error = failure.arg(QStringLiteral("%1: no such file").arg(path));
        return nullptr;
    }
    // A module stays loaded until the process ends, also past this object and the end of the run:
    // its code may have run and be referred to (a failure below keeps what did load, too).
    QLibrary library(path);
    library.setLoadHints(QLibrary::PreventUnloadHint);
    QString reason;
    const void* table = nullptr;
    if (!library.load()) {
        reason = library.errorString();
    } else if (auto call = reinterpret_cast<const void* (*)()>(library.resolve(entry)); !call) {
        reason = QStringLiteral("%1: no entry %2()").arg(library.fileName(), QLatin1String(entry));
    } else if (!(table = call())) {
        reason = QStringLiteral("%1: %2() returned nothing").arg(library.fileName(), QLatin1String(entry));
    } else if (const int found = *static_cast<const int*>(table); found != version) {
        reason = QStringLiteral("%1: version %2, this program needs version %3")
                     .arg(library.fileName())
                     .arg(found)
                     .arg(version);
        table = nullptr;
    }
    if (table)
        return table;
    if (error)
        *error = failure.arg(reason);
    return nullptr;
}

} // namespace modules
