// The Windows faces that templates and windows name are drawn in installed faces of the same
// script and style: what glyphs a text is really laid out with is read back from Qt's layout.
#include "common/fontfaces.h"

#include <QDir>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextLayout>
#include <QtTest>

namespace {

// The face each run of `text` is drawn in, in order, as "family/style".
QStringList facesOf(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList faces;
    for (const QGlyphRun& run : layout.glyphRuns())
        faces << run.rawFont().familyName() + QLatin1Char('/') + run.rawFont().styleName();
    return faces;
}

const QString kChinese = QString::fromUtf8("青岛金额本页小计面包");

} // namespace

class FontFacesTest : public QObject {
    Q_OBJECT

private slots:
    void windowsFacesDrawInInstalledFacesOfTheirStyle_data()
    {
        QTest::addColumn<QString>("face");
        QTest::addColumn<QString>("chineseStyle");   // pattern the Chinese face's family matches
        QTest::addColumn<QString>("latinFace");      // the face of a Latin text; empty: the Chinese one
        const QString song = QStringLiteral("Song");
        const QString hei = QStringLiteral("Hei");
        const QString kai = QStringLiteral("Kai");
        const auto u = [](const char* s) { return QString::fromUtf8(s); };
        QTest::newRow("宋体") << u("宋体") << song << QString();
        QTest::newRow("SimSun") << u("SimSun") << song << QString();
        QTest::newRow("新宋体") << u("新宋体") << song << QString();
        QTest::newRow("仿宋") << u("仿宋") << song << QString();
        QTest::newRow("FangSong_GB2312") << u("FangSong_GB2312") << song << QString();
        QTest::newRow("隶书") << u("隶书") << song << QString();
        QTest::newRow("黑体") << u("黑体") << hei << QString();
        QTest::newRow("SimHei") << u("simhei") << hei << QString();
        QTest::newRow("微软雅黑") << u("微软雅黑") << hei << QString();
        QTest::newRow("Microsoft YaHei") << u("Microsoft YaHei") << hei << QString();
        QTest::newRow("幼圆") << u("幼圆") << hei << QString();
        QTest::newRow("楷体") << u("楷体") << kai << QString();
        QTest::newRow("KaiTi_GB2312") << u("KaiTi_GB2312") << kai << QString();
        QTest::newRow("Arial") << u("Arial") << hei << u("Liberation Sans");
        QTest::newRow("Segoe UI") << u("Segoe UI") << hei << u("Liberation Sans");
        QTest::newRow("Times New Roman") << u("Times New Roman") << song << u("Liberation Serif");
        QTest::newRow("Courier New") << u("Courier New") << song << u("Liberation Mono");
        // Saved by a former version, which stored the face fontconfig had found.
        QTest::newRow("Noto Sans CJK SC") << u("Noto Sans CJK SC") << hei << QString();
        QTest::newRow("Noto Serif CJK JP") << u("Noto Serif CJK JP") << song << QString();
        QTest::newRow("face nobody has") << u("Nowhere Sans") << song << QString();
        QTest::newRow("no face") << QString() << song << QString();
    }
    void windowsFacesDrawInInstalledFacesOfTheirStyle()
    {
        QFETCH(QString, face);
        QFETCH(QString, chineseStyle);
        QFETCH(QString, latinFace);
        for (const bool bold : {false, true}) {
            QFont font = fontfaces::Font(face);
            font.setPointSize(12);
            font.setBold(bold);
            const QStringList chinese = facesOf(kChinese, font);
            QCOMPARE(chinese.size(), 1);
            const QString family = chinese.constFirst().section(QLatin1Char('/'), 0, 0);
            const QString style = chinese.constFirst().section(QLatin1Char('/'), 1);
            QVERIFY2(QFontDatabase::families(QFontDatabase::SimplifiedChinese).contains(family), qPrintable(family));
            QVERIFY2(!family.contains(QRegularExpression(QStringLiteral("\\b(JP|KR|TC|HK)\\b"))), qPrintable(family));
            QVERIFY2(family.contains(chineseStyle), qPrintable(family));
            // A real bold face, so that bold stays bold in a printed PDF's font too.
            QCOMPARE(style, bold ? QStringLiteral("Bold") : QStringLiteral("Regular"));
            const QStringList latin = facesOf(QStringLiteral("Total 12.50"), font);
            QCOMPARE(latin.size(), 1);
            QCOMPARE(latin.constFirst().section(QLatin1Char('/'), 0, 0), latinFace.isEmpty() ? family : latinFace);
        }
    }

    // The build puts the six faces (three families, regular and bold) beside the programs, and a
    // program registers them for itself at start, as this test program did.
    void facesComeFromTheProgramsFolder()
    {
        QCOMPARE(fontfaces::RegisterFaces(fontfaces::FacesFolder()), 6);
        for (const char* family : {"Velmora Song SC", "Velmora Hei SC", "Velmora Kai SC"}) {
            QStringList styles = QFontDatabase::styles(QString::fromUtf8(family));
            styles.sort();
            QCOMPARE(styles, (QStringList{QStringLiteral("Bold"), QStringLiteral("Regular")}));
        }
        // At start a program registers the interface faces only: the others cost start-up time
        // and wait for the print library's first use.
        QCOMPARE(fontfaces::RegisterFaces(fontfaces::FacesFolder(), fontfaces::FaceSet::Interface), 2);
        QCOMPARE(fontfaces::RegisterFaces(QDir::temp().filePath(QStringLiteral("no-such-folder"))), 0);
    }

    // A face the machine has is what the template meant, and is drawn as it is.
    void installedFacesAreKept()
    {
        QFont font = fontfaces::Font(QStringLiteral("DejaVu Serif"));
        QCOMPARE(facesOf(QStringLiteral("Total"), font), QStringList{QStringLiteral("DejaVu Serif/Book")});
        QVERIFY(facesOf(kChinese, font).constFirst().startsWith(QStringLiteral("Velmora Song SC/")));
    }
};

QTEST_MAIN(FontFacesTest)
#include "test_fontfaces.moc"
