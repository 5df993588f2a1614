// The library's windows as a user reads them: the preview, the print and page-setup dialogs, the
// designer and its element properties. They are drawn at their own designed size and face,
// whatever scale the host program runs at; every text whole, in the window's face and apart.
#include "frmdesignmain.h"
#include "frmpagesetup.h"
#include "frmpreview.h"
#include "frmprint.h"
#include "printrecorder.h"
#include "scenefixture.h"
#include "screencheck.h"
#include "session.h"
#include "settings.h"
#include "testsupport.h"
#include "texts.h"
#include "toolproperty.h"

#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace corlith;

namespace {
// Shows a window and reports what a user could not read on it; keeps a picture under VELMORA_SHOTS.
QString readWindow(QWidget* w, const QString& name)
{
    w->show();
    if (!QTest::qWaitForWindowExposed(w))
        return name + QStringLiteral(": never shown");
    QTest::qWait(20);
    testsupport::saveShot(w, name);
    // The window's own face and size: every text control takes it (two pixels smaller allowed).
    const QFont face = w->font();
    const int pixels = face.pixelSize() > 0 ? face.pixelSize() : QFontInfo(face).pixelSize();
    return testsupport::screenFaults(w, name, face.family(), pixels);
}
} // namespace

class PrintlibScreensTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        testsupport::pinFont();
        QVERIFY(dir_.isValid());
        QDir::setCurrent(dir_.path());
    }
    void cleanup() { GridList().Clear(); }

    void windowsReadWell()
    {
        fixture::PrintRecorder printer;
        ScopedPrinterObject use(printer);
        QStringList faults;

        TFrmPrint print;
        faults << readWindow(&print, QStringLiteral("print"));
        TFrmPageSetup setup;
        faults << readWindow(&setup, QStringLiteral("pagesetup"));
        if (auto* tabs = setup.findChild<QTabWidget*>(QStringLiteral("PageControl1"))) {
            tabs->setCurrentIndex(1);
            faults << readWindow(&setup, QStringLiteral("pagesetup-labels"));
        }

        fixture::addItems(16);
        auto scene = fixture::newScene();
        TptGrid* grid = fixture::addGrid(*scene, 10, true, true, true, false);
        fixture::place(*grid, 10, 30, 190, 110);
        TFrmPreview preview(fixture::kPpm, fixture::kPpm);
        preview.SetInit(scene.get());
        faults << readWindow(&preview, QStringLiteral("preview"));

        InitJob(QStringLiteral("m"), QString(), nullptr, nullptr);
        PrintJob job;
        TFrmDesignMain designer(job);
        faults << readWindow(&designer, QStringLiteral("designer"));

        TFrmToolProperty property;
        auto* pages = property.findChild<QTabWidget*>();
        // The font samples show the element's font, whatever the user chose: not the window's.
        for (const char* sample : {"PnlFontSample", "EdtHeadFont"})
            if (QWidget* w = property.findChild<QWidget*>(QLatin1String(sample)))
                w->setObjectName(QString());
        for (int i = 0; pages && i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            faults << readWindow(&property, QStringLiteral("property-%1").arg(i));
        }

        faults.removeAll(QString());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

private:
    QTemporaryDir dir_;
};

QTEST_MAIN(PrintlibScreensTest)
#include "test_printlib_screens.moc"
