// The library's windows as a user reads them: the preview, the print and page-setup dialogs, the
// designer and its element properties. They grow with the host program's scale from their designed
// size; every text whole, in the window's face and apart.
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
#include "windowscale.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTextLayout>
#include <QLibraryInfo>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTranslator>
#include <QTemporaryDir>
#include <QtTest>

using namespace corlith;

namespace {
// The windows name a Windows face (宋体): what they are really drawn in must be an installed face
// for Simplified Chinese, whose Chinese glyphs are the Simplified forms, and the window's own face,
// not whatever face the system falls back to for Chinese.
QString drawnFaceFault(const QFont& face, const QString& name)
{
    QTextLayout layout(QString::fromUtf8("打印预览页面设置"), face);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QString drawn = layout.glyphRuns().value(0).rawFont().familyName();
    if (layout.glyphRuns().size() == 1 && drawn == QFontInfo(face).family()
        && QFontDatabase::families(QFontDatabase::SimplifiedChinese).contains(drawn)
        && !drawn.contains(QRegularExpression(QStringLiteral("\\b(JP|KR|TC|HK)\\b"))))
        return {};
    return name + QStringLiteral(": Chinese drawn in %1, not in the window's own Simplified Chinese face (%2)\n")
                      .arg(drawn, QFontInfo(face).family());
}

// Shows a window and reports what a user could not read on it; keeps a picture under VELMORA_SHOTS.
// Its text must be `designedPixels` at the window scale.
QString readWindow(QWidget* w, const QString& name, int designedPixels)
{
    w->show();
    if (!QTest::qWaitForWindowExposed(w))
        return name + QStringLiteral(": never shown");
    QTest::qWait(20);
    testsupport::saveShot(w, name);
    // The window's own face and size: every text control takes it (two pixels smaller allowed).
    const QFont face = w->font();
    const int pixels = face.pixelSize() > 0 ? face.pixelSize() : QFontInfo(face).pixelSize();
    QString sizeFault;
    if (pixels != Scaled(designedPixels))
        sizeFault = name + QStringLiteral(": text of %1 pixels, not %2\n").arg(pixels).arg(Scaled(designedPixels));
    return sizeFault + drawnFaceFault(face, name) + testsupport::screenFaults(w, name, face.family(), pixels);
}

// Reads the modal dialog that `open` runs, in place of a user, and closes it.
QString readModal(const QString& name, const QFont& face, const std::function<void()>& open)
{
    QString faults = name + QStringLiteral(": never opened");
    QTimer::singleShot(0, [&] {
        QWidget* modal = nullptr;
        if (!QTest::qWaitFor([&] { return (modal = QApplication::activeModalWidget()) != nullptr; }, 10000))
            return;
        if (QTest::qWaitForWindowExposed(modal)) {
            QTest::qWait(50);
            testsupport::saveShot(modal, name);
            const int pixels = face.pixelSize() > 0 ? face.pixelSize() : QFontInfo(face).pixelSize();
            faults = testsupport::screenFaults(modal, name, face.family(), pixels);
        }
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    });
    open();
    return faults;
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

    // The host's scales on screens 1920, 2560 and 3840 pixels wide.
    void windowsReadWell_data()
    {
        QTest::addColumn<double>("hostScale");
        QTest::addColumn<double>("windowScale");
        QTest::addRow("0.75") << 0.75 << 1.0;
        QTest::addRow("1.0") << 1.0 << 4 / 3.0;
        QTest::addRow("1.5") << 1.5 << 2.0;
    }
    void windowsReadWell()
    {
        QFETCH(double, hostScale);
        QFETCH(double, windowScale);
        qApp->setProperty(CORLITH_HOST_SCALE_PROPERTY, hostScale);
        const auto handedBack = qScopeGuard([] { qApp->setProperty(CORLITH_HOST_SCALE_PROPERTY, QVariant()); });
        QCOMPARE(WindowScale(), windowScale);
        const QString at = QLatin1Char('@') + QString::fromLatin1(QTest::currentDataTag());
        fixture::PrintRecorder printer;
        ScopedPrinterObject use(printer);
        QStringList faults;

        TFrmPrint print;
        faults << readWindow(&print, QStringLiteral("print") + at, 12);
        QCOMPARE(print.size(), QSize(Scaled(568), Scaled(434 - 68)));
        TFrmPageSetup setup;
        faults << readWindow(&setup, QStringLiteral("pagesetup") + at, 12);
        QCOMPARE(setup.size(), QSize(Scaled(543), Scaled(397)));
        if (auto* tabs = setup.findChild<QTabWidget*>(QStringLiteral("PageControl1"))) {
            tabs->setCurrentIndex(1);
            faults << readWindow(&setup, QStringLiteral("pagesetup-labels") + at, 12);
        }

        fixture::addItems(16);
        auto scene = fixture::newScene();
        TptGrid* grid = fixture::addGrid(*scene, 10, true, true, true, false);
        fixture::place(*grid, 10, 30, 190, 110);
        TFrmPreview preview(fixture::kPpm, fixture::kPpm);
        preview.SetInit(scene.get());
        faults << readWindow(&preview, QStringLiteral("preview") + at, 12);

        InitJob(QStringLiteral("m"), QString(), nullptr, nullptr);
        PrintJob job;
        TFrmDesignMain designer(job);
        faults << readWindow(&designer, QStringLiteral("designer") + at, 15);
        // A hint box in the application's face, grown like the window over it.
        int hintPixels = 0;
        QTimer::singleShot(0, [&] {
            QWidget* box = nullptr;
            if (!QTest::qWaitFor([&] { return (box = QApplication::activeModalWidget()) != nullptr; }, 10000))
                return;
            if (auto* text = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
                hintPixels = QFontInfo(text->font()).pixelSize();
            testsupport::saveShot(box, QStringLiteral("designer-hint") + at);
            box->close();
        });
        designer.Properties();
        QCOMPARE(hintPixels, Scaled(QFontInfo(QApplication::font()).pixelSize()));

        TFrmToolProperty property;
        auto* pages = property.findChild<QTabWidget*>();
        // The font samples show the element's font, whatever the user chose: not the window's.
        for (const char* sample : {"PnlFontSample", "EdtHeadFont"})
            if (QWidget* w = property.findChild<QWidget*>(QLatin1String(sample)))
                w->setObjectName(QString());
        for (int i = 0; pages && i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            faults << readWindow(&property, QStringLiteral("property-%1").arg(i) + at, 15);
        }

        faults.removeAll(QString());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // Qt's own dialogs as the library opens them (colour, font, picture file, saved page): in
    // Chinese, in the face of the window that opens them, nothing cut.
    void standardDialogsReadWell()
    {
        QTranslator chinese;
        QVERIFY(chinese.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
        QCoreApplication::installTranslator(&chinese);
        QStringList faults;

        TFrmToolProperty property;
        property.show();
        QVERIFY(QTest::qWaitForWindowExposed(&property));
        auto* colours = property.findChild<QComboBox*>(QStringLiteral("CmbPenColor"));
        QVERIFY(colours);
        faults << readModal(QStringLiteral("colour"), property.font(), [&] { emit colours->activated(colours->count() - 1); });
        faults << readModal(QStringLiteral("font"), property.font(), [&] { property.findChild<QPushButton*>(QStringLiteral("BtnFont"))->click(); });
        faults << readModal(QStringLiteral("picture"), property.font(), [&] { property.findChild<QPushButton*>(QStringLiteral("BtnPicFile"))->click(); });

        fixture::addItems(4);
        auto scene = fixture::newScene();
        TFrmPreview preview(fixture::kPpm, fixture::kPpm);
        preview.SetInit(scene.get());
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        faults << readModal(QStringLiteral("savepage"), preview.font(), [&] { preview.SavePicture(); });

        QCoreApplication::removeTranslator(&chinese);
        faults.removeAll(QString());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

private:
    QTemporaryDir dir_;
};

QTEST_MAIN(PrintlibScreensTest)
#include "test_printlib_screens.moc"
