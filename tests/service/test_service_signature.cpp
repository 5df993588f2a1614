// The service's check of `sign`, against signatures made the client's way by the test helper.
#include "apiclient.h"
#include "formdecoder.h"
#include "signature.h"

#include <QtTest>

// Checks the service's expectedSign and signIsValid against digests made here with
// QCryptographicHash and with the test helper apitest::signOf.
class SignatureTest : public QObject {
    Q_OBJECT
private slots:
    void workedExampleHasTheKnownDigest();
    void signatureCoversEveryValueInFoldedNameOrder_data();
    void signatureCoversEveryValueInFoldedNameOrder();
    void damagedOrMissingSignIsRefused_data();
    void damagedOrMissingSignIsRefused();
};

// Decodes a body the way the service does; the FormResult gives ok() and the decoded fields in
// body order.
static svc::FormResult decode(const QByteArray& body) { return svc::decodeForm(body.toStdString()); }

void SignatureTest::workedExampleHasTheKnownDigest()
{
    // The params are listed out of name order, so signOf has to sort them itself. In s, t, u order
    // the joined values are "wkuser.login42abcdef".
    const apitest::Params p{{"t", "42"}, {"s", "wkuser.login"}, {"u", "abcdef"}};
    QCOMPARE(apitest::signOf(p), std::string("524abef91080fb34971c47fe74ec0eab"));
    const auto r = decode("s=wkuser.login&t=42&u=abcdef&sign=524abef91080fb34971c47fe74ec0eab");
    QVERIFY(r.ok());
    QCOMPARE(svc::expectedSign(r.fields), std::string("524abef91080fb34971c47fe74ec0eab"));
    QVERIFY(svc::signIsValid(r.fields));
}

void SignatureTest::signatureCoversEveryValueInFoldedNameOrder_data()
{
    // Each row holds a body without sign and the exact bytes whose MD5 must be the sign: the
    // values alone, joined in name order with case folded.
    QTest::addColumn<QByteArray>("unsigned_");
    QTest::addColumn<QByteArray>("joined");
    // %3D decodes to '=' inside the value. Since p sorts before s, the joined text is "a=b="
    // followed by "x".
    QTest::addRow("value with '='") << QByteArray("s=x&p=a%3Db%3D") << QByteArray("a=b=x");
    QTest::addRow("s before sdate before semail") << QByteArray("semail=3&sdate=2&s=1") << QByteArray("123");
    QTest::addRow("t before token") << QByteArray("token=2&t=1") << QByteArray("12");
    QTest::addRow("mjson before mjzb before mselect") << QByteArray("mselect=3&mjzb=2&mjson=1") << QByteArray("123");
    // Sdate sorts as if it were lower case. So a(0), s(1), Sdate(2), t(3) give "0123", with s
    // before sdate because it is shorter.
    QTest::addRow("capital S among the small s names") << QByteArray("t=3&Sdate=2&s=1&a=0") << QByteArray("0123");
    QTest::addRow("Chinese value") << QByteArray("u=%E4%B8%AD%E6%96%87&s=x") << QByteArray("x\xe4\xb8\xad\xe6\x96\x87");
    // Both %20 and + decode to a space before joining, so a and b each add "x y".
    QTest::addRow("space and plus both a space") << QByteArray("a=x%20y&b=x+y") << QByteArray("x yx y");
    QTest::addRow("parameters the method does not use count too") << QByteArray("zz=9&s=1") << QByteArray("19");
}

void SignatureTest::signatureCoversEveryValueInFoldedNameOrder()
{
    QFETCH(QByteArray, unsigned_);
    QFETCH(QByteArray, joined);
    // The digest is computed here from the expected join, apart from both the service and the
    // helper.
    const QByteArray digest = QCryptographicHash::hash(joined, QCryptographicHash::Md5).toHex();
    const auto r = decode(unsigned_ + "&sign=" + digest);
    QVERIFY(r.ok());
    QCOMPARE(QByteArray::fromStdString(svc::expectedSign(r.fields)), digest);
    QVERIFY(svc::signIsValid(r.fields));
    // The same request signed by the test's own client-side helper agrees.
    apitest::Params p;
    // Rebuilds the params from the decoded fields in body order, leaving out sign. This exercises
    // signOf's own sorting.
    for (const auto& f : r.fields)
        if (f.name != "sign")
            p.emplace_back(f.name, f.value);
    QCOMPARE(QByteArray::fromStdString(apitest::signOf(p)), digest);
}

void SignatureTest::damagedOrMissingSignIsRefused_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addRow("no sign") << QByteArray("s=wkuser.login&t=42&u=abcdef");
    QTest::addRow("empty sign") << QByteArray("s=wkuser.login&t=42&u=abcdef&sign=");
    // t changes from 42 to 43 while the digest from the worked example is kept.
    QTest::addRow("value changed") << QByteArray("s=wkuser.login&t=43&u=abcdef&sign=524abef91080fb34971c47fe74ec0eab");
    QTest::addRow("parameter added") << QByteArray("s=wkuser.login&t=42&u=abcdef&x=1&sign=524abef91080fb34971c47fe74ec0eab");
    // The MD5 of "s=x", with the name and '=' in it, is refused: only the value "x" is signed.
    QTest::addRow("digest of the names too") << QByteArray("s=x&sign=" + QCryptographicHash::hash("s=x", QCryptographicHash::Md5).toHex());
}

void SignatureTest::damagedOrMissingSignIsRefused()
{
    QFETCH(QByteArray, body);
    const auto r = decode(body);
    QVERIFY(r.ok());
    QVERIFY(!svc::signIsValid(r.fields));
}

QTEST_GUILESS_MAIN(SignatureTest)
#include "test_service_signature.moc"
