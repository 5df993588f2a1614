// The updater's window: its controls and texts, and what the user sees during and after a
// download from the real service, a failed one, and one of unknown size.
#include "core/msgbox.h"
#include "core/ui/formresizer.h"
#include "faultserver.h"
#include "screencheck.h"
#include "testsupport.h"
#include "updatefixture.h"
#include "updatewindow.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTcpServer>
#include <QToolButton>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace updtest;

// Each test drives a shown Tf_update window. Every message box text is captured into messages_
// instead of being shown, and init empties the list before each test, so a test compares only its
// own boxes.
class TestUpdaterWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { messages_.clear(); }
    void showsItsControlsAndTexts();
    void downloadMovesTheBarAndEndsInSuccess();
    void failedDownloadShowsBothMessages_data();
    void failedDownloadShowsBothMessages();
    void whatStandsWhereTheBackupGoes_data();
    void whatStandsWhereTheBackupGoes();
    void unknownSizeShowsABusyBar();
    void closeButtonsCloseTheWindow_data();
    void closeButtonsCloseTheWindow();

private:
    // Clicks "下载升级文件" and waits for the end of the download.
    bool download(Tf_update& w)
    {
        // The spy is made before the click, so an end signalled while the click is being handled
        // is still caught.
        QSignalSpy ended(&w, &Tf_update::downloadEnded);
        QTest::mouseClick(w.findChild<QPushButton*>("Button2"), Qt::LeftButton);
        // False if the download has not ended within 30 seconds.
        return ended.wait(30000);
    }
    Publisher pub_;
    FaultServer faults_;
    QStringList messages_;
};

void TestUpdaterWindow::initTestCase()
{
    testsupport::pinFont();
    QVERIFY2(pub_.start(), qPrintable(pub_.service.errorText()));
    // Every box text is recorded in order; the kind is ignored.
    msgbox::SetInterceptor([this](msgbox::Kind, const QString& t) {
        messages_ << t;
        return true;
    });
}

void TestUpdaterWindow::showsItsControlsAndTexts()
{
    AppFolder app;
    // The folder is given with a trailing slash. Port 1 is never contacted, because this test does
    // not start a download.
    Tf_update w(app.path() + "/", "http://127.0.0.1:1/down/velmora");
    w.show();
    QCOMPARE(w.size(), QSize(761, 499));
    QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(w.windowTitle(), QStringLiteral("H627收支记账软件在线升级"));
    const std::pair<const char*, QString> labels[] = {
        {"l_title", QStringLiteral("Corbane在线升级工具")},
        {"Label1", QStringLiteral("升级说明：")},
        {"lbl1", QStringLiteral("请确认Corbane已关闭，点击下面的【下载升级文件】")},
        {"lbl2", QStringLiteral("按钮进行升级，升级成功后，关闭本窗口。")},
        {"Label2", QStringLiteral("当前下载进度：")},
    };
    // Each label is looked up by object name, and the name is printed when it is missing or its
    // text does not fit.
    for (const auto& [name, text] : labels) {
        auto* l = w.findChild<QLabel*>(name);
        QVERIFY2(l, name);
        QCOMPARE(l->text(), text);
        // Every text fits its label.
        QVERIFY2(l->fontMetrics().horizontalAdvance(text) <= l->width(), name);
    }
    // Only the first instruction line is checked for bold.
    QVERIFY(w.findChild<QLabel*>("lbl1")->font().bold());
    QCOMPARE(w.findChild<QPushButton*>("Button2")->text(), QStringLiteral("下载升级文件"));
    QCOMPARE(w.findChild<QPushButton*>("Button3")->text(), QStringLiteral("关闭"));
    QVERIFY(w.findChild<QLabel*>("img_title"));
    QVERIFY(w.findChild<QToolButton*>("cySkinButton1"));
    QCOMPARE(w.findChild<QStatusBar*>("StatusBar1")->currentMessage(), QStringLiteral("就绪..."));
    QCOMPARE(w.findChild<QProgressBar*>("ProgressBar1")->value(), 0);
    QVERIFY(w.findChild<QPushButton*>("Button2")->isEnabled());
    // Read as a whole: texts whole, in the window's face at its 16-pixel size or larger, apart.
    const QString faults = testsupport::screenFaults(&w, QStringLiteral("updater"), UiFontFamily(), 16);
    QVERIFY2(faults.isEmpty(), qPrintable(faults));
    testsupport::saveShot(&w, "updater_ready");
}

void TestUpdaterWindow::downloadMovesTheBarAndEndsInSuccess()
{
    // 8 MiB, so progress is usually reported more than once before the end.
    const QByteArray build = elfBytes(8 * 1024 * 1024, 'w');
    pub_.publish("velmora", build, digestLine(build));
    AppFolder app;
    // The settings file's address is the one used.
    QVERIFY(writeFile(app.path("velmora.ini"), "[sys]\ndurl=" + pub_.url("velmora").toUtf8() + "\n"));
    // The argument points at port 1, so a successful download proves the address came from
    // velmora.ini's durl.
    Tf_update w(app.path() + "/", "http://127.0.0.1:1/down/velmora");
    w.show();
    auto* bar = w.findChild<QProgressBar*>("ProgressBar1");
    auto* button = w.findChild<QPushButton*>("Button2");
    auto* status = w.findChild<QStatusBar*>("StatusBar1");
    QList<int> values;
    bool shotDuring = false;
    // At every value the bar takes, the download button must be disabled and the status must read
    // downloading. One screenshot is taken at the first value strictly between 0 and the maximum.
    connect(bar, &QProgressBar::valueChanged, this, [&](int v) {
        values << v;
        QVERIFY(!button->isEnabled());
        QCOMPARE(status->currentMessage(), QStringLiteral("正在下载升级文件..."));
        if (!shotDuring && v > 0 && v < bar->maximum()) {
            shotDuring = true;
            testsupport::saveShot(&w, "updater_downloading");
        }
    });
    QVERIFY(download(w));
    QCOMPARE(messages_, QStringList{QStringLiteral("升级成功")});
    // The bar counts bytes: its maximum is the file size, 8388608 here.
    QCOMPARE(bar->maximum(), build.size());
    QCOMPARE(bar->value(), build.size());
    // How many steps the bar takes depends on how the data arrives: a busy machine can hand the
    // whole file over in one piece. It only ever moves forward, and ends full.
    QVERIFY(!values.isEmpty());
    QVERIFY(std::is_sorted(values.begin(), values.end()));
    // The button is enabled again once the download has ended.
    QVERIFY(button->isEnabled());
    QVERIFY(readAll(app.path("velmora")) == build);
    QCOMPARE(app.read("velmora.bak"), app.oldProgram);
    testsupport::saveShot(&w, "updater_done");
}

void TestUpdaterWindow::failedDownloadShowsBothMessages_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("expected");
    // Network failures show these two boxes in this order, while a rejected download shows the
    // single box below.
    const QStringList network{QStringLiteral("网络异常，请稍后再试"), QStringLiteral("网络连接错误，请稍后再试")};
    const QStringList bad{QStringLiteral("网络开小差了，数据下载异常，请重新下载升级")};
    // The listener lives only while the rows are built, so its port is already closed when the row
    // runs.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    QTest::addRow("refused connection") << QStringLiteral("http://127.0.0.1:%1/down/velmora").arg(closed.serverPort()) << network;
    faults_.on("/404", FaultServer::http(404, QByteArray(70 * 1024, 'e')));
    QTest::addRow("404 with a 70 KB page") << faults_.url("/404") << network;
    const QByteArray small = elfBytes(59999);
    pub_.publish("small", small, digestLine(small));
    QTest::addRow("59 999 bytes") << pub_.url("small") << bad;
    const QByteArray other = elfBytes(70000);
    // The digest belongs to different bytes, so the comparison fails.
    pub_.publish("tampered", other, digestLine(elfBytes(70000, 'x')));
    QTest::addRow("wrong digest") << pub_.url("tampered") << bad;
    pub_.publish("nodigest", other, QByteArray());
    QTest::addRow("no digest file") << pub_.url("nodigest") << network;
    const QByteArray notElf(70000, 'M');
    pub_.publish("notelf", notElf, digestLine(notElf));
    QTest::addRow("not a Linux program") << pub_.url("notelf") << bad;
    faults_.on("/302", FaultServer::http(302, "moved", "Location: " + pub_.url("tampered").toUtf8() + "\r\n"));
    QTest::addRow("302") << faults_.url("/302") << network;
    QByteArray cut = FaultServer::http(200, other);
    // The header announces 90000 bytes but only 70000 follow.
    cut.replace("Content-Length: 70000", "Content-Length: 90000");
    faults_.on("/cut", cut);
    QTest::addRow("transfer cut short") << faults_.url("/cut") << network;
    faults_.on("/page", FaultServer::http(200, "<html>" + QByteArray(70000, 'p') + "</html>", "Content-Type: text/html\r\n"));
    QTest::addRow("status 200 with a 70 KB page") << faults_.url("/page") << bad;
}

void TestUpdaterWindow::failedDownloadShowsBothMessages()
{
    QFETCH(QString, address);
    QFETCH(QStringList, expected);
    AppFolder app;
    Tf_update w(app.path() + "/", address);
    w.show();
    QVERIFY(download(w));
    QCOMPARE(messages_, expected);
    // The bar is checked at 0 only for network failures, the rows with two boxes.
    if (expected.size() == 2)
        QCOMPARE(w.findChild<QProgressBar*>("ProgressBar1")->value(), 0);
    QVERIFY(w.findChild<QPushButton*>("Button2")->isEnabled());
    QCOMPARE(app.read("velmora"), app.oldProgram);
    testsupport::saveShot(&w, "updater_failed");
}

void TestUpdaterWindow::whatStandsWhereTheBackupGoes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("installed");
    QTest::addRow("folder") << "folder" << false;
    QTest::addRow("named pipe") << "fifo" << false;
    QTest::addRow("socket") << "socket" << false;
    // A link is replaced, never followed: what it points to stays as it was.
    QTest::addRow("link to a folder") << "link to folder" << true;
    QTest::addRow("link to a file") << "link to file" << true;
    QTest::addRow("dangling link") << "dangling link" << true;
    QTest::addRow("plain file") << "file" << true;
}

// The backup cannot be made where something other than a plain file or a link stands under its
// name: the user is told what is in the way, and not that it is a folder when it is none.
void TestUpdaterWindow::whatStandsWhereTheBackupGoes()
{
    QFETCH(QString, kind);
    QFETCH(bool, installed);
    const QByteArray build = elfBytes(70000, 'k');
    pub_.publish("velmora", build, digestLine(build));
    AppFolder app;
    QTemporaryDir elsewhere;
    const QString backup = app.path("velmora.bak");
    // The path in the file system's encoding, as the system calls below need it.
    const QByteArray local = QFile::encodeName(backup);
    const QString target = elsewhere.filePath("target");
    // The descriptor of the socket bound at the backup path, or -1 when there is none.
    int listening = -1;
    if (kind == "folder") {
        QVERIFY(QDir().mkpath(backup + "/keep"));
    } else if (kind == "fifo") {
        QVERIFY(::mkfifo(local.constData(), 0600) == 0);
    } else if (kind == "socket") {
        listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // addr was zeroed, so copying a path shorter than sun_path without its terminator still
        // leaves it terminated.
        QVERIFY(size_t(local.size()) < sizeof addr.sun_path);
        std::memcpy(addr.sun_path, local.constData(), size_t(local.size()));
        // Binding creates the socket file under the backup's name; it stays listening until the
        // download has ended.
        QVERIFY(::bind(listening, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0);
    } else if (kind == "link to folder") {
        QVERIFY(QDir().mkpath(target));
        QVERIFY(QFile::link(target, backup));
    } else if (kind == "link to file") {
        QVERIFY(writeFile(target, "kept"));
        QVERIFY(QFile::link(target, backup));
    } else if (kind == "dangling link") {
        QVERIFY(QFile::link(target, backup));
    } else {
        QVERIFY(writeFile(backup, "an older backup"));
    }
    Tf_update w(app.path() + "/", pub_.url("velmora"));
    w.show();
    QVERIFY(download(w));
    if (listening >= 0)
        ::close(listening);
    // Links and plain files are replaced: success is shown, the old program is the backup, and
    // velmora.bak is no longer a link.
    if (installed) {
        QCOMPARE(messages_, QStringList{QStringLiteral("升级成功")});
        QCOMPARE(app.read("velmora"), build);
        QCOMPARE(app.read("velmora.bak"), app.oldProgram);
        QVERIFY(!QFileInfo(backup).isSymLink());
    } else {
        // The message names the full path of what is in the way.
        QCOMPARE(messages_, QStringList{QStringLiteral("无法替换主程序文件，原程序保持不变：\n") + backup
                                        + QStringLiteral(" 不是普通文件，占用了升级要用的文件名。请把它改名或移走，然后重新下载升级。")});
        QCOMPARE(app.read("velmora"), app.oldProgram);
    }
    // What a link pointed to is untouched.
    if (kind == "link to file")
        QCOMPARE(readAll(target), QByteArray("kept"));
    // Nothing was written through the link into the folder it pointed to.
    if (kind == "link to folder")
        QVERIFY(QDir(target).isEmpty());
    // Replacing a dangling link did not create its target.
    if (kind == "dangling link")
        QVERIFY(!QFileInfo::exists(target));
    // The download button is usable again after either result.
    QVERIFY(w.findChild<QPushButton*>("Button2")->isEnabled());
}

void TestUpdaterWindow::unknownSizeShowsABusyBar()
{
    const QByteArray build = elfBytes(300000, 'u');
    // The false argument leaves out Content-Length, so the window cannot know the size in advance.
    const QByteArray raw = FaultServer::http(200, build, {}, false);
    // The first part comes at once, the rest after a pause.
    faults_.on("/unsized", raw, raw.size() / 2, 1500);
    faults_.on("/unsized.sha256", FaultServer::http(200, digestLine(build)));
    AppFolder app;
    Tf_update w(app.path() + "/", faults_.url("/unsized"));
    w.show();
    auto* bar = w.findChild<QProgressBar*>("ProgressBar1");
    QSignalSpy ended(&w, &Tf_update::downloadEnded);
    QTest::mouseClick(w.findChild<QPushButton*>("Button2"), Qt::LeftButton);
    // Without a known size the bar must switch to busy mode, with minimum and maximum both 0; this
    // is polled for up to 5 seconds while the second half is held back.
    QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() == 0 && bar->minimum() == 0, 5000);
    testsupport::saveShot(&w, "updater_busy");
    QVERIFY(ended.wait(30000));
    QCOMPARE(messages_, QStringList{QStringLiteral("升级成功")});
    // Once the download ends, the bar leaves busy mode and shows itself full.
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(readAll(app.path("velmora")) == build);
}

void TestUpdaterWindow::closeButtonsCloseTheWindow_data()
{
    QTest::addColumn<QString>("control");
    // Button3 is the 关闭 button and cySkinButton1 is the title bar's close button.
    QTest::addRow("关闭") << "Button3";
    QTest::addRow("title bar close") << "cySkinButton1";
}

void TestUpdaterWindow::closeButtonsCloseTheWindow()
{
    QFETCH(QString, control);
    AppFolder app;
    Tf_update w(app.path() + "/", "http://127.0.0.1:1/down/velmora");
    w.show();
    // QAbstractButton covers both the push button and the tool button.
    QTest::mouseClick(w.findChild<QAbstractButton*>(control), Qt::LeftButton);
    QVERIFY(!w.isVisible());
    // Closing the window shows no box.
    QVERIFY(messages_.isEmpty());
}

// A full widget application, because these tests show windows.
QTEST_MAIN(TestUpdaterWindow)
#include "test_updater_window.moc"
