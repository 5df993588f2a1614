// The document lists' rules without windows: condition wire forms, paging targets, the first
// date of the range, the page request's lines and the template's column instructions.
#include "documents/lists/listrules.h"

#include <QtTest>

using namespace lists;

class TestListRules : public QObject {
    Q_OBJECT
private slots:
    void conditionsTakeTheirKindsWireForm_data();
    void conditionsTakeTheirKindsWireForm();
    void pagingButtonsStopAtTheEnds_data();
    void pagingButtonsStopAtTheEnds();
    void rangeStartsByTheDateSetting_data();
    void rangeStartsByTheDateSetting();
    void advancedSearchSendsNoKeyword();
    void firstLineOfATitleGivesItsKey();
    void templateEntriesMissingGiveHiddenColumnsTitledNone();
};

void TestListRules::conditionsTakeTheirKindsWireForm_data()
{
    QTest::addColumn<bool>("one");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("wire");
    QTest::addRow("one-part greater") << true << 2 << "f3" << ">" << "100" << "f3!*>!*100";
    QTest::addRow("two-part greater") << false << 2 << "f3" << ">" << "100" << "f3>!*100";
    QTest::addRow("one-part not equal") << true << 4 << "f5" << "<>" << "abc" << "f5!*<>!*abc";
    QTest::addRow("two-part not equal") << false << 4 << "f5" << "<>" << "abc" << "f5<>!*abc";
    QTest::addRow("value kept with its blanks") << true << 1 << "f2" << "=" << " a b " << "f2!*=!* a b ";
    QTest::addRow("blank value") << true << 1 << "f2" << "=" << "  " << "";
    QTest::addRow("invitation item chosen") << true << 0 << "" << "=" << "5" << "";
    QTest::addRow("nothing chosen: empty key") << true << -1 << "" << "=" << "5" << "!*=!*5";
    QTest::addRow("nothing chosen, two-part") << false << -1 << "" << "<" << "5" << "<!*5";
    QTest::addRow("author") << false << 3 << "fname" << "=" << "张三" << "fname=!*张三";
}

void TestListRules::conditionsTakeTheirKindsWireForm()
{
    QFETCH(bool, one);
    QFETCH(int, index);
    QFETCH(QString, key);
    QFETCH(QString, op);
    QFETCH(QString, value);
    QFETCH(QString, wire);
    QCOMPARE(ConditionWire(one ? ListKind::One : ListKind::Two, index, key, op, value), wire);
}

void TestListRules::pagingButtonsStopAtTheEnds_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("target");  // "-" for nothing sent
    const int first = int(PageButton::First), prev = int(PageButton::Previous), next = int(PageButton::Next),
              last = int(PageButton::Last);
    QTest::addRow("first on page 1") << first << "1" << "3" << "-";
    QTest::addRow("previous on page 1") << prev << "1" << "3" << "-";
    QTest::addRow("next on the last page") << next << "3" << "3" << "-";
    QTest::addRow("last on the last page") << last << "3" << "3" << "-";
    QTest::addRow("one page only: next") << next << "1" << "1" << "-";
    QTest::addRow("first from 2") << first << "2" << "3" << "1";
    QTest::addRow("previous from 3") << prev << "3" << "3" << "2";
    QTest::addRow("next from 1") << next << "1" << "3" << "2";
    QTest::addRow("last from 1") << last << "1" << "3" << "3";
    // Labels are compared as texts, the way the page shows them.
    QTest::addRow("empty page label: first asks page 1") << first << "" << "1" << "1";
    // A page number from the service that no list can have starts again from page 1.
    QTest::addRow("next from the largest number") << next << "2147483647" << "3" << "1";
    QTest::addRow("previous from a number too large") << prev << "99999999999" << "3" << "1";
    QTest::addRow("next from text") << next << "x" << "3" << "1";
    QTest::addRow("next from 2147483646") << next << "2147483646" << "2147483647" << "2147483647";
}

void TestListRules::pagingButtonsStopAtTheEnds()
{
    QFETCH(int, button);
    QFETCH(QString, now);
    QFETCH(QString, count);
    QFETCH(QString, target);
    const auto t = PagingTarget(PageButton(button), now, count);
    QCOMPARE(t.value_or(QStringLiteral("-")), target);
}

void TestListRules::rangeStartsByTheDateSetting_data()
{
    QTest::addColumn<int>("set");
    QTest::addColumn<QDate>("start");
    const QDate today(2025, 3, 5);
    QTest::addRow("ten days") << 0 << QDate(2025, 2, 23);
    QTest::addRow("thirty days") << 1 << QDate(2025, 2, 3);
    QTest::addRow("today") << 2 << today;
    QTest::addRow("month") << 3 << QDate(2025, 3, 1);
    QTest::addRow("anything else") << 7 << QDate(2025, 3, 1);
}

void TestListRules::rangeStartsByTheDateSetting()
{
    QFETCH(int, set);
    QFETCH(QDate, start);
    QCOMPARE(StartDate(set, QDate(2025, 3, 5)), start);
}

void TestListRules::advancedSearchSendsNoKeyword()
{
    PageQuery q;
    q.kind = ListKind::Two;
    q.page = "1";
    q.perPage = "20";
    q.sdate = "2025-01-01";
    q.edate = "2025-01-31";
    q.module = "m7";
    q.xkey1 = "f3>!*100";
    q.sortOrder = 1;
    q.xsum = "f6";
    const QStringList lines = PageRequestLines(q, "tok", "99");
    QCOMPARE(lines, (QStringList{"s=Wdantwo.getDanfpage", "page=1", "perpage=20", "sdate=2025-01-01", "edate=2025-01-31",
                                 "fjzb=m7", "xkey1=f3>!*100", "xkey2=", "xsort=1", "xsum=f6", "token=tok", "t=99"}));
    q.xlike = QString();
    QVERIFY(PageRequestLines(q, "tok", "99").contains("xlike="));
}

void TestListRules::firstLineOfATitleGivesItsKey()
{
    const QStringList keys{"金额=f6", "部门=f4", "金额=f9", "制单人=fname"};
    QCOMPARE(KeyOfTitle(keys, "金额"), QStringLiteral("f6"));
    QCOMPARE(KeyOfTitle(keys, "制单人"), QStringLiteral("fname"));
    QCOMPARE(KeyOfTitle(keys, "无"), QString());
}

void TestListRules::templateEntriesMissingGiveHiddenColumnsTitledNone()
{
    const Json mjson = Json::parse(R"({"f1":{"caption":"日期","visible":true,"taborder":3},
                                       "f2":{"visible":true},
                                       "f3":"not an entry"})");
    const auto rules = TemplateColumnRules(mjson, "f", 4, "taborder");
    QCOMPARE(rules.size(), 4);
    QCOMPARE(rules[0].position, 3);
    QVERIFY(rules[0].visible);
    QCOMPARE(rules[0].caption, QStringLiteral("日期"));
    QCOMPARE(rules[1].position, 1);
    QCOMPARE(rules[1].caption, QStringLiteral("无"));
    for (int i : {2, 3}) {
        QVERIFY(!rules[i].visible);
        QCOMPARE(rules[i].caption, QStringLiteral("无"));
        QCOMPARE(rules[i].position, 1);
    }
}

QTEST_GUILESS_MAIN(TestListRules)
#include "test_listrules.moc"
