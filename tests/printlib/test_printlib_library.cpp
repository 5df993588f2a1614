// Drives libcorlith.so the way velmora does: load by absolute path, resolve the exports by name, one
// job, unload. Nothing of the library may stay behind in the host once a call has returned.
#include "corlith/corlith.h"
#include "testsupport.h"

#include <QApplication>
#include <QDialog>
#include <QLibrary>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QScrollArea>
#include <QTimer>
#include <QtTest>

namespace {

struct Exports {
    CorlithSetInitFn setInit = nullptr;
    CorlithAddGridFn addGrid = nullptr;
    CorlithSetGridCellsFn setGridCells = nullptr;
    CorlithShowDesignFn showDesign = nullptr;
    CorlithShowPreviewFn showPreview = nullptr;
    CorlithShowPrintFn showPrint = nullptr;

    bool complete() const { return setInit && addGrid && setGridCells && showDesign && showPreview && showPrint; }
};

QString libraryPath() { return testsupport::binDir() + QStringLiteral("/libcorlith.so"); }

Exports resolve(QLibrary& lib)
{
    Exports e;
    e.setInit = reinterpret_cast<CorlithSetInitFn>(lib.resolve("SetInit"));
    e.addGrid = reinterpret_cast<CorlithAddGridFn>(lib.resolve("AddGrid"));
    e.setGridCells = reinterpret_cast<CorlithSetGridCellsFn>(lib.resolve("SetGridCells"));
    e.showDesign = reinterpret_cast<CorlithShowDesignFn>(lib.resolve("ShowDesign"));
    e.showPreview = reinterpret_cast<CorlithShowPreviewFn>(lib.resolve("ShowPreview"));
    e.showPrint = reinterpret_cast<CorlithShowPrintFn>(lib.resolve("ShowPrint"));
    return e;
}

// What a library could leave behind in the host.
struct HostState {
    QWidgetList topLevels;
    QFont font;
    QString styleSheet;
    QLocale locale;
    int appChildren;
    bool overrideCursor;

    static HostState now()
    {
        return {QApplication::topLevelWidgets(), QApplication::font(), qApp->styleSheet(), QLocale(),
                static_cast<int>(qApp->children().size()), QApplication::overrideCursor() != nullptr};
    }
    bool operator==(const HostState& o) const
    {
        return topLevels == o.topLevels && font == o.font && styleSheet == o.styleSheet && locale == o.locale &&
               appChildren == o.appChildren && overrideCursor == o.overrideCursor;
    }
};

void savedCallback(void*, const char*) {}

// Whether the library is still mapped into this process.
bool libraryMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains("/libcorlith.so");
}

} // namespace

class LibraryTest : public QObject {
    Q_OBJECT

    QTimer previewCloser_;
    int badTemplateHints_ = 0;

private slots:
    void initTestCase()
    {
        testsupport::pinFont();
        QVERIFY2(QFile::exists(libraryPath()), qPrintable(libraryPath()));
        // No print system: printing never reaches a real printer here, and says so instead.
        qputenv("CUPS_SERVER", QByteArrayLiteral("/nonexistent/cups.sock"));
        // ShowPreview, ShowDesign and ShowPrint open their windows and messages modally: close them
        // as soon as they show.
        connect(&previewCloser_, &QTimer::timeout, this, [this] {
            static const QStringList windows{QStringLiteral("FrmPreview"), QStringLiteral("TFrmDesignMain"),
                                             QStringLiteral("FrmPrint")};
            QWidget* w = QApplication::activeModalWidget();
            if (!w)
                return;
            // An unreadable template is reported before the preview shows.
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->text() == QString::fromUtf8("模板格式错误"))
                ++badTemplateHints_;
            if (windows.contains(w->objectName()) || qobject_cast<QMessageBox*>(w))
                w->close();
        });
        previewCloser_.start(10);
        // Qt makes its gesture manager once, for the first scroll area of the process; the host
        // (velmora) has scroll areas of its own, so it is there before any job.
        { QScrollArea warmUp; }
    }

    void loadCallAndUnloadTwentyTimesLeavesTheHostAsItWas()
    {
        const HostState before = HostState::now();
        const std::u16string templateText =
            u"{\"v_module\":\"m\",\"kovra_scene\":{\"v_PageWidth\":\"100\"},\"kovra_item\":[{\"v_itemtype\":1,"
            u"\"v_textCaption\":\"x\U00020000\"},{\"v_itemtype\":2,\"v_gridColCount\":3}]}";
        for (int cycle = 0; cycle < 20; ++cycle) {
            QLibrary lib(libraryPath());
            QVERIFY2(lib.load(), qPrintable(lib.errorString()));
            const Exports e = resolve(lib);
            QVERIFY(e.complete());

            int context = cycle;
            e.setInit(0, u"Title", templateText.c_str(), savedCallback, &context);
            e.addGrid(u"Head", 2, 3);
            e.addGrid(u"Lines", 0, 2);
            e.addGrid(u"Huge", INT32_MAX, INT32_MAX);
            for (int col = 0; col < 3; ++col) {
                e.setGridCells(u"Head", col, 0, u"field");
                e.setGridCells(u"Head", col, 1, u"\U00020000");
            }
            e.setGridCells(u"Huge", 100000, 100000, u"far");
            e.setGridCells(u"Missing", 0, 0, u"x");
            e.setGridCells(u"Head", -1, 0, nullptr);
            switch (cycle % 3) {
            case 0: e.showPreview(); break;
            case 1: e.showPrint(1); break;
            case 2: e.showDesign(); break;
            }
            // A second showing call in the same job, with no tables left.
            e.showPreview();
            QVERIFY2(lib.unload(), qPrintable(lib.errorString()));
            QVERIFY(!libraryMapped());
            QVERIFY(HostState::now() == before);
        }

        // The host still runs its own modal windows.
        QDialog dialog;
        QTimer::singleShot(0, &dialog, &QDialog::accept);
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    }

    void nullTextsAndCallsBeforeSetInitAreHarmless()
    {
        QLibrary lib(libraryPath());
        QVERIFY(lib.load());
        const Exports e = resolve(lib);
        QVERIFY(e.complete());
        e.addGrid(u"t", 1, 1);
        e.setGridCells(nullptr, 0, 0, nullptr);
        e.showPreview();
        e.setInit(0, nullptr, nullptr, nullptr, nullptr);
        e.showPrint(0);
        const int hints = badTemplateHints_;
        e.setInit(0, u"Title", u"not json at all", nullptr, nullptr);
        e.showPreview();
        QCOMPARE(badTemplateHints_, hints + 1);
        QVERIFY(lib.unload());
    }

    void emptyTableNameShowsAMessageAndTheCallReturns()
    {
        QLibrary lib(libraryPath());
        QVERIFY(lib.load());
        const Exports e = resolve(lib);
        QString shown;
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown = box->text();
                box->accept();
            }
        });
        // This message is read here, not closed unread.
        previewCloser_.stop();
        closer.start(20);
        e.addGrid(u"", 1, 1);
        closer.stop();
        previewCloser_.start(10);
        QVERIFY(!shown.isEmpty());
        QVERIFY(lib.unload());
        QVERIFY(QApplication::topLevelWidgets().isEmpty() ||
                std::none_of(QApplication::topLevelWidgets().begin(), QApplication::topLevelWidgets().end(),
                             [](QWidget* w) { return qobject_cast<QMessageBox*>(w); }));
    }

    void onlyTheSixExportsAreDynamicSymbols()
    {
        const QString nm = QStandardPaths::findExecutable(QStringLiteral("nm"));
        if (nm.isEmpty())
            QSKIP("nm is not installed");
        QProcess proc;
        proc.start(nm, {QStringLiteral("-D"), QStringLiteral("--defined-only"), libraryPath()});
        QVERIFY(proc.waitForFinished());
        QCOMPARE(proc.exitCode(), 0);
        QStringList names;
        for (const QByteArray& line : proc.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() == 3)
                names << QString::fromLatin1(parts[2]);
        }
        names.sort();
        QCOMPARE(names, (QStringList{"AddGrid", "SetGridCells", "SetInit", "ShowDesign", "ShowPreview", "ShowPrint"}));
    }
};

QTEST_MAIN(LibraryTest)
#include "test_printlib_library.moc"
