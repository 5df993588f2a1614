/*
 * Tests the shell against a real service process that is started once for the whole class. One
 * test makes the welcome-page request itself, then checks that the page shows one link per help
 * entry. Each link must match its entry's text, URL, active state, boldness, size and colour, and
 * the page's line breaks must match the entries marked ishang. The other test runs the program's
 * own StartUp with a temporary ini file pointing at the service. It stands in for sign-in by
 * filling the session, and clicks the window's close button once links appear. It then expects Run
 * to return 0 and the window and session to be freed, while a watchdog ends a hung loop with code
 * 99.
 */
#include "core/helpers.h"
#include "core/shell/welcomepage.h"
#include "core/ui/linklabel.h"
#include "serviceprocess.h"
#include "shellfixture.h"

#include "core/shell/mainwindow.h"
#include "core/startup.h"
#include "core/ui/sidebar.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QUuid>

// The shell against the real service, and inside the program's own start-up and event loop.
class TestShellService : public QObject {
    Q_OBJECT
private slots:
    // If the service fails to start, every test is skipped and its error text is reported.
    void initTestCase() { QVERIFY2(service_.start(), qPrintable(service_.errorText())); }
    void welcomePageShowsTheServicesLinksInOrder();
    void signedInProgramShowsTheMainWindowUntilItsCloseButton();

private:
    testsupport::ServiceProcess service_;
};

void TestShellService::welcomePageShowsTheServicesLinksInOrder()
{
    ShellFixture f;
    f.data->Sys().ApiUrl = service_.apiUrl();

    // The same request made directly gives what the page is to show.
    QString raw;
    // The reply callback fills raw; the wait below polls for up to 10 s until it is non-empty.
    WebRequest(service_.apiUrl(), {}, {"s=site.getloginhtml", "qd=pc", "t=" + ApiTimeStamp()}, this,
               [&](const QString& r) { raw = r; });
    QTRY_VERIFY_WITH_TIMEOUT(!raw.isEmpty(), 10000);
    const Json reply = Json::parse(raw.toStdString());
    QCOMPARE(reply["ret"].get<int>(), 200);
    const Json& help = reply["data"]["help"];
    QVERIFY(help.is_array() && !help.empty());

    TF_welcom page(*f.data);
    page.resize(1220, 670);
    page.show();
    QList<LinkLabel*> links;
    // Waits until the panel's direct LinkLabel children number as many as the reply's help
    // entries.
    QTRY_VERIFY_WITH_TIMEOUT(
        (links = page.LinkPanel()->findChildren<LinkLabel*>(QString(), Qt::FindDirectChildrenOnly)).size() == int(help.size()),
        10000);
    int breaks = 0, expectedBreaks = 0;
    // Line breaks are direct child labels with the lineBreak property set; each own-line entry is
    // expected to add two of them.
    for (QLabel* l : page.LinkPanel()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        breaks += l->property("lineBreak").toBool() ? 1 : 0;
    const int model = page.ModelLabel()->font().pixelSize();
    for (size_t i = 0; i < help.size(); ++i) {
        const Json& e = help[i];
        LinkLabel* link = links[int(i)];
        QCOMPARE(link->text(), QString::fromStdString(e["atitle"].get<std::string>()));
        QCOMPARE(link->toolTip(), QString::fromStdString(e["aurl"].get<std::string>()));
        // A link counts as active exactly when its URL, shown as the tooltip, is non-empty.
        QCOMPARE(link->Active(), !link->toolTip().isEmpty());
        // The service may send isbold and ishang as booleans or as integers; any non-zero integer
        // counts as true.
        QCOMPARE(link->font().bold(), e["isbold"].is_boolean() ? e["isbold"].get<bool>() : e["isbold"].get<int>() != 0);
        // Font size is the model label's pixel size plus fontjia; for example 14 and -2 give 12.
        QCOMPARE(link->font().pixelSize(), model + e["fontjia"].get<int>());
        const long long c = std::stoll(e["acolor"].get<std::string>());
        // acolor keeps red in the low byte: 255 gives (255, 0, 0) and 32768 gives (0, 128, 0).
        QCOMPARE(link->palette().color(link->foregroundRole()), QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
        const bool ownLine = e["ishang"].is_boolean() ? e["ishang"].get<bool>() : e["ishang"].get<int>() != 0;
        expectedBreaks += ownLine ? 2 : 0;
    }
    QCOMPARE(breaks, expectedBreaks);
    // No message box may have been raised while loading.
    QVERIFY(f.messages.isEmpty());
}

void TestShellService::signedInProgramShowsTheMainWindowUntilItsCloseButton()
{
    testsupport::pinFont();
    QTemporaryDir dir;
    {
        // The block ends the IniFile's lifetime before the start-up reads that directory.
        IniFile ini(QDir(dir.path()).filePath("velmora.ini").toStdString());
        QVERIFY(ini.writeString("api", "apiurl", service_.apiUrl().toStdString()));
    }
    QStringList messages;
    // Collects every message-box text so the test can require that none appeared.
    msgbox::SetInterceptor([&](msgbox::Kind, const QString& t) { messages << t; return true; });
    QPointer<TF_main> window;
    int linksShown = 0;
    bool adminItems = false;
    // Polls for the welcome page's links; it lives on this stack, as the sign-in runs before the
    // main window exists.
    QTimer poll;
    StartUp s;
    // A fresh instance name keeps this run apart from any other running instance.
    s.instanceName = "velmora-shell-" + QUuid::createUuid().toString(QUuid::Id128);
    s.exeDir = dir.path();
    QPointer<Tf_data> runSession;
    // The QPointer turns null once the start-up deletes the window, which the checks after Run
    // rely on.
    s.createMainWindow = [&](Tf_data& session) { return window = new TF_main(session); };
    s.showLogin = [&](Tf_data& session, bool) {
        runSession = &session;
        // What a good sign-in leaves in the session record.
        session.Sys().SName = "Alice";
        session.Sys().SUser = "alice01";
        session.Sys().VerMsg = "0";
        session.Sys().SetRightsText("99");
        // Once the welcome page has its links, the user closes the window.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* page = window ? window->CurrentPage() : nullptr;
            linksShown = page ? page->findChildren<LinkLabel*>().size() : 0;
            if (linksShown == 0)
                return;
            poll.stop();
            // With rights text "99" the sub-user item must be visible in the side bar.
            adminItems = window->findChild<SideBar*>("bar_left")->ItemVisible(TF_main::ItemSubUsers);
            QTest::mouseClick(window->findChild<QAbstractButton*>("fclose"), Qt::LeftButton);
        });
        poll.start(20);
        return true;
    };
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // Ends a hung loop with 99, so the Run comparison fails instead of the test blocking.
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(15000);
    QCOMPARE(s.Run(), 0);
    watchdog.stop();
    msgbox::SetInterceptor({});
    QVERIFY(linksShown > 0);
    QVERIFY(adminItems);
    QVERIFY(!window);  // freed by the start-up once the loop ended
    QVERIFY(!runSession);  // and the run's session with it
    QVERIFY(messages.isEmpty());
}

QTEST_MAIN(TestShellService)
#include "test_shell_service.moc"
