// The welcome page's links: open to anyone, in display order, for the asking channel and all
// channels, and only with addresses the client may safely open.
#include "apiclient.h"
#include "dbfile.h"
#include "serviceprocess.h"

#include <QtTest>

using apitest::Reply;

class WelcomeTest : public QObject {
    Q_OBJECT
private slots:
    // Every slot shares this one service process and its database. Slots run in declaration order,
    // so the first two see the rows a fresh install seeds. Later slots see the table as
    // rowsFollowSortKeyForTheChannelAndForAll left it.
    void initTestCase() { QVERIFY2(svc_.start(), qPrintable(svc_.errorText())); }
    void freshInstallShowsItsOwnLinksWithoutSigningIn();
    void linesNameOnlyScreensTheProgramShows();
    void rowsFollowSortKeyForTheChannelAndForAll();
    void tableRefusesAddressesTheClientMustNotOpen_data();
    void tableRefusesAddressesTheClientMustNotOpen();

private:
    // No token is sent, so every call here also shows the page needs no sign-in. `qd` names the
    // asking channel.
    Reply links(const std::string& qd) { return apitest::call(svc_.apiUrl(), {{"s", "site.getloginhtml"}, {"qd", qd}}); }
    testsupport::ServiceProcess svc_;
};

void WelcomeTest::freshInstallShowsItsOwnLinksWithoutSigningIn()
{
    const Reply r = links("pc");
    QCOMPARE(r.ret(), 200);
    QVERIFY(r.json["ret"].is_number());
    const auto& help = r.data()["help"];
    QVERIFY(help.is_array());
    QVERIFY(help.size() >= 1);
    for (const auto& row : help) {
        QStringList keys;
        for (auto it = row.begin(); it != row.end(); ++it)
            keys << QString::fromStdString(it.key());
        // Compares the key names and the order in which iteration yields them, so an extra,
        // missing or reordered key fails the row.
        QCOMPARE(keys, QStringList({"atitle", "aurl", "acolor", "fontjia", "isbold", "ishang"}));
        QVERIFY(row["atitle"].is_string() && !row["atitle"].get<std::string>().empty());
        const QString url = QString::fromStdString(row["aurl"].get<std::string>());
        // An empty address is allowed: a line may be plain text with no link.
        QVERIFY(url.isEmpty() || url.startsWith("http://") || url.startsWith("https://"));
        bool ok = false;
        // `acolor` is a string that must parse whole as an integer: "255" passes, "red" does not.
        QString::fromStdString(row["acolor"].get<std::string>()).toLongLong(&ok);
        QVERIFY(ok);
        QVERIFY(row["fontjia"].is_number_integer());
        QVERIFY(row["isbold"].is_boolean());
        QVERIFY(row["ishang"].is_boolean());
    }
}

// A line that sends the user somewhere names it as the program shows it: the home page "开单",
// its link "新建模块", the gallery "公共模块" and its link "下载模块".
void WelcomeTest::linesNameOnlyScreensTheProgramShows()
{
    const QStringList screens{"开单", "新建模块", "公共模块", "下载模块"};
    QStringList named;
    // Captures the text between the curly quotes “ and ”. It is static, so the pattern is built
    // once.
    static const QRegularExpression quoted(QString::fromUtf8("“([^”]+)”"));
    const Reply r = links("pc");
    for (const auto& row : r.data()["help"]) {
        auto it = quoted.globalMatch(QString::fromStdString(row["atitle"].get<std::string>()));
        while (it.hasNext())
            named << it.next().captured(1);
    }
    // Keeps the check below from passing vacuously when no title quotes any screen.
    QVERIFY(!named.isEmpty());
    for (const QString& name : named)
        QVERIFY2(screens.contains(name), qPrintable(name));
}

void WelcomeTest::rowsFollowSortKeyForTheChannelAndForAll()
{
    // Replaces every row, so the outcome does not depend on seeded data. The empty channel marks a
    // row for all channels, and the third title carries quotes and a backslash that must come back
    // unaltered.
    QVERIFY(dbfile::exec(svc_.databasePath(),
                         "DELETE FROM welcome_link;"
                         "INSERT INTO welcome_link(channel, sort_key, atitle, aurl, acolor, fontjia, isbold, ishang) VALUES"
                         " ('pc', 30, 'third \"quoted\" C:\\users', '', '255', -1, 0, 1),"
                         " ('', 10, 'first', 'https://example.com/a', '0', 2, 1, 0),"
                         " ('mobile', 20, 'phone only', '', '0', 0, 0, 0),"
                         " ('pc', 20, '第二', 'http://example.com/b', '16711680', 0, 0, 1);"));
    auto titles = [](const Reply& r) {
        QStringList t;
        for (const auto& row : r.data()["help"])
            t << QString::fromStdString(row["atitle"].get<std::string>());
        return t;
    };
    const Reply pc = links("pc");
    // For "pc" the rows of channel "pc" or "" qualify, sorted by sort_key: 10 "first", 20 "第二", 30
    // "third…". The "mobile" row at 20 is left out.
    QCOMPARE(titles(pc), QStringList({"first", QString::fromUtf8("第二"), "third \"quoted\" C:\\users"}));
    QCOMPARE(pc.data()["help"][2]["fontjia"].get<int>(), -1);
    QCOMPARE(pc.data()["help"][0]["isbold"].get<bool>(), true);
    // For "mobile": the all-channel row at 10, then the mobile row at 20.
    QCOMPARE(titles(links("mobile")), QStringList({"first", "phone only"}));
    // With no `qd` at all, only the all-channel row is listed.
    QCOMPARE(titles(apitest::call(svc_.apiUrl(), {{"s", "site.getloginhtml"}})), QStringList({"first"}));
}

void WelcomeTest::tableRefusesAddressesTheClientMustNotOpen_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("colour");
    QTest::addRow("script address") << "javascript:alert(1)" << "0";
    QTest::addRow("local file") << "file:///etc/passwd" << "0";
    QTest::addRow("program") << "/usr/bin/xterm" << "0";
    QTest::addRow("colour that is not a number") << "" << "red";
    QTest::addRow("empty colour") << "" << "";
}

void WelcomeTest::tableRefusesAddressesTheClientMustNotOpen()
{
    QFETCH(QString, url);
    QFETCH(QString, colour);
    // The refused insert logs a warning beginning "database:". ignoreMessage also fails the test
    // if no such warning appears.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("database:.*"));
    // The insert itself must fail, so the table refuses these values before the service ever reads
    // them. The values are spliced into the SQL text.
    QVERIFY(!dbfile::exec(svc_.databasePath(), "INSERT INTO welcome_link(atitle, aurl, acolor) VALUES ('bad', '"
                                                   + url.toStdString() + "', '" + colour.toStdString() + "')"));
    const auto reply = links("pc");  // kept alive for the loop: the rows live inside it
    // Even so, no row titled "bad" may reach the reply.
    for (const auto& row : reply.data()["help"])
        QVERIFY(row["atitle"] != "bad");
}

QTEST_GUILESS_MAIN(WelcomeTest)
#include "test_service_welcome.moc"
