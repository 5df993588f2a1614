// What a page of text costs in memory with each of the programs' faces, against the face it is
// made from: the pages of the font file that stay mapped into the process (the Rss of its mapping
// in /proc/self/smaps) after the program's texts (fixtures/pagetext.txt, 3,000 characters of 400
// ideographs) are drawn on A4 pages at 96 dpi, as the preview draws them. Goal: the made face
// keeps no more than 1.2 times what the original keeps.
//
// The made faces are registered as velmora registers them (at start, from bin/fonts); the
// originals are the machine's, known to fontconfig. Every file leaves the page cache before the
// program starts, so that each is read in as this process draws with it: the kernel maps a whole
// large folio of the cache into a process that touches one page of it, so a file another program
// read in large blocks (a copy, a checksum) would count more here without costing this process
// more reading.
#include "common/fontfaces.h"
#include "testsupport.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

struct Pair {
    const char* family;       // made face
    const char* madeFile;     // in bin/fonts
    const char* original;     // the family it is made from
    const char* originalFile; // Debian's file
};

constexpr Pair kPairs[] = {
    {"Velmora Song SC", "VelmoraSongSC-Regular.otf", "Noto Serif CJK SC", "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc"},
    {"Velmora Hei SC", "VelmoraHeiSC-Regular.otf", "Noto Sans CJK SC", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"},
    {"Velmora Kai SC", "VelmoraKaiSC-Regular.ttf", "LXGW WenKai", "/usr/share/fonts/truetype/lxgw-wenkai/LXGWWenKai-Regular.ttf"},
};

QString madePath(const char* file) { return qEnvironmentVariable("VELMORA_BIN_DIR") + QStringLiteral("/fonts/") + QLatin1String(file); }

void dropFromPageCache(const QString& path)
{
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
}

// KiB of the file `path` mapped into this process and resident.
double residentKiB(const QString& path)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression mapping(QStringLiteral("^[0-9a-f]+-[0-9a-f]+ "));
    double kib = 0;
    bool inFile = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line);
        if (mapping.match(text).hasMatch())  // "start-end perms offset device inode path"
            inFile = text.simplified().section(QLatin1Char(' '), 5) == path;
        else if (inFile && text.startsWith(QLatin1String("Rss:")))
            kib += text.simplified().section(QLatin1Char(' '), 1, 1).toDouble();
    }
    return kib;
}

// Draws every line of the text on A4 pages, one page after another, in the family `family`.
void drawPages(const QString& family, const QStringList& lines)
{
    QImage page(794, 1123, QImage::Format_RGB32);
    QFont font(family);
    font.setPixelSize(14);
    QPainter painter(&page);
    painter.setFont(font);
    const int step = QFontMetrics(font).lineSpacing();
    int y = page.height();
    for (const QString& line : lines) {
        if (y + step > page.height()) {
            page.fill(Qt::white);
            y = 0;
        }
        painter.drawText(QRect(40, y, page.width() - 80, step), Qt::TextSingleLine, line);
        y += step;
    }
}

} // namespace

class FaceMemoryBench : public QObject {
    Q_OBJECT
private slots:
    void pageOfText_data()
    {
        QTest::addColumn<int>("pair");
        for (int i = 0; i < int(std::size(kPairs)); ++i)
            QTest::addRow("%s", kPairs[i].family) << i;
    }

    void pageOfText()
    {
        QFETCH(int, pair);
        const Pair& p = kPairs[pair];
        QFile text(testsupport::sourcePath(QStringLiteral("tests/printlib/fixtures/pagetext.txt")));
        QVERIFY(text.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(text.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QString made = madePath(p.madeFile);
        const QString original = QString::fromUtf8(p.originalFile);
        if (!QFile::exists(original))
            QSKIP("the original face is not installed");
        QVERIFY2(QFile::exists(made), qPrintable(made));
        // Each family must be drawn by its own file, never by a stand-in.
        QCOMPARE(QFontInfo(QFont(QString::fromUtf8(p.family))).family(), QString::fromUtf8(p.family));
        QCOMPARE(QFontInfo(QFont(QString::fromUtf8(p.original))).family(), QString::fromUtf8(p.original));

        drawPages(QString::fromUtf8(p.family), lines);
        const double madeKiB = residentKiB(made);
        drawPages(QString::fromUtf8(p.original), lines);
        const double originalKiB = residentKiB(original);
        QVERIFY(madeKiB > 0 && originalKiB > 0);
        qInfo("%-16s %8.2f MiB resident, %-18s %8.2f MiB: %.2f (goal <= 1.2)", p.family, madeKiB / 1024,
              p.original, originalKiB / 1024, madeKiB / originalKiB);
    }
};

int main(int argc, char** argv)
{
    // Before the application registers the made faces, as a freshly started program finds them.
    for (const Pair& p : kPairs) {
        dropFromPageCache(madePath(p.madeFile));
        dropFromPageCache(QString::fromUtf8(p.originalFile));
    }
    QApplication app(argc, argv);
    FaceMemoryBench bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "bench_face_memory.moc"
