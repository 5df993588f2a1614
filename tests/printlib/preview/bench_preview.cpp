// A two-part document of 10,000 lines: page count and first page, then every further page.
#include "scenefixture.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QtTest>

using namespace corlith;

namespace {
long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    return -1;
}
} // namespace

class PreviewBench : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::pinFont(); }

    void tenThousandLinesPageByPage()
    {
        GridList().Clear();
        const long before = residentKb();
        fixture::addItems(10000);
        auto scene = fixture::newScene();
        TptGrid* grid = fixture::addGrid(*scene, 30, true, true, true, false);
        fixture::place(*grid, 10, 30, 190, 240);
        TptText* page = fixture::addText(*scene, tsConst, QStringLiteral("%p/%P"));
        fixture::place(*page, 150, 10, 50, 10);
        TptText* sum = fixture::addText(*scene, tsSum, QStringLiteral("Amount"));
        sum->SumType = 1;
        fixture::place(*sum, 10, 275, 150, 10);

        QImage image(794, 1123, QImage::Format_RGB32);  // A4 at 96 dpi
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
        TPrintEngine engine(fixture::kPpm, fixture::kPpm);
        QElapsedTimer timer;
        timer.start();
        engine.RefreshPaging(*scene);
        {
            image.fill(Qt::white);
            QPainter painter(&image);
            engine.SetPageRows(*scene, 1);
            engine.DrawPage(*scene, painter, 1, 1, image.rect());
        }
        const qint64 first = timer.elapsed();
        QCOMPARE(engine.PageCount(), (10000 + 1 + 27) / 28);  // the total fits under the last rows
        timer.restart();
        for (int p = 2; p <= engine.PageCount(); ++p) {
            image.fill(Qt::white);
            QPainter painter(&image);
            engine.SetPageRows(*scene, p);
            engine.DrawPage(*scene, painter, 1, p, image.rect());
        }
        const qint64 rest = timer.elapsed();
        qInfo("pages %d; count + first page %lld ms; further pages %.2f ms each; resident +%ld kB",
              engine.PageCount(), first, double(rest) / (engine.PageCount() - 1), residentKb() - before);
        GridList().Clear();
    }
};

QTEST_MAIN(PreviewBench)
#include "bench_preview.moc"
