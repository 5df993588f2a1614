#include "cannedserver.h"
#include "core/busypopup.h"
#include "core/data.h"
#include "core/msgbox.h"
#include "core/webrequest.h"
#include "testsupport.h"

#include <QProcess>
#include <QSslKey>
#include <QTemporaryDir>
#include <QtTest>

// Records what one request hands to the user-interface thread, in order.
struct Trace {
    QStringList events;   // "star", "result", "end"
    QStringList results;
    // Both are needed: on a failure the order is star, end, result, so stopping at "end" alone
    // would miss the result that follows it.
    bool done() const { return events.contains("end") && events.contains("result"); }
};

class TestWebRequest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup() { shown_.clear(); }
    void signingFollowsSortConcatDigestBody_data();
    void signingFollowsSortConcatDigestBody();
    void unescapeDecodesUtf16Units_data();
    void unescapeDecodesUtf16Units();
    void envelopeTestLooksAtFirstKeyAndLastCharacter_data();
    void envelopeTestLooksAtFirstKeyAndLastCharacter();
    void handlerConventionReadsRetThenCode_data();
    void handlerConventionReadsRetThenCode();
    void everyFaultEndsInOneHandlerCall_data();
    void everyFaultEndsInOneHandlerCall();
    void requestCarriesHeadersAndSignedBody();
    void trustedTestAuthorityLetsTlsThrough();
    void withoutHandlerNothingIsReported();
    void replyForAClosedWindowIsDropped();
    void keepAliveConnectionIsReused();
    void busyIndicatorCountsRequestsAndGivesWayToMessageBoxes();
    void handlerExceptionIsLogged();
    void quittingWithRequestsInFlightEndsCleanly();

private:
    Trace run(const QString& url, const QStringList& params = {"s=wkuser.login", "t=42"});
    QStringList shown_;
    QTemporaryDir dir_;
    QSslCertificate cert_;
    QSslKey key_;
    // Shared by every run() and copied into the session in the busy-indicator test. The
    // certificate trusted in trustedTestAuthorityLetsTlsThrough stays here for the slots declared
    // after it, since slots run in declared order.
    RequestOptions options_;
};

void TestWebRequest::initTestCase()
{
    msgbox::SetInterceptor([this](msgbox::Kind, const QString& t) {
        shown_ << t;
        return true;
    });
    // Keeps the never-answers case near 1.5 seconds, well under the 15-second wait in run().
    options_.transferTimeoutMs = 1500;
    // A self-signed certificate for 127.0.0.1 that the system does not trust.
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                              "-addext", "subjectAltName=IP:127.0.0.1", "-addext", "basicConstraints=critical,CA:TRUE",
                              "-keyout", dir_.filePath("key.pem"), "-out", dir_.filePath("cert.pem")});
    QVERIFY(openssl.waitForFinished(30000));
    QCOMPARE(openssl.exitCode(), 0);
    cert_ = QSslCertificate::fromPath(dir_.filePath("cert.pem")).value(0);
    QFile k(dir_.filePath("key.pem"));
    QVERIFY(k.open(QIODevice::ReadOnly));
    key_ = QSslKey(k.readAll(), QSsl::Rsa);
    QVERIFY(!cert_.isNull() && !key_.isNull());
}

Trace TestWebRequest::run(const QString& url, const QStringList& params)
{
    // Held by a shared_ptr and captured by copy, so a callback that arrives after run() has
    // returned still writes into a live Trace.
    auto trace = std::make_shared<Trace>();
    WebRequest(
        url, {}, params, this, [trace](const QString& r) { trace->events << "result"; trace->results << r; },
        [trace](const QString& s) { trace->events << s; }, options_);
    QDeadlineTimer deadline(15000);
    while (!trace->done() && !deadline.hasExpired())
        QTest::qWait(10);
    // The extra wait lets a second result or status arrive, so the callers' exact comparisons
    // catch duplicates.
    QTest::qWait(50); // nothing more may arrive
    return *trace;
}

// Each row gives the unsorted lines, their sorted order, the values joined in that order, and the
// form body. Sorting puts S before s and mjson before mjzb. A line splits at its first '=', so a
// value may hold '=', which is sent as %3D. Values are percent-encoded as UTF-8, with a space as
// %20. Rows whose body ends in "sign=" get the computed digest appended.
void TestWebRequest::signingFollowsSortConcatDigestBody_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("sorted");
    QTest::addColumn<QString>("concat");
    QTest::addColumn<QByteArray>("body");
    QTest::addRow("worked example") << QStringList{"t=42", "s=wkuser.login", "u=abcdef"}
        << QStringList{"s=wkuser.login", "t=42", "u=abcdef"} << "wkuser.login42abcdef"
        << QByteArray("s=wkuser.login&t=42&u=abcdef&sign=524abef91080fb34971c47fe74ec0eab");
    QTest::addRow("value with =") << QStringList{"u=a=b", "s=x"} << QStringList{"s=x", "u=a=b"} << "xa=b"
        << QByteArray("s=x&u=a%3Db&sign=") ;
    QTest::addRow("capital S among small s") << QStringList{"sdate=1", "S=m.x", "t=2", "semail=e"}
        << QStringList{"S=m.x", "sdate=1", "semail=e", "t=2"} << "m.x1e2" << QByteArray("S=m.x&sdate=1&semail=e&t=2&sign=");
    QTest::addRow("prefix key first") << QStringList{"token=", "t=9", "mjzb=m1", "mjson={}"}
        << QStringList{"mjson={}", "mjzb=m1", "t=9", "token="} << "{}m19"
        << QByteArray("mjson=%7B%7D&mjzb=m1&t=9&token=&sign=");
    // '=' sorts before every digit, though its code is above theirs: a key comes before the same
    // key with a digit after it.
    QTest::addRow("key beside the same key plus a digit") << QStringList{"xkey1=b", "xkey2=c", "xkey=a"}
        << QStringList{"xkey=a", "xkey1=b", "xkey2=c"} << "abc" << QByteArray("xkey=a&xkey1=b&xkey2=c&sign=");
    QTest::addRow("Chinese and space") << QStringList{"u=中 文", "s=a"} << QStringList{"s=a", "u=中 文"}
        << "a中 文" << QByteArray("s=a&u=%E4%B8%AD%20%E6%96%87&sign=");
}

void TestWebRequest::signingFollowsSortConcatDigestBody()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, sorted);
    QFETCH(QString, concat);
    QFETCH(QByteArray, body);
    QCOMPARE(SortedParams(lines), sorted);
    QCOMPARE(SignText(sorted), concat);
    // The expected signature is the lower-case hex MD5 of the UTF-8 bytes of the joined values.
    const QString sign = QString::fromLatin1(QCryptographicHash::hash(concat.toUtf8(), QCryptographicHash::Md5).toHex());
    QCOMPARE(SignOf(lines), sign);
    const QStringList copy = SignedCopy(lines);
    QCOMPARE(copy.last(), "sign=" + sign);
    const QByteArray wire = FormBody(copy);
    if (body.endsWith("sign="))
        QCOMPARE(wire, body + sign.toLatin1());
    else
        QCOMPARE(wire, body);
}

void TestWebRequest::unescapeDecodesUtf16Units_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::addColumn<bool>("ok");
    QTest::addRow("Chinese") << R"({"a":"\u4e2d\u6587"})" << QString::fromUtf8(R"({"a":"中文"})") << true;
    QTest::addRow("upper hex") << R"(\u4E2D)" << QString::fromUtf8("中") << true;
    QTest::addRow("surrogate pair") << R"(\ud83d\ude00)" << QString::fromUtf8("😀") << true;
    QTest::addRow("quote breaks json later") << R"({"a":"\u0022"})" << R"({"a":"""})" << true;
    QTest::addRow("no escapes") << "plain" << "plain" << true;
    QTest::addRow("short at end") << R"(ab\u12)" << "" << false;
    QTest::addRow("not hex") << R"(\uzz12)" << "" << false;
    QTest::addRow("sign inside") << R"(\u+123)" << "" << false;
}

void TestWebRequest::unescapeDecodesUtf16Units()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QFETCH(bool, ok);
    if (ok)
        QCOMPARE(UnescapeUnicode(in), out);
    else
        QVERIFY_THROWS_EXCEPTION(UnescapeError, UnescapeUnicode(in));
}

// The text must begin with the opening brace with ret, in any case, as the first key, and must end
// with the closing brace. One blank or newline at either end gives false.
void TestWebRequest::envelopeTestLooksAtFirstKeyAndLastCharacter_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("envelope");
    QTest::addRow("plain") << R"({"ret":200,"data":{}})" << true;
    QTest::addRow("capital RET") << R"({"RET":200})" << true;
    QTest::addRow("blank after brace") << "{\"ret\":200} " << false;
    QTest::addRow("newline after brace") << "{\"ret\":200}\n" << false;
    QTest::addRow("ret not first") << R"({"data":{},"ret":200})" << false;
    QTest::addRow("blank before") << R"( {"ret":200})" << false;
    QTest::addRow("html") << "<html>500</html>" << false;
}

void TestWebRequest::envelopeTestLooksAtFirstKeyAndLastCharacter()
{
    QFETCH(QString, body);
    QFETCH(bool, envelope);
    QCOMPARE(IsEnvelope(body), envelope);
}

// ReadReply gives data only when ret and then data.code are both 200, as a number or as text. A
// failing ret shows the outer msg even when the code also fails, and a failing code shows
// data.msg. Non-JSON text, or data without a code, gives nothing and shows no box.
void TestWebRequest::handlerConventionReadsRetThenCode_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("acts");
    QTest::addColumn<QString>("shown");
    QTest::addRow("success") << R"({"ret":200,"msg":"","data":{"code":200,"msg":"ok","x":1}})" << true << "";
    QTest::addRow("ret as text") << R"({"ret":"200","msg":"","data":{"code":"200","msg":"ok"}})" << true << "";
    QTest::addRow("ret fails") << R"({"ret":401,"msg":"登录已失效","data":{"code":401,"msg":"d"}})" << false << "登录已失效";
    QTest::addRow("code fails") << R"({"ret":200,"msg":"","data":{"code":403,"msg":"不行"}})" << false << "不行";
    QTest::addRow("not json dropped") << R"({"ret":200,"msg":""""})" << false << "";
    QTest::addRow("missing code dropped") << R"({"ret":200,"msg":"","data":{}})" << false << "";
    QTest::addRow("made-up network envelope") << QString::fromUtf8(kNetworkFailureEnvelope) << false
                                              << QString::fromUtf8("你的网络可能开小差了，请检查一下网络1009");
}

void TestWebRequest::handlerConventionReadsRetThenCode()
{
    QFETCH(QString, reply);
    QFETCH(bool, acts);
    QFETCH(QString, shown);
    auto data = ReadReply(reply);
    QCOMPARE(data.has_value(), acts);
    QCOMPARE(shown_.join("|"), shown);
}

// "refused" points at a port nobody listens on, and an empty response makes a server that never
// answers. Transport faults and a broken escape end as star, end, result with the network-failure
// envelope. Any HTTP reply, 500 included, goes star, result, end. A body that is not an envelope
// reaches the handler as the not-envelope envelope, and its raw text is shown in a box.
void TestWebRequest::everyFaultEndsInOneHandlerCall_data()
{
    QTest::addColumn<QByteArray>("response");   // empty: never answers; "refused": no server
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("rawShown");
    const QString net = QString::fromUtf8(kNetworkFailureEnvelope);
    const QString notEnv = QString::fromUtf8(kNotEnvelopeEnvelope);
    const QStringList failOrder{"star", "end", "result"};
    const QStringList okOrder{"star", "result", "end"};
    QTest::addRow("refused port") << QByteArray("refused") << false << failOrder << net << "";
    QTest::addRow("untrusted certificate") << CannedServer::http(200, R"({"ret":200})") << true << failOrder << net << "";
    QTest::addRow("never answers") << QByteArray() << false << failOrder << net << "";
    QTest::addRow("html 500 page") << CannedServer::http(500, "<html>oops</html>", "text/html") << false << okOrder
                                   << notEnv << "<html>oops</html>";
    QTest::addRow("json 500 envelope") << CannedServer::http(500, R"({"ret":500,"msg":"m","data":{"code":500,"msg":"m"}})")
                                       << false << okOrder << R"({"ret":500,"msg":"m","data":{"code":500,"msg":"m"}})" << "";
    QTest::addRow("malformed escape") << CannedServer::http(200, R"({"ret":200,"msg":"\u12"})") << false << failOrder << net << "";
    QTest::addRow("blank after brace") << CannedServer::http(200, "{\"ret\":200} ") << false << okOrder << notEnv
                                       << "{\"ret\":200} ";
    QTest::addRow("escapes decoded") << CannedServer::http(200, R"({"ret":200,"msg":"\u4e2d\u6587"})") << false << okOrder
                                     << QString::fromUtf8(R"({"ret":200,"msg":"中文"})") << "";
}

void TestWebRequest::everyFaultEndsInOneHandlerCall()
{
    QFETCH(QByteArray, response);
    QFETCH(bool, tls);
    QFETCH(QStringList, order);
    QFETCH(QString, result);
    QFETCH(QString, rawShown);
    QString url;
    std::unique_ptr<CannedServer> server;
    if (response == "refused") {
        QTcpServer probe;
        // Port 0 gets a free port. The probe closes at the end of this block, so nothing listens
        // on that port when run() connects.
        probe.listen(QHostAddress::LocalHost, 0);
        url = QStringLiteral("http://127.0.0.1:%1/api").arg(probe.serverPort());
    } else {
        // This slot runs before the certificate is trusted, so the TLS row fails at the handshake.
        server = std::make_unique<CannedServer>(response, tls, cert_, key_);
        url = server->url();
    }
    const Trace t = run(url);
    QCOMPARE(t.events, order);
    QCOMPARE(t.results, QStringList{result});
    QCOMPARE(shown_.join("|"), rawShown);
}

void TestWebRequest::requestCarriesHeadersAndSignedBody()
{
    CannedServer server(CannedServer::http(200, R"({"ret":200})"));
    // The parameters go in unsorted; the body must come out sorted and signed exactly as in the
    // worked-example row.
    run(server.url(), {"t=42", "s=wkuser.login", "u=abcdef"});
    const QByteArray req = server.lastRequest();
    QVERIFY(req.startsWith("POST /api HTTP/1.1\r\n"));
    // The whole request is lowered before the search, so header names and values match in any
    // case. The accept value is checked only up to its first comma.
    for (const QByteArray h : {"content-type: application/x-www-form-urlencoded", "user-agent: winapi",
                               "accept: application/json,", "acceptcharset: utf-8", "accept-language: zh-cn,zh;q=0.5"})
        QVERIFY2(req.toLower().contains(h), h.constData());
    QVERIFY(req.endsWith("\r\n\r\ns=wkuser.login&t=42&u=abcdef&sign=524abef91080fb34971c47fe74ec0eab"));
}

void TestWebRequest::trustedTestAuthorityLetsTlsThrough()
{
    CannedServer server(CannedServer::http(200, R"({"ret":200,"msg":"tls"})"), true, cert_, key_);
    options_.Trust(cert_.toPem());
    const Trace t = run(server.url());
    QCOMPARE(t.results, QStringList{R"({"ret":200,"msg":"tls"})"});
}

void TestWebRequest::withoutHandlerNothingIsReported()
{
    CannedServer server(CannedServer::http(200, "<html>not shown</html>"));
    QStringList statuses;
    // There is no receiver and no result handler, so the status callback must stay silent, and the
    // HTML reply may at most show its raw text in a box.
    WebRequest(server.url(), {}, {"s=a"}, nullptr, {}, [&](const QString& s) { statuses << s; });
    QTest::qWait(200);
    QTRY_COMPARE(TSearchThread::Running(), 0);
    QVERIFY(statuses.isEmpty());
    QVERIFY(shown_.isEmpty() || shown_ == QStringList{"<html>not shown</html>"});
}

void TestWebRequest::replyForAClosedWindowIsDropped()
{
    CannedServer server(CannedServer::http(200, R"({"ret":200})"));
    auto* window = new QObject;
    QStringList events;
    WebRequest(server.url(), {}, {"s=a"}, window,
               [&](const QString&) { events << "result"; }, [&](const QString& s) { events << s; });
    // Deleting the receiver before the reply arrives must drop the result, though the status
    // callback still gets "end".
    delete window;
    QTRY_COMPARE_WITH_TIMEOUT(TSearchThread::Running(), 0, 10000);
    QTest::qWait(50);
    QVERIFY(!events.contains("result"));
    QVERIFY(events.contains("end")); // the busy indicator still closes
}

void TestWebRequest::keepAliveConnectionIsReused()
{
    // With the fourth argument set, three requests in a row must reach the server over a single
    // connection.
    CannedServer server(CannedServer::http(200, R"({"ret":200,"msg":"again"})", "application/json", true));
    for (int i = 0; i < 3; ++i) {
        const Trace t = run(server.url());
        QCOMPARE(t.results, QStringList{R"({"ret":200,"msg":"again"})"});
    }
    QCOMPARE(server.connections(), 1);
}

// Request sends to Sys().ApiUrl as it stands at the call, so changing it between calls sends the
// slow request to the silent server and the quick one to the answering server. The indicator is
// hidden under the quick handler's box and shows again while the slow request waits out its
// timeout.
void TestWebRequest::busyIndicatorCountsRequestsAndGivesWayToMessageBoxes()
{
    Tf_data data(dir_.path());
    data.Requests() = options_;
    CannedServer quick(CannedServer::http(200, R"({"ret":200})"));
    CannedServer silent(QByteArray{});  // answers never; the transfer times out
    QList<bool> busyUnderBox;
    msgbox::SetInterceptor([&](msgbox::Kind, const QString& t) {
        shown_ << t;
        busyUnderBox << (data.BusyIndicator() && data.BusyIndicator()->isVisible());
        return true;
    });
    bool slowDone = false;
    data.Sys().ApiUrl = silent.url();
    data.Request({"s=slow"}, this, [&](const QString&) { slowDone = true; });
    QVERIFY(data.BusyIndicator() && data.BusyIndicator()->isVisible());
    bool quickDone = false;
    data.Sys().ApiUrl = quick.url();
    data.Request({"s=quick"}, this, [&](const QString&) {
        msgbox::ShowMessage("quick");
        quickDone = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(quickDone, 10000);
    QCOMPARE(busyUnderBox, QList<bool>{false});
    // The slow request still runs: the indicator stays.
    QTest::qWait(50);
    QVERIFY(!slowDone);
    QCOMPARE(TSearchThread::Running(), 1);
    QVERIFY(data.BusyIndicator()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(slowDone, 10000);
    QTRY_COMPARE(TSearchThread::Running(), 0);
    QVERIFY(!data.BusyIndicator()->isVisible());
    // The default interceptor is put back, since this one refers to locals that end with this
    // slot.
    msgbox::SetInterceptor([this](msgbox::Kind, const QString& t) {
        shown_ << t;
        return true;
    });
}

void TestWebRequest::handlerExceptionIsLogged()
{
    CannedServer server(CannedServer::http(200, R"({"ret":200})"));
    // A result handler that throws must be logged as a warning with the exception text, while the
    // order of status and result stays as for a good reply.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("request result handler failed .*: reading failed"));
    Trace trace;
    WebRequest(server.url(), {}, {"s=a"}, this,
               [&](const QString&) { trace.events << "result"; throw std::runtime_error("reading failed"); },
               [&](const QString& s) { trace.events << s; });
    QTRY_COMPARE_WITH_TIMEOUT(TSearchThread::Running(), 0, 10000);
    QCOMPARE(trace.events, (QStringList{"star", "result", "end"}));
}

void TestWebRequest::quittingWithRequestsInFlightEndsCleanly()
{
    CannedServer silent(QByteArray{});
    QProcess helper;
    helper.setProcessChannelMode(QProcess::MergedChannels);
    // The helper must exit with code 0 while its request to the silent server is still open, and
    // must print no sanitizer or runtime error report. At least one connection shows that the
    // request went out.
    helper.start(qEnvironmentVariable("VELMORA_BIN_DIR") + "/webrequest_quit", {silent.url()});
    QVERIFY(helper.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(helper.state() == QProcess::NotRunning, 30000);
    const QString output = QString::fromLocal8Bit(helper.readAll());
    QVERIFY2(helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0, qPrintable(output));
    QVERIFY2(!output.contains("Sanitizer") && !output.contains("runtime error"), qPrintable(output));
    QVERIFY(silent.connections() >= 1);
}

QTEST_MAIN(TestWebRequest)
#include "test_webrequest.moc"
