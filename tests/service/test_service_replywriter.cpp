// The reply writer, read back the way the client reads: every \uXXXX of the body replaced first,
// then the JSON parsed.
#include "apiclient.h"
#include "replywriter.h"

#include <QtTest>

using svc::Json;

// Each slot checks one writer: svc::successEnvelope, svc::failureEnvelope or svc::writeJson,
// always by looking at the exact text it produces.
class ReplyWriterTest : public QObject {
    Q_OBJECT
private slots:
    void textsSurviveTheClientsDecoding_data();
    void textsSurviveTheClientsDecoding();
    void envelopesStartWithRetAsANumberAndEndWithABrace();
    void nullBecomesAnEmptyTextAndOrderIsKept();
    void failureRepeatsRetAndMessageInData();
};

void ReplyWriterTest::textsSurviveTheClientsDecoding_data()
{
    // Each row gives the text put into data.v and what the client must get back from it. The two
    // match in every row except for control characters other than \n, \r, \t, \b and \f, which
    // come back as spaces.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("readBack");
    QTest::addRow("quote") << QByteArray("say \"hi\"") << QByteArray("say \"hi\"");
    QTest::addRow("backslash") << QByteArray("a\\b") << QByteArray("a\\b");
    QTest::addRow("trailing backslash") << QByteArray("a\\") << QByteArray("a\\");
    QTest::addRow("literal \\u4e2d stays six characters") << QByteArray("x\\u4e2dy") << QByteArray("x\\u4e2dy");
    QTest::addRow("Windows path with \\users") << QByteArray("C:\\users\\u") << QByteArray("C:\\users\\u");
    QTest::addRow("two backslashes then u") << QByteArray("\\\\u0041") << QByteArray("\\\\u0041");
    QTest::addRow("backslash quote u") << QByteArray("\\\"u") << QByteArray("\\\"u");
    QTest::addRow("Chinese stays raw") << QByteArray("中文") << QByteArray("中文");
    QTest::addRow("line feed, return, tab") << QByteArray("a\nb\rc\td") << QByteArray("a\nb\rc\td");
    QTest::addRow("backspace and form feed") << QByteArray("a\bb\fc") << QByteArray("a\bb\fc");
    QTest::addRow("other control characters become spaces") << QByteArray("a\x01" "b\x1f" "c\x0b" "d")
                                                            << QByteArray("a b c d");
    // The explicit length of 3 keeps the NUL. Without it QByteArray would stop at the zero byte
    // and the row would only test "a".
    QTest::addRow("NUL becomes a space") << QByteArray("a\0b", 3) << QByteArray("a b");
    QTest::addRow("a u alone is left alone") << QByteArray("user") << QByteArray("user");
}

void ReplyWriterTest::textsSurviveTheClientsDecoding()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, readBack);
    Json data = Json::object();
    data["v"] = text.toStdString();
    const std::string body = svc::successEnvelope(data);
    // Nothing but the deliberate \u0075 may look like an escape to the client.
    const QByteArray raw = QByteArray::fromStdString(body);
    QCOMPARE(raw.count("\\u"), raw.count("\\u0075"));
    QVERIFY(!raw.contains("\\u4e2d") || text.contains("\\u4e2d"));
    const auto decoded = apitest::unescapeUnicode(body);
    QVERIFY(decoded);
    // Passing false for exceptions gives a discarded value instead of a throw, and the check then
    // prints the decoded text it could not parse.
    const Json parsed = Json::parse(*decoded, nullptr, false);
    QVERIFY2(!parsed.is_discarded(), decoded->c_str());
    QCOMPARE(QByteArray::fromStdString(parsed["data"]["v"].get<std::string>()), readBack);
}

void ReplyWriterTest::envelopesStartWithRetAsANumberAndEndWithABrace()
{
    // The expected text fixes the order: ret, msg, data, and inside data first code and msg, then
    // the caller's fields. The message defaults to "ok".
    const std::string ok = svc::successEnvelope(Json{{"token", "abc"}});
    QCOMPARE(QByteArray::fromStdString(ok),
             QByteArray(R"({"ret":200,"msg":"ok","data":{"code":200,"msg":"ok","token":"abc"}})"));
    // A second argument sets the message in both places, and the caller's own "msg" field is not
    // written a second time.
    const std::string word = svc::successEnvelope(Json{{"msg", "del"}, {"id", "m1"}}, "del");
    QCOMPARE(QByteArray::fromStdString(word),
             QByteArray(R"({"ret":200,"msg":"del","data":{"code":200,"msg":"del","id":"m1"}})"));
}

void ReplyWriterTest::nullBecomesAnEmptyTextAndOrderIsKept()
{
    // The keys are inserted out of alphabetical order, so the expected text shows that insertion
    // order is kept, z before a.
    Json row = Json::object();
    row["z"] = nullptr;
    row["a"] = 1;
    row["m"] = true;
    row["list"] = Json::array({nullptr, 2.5, "x"});
    // Null becomes an empty string both as a field value and inside an array.
    QCOMPARE(QByteArray::fromStdString(svc::writeJson(row)),
             QByteArray(R"({"z":"","a":1,"m":true,"list":["",2.5,"x"]})"));
}

void ReplyWriterTest::failureRepeatsRetAndMessageInData()
{
    const std::string body = svc::failureEnvelope(403, "管理员密码不正确！");
    const Json j = Json::parse(body);
    // The first key is read from the parsed object, so this holds only if svc::Json keeps the
    // order of the text.
    QCOMPARE(j.begin().key(), std::string("ret"));
    QVERIFY(j["ret"].is_number());
    QCOMPARE(j["ret"].get<int>(), 403);
    QCOMPARE(j["data"]["code"].get<int>(), 403);
    // Compares the two Json values whole: the top-level message must equal data.msg.
    QCOMPARE(j["msg"], j["data"]["msg"]);
}

QTEST_GUILESS_MAIN(ReplyWriterTest)
#include "test_service_replywriter.moc"
