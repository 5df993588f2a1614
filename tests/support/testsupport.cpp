/*
 * Helpers shared by the widget tests: a fixed application font, paths taken from environment
 * variables, screenshots on request, and polling timers that act on modal windows. Those timers
 * keep firing while a modal's exec() blocks the test, because its nested event loop still delivers
 * them.
 */
#include "testsupport.h"

#include <QApplication>
#include <QFont>
#include <QDir>
#include <QGuiApplication>
#include <QTimer>
#include <QtTest>
#include <QWidget>

namespace testsupport {

QString pinnedFamily() { return QStringLiteral("Noto Sans CJK SC"); }

void pinFont()
{
    // Only a GUI application has a font to set, so core-only tests skip this.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QFont f(pinnedFamily());
        f.setPointSize(9);
        QGuiApplication::setFont(f);
    }
}

QString sourcePath(const QString& relative)
{
    // Nothing checks the variable: when it is unset the result is "/" followed by `relative`.
    return qEnvironmentVariable("VELMORA_SOURCE_DIR") + QLatin1Char('/') + relative;
}

void saveShot(QWidget* w, const QString& name)
{
    const QString dir = qEnvironmentVariable("VELMORA_SHOTS");
    if (dir.isEmpty() || !w)
        return;
    QDir().mkpath(dir);
    w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The timer has no parent, so deleting it in the destructor is what stops it. Each tick closes the
// active modal, if any, and counts it.
ModalCloser::ModalCloser(int intervalMs) : timer_(new QTimer)
{
    QObject::connect(timer_, &QTimer::timeout, [this] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            w->close();
            ++closed_;
        }
    });
    timer_->start(intervalMs);
}

ModalCloser::~ModalCloser() { delete timer_; }

void onModal(const char* name, std::function<void(QWidget&)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    // The stop and deleteLater come before act, so the action runs once even when it opens its own
    // modal loop, during which the timer would otherwise fire again.
    QObject::connect(timer, &QTimer::timeout, [timer, name, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal->objectName() != QLatin1String(name))
            return;
        timer->stop();
        timer->deleteLater();
        act(*modal);
    });
    timer->start();
}

void addScaleRows()
{
    // Row names like "75 %" label each scale in the test output.
    QTest::addColumn<double>("scale");
    QTest::newRow("75 %") << 0.75;
    QTest::newRow("100 %") << 1.0;
    QTest::newRow("150 %") << 1.5;
}

QString binDir() { return qEnvironmentVariable("VELMORA_BIN_DIR"); }

} // namespace testsupport
