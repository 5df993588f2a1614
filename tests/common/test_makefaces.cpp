// The programs' faces as tools/fonts/makefaces.py makes them into a cache and hands them to build
// folders: every outline kept byte for byte (the script must never write the 23 MB of outlines
// out again: that cost minutes), nothing of a made face left in the page cache (from there a
// process drawing with the face would map whole large folios), and a second folder served from
// the cache with links to the same files, without making them again.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>
#include <sys/stat.h>

namespace {

const QString kNoto = QStringLiteral("/usr/share/fonts/opentype/noto/");
const QString kKai = QStringLiteral("/usr/share/fonts/truetype/lxgw-wenkai/");

quint32 be32(const QByteArray& b, qsizetype at)
{
    if (at < 0 || at + 4 > b.size())
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
}

// The table `tag` of a font file (of the first face of a collection); empty when it has none.
QByteArray table(const QString& path, const char* tag)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = f.readAll();
    qsizetype face = 0;
    if (data.startsWith("ttcf"))
        face = be32(data, 12);
    const int tables = int(be32(data, face + 4) >> 16);
    for (int i = 0; i < tables; ++i) {
        const qsizetype record = face + 12 + 16 * i;
        if (data.mid(record, 4) == QByteArray(tag))
            return data.mid(be32(data, record + 8), be32(data, record + 12));
    }
    return {};
}

// Pages of the file in the page cache.
qint64 cachedPages(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() == 0)
        return -1;
    void* map = mmap(nullptr, size_t(f.size()), PROT_READ, MAP_SHARED, f.handle(), 0);
    if (map == MAP_FAILED)
        return -1;
    const long page = sysconf(_SC_PAGESIZE);
    std::vector<unsigned char> in((size_t(f.size()) + page - 1) / page);
    qint64 count = -1;
    if (mincore(map, size_t(f.size()), in.data()) == 0)
        count = std::count_if(in.begin(), in.end(), [](unsigned char c) { return c & 1; });
    munmap(map, size_t(f.size()));
    return count;
}

ino_t inode(const QString& path)
{
    struct stat st{};
    return stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

class MakeFacesTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString made_;     // the first build folder's faces
    QString output_;   // what the script wrote while making them

    QString make(const QString& target)
    {
        QProcess script;
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start(QStringLiteral(VELMORA_PYTHON),
                     {qEnvironmentVariable("VELMORA_SOURCE_DIR") + QStringLiteral("/tools/fonts/makefaces.py"),
                      QStringLiteral("--cache"), dir_.filePath(QStringLiteral("cache")), target});
        if (!script.waitForFinished(240000) || script.exitStatus() != QProcess::NormalExit || script.exitCode() != 0)
            return QStringLiteral("failed: ") + QString::fromUtf8(script.readAll());
        return QString::fromUtf8(script.readAll());
    }

private slots:
    void initTestCase()
    {
        if (!QFile::exists(kNoto + QStringLiteral("NotoSerifCJK-Regular.ttc")) || !QFile::exists(kKai + QStringLiteral("LXGWWenKai-Regular.ttf")))
            QSKIP("the source faces are not installed (tools/setup.sh)");
        QVERIFY(dir_.isValid());
        made_ = dir_.filePath(QStringLiteral("a"));
        output_ = make(made_);
        QVERIFY2(!output_.startsWith(QLatin1String("failed")), qPrintable(output_));
    }

    // First, before a test reads the files.
    void madeFacesAreNotLeftInThePageCache()
    {
        const QStringList faces = QDir(made_).entryList({QStringLiteral("*.otf"), QStringLiteral("*.ttf")}, QDir::Files);
        QCOMPARE(faces.size(), 6);
        for (const QString& face : faces) {
            const QString path = made_ + QLatin1Char('/') + face;
            const qint64 pages = cachedPages(path);
            // A few pages may come back through the file system's own reads; not the face.
            QVERIFY2(pages >= 0 && pages * 4096 < QFileInfo(path).size() / 100,
                     qPrintable(QStringLiteral("%1: %2 pages cached").arg(face).arg(pages)));
        }
    }

    void outlinesAreTheSourcesByteForByte_data()
    {
        QTest::addColumn<QString>("made");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QByteArray>("tag");
        QTest::addRow("Song") << QStringLiteral("VelmoraSongSC-Regular.otf") << kNoto + QStringLiteral("NotoSerifCJK-Regular.ttc") << QByteArray("CFF ");
        QTest::addRow("Hei bold") << QStringLiteral("VelmoraHeiSC-Bold.otf") << kNoto + QStringLiteral("NotoSansCJK-Bold.ttc") << QByteArray("CFF ");
        QTest::addRow("Kai") << QStringLiteral("VelmoraKaiSC-Regular.ttf") << kKai + QStringLiteral("LXGWWenKai-Regular.ttf") << QByteArray("glyf");
    }

    void outlinesAreTheSourcesByteForByte()
    {
        QFETCH(QString, made);
        QFETCH(QString, source);
        QFETCH(QByteArray, tag);
        const QByteArray ours = table(made_ + QLatin1Char('/') + made, tag.constData());
        QVERIFY(ours.size() > 1000000);
        QVERIFY(ours == table(source, tag.constData()));
    }

    void anotherBuildFolderGetsTheSameFiles()
    {
        const QString other = dir_.filePath(QStringLiteral("b"));
        const QString output = make(other);
        QVERIFY2(!output.startsWith(QLatin1String("failed")), qPrintable(output));
        QVERIFY2(!output.contains(QLatin1String("radicals")), qPrintable(output));  // nothing made again
        const QStringList faces = QDir(made_).entryList({QStringLiteral("*.otf"), QStringLiteral("*.ttf")}, QDir::Files);
        QCOMPARE(QDir(other).entryList({QStringLiteral("*.otf"), QStringLiteral("*.ttf")}, QDir::Files), faces);
        for (const QString& face : faces)
            QCOMPARE(inode(other + QLatin1Char('/') + face), inode(made_ + QLatin1Char('/') + face));
    }
};

QTEST_GUILESS_MAIN(MakeFacesTest)
#include "test_makefaces.moc"
