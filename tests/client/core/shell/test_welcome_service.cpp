/*
 * Runs the welcome page against a service process started once for the whole test case. It checks
 * that the page's links match the help entries the service returns to the same request made
 * directly. Each link is compared by position with its entry for text, address hint, bold, size,
 * colour and line breaks.
 */
#include "core/helpers.h"
#include "core/shell/welcomepage.h"
#include "core/ui/linklabel.h"
#include "serviceprocess.h"
#include "shellfixture.h"

#include <QLabel>

// The welcome page against the real service: the links it shows are the ones the service
// stores, in its order and with their styles.
class TestWelcomeService : public QObject {
    Q_OBJECT
private slots:
    // Fails the whole test case, with the service's error text, when the service cannot start.
    void initTestCase() { QVERIFY2(service_.start(), qPrintable(service_.errorText())); }
    void pageShowsTheServicesLinksInOrder();

private:
    testsupport::ServiceProcess service_;
};

void TestWelcomeService::pageShowsTheServicesLinksInOrder()
{
    ShellFixture f;
    // The page below is built without a session argument, so the address is set through SysMain.
    SysMain->ApiUrl = service_.apiUrl();

    // The same request made directly gives what the page is to show.
    QString raw;
    // Sends the same fields the page sends: service name, channel and time stamp.
    WebRequest(service_.apiUrl(), {}, {"s=site.getloginhtml", "qd=pc", "t=" + ApiTimeStamp()}, this,
               [&](const QString& r) { raw = r; });
    QTRY_VERIFY_WITH_TIMEOUT(!raw.isEmpty(), 10000);
    const Json reply = Json::parse(raw.toStdString());
    QCOMPARE(reply["ret"].get<int>(), 200);
    const Json& help = reply["data"]["help"];
    QVERIFY(help.is_array() && !help.empty());

    TF_welcom page;
    page.resize(1220, 670);
    page.show();
    QList<LinkLabel*> links;
    QTRY_VERIFY_WITH_TIMEOUT(
        (links = page.LinkPanel()->findChildren<LinkLabel*>(QString(), Qt::FindDirectChildrenOnly)).size() == int(help.size()),
        10000);
    int breaks = 0, expectedBreaks = 0;
    for (QLabel* l : page.LinkPanel()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        breaks += l->property("lineBreak").toBool() ? 1 : 0;
    const int model = page.ModelLabel()->font().pixelSize();
    for (size_t i = 0; i < help.size(); ++i) {
        const Json& e = help[i];
        LinkLabel* link = links[int(i)];
        QCOMPARE(link->text(), QString::fromStdString(e["atitle"].get<std::string>()));
        QCOMPARE(link->toolTip(), QString::fromStdString(e["aurl"].get<std::string>()));
        QCOMPARE(link->Active(), !link->toolTip().isEmpty());
        // isbold may be a boolean or a number, with any nonzero number meaning bold.
        QCOMPARE(link->font().bold(), e["isbold"].is_boolean() ? e["isbold"].get<bool>() : e["isbold"].get<int>() != 0);
        QCOMPARE(link->font().pixelSize(), model + e["fontjia"].get<int>());
        // acolor is a decimal string here. Its lowest byte is red, the next byte green and the
        // highest byte blue.
        const long long c = std::stoll(e["acolor"].get<std::string>());
        QCOMPARE(link->palette().color(link->foregroundRole()), QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
        const bool ownLine = e["ishang"].is_boolean() ? e["ishang"].get<bool>() : e["ishang"].get<int>() != 0;
        // Each own-line entry adds one break before it and one after it.
        expectedBreaks += ownLine ? 2 : 0;
    }
    QCOMPARE(breaks, expectedBreaks);
    QVERIFY(f.messages.isEmpty());
}

QTEST_MAIN(TestWelcomeService)
#include "test_welcome_service.moc"
