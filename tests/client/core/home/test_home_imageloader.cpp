/*
 * Tests home::LoadImageAsync against a loopback HTTP server that serves canned byte responses per
 * path and records each request path and User-Agent. Every served picture is a single-colour PNG,
 * so the colour at the centre of a label's pixmap shows which answer, if any, reached it. Each
 * test builds its own PictureServer, fills its answers and delays tables before starting a load,
 * then polls the label with QTRY_COMPARE until the event loop has delivered the download. The
 * cases cover two labels loading the same URL, redirects, answers that are not a usable picture,
 * and a label deleted before its answer arrives.
 */
#include "core/home/imageloader.h"
#include "testsupport.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <memory>

namespace {
// Encodes a side×side square filled with one colour as PNG bytes, so the decoded image's centre
// pixel is exactly that colour.
QByteArray png(const QColor& colour, int side = 8)
{
    QImage img(side, side, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// Builds a whole HTTP/1.1 reply with Content-Length taken from the body and Connection: close.
// Each extra header must end in "\r\n", as in "Location: /new\r\n". Content-Type is image/png even
// for error or text bodies, so tests depend on the status and the bytes rather than the declared
// type.
QByteArray response(int status, const QByteArray& body, const QByteArray& extra = {})
{
    return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: image/png\r\n" + extra
        + "Connection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// A loopback picture host: answers each path with its canned response, after an optional delay.
class PictureServer : public QObject {
public:
    PictureServer()
    {
        // One newConnection signal can stand for several queued sockets, so the loop drains every
        // pending connection.
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    // Kept on the socket itself: a later socket may get a freed one's address.
                    const QByteArray req = s->property("request").toByteArray() + s->readAll();
                    s->setProperty("request", req);
                    // Reads may split the request, so bytes are accumulated until the blank line
                    // that ends the headers. No request body is read.
                    if (!req.contains("\r\n\r\n"))
                        return;
                    // The path is the second space-separated token of the request line, e.g. "GET
                    // /old HTTP/1.1" gives "/old".
                    const QByteArray path = req.split(' ').value(1);
                    requests << path;
                    // Splitting on '\n' leaves a trailing '\r' on each line, which trimmed()
                    // removes. mid(11) skips the 11 characters of "user-agent:". The lower-casing
                    // makes the header name match in any letter case.
                    for (const QByteArray& line : req.split('\n'))
                        if (line.toLower().startsWith("user-agent:"))
                            agents << line.mid(11).trimmed();
                    // A path with no canned answer gets a 404 reply.
                    const QByteArray answer = answers.value(path, response(404, "not here"));
                    const int delay = delays.value(path, 0);
                    // The reply waits on a timer, and the client may close the socket meanwhile.
                    // The QPointer turns null in that case, so the timer writes nothing.
                    QPointer<QTcpSocket> sock = s;
                    QTimer::singleShot(delay, this, [sock, answer] {
                        if (!sock)
                            return;
                        sock->write(answer);
                        sock->disconnectFromHost();
                    });
                });
            }
        });
        // Port 0 lets the system choose a free port. url() reads it back through serverPort().
        server_.listen(QHostAddress::LocalHost, 0);
    }
    QString url(const char* path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path); }

    QHash<QByteArray, QByteArray> answers;
    QHash<QByteArray, int> delays;
    QList<QByteArray> requests;
    QList<QByteArray> agents;

private:
    QTcpServer server_;
};

// A label without a pixmap yields an invalid QColor, which compares unequal to every colour the
// tests expect.
QColor centre(const QLabel& l)
{
    const QImage img = l.pixmap().toImage();
    return img.isNull() ? QColor() : img.pixelColor(img.width() / 2, img.height() / 2);
}
} // namespace

class TestImageLoader : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::pinFont(); }
    void onePictureIntoTwoControlsIsTwoDownloads();
    void redirectsAreFollowedWithTheLoaderName();
    void answersThatAreNoPictureLeaveTheControlAsItWas_data();
    void answersThatAreNoPictureLeaveTheControlAsItWas();
    void aControlGoneBeforeTheAnswerDropsTheData();
};

// Two labels loading the same URL must each be filled, and the server must see two requests, so
// the loader does not share one download between them.
void TestImageLoader::onePictureIntoTwoControlsIsTwoDownloads()
{
    PictureServer server;
    server.answers["/1xiao.jpg"] = response(200, png(Qt::red));
    QLabel a, b;
    home::LoadImageAsync(server.url("/1xiao.jpg"), &a);
    home::LoadImageAsync(server.url("/1xiao.jpg"), &b);
    QTRY_COMPARE(centre(a), QColor(Qt::red));
    QTRY_COMPARE(centre(b), QColor(Qt::red));
    QCOMPARE(server.requests.size(), 2);
}

void TestImageLoader::redirectsAreFollowedWithTheLoaderName()
{
    PictureServer server;
    server.answers["/old"] = response(302, "", "Location: /new\r\n");
    server.answers["/new"] = response(200, png(Qt::blue));
    QLabel l;
    home::LoadImageAsync(server.url("/old"), &l);
    QTRY_COMPARE(centre(l), QColor(Qt::blue));
    QCOMPARE(server.requests, (QList<QByteArray>{"/old", "/new"}));
    // The first recorded agent belongs to the "/old" request, that is, the request made before any
    // redirect.
    QCOMPARE(server.agents.first(), QByteArray("Mozilla/5.0 (compatible; fpweb)"));
}

void TestImageLoader::answersThatAreNoPictureLeaveTheControlAsItWas_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addRow("empty body") << response(200, "");
    QTest::addRow("ten bytes") << response(200, png(Qt::red).left(10));
    QTest::addRow("a picture under an error status") << response(404, png(Qt::red));
    QTest::addRow("server error") << response(500, png(Qt::red));
    QTest::addRow("text, not a picture") << response(200, "<html>no picture here at all</html>");
    QTest::addRow("a cut picture") << response(200, png(Qt::red).left(40));
}

void TestImageLoader::answersThatAreNoPictureLeaveTheControlAsItWas()
{
    QFETCH(QByteArray, answer);
    PictureServer server;
    server.answers["/bad"] = answer;
    server.answers["/marker"] = response(200, png(Qt::blue));
    QLabel l;
    // Starts the label on a green picture, a colour no bad answer contains, so any change to the
    // label shows up at the centre pixel.
    l.setPixmap(QPixmap::fromImage([] {
        QImage i(4, 4, QImage::Format_RGB32);
        i.fill(Qt::green);
        return i;
    }()));
    home::LoadImageAsync(server.url("/bad"), &l);
    // A later download into another control tells when the first one is surely over.
    QLabel marker;
    QTRY_COMPARE(server.requests.size(), 1);
    home::LoadImageAsync(server.url("/marker"), &marker);
    QTRY_COMPARE(centre(marker), QColor(Qt::blue));
    // The extra 50 ms leaves room for any late handling of the bad answer before the label is
    // checked.
    QTest::qWait(50);
    QCOMPARE(centre(l), QColor(Qt::green));
}

// "/slow" answers after 200 ms and "/after" after 300 ms. The doomed label is deleted as soon as
// both requests have arrived, so its answer comes in for a label that is gone, and the survivor
// turning blue afterwards shows that the loader kept working.
void TestImageLoader::aControlGoneBeforeTheAnswerDropsTheData()
{
    PictureServer server;
    server.answers["/slow"] = response(200, png(Qt::red));
    server.delays["/slow"] = 200;
    server.answers["/after"] = response(200, png(Qt::blue));
    server.delays["/after"] = 300;
    auto* doomed = new QLabel;
    home::LoadImageAsync(server.url("/slow"), doomed);
    QLabel survivor;
    home::LoadImageAsync(server.url("/after"), &survivor);
    QTRY_COMPARE(server.requests.size(), 2);
    delete doomed;
    QTRY_COMPARE(centre(survivor), QColor(Qt::blue));
}

QTEST_MAIN(TestImageLoader)
#include "test_home_imageloader.moc"
