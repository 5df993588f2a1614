/*
 * Checks the welcome page TF_welcom, which turns the help array of a reply into LinkLabels placed
 * in its link panel. HandleReply takes reply text directly, so most tests build a reply from
 * entry() and reply() and then inspect the panel's direct children. There is one LinkLabel per
 * entry, plus QLabels marked with the lineBreak property where an entry sits on its own line. The
 * hidden model label gives each link its base font, and the entry's colour number gives its text
 * colour. Clicking passes only web addresses to the opener set by SetWebOpener.
 */
#include "cannedserver.h"
#include "core/shell/welcomepage.h"
#include "core/ui/flowlayout.h"
#include "core/ui/linklabel.h"
#include "shellfixture.h"

#include <QEnterEvent>
#include <QLabel>
#include <QScrollArea>

namespace {
// One entry of the reply's `help` array.
Json entry(const char* title, const char* url, Json colour, int jia = 0, bool bold = false, bool ownLine = false)
{
    // colour is Json so tests can pass it as a string, a number or null. jia is the pixel change
    // added to the model label's font size.
    Json e;
    e["atitle"] = title;
    e["aurl"] = url;
    e["acolor"] = colour;
    e["fontjia"] = jia;
    e["isbold"] = bold;
    e["ishang"] = ownLine;
    return e;
}

QString reply(const Json& help)
{
    Json r;
    r["ret"] = 200;
    r["msg"] = "ok";
    // The page checks ret at the top level. data.code is filled in here only so the reply has the
    // full shape.
    r["data"] = {{"code", 200}, {"msg", "ok"}, {"help", help}};
    return QString::fromStdString(r.dump());
}

QList<LinkLabel*> links(TF_welcom& page)
{
    // Only direct children of the panel are taken.
    return page.LinkPanel()->findChildren<LinkLabel*>(QString(), Qt::FindDirectChildrenOnly);
}

int lineBreaks(TF_welcom& page)
{
    int n = 0;
    for (QLabel* l : page.LinkPanel()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        n += l->property("lineBreak").toBool() ? 1 : 0;
    return n;
}

void hover(QWidget* w, bool in)
{
    if (in) {
        // The event is sent straight to the widget, so the link reacts as on a real hover without
        // moving the mouse.
        QEnterEvent e(QPointF(2, 2), QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)));
        QCoreApplication::sendEvent(w, &e);
    } else {
        QEvent e(QEvent::Leave);
        QCoreApplication::sendEvent(w, &e);
    }
}
} // namespace

class TestWelcomePage : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { SetWebOpener({}); }

    void eachEntryBecomesALinkStyledAsItSays_data();
    void eachEntryBecomesALinkStyledAsItSays();
    void anEntryOnItsOwnLineSplitsThreeLinksIntoThreeLines();
    void anEntryWhoseColourIsNoNumberEndsTheList_data();
    void anEntryWhoseColourIsNoNumberEndsTheList();
    void repliesThatAreNotSuccessBuildNothingAndSayNothing_data();
    void repliesThatAreNotSuccessBuildNothingAndSayNothing();
    void clickingALinkOpensOnlyWebAddresses_data();
    void clickingALinkOpensOnlyWebAddresses();
    void thePageAsksWithItsChannelAndNoTokenAndBuildsFromTheReply();
    void thePageTakesThePageAreaSize();
};

void TestWelcomePage::eachEntryBecomesALinkStyledAsItSays_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("sizeChange");
    QTest::addColumn<bool>("active");  // hand cursor, hover underline, hint
    // Each row carries the entry as JSON text, which the test parses back.
    auto row = [](const char* name, const Json& e) -> QTestData& { return QTest::addRow("%s", name) << QString::fromStdString(e.dump()); };
    // The colour number keeps red in its lowest byte. 4539717 is 0x454545, so red, green and blue
    // are each 0x45. An empty address makes plain, inactive text.
    row("plain text: empty address", entry("欢迎使用", "", "4539717")) << "欢迎使用" << false << QColor(0x45, 0x45, 0x45) << 0 << false;
    row("bold red link", entry("新功能", "https://example.com/new", "255", 0, true)) << "新功能" << true << QColor(255, 0, 0) << 0 << true;
    // 16711680 is 0xFF0000, all in the highest byte, which is blue. The 255 in the row above sits
    // in the lowest byte and gives red.
    row("blue, two smaller", entry("帮助", "http://example.com/help", "16711680", -2)) << "帮助" << false << QColor(0, 0, 255) << -2 << true;
    // The same kind of value given as a JSON number: 65280 is 0xFF00, the middle byte, which is
    // green.
    row("green as a number, larger", entry("优惠", "https://example.com/", 65280, 4)) << "优惠" << false << QColor(0, 255, 0) << 4 << true;
    Json flags = entry("旗帜", "https://example.com/", "8421504", 0);
    // Flags may come as 1 and 0 instead of true and false.
    flags["isbold"] = 1;
    flags["ishang"] = 0;
    row("flags as numbers", flags) << "旗帜" << true << QColor(128, 128, 128) << 0 << true;
}

void TestWelcomePage::eachEntryBecomesALinkStyledAsItSays()
{
    QFETCH(QString, json);
    QFETCH(QString, caption);
    QFETCH(bool, bold);
    QFETCH(QColor, colour);
    QFETCH(int, sizeChange);
    QFETCH(bool, active);
    ShellFixture f;
    TF_welcom page(*f.data);
    const int model = page.ModelLabel()->font().pixelSize();
    // The model label is hidden and only sets the base size. Each link's size is this 20 plus the
    // entry's fontjia.
    QCOMPARE(model, 20);
    QVERIFY(page.ModelLabel()->isHidden());
    page.HandleReply(reply(Json::array({Json::parse(json.toStdString())})));
    const auto made = links(page);
    QCOMPARE(made.size(), 1);
    LinkLabel* link = made.first();
    QCOMPARE(link->text(), caption);
    QCOMPARE(link->font().bold(), bold);
    QCOMPARE(link->font().pixelSize(), model + sizeChange);
    QCOMPARE(link->font().family(), page.ModelLabel()->font().family());
    QCOMPARE(link->palette().color(link->foregroundRole()), colour);
    QCOMPARE(link->cursor().shape(), active ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QCOMPARE(link->toolTip().isEmpty(), !active);
    hover(link, true);
    // Only active links, those with an address, underline on hover. Leaving removes the underline
    // without dropping bold.
    QCOMPARE(link->font().underline(), active);
    hover(link, false);
    QVERIFY(!link->font().underline());
    QCOMPARE(link->font().bold(), bold);
    QCOMPARE(lineBreaks(page), 0);
    QVERIFY(f.messages.isEmpty());
}

void TestWelcomePage::anEntryOnItsOwnLineSplitsThreeLinksIntoThreeLines()
{
    ShellFixture f;
    TF_welcom page(*f.data);
    page.resize(1220, 670);
    page.show();
    // The middle entry sits on its own line, which adds one break before it and one after it, two
    // in all.
    page.HandleReply(reply(Json::array({entry("第一", "", "0"), entry("第二", "", "0", 0, false, true), entry("第三", "", "0")})));
    QCOMPARE(lineBreaks(page), 2);
    const auto made = links(page);
    QCOMPARE(made.size(), 3);
    // The flow layout places links only after the shown page has been laid out, so the test waits
    // for the positions.
    QTRY_VERIFY(made[2]->y() > 0);
    const QRect a = made[0]->geometry(), b = made[1]->geometry(), c = made[2]->geometry();
    QVERIFY2(a.bottom() < b.top() && b.bottom() < c.top(), "three lines, top to bottom");
    // Each line starts at the same left edge.
    QCOMPARE(b.left(), a.left());
    QCOMPARE(c.left(), a.left());
    // Without the break they share one line.
    TF_welcom flat(*f.data);
    flat.resize(1220, 670);
    flat.show();
    flat.HandleReply(reply(Json::array({entry("第一", "", "0"), entry("第二", "", "0"), entry("第三", "", "0")})));
    const auto row = links(flat);
    QTRY_VERIFY(row[2]->x() > row[1]->x());
    // Without breaks, all three links share the first link's line, each to the right of the one
    // before.
    QCOMPARE(row[2]->y(), row[0]->y());
}

void TestWelcomePage::anEntryWhoseColourIsNoNumberEndsTheList_data()
{
    QTest::addColumn<QString>("badColour");  // JSON text
    QTest::addColumn<bool>("ownLine");
    // Each bad colour is JSON text parsed into acolor, so strings and null can both be tried. A
    // fraction or hex text counts as no number.
    QTest::addRow("a name") << "\"red\"" << false;
    QTest::addRow("empty") << "\"\"" << false;
    QTest::addRow("hex") << "\"#FF0000\"" << false;
    QTest::addRow("fraction") << "\"1.5\"" << false;
    QTest::addRow("null") << "null" << false;
    QTest::addRow("on its own line") << "\"blue\"" << true;
}

void TestWelcomePage::anEntryWhoseColourIsNoNumberEndsTheList()
{
    QFETCH(QString, badColour);
    QFETCH(bool, ownLine);
    ShellFixture f;
    TF_welcom page(*f.data);
    Json bad = entry("坏的", "https://example.com/", nullptr, 0, false, ownLine);
    bad["acolor"] = Json::parse(badColour.toStdString());
    // The bad colour is third of four entries. The two before it are built, while it and
    // everything after it are dropped. Its own-line flag adds no break.
    page.HandleReply(reply(Json::array({entry("一", "", "0"), entry("二", "", "0"), bad, entry("四", "", "0")})));
    const auto made = links(page);
    QCOMPARE(made.size(), 2);
    QCOMPARE(made[1]->text(), QStringLiteral("二"));
    QCOMPARE(lineBreaks(page), 0);
    QVERIFY(f.messages.isEmpty());
}

void TestWelcomePage::repliesThatAreNotSuccessBuildNothingAndSayNothing_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("built");
    const QString help = QStringLiteral("{\"help\":[{\"atitle\":\"x\",\"aurl\":\"\",\"acolor\":\"0\",\"fontjia\":0,\"isbold\":false,\"ishang\":false}]}");
    // A missing ret builds nothing, and so does any ret other than 200.
    QTest::addRow("no ret") << "{\"msg\":\"ok\",\"data\":" + help + "}" << 0;
    QTest::addRow("ret 500") << "{\"ret\":500,\"msg\":\"服务器错误\",\"data\":" + help + "}" << 0;
    QTest::addRow("ret not a number") << "{\"ret\":\"ok\",\"data\":" + help + "}" << 0;
    QTest::addRow("network failure envelope") << QString::fromUtf8(kNetworkFailureEnvelope) << 0;
    QTest::addRow("not JSON") << "<html>502</html>" << 0;
    QTest::addRow("no help") << "{\"ret\":200,\"data\":{\"code\":200}}" << 0;
    // ret may be the text 200 as well as the number 200.
    QTest::addRow("ret as text 200") << "{\"ret\":\"200\",\"data\":" + help + "}" << 1;
    // Only the top-level ret decides. A data.code of 500 still builds the link, and missing style
    // keys do not stop it.
    QTest::addRow("data.code is not read") << "{\"ret\":200,\"data\":{\"code\":500,\"help\":[{\"atitle\":\"x\",\"aurl\":\"\",\"acolor\":\"0\"}]}}" << 1;
}

void TestWelcomePage::repliesThatAreNotSuccessBuildNothingAndSayNothing()
{
    QFETCH(QString, body);
    QFETCH(int, built);
    ShellFixture f;
    TF_welcom page(*f.data);
    // None of these replies makes the page show a message.
    page.HandleReply(body);
    QCOMPARE(links(page).size(), built);
    QVERIFY(f.messages.isEmpty());
}

void TestWelcomePage::clickingALinkOpensOnlyWebAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("opened");
    QTest::addRow("https") << "https://example.com/a?b=1" << "https://example.com/a?b=1";
    QTest::addRow("http") << "http://example.com/" << "http://example.com/";
    // Only http and https addresses reach the opener. File URLs, bare paths, other schemes and an
    // empty address are not opened.
    QTest::addRow("local file") << "file:///etc/passwd" << "";
    QTest::addRow("bare path") << "/usr/bin/xterm" << "";
    QTest::addRow("other scheme") << "javascript:alert(1)" << "";
    QTest::addRow("empty") << "" << "";
}

void TestWelcomePage::clickingALinkOpensOnlyWebAddresses()
{
    QFETCH(QString, address);
    QFETCH(QString, opened);
    ShellFixture f;
    QStringList seen;
    // The opener records what it is asked to open instead of starting a browser.
    SetWebOpener([&](const QUrl& u) { seen << u.toString(); });
    TF_welcom page(*f.data);
    page.resize(1220, 670);
    page.show();
    page.HandleReply(reply(Json::array({entry("链接", address.toUtf8().constData(), "0")})));
    LinkLabel* link = links(page).value(0);
    QVERIFY(link);
    // The click needs the link laid out with a width, which happens only after show.
    QTRY_VERIFY(link->isVisible() && link->width() > 0);
    QTest::mouseClick(link, Qt::LeftButton);
    QCOMPARE(seen, opened.isEmpty() ? QStringList{} : QStringList{opened});
}

void TestWelcomePage::thePageAsksWithItsChannelAndNoTokenAndBuildsFromTheReply()
{
    ShellFixture f;
    const QString body = reply(Json::array({entry("新闻", "https://example.com/n", "255"), entry("帮助", "", "0")}));
    // The server answers every request with body over plain HTTP, so the certificate and key are
    // empty.
    CannedServer server(CannedServer::http(200, body.toUtf8()), false, QSslCertificate(), QSslKey());
    f.data->Sys().ApiUrl = server.url();
    // A token is set so that its absence from the form below shows that the page leaves it out.
    f.data->Sys().Token = QStringLiteral("secret-token");
    TF_welcom page(*f.data);
    // The page sends its request when it is constructed, and links appear once the reply arrives.
    QTRY_COMPARE_WITH_TIMEOUT(links(page).size(), 2, 10000);
    QCOMPARE(links(page)[0]->text(), QStringLiteral("新闻"));
    const QByteArray request = server.lastRequest();
    // The form is the request body after the blank line that ends the headers. It starts with the
    // channel pc, the service name and a time stamp, and it carries a signature.
    const QByteArray form = request.mid(request.indexOf("\r\n\r\n") + 4);
    QVERIFY2(form.startsWith("qd=pc&s=site.getloginhtml&t="), form.constData());
    QVERIFY(form.contains("&sign="));
    QVERIFY(!form.contains("token"));
}

void TestWelcomePage::thePageTakesThePageAreaSize()
{
    ShellFixture f;
    f.data->Metrics().pageWidth = 1830;
    f.data->Metrics().pageHeight = 996;
    TF_welcom page(*f.data);
    QCOMPARE(page.size(), QSize(1830, 996));
    auto* banner = page.findChild<QWidget*>("img_banner");
    // The designed height 320 at page height 670 scales by 996/670: 320 × 996 / 670 is 475.7,
    // which gives 476.
    QCOMPARE(banner->height(), RoundHalfEven(320 * 996 / 670.0));
    QCOMPARE(banner->width(), 1830);
    auto* box = page.findChild<QScrollArea*>("ScrollBox1");
    QCOMPARE(box->geometry().bottom(), page.rect().bottom());
    QCOMPARE(box->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The link panel is the scroll area's widget, so a long list scrolls only vertically.
    QCOMPARE(box->widget(), page.LinkPanel());
    // Every text of a scaled page takes the session size times the height ratio.
    QCOMPARE(page.ModelLabel()->font().pixelSize(), RoundHalfEven(f.data->Sys().FontSize * 996 / 670.0));
}

QTEST_MAIN(TestWelcomePage)
#include "test_shell_welcomepage.moc"
