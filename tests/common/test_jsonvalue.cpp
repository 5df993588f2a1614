#include "common/jsonvalue.h"

#include <QtTest>

// Every reader of a JSON member as text goes through jsonv::text. The rows marked "was" are
// inputs on which the readers it replaced answered differently.
class TestJsonValue : public QObject {
    Q_OBJECT
private slots:
    void memberReadsAsText_data();
    void memberReadsAsText();
    void wholeNumberFromNumberOrText_data();
    void wholeNumberFromNumberOrText();
};

void TestJsonValue::memberReadsAsText_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("words");  // Booleans::Words
    QTest::addColumn<QString>("digits"); // Booleans::Digits
    QTest::addRow("text") << R"({"k":"abc"})" << "abc" << "abc";
    QTest::addRow("empty text") << R"({"k":""})" << "" << "";
    QTest::addRow("chinese text") << R"({"k":"月报"})" << "月报" << "月报";
    QTest::addRow("amount as text keeps its decimals") << R"({"k":"12.50"})" << "12.50" << "12.50";
    QTest::addRow("text with blanks kept") << R"({"k":" 7 "})" << " 7 " << " 7 ";
    // was "" in the module panel and the statistics definition, which read texts only
    QTest::addRow("integer") << R"({"k":12})" << "12" << "12";
    QTest::addRow("negative integer") << R"({"k":-7})" << "-7" << "-7";
    // was "-1" in the handlers and the print library, which read it as a signed number
    QTest::addRow("integer beyond 63 bits") << R"({"k":18446744073709551615})" << "18446744073709551615"
                                            << "18446744073709551615";
    QTest::addRow("whole real") << R"({"k":12.0})" << "12" << "12";
    QTest::addRow("whole real with exponent") << R"({"k":1.2e+01})" << "12" << "12";
    QTest::addRow("amount as number") << R"({"k":12.50})" << "12.5" << "12.5";
    QTest::addRow("fifteen significant digits") << R"({"k":0.30000000000000004})" << "0.3" << "0.3";
    QTest::addRow("negative zero") << R"({"k":-0.0})" << "0" << "0";
    QTest::addRow("large real") << R"({"k":1e20})" << "1E20" << "1E20";
    // was "1"/"0" in the print library, "True"/"False" in the handlers
    QTest::addRow("true") << R"({"k":true})" << "True" << "1";
    QTest::addRow("false") << R"({"k":false})" << "False" << "0";
    // was an exception in the handlers and in the home page's tiles
    QTest::addRow("null") << R"({"k":null})" << "" << "";
    QTest::addRow("missing") << R"({"other":"x"})" << "" << "";
    QTest::addRow("not an object") << R"(["k"])" << "" << "";
    // was "" on the welcome page and an exception in the handlers
    QTest::addRow("object") << R"({"k":{"b":1,"a":"x"}})" << R"({"b":1,"a":"x"})" << R"({"b":1,"a":"x"})";
    QTest::addRow("array") << R"({"k":[1,"x",true]})" << R"([1,"x",true])" << R"([1,"x",true])";
}

void TestJsonValue::memberReadsAsText()
{
    QFETCH(QString, object);
    QFETCH(QString, words);
    QFETCH(QString, digits);
    const jsonv::Json o = jsonv::Json::parse(object.toStdString());
    QCOMPARE(QString::fromStdString(jsonv::memberText(o, "k")), words);
    QCOMPARE(QString::fromStdString(jsonv::memberText(o, "k", jsonv::Booleans::Digits)), digits);
    if (o.is_object() && o.contains("k"))
        QCOMPARE(QString::fromStdString(jsonv::text(o.at("k"))), words);
}

void TestJsonValue::wholeNumberFromNumberOrText_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<qlonglong>("number");
    QTest::addRow("integer") << "12" << true << 12LL;
    QTest::addRow("negative") << "-3" << true << -3LL;
    QTest::addRow("text") << R"("12")" << true << 12LL;
    QTest::addRow("text with blanks") << R"(" 7 ")" << true << 7LL;
    QTest::addRow("whole real") << "12.0" << true << 12LL;
    QTest::addRow("largest") << "9223372036854775807" << true << 9223372036854775807LL;
    QTest::addRow("beyond 63 bits") << "9223372036854775808" << false << 0LL;
    QTest::addRow("fraction") << "12.5" << false << 0LL;
    QTest::addRow("fraction as text") << R"("12.5")" << false << 0LL;
    QTest::addRow("other text") << R"("12abc")" << false << 0LL;
    QTest::addRow("huge real") << "1e30" << false << 0LL;
    QTest::addRow("true") << "true" << false << 0LL;
    QTest::addRow("null") << "null" << false << 0LL;
    QTest::addRow("object") << R"({"a":1})" << false << 0LL;
}

void TestJsonValue::wholeNumberFromNumberOrText()
{
    QFETCH(QString, value);
    QFETCH(bool, whole);
    QFETCH(qlonglong, number);
    const auto n = jsonv::wholeNumber(jsonv::Json::parse(value.toStdString()));
    QCOMPARE(n.has_value(), whole);
    if (whole)
        QCOMPARE(*n, number);
}

QTEST_GUILESS_MAIN(TestJsonValue)
#include "test_jsonvalue.moc"
