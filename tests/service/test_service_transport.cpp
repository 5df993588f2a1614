// The service program on the wire: its start line, envelopes for every refusal, the time and
// sign checks, paths and verbs, body size, static files, TLS and a clean stop.
#include "apiclient.h"
#include "httpserver.h"
#include "settings.h"
#include "sqlitestorage.h"
#include "serviceprocess.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QtTest>

#include <arpa/inet.h>
#include <chrono>
#include <future>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using apitest::Reply;

namespace {

// A GET written byte for byte, because QUrl would resolve dot segments before they left.
int rawGetStatus(const QString& baseUrl, const QByteArray& path, QByteArray* body = nullptr)
{
    const QUrl url(baseUrl);
    QTcpSocket sock;
    sock.connectToHost(url.host(), static_cast<quint16>(url.port()));
    if (!sock.waitForConnected(5000))
        return -1;
    // Connection: close makes the service end the connection after its reply, and that ends the
    // read loop below.
    sock.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray all;
    // The loop ends after 5 s with no new data and nothing buffered. The readAll after it collects
    // bytes that came together with the close.
    while (sock.waitForReadyRead(5000) || sock.bytesAvailable())
        all += sock.readAll();
    all += sock.readAll();
    if (body)
        *body = all.mid(all.indexOf("\r\n\r\n") + 4);
    const QList<QByteArray> first = all.left(all.indexOf("\r\n")).split(' ');
    // The status is the second word of the status line: "HTTP/1.1 404 Not Found" gives 404. An
    // empty reply gives -1.
    return first.size() >= 2 ? first[1].toInt() : -1;
}

// Writes `bytes` on a new connection, optionally half-closes it, and returns all that comes back
// until the service closes the connection (or five seconds pass).
QByteArray rawExchange(const QString& baseUrl, const QByteArray& bytes, bool halfClose)
{
    const QUrl url(baseUrl);
    QTcpSocket sock;
    sock.connectToHost(url.host(), static_cast<quint16>(url.port()));
    if (!sock.waitForConnected(5000))
        return {};
    sock.write(bytes);
    sock.waitForBytesWritten(5000);
    // shutdown(SHUT_WR) tells the service that no more bytes will come, while its reply can still
    // be read.
    if (halfClose)
        ::shutdown(static_cast<int>(sock.socketDescriptor()), SHUT_WR);
    QByteArray all;
    QElapsedTimer timer;
    timer.start();
    // Reads in 200 ms steps until the service closes or 5 s pass. A service that keeps the
    // connection open therefore costs the caller the full 5 s.
    while (sock.state() == QAbstractSocket::ConnectedState && timer.elapsed() < 5000) {
        sock.waitForReadyRead(200);
        all += sock.readAll();
    }
    return all + sock.readAll();
}

// A self-signed certificate for 127.0.0.1 in `dir`; false when openssl cannot make one.
bool makeTestCertificate(const QTemporaryDir& dir, QString& cert, QString& key)
{
    cert = dir.filePath("cert.pem");
    key = dir.filePath("key.pem");
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    openssl.setStandardErrorFile(QProcess::nullDevice());
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                              "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                              "-keyout", key, "-out", cert});
    return openssl.waitForFinished(60000) && openssl.exitCode() == 0;
}

// The resident memory of a process, in kilobytes.
qint64 residentKb(qint64 pid)
{
    // Linux per-process status file. VmRSS is given in kB, so "VmRSS:   12345 kB" yields 12345.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace

// The catalogue messages, compared as UTF-8 against the msg of the envelopes.
static const char* const kBadMethod = "不支持的接口";
static const char* const kBadSign = "请求签名不正确";

class TransportTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void startLineNamesTheApiAddress();
    void everyReplyIsAnEnvelopeWithHttp200AndJsonType_data();
    void everyReplyIsAnEnvelopeWithHttp200AndJsonType();
    void wrongOrMissingSignIsRefused_data();
    void wrongOrMissingSignIsRefused();
    void malformedFormNamesTheParameter();
    void bodyOverTheLimitIsRefusedAsTooLarge();
    void expectContinueOverTheLimitIsRefusedBeforeTheBody();
    void staticFilesAreServedOnlyFromInsideTheFolder_data();
    void staticFilesAreServedOnlyFromInsideTheFolder();
    void staticPathsGiveNotFoundWithoutAFolder();
    void apiPathIsASetting();
    void tlsServesHttpsWithTheGivenCertificate();
    void idleTlsConnectionsCostLittleAndReuseIt();
    void slowClientsDoNotHoldUpSignedRequests();
    void idleConnectionsFromManyAddressesDoNotHoldUpSignedRequests();
    void unreadableRequestIsAnsweredOnceAndItsBodyNeverRun_data();
    void unreadableRequestIsAnsweredOnceAndItsBodyNeverRun();
    void declaredLengthOverTheLimitIsRefusedAtOnce_data();
    void declaredLengthOverTheLimitIsRefusedAtOnce();
    void valueOverItsLimitIsTooLargeNamingTheParameter();
    void readerBelowTheMinimumRateIsDropped();
    void rangesAreBoundedAndDownloadsStreamed();
    void badlyFramedRequestsAreRefusedAndNeverRun_data();
    void badlyFramedRequestsAreRefusedAndNeverRun();
    void pipelinedRequestsAreAnsweredInOrder();
    void requestReadJustBeforeTheDeadlineIsAnswered();
    void terminateStopsTheServiceCleanly();
    void requestLogHasEveryLineWholeSoonAndAfterStop();
    void stopClosesConnectionsPromptly();
    void stopBeforeServingEndsTheServing();

private:
    // Started once in initTestCase with the static folder and shared by most slots. Accounts made
    // by one slot stay for the later ones.
    testsupport::ServiceProcess svc_;
    // Lives as long as the test object, so the static files stay on disk for every slot.
    QTemporaryDir staticRoot_;
};

// Builds the static tree: two files that are served, a hidden file, a file outside the served
// folder and a link inside it that points out. Then it starts the shared service.
void TransportTest::initTestCase()
{
    QDir root(staticRoot_.path());
    root.mkpath("static/down/velmora");
    root.mkpath("static/mobimg");
    auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write(root.filePath("static/down/velmora/notes.txt"), "new version");
    write(root.filePath("static/mobimg/m1xiao.jpg"), QByteArray("\xff\xd8\xff\xe0jpeg", 8));
    write(root.filePath("static/down/.hidden"), "hidden");
    write(root.filePath("secret.txt"), "outside");
    // link.txt sits in static/down but resolves to secret.txt, which is outside the folder given
    // to --static.
    QFile::link(root.filePath("secret.txt"), root.filePath("static/down/link.txt"));
    // Only the static subfolder is served, so secret.txt one level up is outside it.
    QVERIFY2(svc_.start({"--static", root.filePath("static")}), qPrintable(svc_.errorText()));
}

void TransportTest::startLineNamesTheApiAddress()
{
    static const QRegularExpression re(QStringLiteral("^http://127\\.0\\.0\\.1:\\d+/api$"));
    QVERIFY2(re.match(svc_.apiUrl()).hasMatch(), qPrintable(svc_.apiUrl()));
}

void TransportTest::everyReplyIsAnEnvelopeWithHttp200AndJsonType_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    // In these rows the empty body gets the sign message while the signed "no method" body gets
    // the method message. So the sign is checked before the method name.
    QTest::addRow("GET on the API path") << "/api" << QByteArray("GET") << QByteArray() << kBadMethod;
    QTest::addRow("PUT on the API path") << "/api" << QByteArray("PUT") << apitest::signedBody({{"s", "wkuser.login"}})
                                         << kBadMethod;
    QTest::addRow("DELETE on the API path") << "/api" << QByteArray("DELETE") << QByteArray() << kBadMethod;
    QTest::addRow("POST on another path") << "/api/wkuser.login" << QByteArray("POST")
                                          << apitest::signedBody({{"s", "wkuser.login"}}) << kBadMethod;
    QTest::addRow("GET of the root") << "/" << QByteArray("GET") << QByteArray() << kBadMethod;
    QTest::addRow("unknown method") << "/api" << QByteArray("POST") << apitest::signedBody({{"s", "wkuser.logout"}})
                                    << kBadMethod;
    QTest::addRow("no method") << "/api" << QByteArray("POST") << apitest::signedBody({{"u", "x"}}) << kBadMethod;
    QTest::addRow("empty body") << "/api" << QByteArray("POST") << QByteArray() << kBadSign;
    // A signed request whose t is not all digits is refused with its own time message.
    QTest::addRow("time not digits") << "/api" << QByteArray("POST")
                                  << apitest::signedBody({{"s", "wkuser.login"}, {"t", "4x2"}})
                                  << QString::fromUtf8("请求时间无效，请检查电脑时间");
}

void TransportTest::everyReplyIsAnEnvelopeWithHttp200AndJsonType()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, verb);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    const Reply r = apitest::send(svc_.baseUrl() + path, verb, body);
    // Refusals still use HTTP 200 and the JSON content type. The error lives in ret, which must be
    // a number at the very start and be repeated as data.code and data.msg.
    QCOMPARE(r.httpStatus, 200);
    QCOMPARE(r.contentType, QByteArray("application/json; charset=utf-8"));
    QVERIFY2(r.raw.startsWith("{\"ret\":"), r.raw.constData());
    QVERIFY(r.raw.endsWith('}'));
    QVERIFY(r.isEnvelope());
    QVERIFY(r.json["ret"].is_number());
    QCOMPARE(r.ret(), 400);
    QCOMPARE(r.code(), 400);
    QCOMPARE(QString::fromStdString(r.msg()), message);
    QCOMPARE(r.data()["msg"].get<std::string>(), r.msg());
}

void TransportTest::wrongOrMissingSignIsRefused_data()
{
    QTest::addColumn<QByteArray>("body");
    // The good body signs s, u and p; each row below changes it in one way.
    const QByteArray good = apitest::signedBody({{"s", "wkuser.login"}, {"u", "abcdef"}, {"p", "x"}});
    QByteArray changed = good;
    changed.replace("u=abcdef", "u=abcdeg");
    QTest::addRow("a value changed after signing") << changed;
    QByteArray noSign = good.left(good.indexOf("&sign="));
    QTest::addRow("no sign") << noSign;
    // 32 zeros have the shape of an MD5 hex digest but not its value.
    QTest::addRow("sign of other text") << noSign + "&sign=" + QByteArray(32, '0');
    // A field after sign is still covered by the check: the appended x=1 was not signed, so the
    // request is refused.
    QTest::addRow("sign in the middle, value appended") << noSign + "&sign=" + good.mid(good.indexOf("&sign=") + 6)
                                                        + "&x=1";
}

void TransportTest::wrongOrMissingSignIsRefused()
{
    QFETCH(QByteArray, body);
    const Reply r = apitest::send(svc_.apiUrl(), "POST", body);
    QCOMPARE(r.ret(), 400);
    QCOMPARE(QString::fromStdString(r.msg()), QString::fromUtf8(kBadSign));
}

void TransportTest::malformedFormNamesTheParameter()
{
    // %ZZ is not a valid escape. Its error names u even though sign is "x", so decoding is checked
    // before the sign. A repeated s is refused with s named.
    const Reply r = apitest::send(svc_.apiUrl(), "POST", "s=wkuser.login&u=%ZZ&sign=x");
    QCOMPARE(r.ret(), 400);
    QCOMPARE(QString::fromStdString(r.msg()), QString::fromUtf8("参数错误：u"));
    const Reply dup = apitest::send(svc_.apiUrl(), "POST", "s=a&s=b");
    QCOMPARE(QString::fromStdString(dup.msg()), QString::fromUtf8("参数错误：s"));
}

void TransportTest::bodyOverTheLimitIsRefusedAsTooLarge()
{
    // A single 9 MiB value, well over the body limit.
    const QByteArray body = "s=wkuser.login&mprint=" + QByteArray(9 * 1024 * 1024, 'x');
    const Reply r = apitest::send(svc_.apiUrl(), "POST", body);
    QCOMPARE(r.httpStatus, 200);
    QCOMPARE(r.ret(), 413);
    QCOMPARE(QString::fromStdString(r.msg()), QString::fromUtf8("提交的数据太大"));
    // The service is still there.
    QCOMPARE(apitest::call(svc_.apiUrl(), {{"s", "wkuser.login"}, {"u", "nobody1"}, {"p", "x"}}).ret(), 401);
}

void TransportTest::expectContinueOverTheLimitIsRefusedBeforeTheBody()
{
    // Builds a POST head that asks for 100-continue with the given Content-Length. Only the head
    // is ever sent by these callers.
    auto head = [](qint64 length) {
        return "POST /api HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
               "Expect: 100-continue\r\nContent-Length: "
            + QByteArray::number(length) + "\r\n\r\n";
    };
    // Only the head goes out: the refusal must come without the 9 MiB, and the connection close.
    const QByteArray refused = rawExchange(svc_.baseUrl(), head(9 * 1024 * 1024), false);
    // The refusal is HTTP 200 with an envelope of ret 413, and the connection closes because the
    // announced body is never read.
    QVERIFY2(refused.startsWith("HTTP/1.1 200"), refused.constData());
    QVERIFY2(refused.contains("Connection: close"), refused.constData());
    QVERIFY2(refused.contains(QString::fromUtf8("\"ret\":413,\"msg\":\"提交的数据太大\"").toUtf8()), refused.constData());

    // Within the limit the client is asked to go on, and its request runs.
    const QByteArray body = apitest::signedBody({{"s", "wkuser.login"}, {"u", "nobody1"}, {"p", "x"}});
    const QUrl url(svc_.baseUrl());
    QTcpSocket sock;
    sock.connectToHost(url.host(), static_cast<quint16>(url.port()));
    QVERIFY(sock.waitForConnected(10000));
    sock.write(head(body.size()));
    QByteArray got;
    // Reads until the interim head is complete: the service must send 100 Continue before the
    // client sends the body.
    while (!got.contains("\r\n\r\n") && sock.waitForReadyRead(10000))
        got += sock.readAll();
    QVERIFY2(got.startsWith("HTTP/1.1 100 Continue\r\n\r\n"), got.constData());
    got.clear();
    sock.write(body);
    // Reads until the envelope with ret 401 appears or 10 s pass with nothing new.
    while (!got.contains("\"ret\":401") && sock.waitForReadyRead(10000))
        got += sock.readAll();
    QVERIFY2(got.startsWith("HTTP/1.1 200"), got.constData());
}

void TransportTest::staticFilesAreServedOnlyFromInsideTheFolder_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // Each row gives a raw path and the expected status; the body is compared only for 200.
    QTest::addRow("download file") << "/down/velmora/notes.txt" << 200 << QByteArray("new version");
    QTest::addRow("module picture") << "/mobimg/m1xiao.jpg" << 200 << QByteArray("\xff\xd8\xff\xe0jpeg", 8);
    QTest::addRow("missing file") << "/down/velmora/none.txt" << 404 << QByteArray();
    QTest::addRow("folder") << "/down/velmora" << 404 << QByteArray();
    // Sent byte for byte by rawGetStatus, so the dot segments reach the service unresolved.
    QTest::addRow("dot-dot") << "/down/../../secret.txt" << 404 << QByteArray();
    QTest::addRow("encoded dot-dot") << "/down/%2e%2e/%2e%2e/secret.txt" << 404 << QByteArray();
    // %2f hides slashes inside one segment, which after decoding would climb out of the folder.
    QTest::addRow("encoded slash dot-dot") << "/down/velmora%2f..%2f..%2f..%2fsecret.txt" << 404 << QByteArray();
    QTest::addRow("hidden file") << "/down/.hidden" << 404 << QByteArray();
    QTest::addRow("link leading out") << "/down/link.txt" << 404 << QByteArray();
}

void TransportTest::staticFilesAreServedOnlyFromInsideTheFolder()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QByteArray got;
    QCOMPARE(rawGetStatus(svc_.baseUrl(), path.toLatin1(), &got), status);
    if (status == 200)
        QCOMPARE(got, body);
    else
        QVERIFY(!got.contains("outside"));
}

void TransportTest::staticPathsGiveNotFoundWithoutAFolder()
{
    // A service started without --static: static paths get 404.
    testsupport::ServiceProcess bare;
    QVERIFY2(bare.start(), qPrintable(bare.errorText()));
    QCOMPARE(apitest::send(bare.baseUrl() + "/down/velmora/notes.txt", "GET").httpStatus, 404);
}

void TransportTest::apiPathIsASetting()
{
    testsupport::ServiceProcess other;
    QVERIFY2(other.start({"--api-path", "/svc/v1"}), qPrintable(other.errorText()));
    QVERIFY(other.apiUrl().endsWith("/svc/v1"));
    const apitest::Params p{{"s", "wkuser.login"}, {"u", "nobody1"}, {"p", "x"}};
    QCOMPARE(apitest::call(other.apiUrl(), p).ret(), 401);
    // With --api-path /svc/v1, /api is just another path and gets the unsupported-interface
    // message.
    QCOMPARE(QString::fromStdString(apitest::call(other.baseUrl() + "/api", p).msg()), QString::fromUtf8(kBadMethod));
}

void TransportTest::tlsServesHttpsWithTheGivenCertificate()
{
    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS in this Qt");
    QTemporaryDir dir;
    QString cert, key;
    if (!makeTestCertificate(dir, cert, key))
        QSKIP("openssl cannot make a test certificate");
    testsupport::ServiceProcess tls;
    QVERIFY2(tls.start({"--cert", cert, "--key", key}), qPrintable(tls.errorText()));
    QVERIFY2(tls.apiUrl().startsWith("https://127.0.0.1:"), qPrintable(tls.apiUrl()));

    QFile pem(cert);
    QVERIFY(pem.open(QIODevice::ReadOnly));
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    // Adds the generated certificate as a trusted CA, so the client verifies the service's
    // certificate with the default checks.
    conf.addCaCertificates(QSslCertificate::fromData(pem.readAll()));
    QNetworkRequest req{QUrl(tls.apiUrl())};
    req.setSslConfiguration(conf);
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QNetworkAccessManager nam;
    QNetworkReply* reply = nam.post(req, apitest::signedBody({{"s", "wkuser.login"}, {"u", "nobody1"}, {"p", "x"}}));
    QSignalSpy done(reply, &QNetworkReply::finished);
    QVERIFY(done.wait(20000));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    // A ret of 401 shows the request passed through TLS to the API handler.
    QVERIFY(reply->readAll().startsWith("{\"ret\":401,"));
    delete reply;

    // Slow clients behind TLS: 32 that finish the handshake and send one header line, 32 that
    // connect and never start the handshake. A signed request is still answered at once.
    const QUrl url(tls.baseUrl());
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    // The first 32 finish the handshake and send one header line. The other 32 open plain TCP and
    // never send a ClientHello.
    for (int i = 0; i < 64; ++i) {
        if (i < 32) {
            auto sock = std::make_unique<QSslSocket>();
            sock->setSslConfiguration(conf);
            sock->connectToHostEncrypted(url.host(), static_cast<quint16>(url.port()));
            QVERIFY2(sock->waitForEncrypted(10000), qPrintable(sock->errorString()));
            sock->write("POST /api HTTP/1.1\r\nHost: 127.0.0.1\r\n");
            QVERIFY(sock->waitForBytesWritten(5000));
            slow.push_back(std::move(sock));
        } else {
            auto sock = std::make_unique<QTcpSocket>();
            sock->connectToHost(url.host(), static_cast<quint16>(url.port()));
            QVERIFY(sock->waitForConnected(5000));
            slow.push_back(std::move(sock));
        }
    }
    // Gives the service 300 ms to take all 64 connections before timing starts.
    QTest::qWait(300);
    QElapsedTimer timer;
    timer.start();
    // A new manager: a new connection, not one the service may have closed as idle meanwhile.
    QNetworkAccessManager fresh;
    QNetworkReply* again = fresh.post(req, apitest::signedBody({{"s", "wkuser.login"}, {"u", "nobody1"}, {"p", "x"}}));
    QSignalSpy againDone(again, &QNetworkReply::finished);
    QVERIFY(againDone.wait(20000));
    const qint64 ms = timer.elapsed();
    QCOMPARE(again->error(), QNetworkReply::NoError);
    QVERIFY(again->readAll().startsWith("{\"ret\":401,"));
    // A wrong sign-in costs a deliberate password hash, slow on a busy machine; a request held up
    // behind the waiting connections would wait out their 10 s deadline.
    QVERIFY2(ms < 3000, qPrintable(QString("signed request behind TLS took %1 ms").arg(ms)));
    delete again;
    // Clearing the vector destroys the sockets and closes all 64 connections.
    slow.clear();

    // A client that trickles header lines, each well within the read time-out, is cut off at
    // the request's deadline (10 s) instead of being kept for as long as it goes on.
    QSslSocket trickle;
    trickle.setSslConfiguration(conf);
    trickle.connectToHostEncrypted(url.host(), static_cast<quint16>(url.port()));
    QVERIFY2(trickle.waitForEncrypted(10000), qPrintable(trickle.errorString()));
    trickle.write("POST /api HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    QElapsedTimer trickling;
    trickling.start();
    // Sends one more header line after each second in which the service did not disconnect. The
    // loop ends at the disconnect or after 30 s.
    while (trickle.state() == QAbstractSocket::ConnectedState && trickling.elapsed() < 30000) {
        trickle.waitForDisconnected(1000);
        if (trickle.state() == QAbstractSocket::ConnectedState) {
            trickle.write("X-Slow: 1\r\n");
            trickle.flush();
        }
    }
    QVERIFY2(trickle.state() != QAbstractSocket::ConnectedState,
             "a client trickling its header was kept for 30 s");
}

namespace {

// VmHWM is the peak resident size in kB. Comparing it before and after a download catches a spike
// that VmRSS afterwards would not show.
qint64 peakResidentKb(qint64 pid)
{
    QFile f(QString("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Reads a GET's reply to the end, keeping only its head and counting the rest.
qint64 downloadSize(const QString& baseUrl, const QByteArray& path, const QByteArray& extraHeaders, QByteArray* head)
{
    const QUrl url(baseUrl);
    QTcpSocket sock;
    sock.connectToHost(url.host(), static_cast<quint16>(url.port()));
    if (!sock.waitForConnected(5000))
        return -1;
    // Each extra header ends with \r\n; the final \r\n ends the head.
    sock.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extraHeaders + "\r\n");
    qint64 total = 0;
    QByteArray start;
    while (sock.waitForReadyRead(5000) || sock.bytesAvailable()) {
        const QByteArray part = sock.readAll();
        // Keeps only the first few kilobytes, enough for the head, and counts the rest. A 64 MB
        // reply is never held in memory here.
        if (start.size() < 4096)
            start += part.left(4096);
        total += part.size();
    }
    const int end = start.indexOf("\r\n\r\n");
    *head = start.left(end);
    // The body size is the total minus the head and its blank line. A 150-byte head gives end =
    // 150 and a size of total - 154.
    return total - (end + 4);
}

} // namespace

void TransportTest::rangesAreBoundedAndDownloadsStreamed()
{
    const QString dir = staticRoot_.filePath("static/down/velmora");
    {
        QFile big(dir + "/big.bin");
        QVERIFY(big.open(QIODevice::WriteOnly));
        // resize extends the new file with zeros, giving a 64 MiB file without writing it byte by
        // byte.
        QVERIFY(big.resize(64LL << 20));
        QFile small(dir + "/small.bin");
        QVERIFY(small.open(QIODevice::WriteOnly));
        small.write(QByteArray(256 << 10, 'x'));
    }
    QByteArray head;
    // 2,700 ranges over the same bytes: answered with the file once.
    QByteArray ranges = "Range: bytes=0-";
    // 2,700 ranges "0-", each covering the whole 256 KiB file.
    for (int i = 1; i < 2700; ++i)
        ranges += ",0-";
    qint64 size = downloadSize(svc_.baseUrl(), "/down/velmora/small.bin", ranges + "\r\n", &head);
    QVERIFY2(head.startsWith("HTTP/1.1 200"), head.constData());
    // A status of 200 with 262,144 bytes (256 << 10): one copy of the file, not a multipart reply
    // with 2,700 copies.
    QCOMPARE(size, qint64(256 << 10));
    // One range is served as asked.
    size = downloadSize(svc_.baseUrl(), "/down/velmora/small.bin", "Range: bytes=100-199\r\n", &head);
    QVERIFY2(head.startsWith("HTTP/1.1 206"), head.constData());
    QCOMPARE(size, qint64(100));

    // A 64 MB download leaves the service's peak memory where it was.
    const qint64 before = peakResidentKb(svc_.processId());
    QVERIFY(before > 0);
    size = downloadSize(svc_.baseUrl(), "/down/velmora/big.bin", {}, &head);
    QCOMPARE(size, qint64(64LL << 20));
    const qint64 after = peakResidentKb(svc_.processId());
    // The peak may grow by less than 16 MiB (16 * 1024 kB), a quarter of the file, so the file is
    // not read into memory whole.
    QVERIFY2(after - before < 16 * 1024, qPrintable(QString("peak memory grew by %1 KB").arg(after - before)));
}

// Thousands of HTTPS connections that send nothing cost about what plain ones cost, and what they
// cost serves the next ones when they close.
void TransportTest::idleTlsConnectionsCostLittleAndReuseIt()
{
    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS in this Qt");
    QTemporaryDir dir;
    QString cert, key;
    if (!makeTestCertificate(dir, cert, key))
        QSKIP("openssl cannot make a test certificate");
    testsupport::ServiceProcess tls;
    QVERIFY2(tls.start({"--cert", cert, "--key", key}), qPrintable(tls.errorText()));
    QFile pem(cert);
    QVERIFY(pem.open(QIODevice::ReadOnly));
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.addCaCertificates(QSslCertificate::fromData(pem.readAll()));
    const QUrl url(tls.baseUrl());
    // One HTTPS request answered: the service is warm, and every connection opened before it
    // has been taken (connections are taken in turn).
    auto answered = [&] {
        QSslSocket s;
        s.setSslConfiguration(conf);
        s.connectToHostEncrypted(url.host(), static_cast<quint16>(url.port()));
        if (!s.waitForEncrypted(20000))
            return false;
        s.write("GET /api HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        QByteArray all;
        while (s.waitForReadyRead(20000))
            all += s.readAll();
        return all.startsWith("HTTP/1.1 200");
    };
    QVERIFY(answered());
    rlimit lim{};
    ::getrlimit(RLIMIT_NOFILE, &lim);
    lim.rlim_cur = lim.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &lim);
    constexpr int kIdle = 3000;
    QVERIFY2(lim.rlim_cur > kIdle + 200, "too few file descriptors for the test");
    const qint64 before = residentKb(tls.processId());
    std::vector<int> idle;
    auto closeAll = [&] {
        for (int fd : idle)
            ::close(fd);
        idle.clear();
    };
    auto closeOnReturn = qScopeGuard(closeAll);
    auto openAll = [&] {
        for (int i = 0; i < kIdle; ++i) {
            // Spread over addresses, as many clients are: one address may hold 512.
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                return false;
            idle.push_back(fd);
            sockaddr_in from{};
            from.sin_family = AF_INET;
            from.sin_addr.s_addr = htonl(0x7f000000u | static_cast<uint32_t>(20 + i / 400) << 8 | 1u);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(static_cast<uint16_t>(url.port()));
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // Binding to another 127.x address works because the whole 127/8 block is loopback on
            // Linux.
            if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0
                || ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
                return false;
        }
        // connect only queues the sockets; one answered request afterwards ensures the service has
        // taken them before memory is read.
        return answered();
    };
    QVERIFY(openAll());
    const qint64 open = residentKb(tls.processId());
    // In bytes: for example, 6,000 kB of growth * 1024 / 3000 gives about 2,048 bytes a
    // connection.
    const double perSocket = double(open - before) * 1024 / kIdle;
    // Closed, then as many again: what the first ones took is taken again, not more.
    closeAll();
    QVERIFY(answered());
    QVERIFY(openAll());
    const qint64 again = residentKb(tls.processId());
    closeAll();
    qInfo("idle TLS connections: %d; resident %lld kB before, %lld kB open (%.0f bytes a connection),"
          " %lld kB with as many again after they closed",
          kIdle, before, open, perSocket, again);
#if !defined(__SANITIZE_ADDRESS__)
    // The address sanitizer pads every allocation of the service it builds and keeps freed memory
    // aside, so resident memory says nothing there; under it the connections are only served.
    QVERIFY2(perSocket <= 8192, qPrintable(QString("%1 bytes an idle connection").arg(perSocket)));
    // The second round may add at most a quarter of the first round's growth, or 1,024 kB if that
    // is more. A 6,000 kB first round allows 1,500 kB.
    QVERIFY2(again - open <= std::max<qint64>((open - before) / 4, 1024),
             qPrintable(QString("%1 kB more for the second round").arg(again - open)));
#endif
}

void TransportTest::slowClientsDoNotHoldUpSignedRequests()
{
    // 64 clients that each send one header line and then nothing, and 16 that never send.
    const QUrl url(svc_.baseUrl());
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    // Of 80 sockets, the first 64 send a partial head and the other 16 send nothing.
    for (int i = 0; i < 80; ++i) {
        auto sock = std::make_unique<QTcpSocket>();
        sock->connectToHost(url.host(), static_cast<quint16>(url.port()));
        QVERIFY(sock->waitForConnected(5000));
        if (i < 64) {
            sock->write("POST /api HTTP/1.1\r\nHost: 127.0.0.1\r\n");
            QVERIFY(sock->waitForBytesWritten(5000));
        }
        slow.push_back(std::move(sock));
    }
    QTest::qWait(300);
    QElapsedTimer timer;
    timer.start();
    // The timed request goes out on its own new connection while all 80 are still held.
    const Reply r = apitest::call(svc_.apiUrl(), {{"s", "wkuser.login"}, {"u", "nobody1"}, {"p", "x"}, {"qd", "pc"}});
    const qint64 ms = timer.elapsed();
    QVERIFY2(r.isEnvelope(), r.raw.constData());
    // As above: a wrong sign-in's hash takes its time, a held-up request 10 s.
    QVERIFY2(ms < 3000, qPrintable(QString("signed request took %1 ms").arg(ms)));
}

void TransportTest::idleConnectionsFromManyAddressesDoNotHoldUpSignedRequests()
{
    // 600 connections from six other addresses that send nothing, each reopened as soon as the
    // service drops it, while a client at 127.0.0.1 signs in again and again.
    const QUrl url(svc_.baseUrl());
    constexpr int kAddresses = 6, kEach = 100;
    std::vector<std::unique_ptr<QTcpSocket>> idle(kAddresses * kEach);
    // Starts at minus the number of sockets, so the first filling brings it to zero. After that
    // each increase is a connection the service dropped.
    int reopened = -static_cast<int>(idle.size());
    auto keepOpen = [&] {
        for (size_t i = 0; i < idle.size(); ++i) {
            if (idle[i] && idle[i]->state() != QAbstractSocket::UnconnectedState)
                continue;
            auto sock = std::make_unique<QTcpSocket>();
            sock->bind(QHostAddress(QString("127.0.0.%1").arg(2 + i / kEach)));
            sock->connectToHost(url.host(), static_cast<quint16>(url.port()));
            idle[i] = std::move(sock);
            ++reopened;
        }
    };
    keepOpen();
    // Waits up to 20 s until all 600 are connected before the rounds begin.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(idle.begin(), idle.end(),
                                         [](const auto& s) { return s->state() == QAbstractSocket::ConnectedState; }),
                             20000);
    for (int round = 0; round < 8; ++round) {
        // Reopens any dropped connection before each timed request; the 100 ms lets them connect.
        keepOpen();
        QTest::qWait(100);
        QElapsedTimer timer;
        timer.start();
        const Reply r = apitest::call(svc_.apiUrl(), {{"s", "site.getloginhtml"}, {"qd", "pc"}});
        const qint64 ms = timer.elapsed();
        // site.getloginhtml answers 200 without a sign-in. Each round must come back within 1 s.
        QVERIFY2(r.isEnvelope() && r.ret() == 200, qPrintable(QString("round %1: %2").arg(round).arg(r.raw.constData())));
        QVERIFY2(ms < 1000, qPrintable(QString("round %1: signed request took %2 ms").arg(round).arg(ms)));
    }
    // Over all eight rounds, no idle connection may have been dropped.
    QVERIFY2(reopened == 0, qPrintable(QString("%1 idle connections were dropped at once").arg(reopened)));
}

void TransportTest::unreadableRequestIsAnsweredOnceAndItsBodyNeverRun_data()
{
    QTest::addColumn<QByteArray>("head");
    // Each head ends with its last line's CRLF; the test adds the blank line that closes it.
    QTest::addRow("request line without a version") << QByteArray("PROPFIND /api\r\n");
    QTest::addRow("request line of words") << QByteArray("HELLO THERE SERVICE AND FRIENDS\r\n");
    QTest::addRow("header line without a colon") << QByteArray("POST /api HTTP/1.1\r\nHost: 127.0.0.1\r\nNo colon here\r\n");
    QTest::addRow("control character in a header")
        << QByteArray("POST /api HTTP/1.1\r\nHost: 127.0.0.1\r\nX-A: b") + '\x01' + QByteArray("c\r\n");
    QTest::addRow("length not a number") << QByteArray("POST /api HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1x\r\n");
}

void TransportTest::unreadableRequestIsAnsweredOnceAndItsBodyNeverRun()
{
    QFETCH(QByteArray, head);
    // What follows the unreadable head is a signed sign-up, framed properly: a server that reads
    // on after its refusal runs it.
    static int n = 0;
    const std::string login = "smuggle" + std::to_string(++n) + "x";
    const QByteArray body = apitest::signedBody(
        {{"s", "wkuser.xreg"}, {"u", login}, {"p", "secret1"}, {"e", login + "@example.com"}, {"qd", "pc"}, {"token", ""}});
    const QByteArray inner = "POST /api HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                             "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    QElapsedTimer timer;
    timer.start();
    // The unreadable head, its blank line and a complete signed request go out in one write.
    const QByteArray reply = rawExchange(svc_.baseUrl(), head + "\r\n" + inner, false);
    // rawExchange waits up to 5 s for a close, so a service that left the connection open would
    // fail this.
    QVERIFY2(timer.elapsed() < 4000, "the connection was not closed after the refusal");
    // Exactly one status line: the refusal, with no answer to the request inside.
    QCOMPARE(reply.count("HTTP/1."), 1);
    QVERIFY2(reply.startsWith("HTTP/1.1 400"), reply.constData());
    QVERIFY2(!reply.contains("\"ret\":200"), reply.constData());
    // Signing in with the inner login fails, so the inner sign-up was never run.
    QVERIFY(apitest::signIn(svc_.apiUrl(), login, "secret1").ret() != 200);
}

void TransportTest::declaredLengthOverTheLimitIsRefusedAtOnce_data()
{
    QTest::addColumn<QByteArray>("line");
    // The rows cover the API path, another path, PUT and a static GET: a declared length over the
    // limit is refused whatever the verb or path.
    QTest::addRow("POST on the API path") << QByteArray("POST /api HTTP/1.1");
    QTest::addRow("POST on another path") << QByteArray("POST /elsewhere HTTP/1.1");
    QTest::addRow("PUT on the API path") << QByteArray("PUT /api HTTP/1.1");
    QTest::addRow("GET of a static file") << QByteArray("GET /down/velmora/notes.txt HTTP/1.1");
}

void TransportTest::declaredLengthOverTheLimitIsRefusedAtOnce()
{
    QFETCH(QByteArray, line);
    // The head and the first bytes of a body that would never end.
    const QUrl url(svc_.baseUrl());
    QTcpSocket sock;
    sock.connectToHost(url.host(), static_cast<quint16>(url.port()));
    QVERIFY(sock.waitForConnected(5000));
    QElapsedTimer timer;
    timer.start();
    // 99999999999 does not fit in 32 bits. The body starts but can never be finished.
    sock.write(line + "\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                      "Content-Length: 99999999999\r\n\r\ns=wkuser.login&u=");
    QByteArray got;
    // First reads until the JSON body starts or 5 s pass, then until its closing brace.
    while (!got.contains("\r\n\r\n{") && !got.endsWith('}') && timer.elapsed() < 5000)
        if (sock.waitForReadyRead(100) || sock.bytesAvailable())
            got += sock.readAll();
    while (!got.endsWith('}') && sock.waitForReadyRead(200))
        got += sock.readAll();
    const qint64 ms = timer.elapsed();
    QVERIFY2(got.startsWith("HTTP/1.1 200"), got.constData());
    QVERIFY2(got.contains(QString::fromUtf8("\"ret\":413,\"msg\":\"提交的数据太大\"").toUtf8()), got.constData());
    // The refusal must come within 1 s, without waiting for the body.
    QVERIFY2(ms < 1000, qPrintable(QString("refused after %1 ms").arg(ms)));
}

// The user reads the catalogue's text; the parameter's name may follow it, never replace it.
void TransportTest::valueOverItsLimitIsTooLargeNamingTheParameter()
{
    // A u of 4,097 characters is over its limit even though the whole body is small.
    const Reply r = apitest::call(svc_.apiUrl(), {{"s", "wkuser.login"}, {"u", std::string(4097, 'x')}, {"p", "x"}});
    QCOMPARE(r.ret(), 413);
    QCOMPARE(r.code(), 413);
    // The catalogue text comes first, followed by the parameter name after the full-width colon.
    QCOMPARE(QString::fromStdString(r.msg()), QString::fromUtf8("提交的数据太大：u"));
}

// A download taken at 256 bytes a second would hold its socket (and the system's buffers) for
// days: such a reader is dropped.
void TransportTest::readerBelowTheMinimumRateIsDropped()
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("static/down");
    QFile big(dir.filePath("static/down/big.bin"));
    QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(64 << 20));
    big.close();
    testsupport::ServiceProcess service;
    QVERIFY2(service.start({"--static", dir.filePath("static")}), qPrintable(service.errorText()));
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(fd >= 0);
    auto closeOnReturn = qScopeGuard([fd] { ::close(fd); });
    // A small receive buffer keeps the kernel from absorbing much, so the service's writes stall
    // soon.
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(QUrl(service.baseUrl()).port()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    const QByteArray get = "GET /down/big.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    QCOMPARE(::send(fd, get.constData(), static_cast<size_t>(get.size()), 0), ssize_t(get.size()));
    QElapsedTimer timer;
    timer.start();
    qint64 taken = 0;
    bool ended = false;
    char buf[256];
    // Takes at most 256 bytes and then sleeps 1 s, about 256 bytes a second. Ends when recv
    // returns 0 or an error, or after 60 s.
    while (!ended && timer.elapsed() < 60000) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            ended = true;
        else
            taken += n;
        QTest::qWait(1000);
    }
    qInfo("a reader of 256 bytes a second was dropped after %lld ms, having taken %lld bytes", timer.elapsed(), taken);
    QVERIFY2(ended, "a reader of 256 bytes a second stayed for a minute");
    // Some bytes were taken, so the drop came during the download because of its rate, not as a
    // refusal at the start.
    QVERIFY(taken > 0);
}

void TransportTest::badlyFramedRequestsAreRefusedAndNeverRun_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<bool>("halfClose");
    // Declares 4,000 bytes, sends fewer and then half-closes, so the stream ends in the middle of
    // the body.
    QTest::addRow("body shorter than its length, half-closed") << QByteArray("Content-Length: 4000\r\n") << true;
    // %1 becomes the real body length, so one of the two lengths is right.
    QTest::addRow("two lengths that disagree") << QByteArray("Content-Length: 5\r\nContent-Length: %1\r\n") << false;
    QTest::addRow("length and chunked together")
        << QByteArray("Content-Length: %1\r\nTransfer-Encoding: chunked\r\n") << false;
    // With no length, a coding other than chunked last leaves the body's end unknown: the body
    // must not be read as the next request.
    QTest::addRow("xchunked without a length") << QByteArray("Transfer-Encoding: xchunked\r\n") << false;
    QTest::addRow("gzip alone") << QByteArray("Transfer-Encoding: gzip\r\n") << false;
    QTest::addRow("chunked then gzip") << QByteArray("Transfer-Encoding: chunked, gzip\r\n") << false;
    QTest::addRow("gzip in a second header") << QByteArray("Transfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n")
                                             << false;
}

void TransportTest::badlyFramedRequestsAreRefusedAndNeverRun()
{
    QFETCH(QByteArray, head);
    QFETCH(bool, halfClose);
    // A sign-up that would create the account if it were run.
    static int n = 0;
    const std::string login = "frame" + std::to_string(++n) + "x";
    const QByteArray body = apitest::signedBody(
        {{"s", "wkuser.xreg"}, {"u", login}, {"p", "secret1"}, {"e", login + "@example.com"}, {"qd", "pc"}, {"token", ""}});
    // Puts the real body length where a row has %1.
    head.replace("%1", QByteArray::number(body.size()));
    const QByteArray reply = rawExchange(svc_.baseUrl(),
                                         "POST /api HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                         "Content-Type: application/x-www-form-urlencoded\r\n"
                                             + head + "\r\n" + body,
                                         halfClose);
    QVERIFY2(!reply.contains("\"ret\":200"), reply.constData());
    // Either the connection closed with no reply or the reply is a 400.
    QVERIFY2(reply.isEmpty() || reply.startsWith("HTTP/1.1 400"), reply.constData());
    QCOMPARE(apitest::signIn(svc_.apiUrl(), login, "secret1").ret() == 200, false);
    // The same sign-up, framed properly, is run.
    QCOMPARE(apitest::send(svc_.apiUrl(), "POST", body).ret(), 200);
}

void TransportTest::pipelinedRequestsAreAnsweredInOrder()
{
    QByteArray two;
    // Two sign-ins, then a static GET with Connection: close, all sent in one write.
    for (const char* login : {"pipeone", "pipetwo"}) {
        const QByteArray body = apitest::signedBody({{"s", "wkuser.login"}, {"u", login}, {"p", "x"}, {"qd", "pc"}});
        two += "POST /api HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
               "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }
    two += "GET /down/velmora/notes.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    const QByteArray reply = rawExchange(svc_.baseUrl(), two, false);
    // Three status lines of 200, since failed sign-ins still use HTTP 200. The reply ends with the
    // file, so the answers came in order.
    QCOMPARE(reply.count("HTTP/1.1 200"), 3);
    QVERIFY2(reply.endsWith("new version"), reply.constData());
}

// A connection waits at most so long for its next request; a request read in time is answered
// however long it then waits for a worker. A connection closed under a request that has run makes
// the program's HTTP stack send it again: a sign-up would then find its own account taken.
void TransportTest::requestReadJustBeforeTheDeadlineIsAnswered()
{
    // A service whose connections wait 3 s for a request instead of 10.
    testsupport::ServiceProcess quick;
    // Connections wait 3 s for their next request here.
    QVERIFY2(quick.start({"--request-timeout", "3"}), qPrintable(quick.errorText()));
    // Creates and signs in queued01, the account the busy sign-ins use.
    QVERIFY(!apitest::signUpAndIn(quick.apiUrl(), "queued01", "secret1").empty());
    const QUrl url(quick.apiUrl());
    QTcpSocket sock;
    sock.connectToHost(url.host(), static_cast<quint16>(url.port()));
    QVERIFY(sock.waitForConnected(5000));
    auto post = [&](const apitest::Params& params) {
        const QByteArray body = apitest::signedBody(params);
        sock.write("POST /api HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                   "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        sock.flush();
    };
    // One whole reply (all of them carry a length), or what came before the connection closed.
    auto reply = [&] {
        QByteArray all;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 30000) {
            const int head = all.indexOf("\r\n\r\n");
            if (head >= 0) {
                static const QRegularExpression length(QStringLiteral("Content-Length: (\\d+)"),
                                                       QRegularExpression::CaseInsensitiveOption);
                const auto m = length.match(QString::fromLatin1(all.left(head)));
                // With the head ending at offset 120 and Content-Length 50, it stops once
                // all.size() >= 174.
                if (m.hasMatch() && all.size() >= head + 4 + m.captured(1).toInt())
                    break;
            }
            if (sock.state() != QAbstractSocket::ConnectedState && !sock.bytesAvailable())
                break;
            sock.waitForReadyRead(100);
            all += sock.readAll();
        }
        return all;
    };
    post({{"s", "site.getloginhtml"}, {"qd", "pc"}});
    QVERIFY(reply().startsWith("HTTP/1.1 200"));
    // Two of the three seconds the connection may wait pass; then sign-ins from elsewhere keep
    // every worker busy while this connection's sign-up comes.
    QTest::qWait(2000);
    std::vector<std::future<std::vector<Reply>>> busy;
    for (int a = 0; a < 20; ++a)  // a few from each address: sign-ins under way count as tries
        busy.push_back(std::async(std::launch::async, [&, a] {
            return apitest::callsAtOnce("127.0.0." + QString::number(40 + a), std::vector<QString>(3, quick.apiUrl()),
                                        {{"s", "wkuser.login"}, {"ver", "5"}, {"u", "queued01"},
                                         {"p", apitest::md5Hex("secret1")}});
        }));
    // Gives the sign-ins 100 ms to reach the workers before the sign-up is sent.
    QTest::qWait(100);
    post({{"s", "wkuser.xreg"}, {"u", "queued02"}, {"p", "secret1"}, {"e", "boss@example.com"}, {"qd", "pc"},
          {"token", ""}});
    const QByteArray answer = reply();
    QElapsedTimer idle;
    idle.start();
    // The sign-up must succeed on this connection, after waiting behind the busy workers.
    QVERIFY2(answer.startsWith("HTTP/1.1 200") && answer.contains("{\"ret\":200"), answer.constData());
    // The setting is what ends a connection left waiting: 3 s after the last answer, not 10.
    QVERIFY(sock.state() != QAbstractSocket::ConnectedState || sock.waitForDisconnected(20000));
    const qint64 closedAfter = idle.elapsed();
    // The close comes 2.5 to 9 s after the answer: the 3 s setting, not the 10 s deadline.
    QVERIFY2(closedAfter >= 2500 && closedAfter < 9000, qPrintable(QString("closed after %1 ms").arg(closedAfter)));
    // All 60 busy sign-ins must also have succeeded.
    for (auto& replies : busy)
        for (const Reply& r : replies.get())
            QCOMPARE(r.ret(), 200);
}

void TransportTest::terminateStopsTheServiceCleanly()
{
    QTemporaryDir dir;
    QProcess p;
    // Port 0 lets the system pick a free port; the start line reports it.
    p.start(testsupport::binDir() + "/velmora-service",
            {"--port", "0", "--db", dir.filePath("s.db")});
    QVERIFY(p.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(p.canReadLine() || p.waitForReadyRead(100), 10000);
    QVERIFY(p.readLine().startsWith("velmora-service listening on http://127.0.0.1:"));
    // QProcess::terminate sends SIGTERM on Unix; the service must exit normally with code 0.
    p.terminate();
    // Generous: on a loaded CI machine the first start may still be finishing its set-up.
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
}

// The request log is written in batches: a line must still show soon when nothing follows it,
// none may be lost when the service stops, and lines of parallel requests never mix.
void TransportTest::requestLogHasEveryLineWholeSoonAndAfterStop()
{
    testsupport::ServiceProcess logged;
    QVERIFY2(logged.start(), qPrintable(logged.errorText()));
    QString log;
    // Counts whole log lines of the welcome request; MultilineOption makes ^ and $ match at each
    // line.
    auto welcomes = [&log] {
        static const QRegularExpression line(QStringLiteral("^s=site\\.getloginhtml user=0 ret=200 ms=[0-9.]+$"),
                                             QRegularExpression::MultilineOption);
        return static_cast<int>(log.count(line));
    };
    const apitest::Params welcome{{"s", "site.getloginhtml"}, {"qd", "pc"}};
    const std::vector<QString> eight(8, logged.apiUrl());
    // Three rounds of 8 simultaneous calls give 24 log lines.
    for (int round = 0; round < 3; ++round)
        for (const Reply& r : apitest::callsAtOnce("127.0.0.1", eight, welcome))
            QCOMPARE(r.ret(), 200);
    // Keeps collecting stderr until 24 lines appear within 2 s, so lines show without any later
    // traffic pushing them out.
    QTRY_COMPARE_WITH_TIMEOUT(((log += logged.takeErrorOutput()), welcomes()), 24, 2000);

    // Ten more calls, then a stop: all 34 lines must be out by the time the service has stopped.
    for (int i = 0; i < 10; ++i)
        QCOMPARE(apitest::call(logged.apiUrl(), welcome).ret(), 200);
    logged.stop();
    log += logged.takeErrorOutput();
    QCOMPARE(welcomes(), 34);
    static const QRegularExpression whole(QStringLiteral("^s=\\S+ user=\\d+ ret=\\d+ ms=[0-9.]+$"));
    // Every non-empty line must match the whole line form, so lines of parallel requests were not
    // mixed.
    for (const QString& l : log.split('\n', Qt::SkipEmptyParts))
        QVERIFY2(whole.match(l).hasMatch(), qPrintable(l));
}

void TransportTest::stopClosesConnectionsPromptly()
{
    // A kept-alive connection between requests and one whose request is still being sent: the
    // stop closes the first at once and gives the second a short grace, not its whole deadline.
    QTemporaryDir dir;
    QProcess p;
    p.start(testsupport::binDir() + "/velmora-service", {"--port", "0", "--db", dir.filePath("s.db")});
    QVERIFY(p.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(p.canReadLine() || p.waitForReadyRead(100), 20000);
    static const QRegularExpression re(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)/"));
    const auto m = re.match(QString::fromUtf8(p.readLine()));
    QVERIFY(m.hasMatch());
    const quint16 port = static_cast<quint16>(m.captured(1).toUInt());
    QTcpSocket idle, partial;
    idle.connectToHost("127.0.0.1", port);
    partial.connectToHost("127.0.0.1", port);
    QVERIFY(idle.waitForConnected(5000) && partial.waitForConnected(5000));
    // This connection finishes one request, a 404, and then stays open between requests.
    idle.write("GET /down/none HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(idle.bytesAvailable() > 0 || idle.waitForReadyRead(100), 10000);
    idle.readAll();
    // Declares 100 bytes but sends only two, leaving the request unfinished.
    partial.write("POST /api HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\ns=");
    QVERIFY(partial.waitForBytesWritten(5000));
    // Gives the service 200 ms to read both connections before the stop.
    QTest::qWait(200);
    QElapsedTimer timer;
    timer.start();
    p.terminate();
    QVERIFY(p.waitForFinished(20000));
    const qint64 ms = timer.elapsed();
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    // Without the grace the partial request would hold the stop for its 10 s deadline.
    QVERIFY2(ms < 7000, qPrintable(QString("stopping took %1 ms").arg(ms)));
}

void TransportTest::stopBeforeServingEndsTheServing()
{
    // A stop signal can arrive after the start line went out but before the serving loop
    // has begun; it must not be lost.
    QTemporaryDir dir;
    // Builds storage, the service with settings loaded from it, and an HTTP server with default
    // options, all inside the test process.
    svc::SqliteStorage storage(dir.filePath("s.db").toStdString());
    svc::Service service(storage, svc::loadSettings(storage, {}));
    svc::HttpServer http(service, svc::ServerOptions{});
    QVERIFY(http.bind());
    // The stop comes after bind but before run has started; run must still see it and return.
    http.stop();
    auto served = std::async(std::launch::async, [&] { return http.run(); });
    const bool ended = served.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // A second stop ends a run that missed the first, so the future's destructor, which waits for
    // the task, cannot hang the test.
    if (!ended)
        http.stop();
    QVERIFY(ended);
    // run returns true after a stop.
    QVERIFY(served.get());
}

QTEST_GUILESS_MAIN(TransportTest)
#include "test_service_transport.moc"
