#include "testsupport.h"

#include <QApplication>
#include <QFont>
#include <QGuiApplication>

namespace testsupport {

QString pinnedFamily() { return QStringLiteral("Noto Sans CJK SC"); }

void pinFont()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QFont f(pinnedFamily());
        f.setPointSize(9);
        QGuiApplication::setFont(f);
    }
}

QString sourcePath(const QString& relative)
{
    return qEnvironmentVariable("VELMORA_SOURCE_DIR") + QLatin1Char('/') + relative;
}

QString binDir() { return qEnvironmentVariable("VELMORA_BIN_DIR"); }

} // namespace testsupport
