// The XML scanner over a part taken in chunks gives what it gives over the part held whole,
// wherever the chunks cut it: inside names, attributes, entities, comments, CDATA and long texts.
#include "documents/excel/xmlscan.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using sheets::XmlScan;

namespace {

// The tokens of a scan as one text; consecutive texts are joined, as the readers join them.
std::string Tokens(XmlScan& x)
{
    std::string out, text;
    bool inText = false;
    auto endText = [&] {
        if (inText)
            out += "T[" + text + "]";
        text.clear();
        inText = false;
    };
    for (;;) {
        const XmlScan::Token t = x.next();
        if (t == XmlScan::Text) {
            inText = true;
            if (!x.appendText(text)) {
                endText();
                return out + "BAD-ENTITY";
            }
            continue;
        }
        endText();
        switch (t) {
        case XmlScan::Start:
            out += "S[" + std::string(x.name());
            for (const char* a : {"r", "t", "s", "id", "long"}) {
                std::string value;
                if (!x.attribute(a).empty() && x.attributeText(a, value))
                    out += std::string(" ") + a + "=" + value;
            }
            out += "]";
            break;
        case XmlScan::End:
            out += "E[" + std::string(x.name()) + "]";
            break;
        case XmlScan::Done:
            return out + "DONE";
        case XmlScan::Bad:
            return out + "BAD";
        case XmlScan::Text:
            break;
        }
    }
}

// A source handing out `xml` at most `chunk` bytes at a time.
XmlScan::Source Chunks(const std::string& xml, size_t chunk)
{
    return [&xml, chunk, at = size_t(0)](char* into, size_t size) mutable {
        const size_t n = std::min({chunk, size, xml.size() - at});
        std::memcpy(into, xml.data() + at, n);
        at += n;
        return n;
    };
}

std::string Repeat(const std::string& s, size_t n)
{
    std::string out;
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

} // namespace

class XmlScanTest : public QObject {
    Q_OBJECT

private slots:
    void chunksGiveWhatTheWholePartGives_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<int>("good");  // 1: read to its end, 0: bad, -1: either, 2: read whole, refused in chunks
        // The sheet and text parts of the fixtures, as the fuzz targets' seeds hold them.
        for (const char* folder : {"tools/fuzz/corpus/xlsx_sheet", "tools/fuzz/corpus/xlsx_strings"}) {
            const QDir dir(testsupport::sourcePath(QString::fromLatin1(folder)));
            for (const QString& name : dir.entryList({QStringLiteral("*.xml")}, QDir::Files)) {
                QFile f(dir.filePath(name));
                QVERIFY(f.open(QIODevice::ReadOnly));
                QTest::addRow("%s", qPrintable(name)) << f.readAll() << -1;
            }
        }
        QTest::addRow("byte order mark") << QByteArray("\xEF\xBB\xBF<a><b r=\"1\"/>x</a>") << 1;
        QTest::addRow("everything between tags")
            << QByteArray("<?xml version=\"1.0\"?>\n<!-- note -->\n<a t='q&amp;&#x41;'><!-- in -->"
                          "<?pi x?>a&lt;b&#20013;<![CDATA[<&>]]><c r=\"B2\" s=\"3\"/>tail</a>\n<!-- after -->\n")
            << 1;
        // Entities every few bytes, so that chunks cut inside every one of them somewhere.
        QTest::addRow("entities everywhere")
            << QByteArray(("<a>" + Repeat("<t>x&amp;y&#x4E2D;&#20013;z&quot;</t>", 200) + "</a>").c_str()) << 1;
        // Past the window: a text (in pieces), a comment, an attribute and a CDATA section (the
        // window grows for them).
        const std::string longText = Repeat("长文&amp;", 100000);
        QTest::addRow("text past the window") << QByteArray(("<a><t>" + longText + "</t></a>").c_str()) << 1;
        QTest::addRow("comment past the window")
            << QByteArray(("<a><!--" + Repeat("-x", 300000) + "--><b/></a>").c_str()) << 1;
        QTest::addRow("attribute past the window")
            << QByteArray(("<a><c long=\"" + Repeat("v", 600000) + "\" r=\"A1\"/></a>").c_str()) << 1;
        QTest::addRow("cdata past the window")
            << QByteArray(("<a><![CDATA[" + Repeat("]>", 200000) + "]]></a>").c_str()) << 1;
        // Broken parts stay broken, wherever they are cut.
        QTest::addRow("document type") << QByteArray("<!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>") << 0;
        QTest::addRow("cut tag") << QByteArray("<a><b r=\"1") << 0;
        QTest::addRow("cut entity") << QByteArray("<a>x&am") << 0;
        QTest::addRow("unknown entity") << QByteArray("<a>x&nbsp;</a>") << 0;
        QTest::addRow("tags crossed") << QByteArray("<a><b></a></b>") << 0;
        QTest::addRow("unclosed") << QByteArray("<a><b></b>") << 0;
        QTest::addRow("text after the root") << QByteArray("<a/>x") << 0;
        QTest::addRow("second root") << QByteArray("<a/><b/>") << 0;
        // Whole in memory it is read; unpacked it is refused rather than held.
        QTest::addRow("tag past the largest window")
            << QByteArray(("<a><c long=\"" + std::string(XmlScan::kMaxWindow, 'v') + "\"/></a>").c_str()) << 2;
    }

    void chunksGiveWhatTheWholePartGives()
    {
        QFETCH(QByteArray, xml);
        QFETCH(int, good);
        const std::string bytes = xml.toStdString();
        XmlScan whole(bytes);
        const std::string expected = Tokens(whole);
        const bool done = QString::fromStdString(expected).endsWith(QLatin1String("DONE"));
        if (good >= 0)
            QCOMPARE(done, good != 0);
        const bool big = bytes.size() > 100000;
        for (size_t chunk : {size_t(1), size_t(2), size_t(3), size_t(7), size_t(64), size_t(4093), size_t(1) << 20}) {
            if (big && chunk < 4093)
                continue;  // the same cuts, many times over
            XmlScan x(Chunks(bytes, chunk));
            const std::string got = Tokens(x);
            if (good == 2)
                QVERIFY2(QString::fromStdString(got).endsWith(QLatin1String("BAD")), qPrintable(QStringLiteral("chunks of %1").arg(chunk)));
            else
                QVERIFY2(got == expected, qPrintable(QStringLiteral("chunks of %1").arg(chunk)));
        }
    }

    // Over a source the scanner holds a window of the part: a text of any length comes in pieces
    // no larger than the window, and the offset counts the whole part.
    void aLongTextComesInPiecesOfTheWindow()
    {
        const std::string xml = "<a>" + std::string(50 * 1024 * 1024, 'x') + "</a>";
        XmlScan x(Chunks(xml, 1 << 16));
        size_t pieces = 0, total = 0;
        XmlScan::Token t;
        while ((t = x.next()) == XmlScan::Start || t == XmlScan::Text) {
            if (t == XmlScan::Text) {
                std::string piece;
                QVERIFY(x.appendText(piece));
                QVERIFY(piece.size() <= XmlScan::kWindow);
                total += piece.size();
                ++pieces;
            }
        }
        QCOMPARE(t, XmlScan::End);
        QCOMPARE(total, size_t(50 * 1024 * 1024));
        QVERIFY(pieces >= 200);
        QCOMPARE(x.next(), XmlScan::Done);
        QCOMPARE(x.offset(), xml.size());
    }
};

QTEST_MAIN(XmlScanTest)
#include "test_xmlscan.moc"
