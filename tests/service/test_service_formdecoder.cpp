// The request body reader: what it accepts as the ordinary form rules say, and what it refuses.
#include "formdecoder.h"

#include <QtTest>

using svc::Failure;

Q_DECLARE_METATYPE(std::string)

class FormDecoderTest : public QObject {
    Q_OBJECT
private slots:
    void acceptedBodiesDecodeToTheirFields_data();
    void acceptedBodiesDecodeToTheirFields();
    void refusedBodiesNameTheirFailure_data();
    void refusedBodiesNameTheirFailure();
    void sixtyFourFieldsPassAndTheSixtyFifthIsRefused();
    void largeJsonParametersGetMoreRoomThanOthers();
};

// Fields written "name=value" and joined by '|' for compact tables.
static QString show(const svc::FormResult& r)
{
    QStringList parts;
    // Fields are joined in the order the result holds them, so each expected string checks order
    // as well as content.
    for (const auto& f : r.fields)
        parts << QString::fromStdString(f.name + "=" + f.value);
    return parts.join(QLatin1Char('|'));
}

// Each row pairs a body with its expected fields in the show() form; an empty expected string
// means the result holds no fields.
void FormDecoderTest::acceptedBodiesDecodeToTheirFields_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("fields");
    QTest::addRow("plain pairs in body order") << QByteArray("s=wkuser.login&t=42&u=abcdef")
                                               << QString("s=wkuser.login|t=42|u=abcdef");
    QTest::addRow("plus is a space") << QByteArray("u=a+b") << QString("u=a b");
    // newRow, unlike addRow, does not treat the row name as a printf format, so the '%20' in this
    // name is kept as written.
    QTest::newRow("%20 is a space") << QByteArray("u=a%20b") << QString("u=a b");
    QTest::addRow("upper-case hex") << QByteArray("u=%E4%B8%AD") << QString::fromUtf8("u=中");
    QTest::addRow("lower-case hex") << QByteArray("u=%e4%b8%ad") << QString::fromUtf8("u=中");
    // Bytes above 0x7F need no escape: the same three bytes as in the escaped rows decode to the
    // same character.
    QTest::addRow("raw UTF-8 passes") << QByteArray("u=\xe4\xb8\xad") << QString::fromUtf8("u=中");
    QTest::addRow("empty value") << QByteArray("token=&s=x") << QString("token=|s=x");
    QTest::addRow("value keeps later '='") << QByteArray("a=b=c") << QString("a=b=c");
    // Escapes are decoded only after the body is split, so %3D and %26 become '=' and '&' inside
    // the value.
    QTest::addRow("encoded '=' and '&' stay in the value") << QByteArray("a=%3D%26") << QString("a==&");
    QTest::addRow("line breaks") << QByteArray("a=x%0D%0Ay") << QString("a=x\r\ny");
    QTest::addRow("name without '=' has an empty value") << QByteArray("a&b=1") << QString("a=|b=1");
    // A leading, doubled or trailing '&' yields an empty segment, and an empty segment adds no
    // field.
    QTest::addRow("empty segments are skipped") << QByteArray("&a=1&&b=2&") << QString("a=1|b=2");
    // Names are decoded as well: %73 becomes 's'.
    QTest::addRow("encoded name") << QByteArray("%73=1") << QString("s=1");
    QTest::addRow("empty body") << QByteArray("") << QString("");
}

void FormDecoderTest::acceptedBodiesDecodeToTheirFields()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, fields);
    const auto r = svc::decodeForm(body.toStdString());
    QVERIFY2(r.ok(), r.detail.c_str());
    QCOMPARE(show(r), fields);
}

// The detail column holds the name the failure is reported for; where the name itself is refused,
// it is the name as sent, still escaped, as with "%zz" and "a+b".
void FormDecoderTest::refusedBodiesNameTheirFailure_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("detail");
    const int bad = int(Failure::BadParam);
    QTest::addRow("escape cut short") << QByteArray("a=%4") << bad << "a";
    QTest::addRow("lone percent at the end") << QByteArray("a=1&b=%") << bad << "b";
    QTest::addRow("escape with non-hex digit") << QByteArray("a=%g1") << bad << "a";
    QTest::addRow("escape with sign") << QByteArray("a=%+1") << bad << "a";
    QTest::addRow("malformed escape in a name") << QByteArray("%zz=1") << bad << "%zz";
    // These rows decode to bytes that are not well-formed UTF-8, and they are refused even when
    // every escape is well formed.
    QTest::addRow("byte that starts no UTF-8 character") << QByteArray("a=%FF") << bad << "a";
    QTest::addRow("lone continuation byte") << QByteArray("a=%80") << bad << "a";
    QTest::addRow("overlong slash") << QByteArray("a=%C0%AF") << bad << "a";
    QTest::addRow("encoded surrogate") << QByteArray("a=%ED%A0%80") << bad << "a";
    QTest::addRow("character cut short") << QByteArray("a=%E4%B8") << bad << "a";
    QTest::addRow("encoded NUL") << QByteArray("a=x%00y") << bad << "a";
    // The explicit length keeps the embedded NUL, where the const char* constructor would stop; 10
    // counts the literal's nine characters and its terminating NUL.
    QTest::addRow("raw NUL") << QByteArray("a=1&b=x\0y", 10) << bad << "b";
    // A repeated name is reported by its later occurrence, and names are compared without regard
    // to case, so "S" after "s" counts as a repeat.
    QTest::addRow("name given twice") << QByteArray("a=1&b=2&a=3") << bad << "a";
    QTest::addRow("name given twice in another case") << QByteArray("s=1&S=2") << bad << "S";
    QTest::addRow("empty name") << QByteArray("=1") << bad << "";
    QTest::addRow("name with underscore") << QByteArray("a_b=1") << bad << "a_b";
    QTest::addRow("name with a space") << QByteArray("a+b=1") << bad << "a+b";
    QTest::addRow("Chinese name") << QByteArray("%E4%B8%AD=1") << bad << "%E4%B8%AD";
    // 4097 is one byte over 4 KiB, so this value is refused for its size rather than its form.
    QTest::addRow("ordinary value over 4 KiB") << QByteArray("u=" + QByteArray(4097, 'x')) << int(Failure::TooLarge)
                                               << "u";
}

void FormDecoderTest::refusedBodiesNameTheirFailure()
{
    QFETCH(QByteArray, body);
    QFETCH(int, failure);
    QFETCH(QString, detail);
    const auto r = svc::decodeForm(body.toStdString());
    QVERIFY(!r.ok());
    QCOMPARE(int(*r.failure), failure);
    QCOMPARE(QString::fromStdString(r.detail), detail);
    // A refused body yields no fields at all, not even those decoded before the failure.
    QVERIFY(r.fields.empty());
}

void FormDecoderTest::sixtyFourFieldsPassAndTheSixtyFifthIsRefused()
{
    QByteArray body;
    // The first pair gets no leading '&', so the body is k0=v&k1=v&...&k63=v.
    for (int i = 0; i < 64; ++i)
        body += (i ? "&" : "") + QByteArray("k") + QByteArray::number(i) + "=v";
    QCOMPARE(svc::decodeForm(body.toStdString()).fields.size(), size_t(64));
    const auto over = svc::decodeForm((body + "&k64=v").toStdString());
    QVERIFY(!over.ok());
    QCOMPARE(*over.failure, Failure::BadParam);
}

void FormDecoderTest::largeJsonParametersGetMoreRoomThanOthers()
{
    // 300 KiB is 307200 bytes: mprint and jdatas take it, and mjson refuses it for size.
    const QByteArray big(300 * 1024, 'x');
    QVERIFY(svc::decodeForm(("mprint=" + big).toStdString()).ok());
    QVERIFY(svc::decodeForm(("jdatas=" + big).toStdString()).ok());
    const auto mjson = svc::decodeForm(("mjson=" + big).toStdString());
    QVERIFY(!mjson.ok());
    QCOMPARE(*mjson.failure, Failure::TooLarge);
    // For the upper-case name, defaultValueLimit gives 4 MiB, and for xgroup it gives 16 KiB.
    QCOMPARE(svc::defaultValueLimit("MPRINT"), size_t(4) * 1024 * 1024);
    QCOMPARE(svc::defaultValueLimit("xgroup"), size_t(16) * 1024);
}

QTEST_GUILESS_MAIN(FormDecoderTest)
#include "test_service_formdecoder.moc"
