/*
 * Tests for the JSON template reader and writer of the print scene. LoadTemplate fills a
 * TprintScene from template text, and SaveTemplate turns a scene back into compact text, with both
 * measuring in millimetres through the 96-dpi PixelDensity k96. Helpers build scenes in code, load
 * hand-written fixtures and fetch elements by kind. With them, each test compares written bytes
 * with a fixture, reads values back, or writes, reads and writes again for a byte-exact round
 * trip. Data-driven slots pair a _data method that adds rows with a slot that fetches them. The
 * one test that changes process state, the C locale and LOCPATH, restores it before any comparison
 * can end the slot.
 */
#include "jsonread.h"
#include "templateformat.h"
#include "testsupport.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <climits>
#include <clocale>
#include <nlohmann/json.hpp>

using namespace corlith;

namespace {

// A 96-dpi screen, where one millimetre is 3.7795275590551 pixels.
const PixelDensity k96{96 / 25.4, 96 / 25.4};

// Reads a fixture from the source tree. A missing or unreadable file ends the whole run through
// qFatal rather than failing one test, so every fixture named in this suite must exist.
QByteArray fixture(const char* name)
{
    QFile file(testsupport::sourcePath(QStringLiteral("tests/printlib/fixtures/") + QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return file.readAll();
}

// Starts each test from the same page, 210 by 297 under the module name Design, with NewScene
// called before any element is added.
std::unique_ptr<TprintScene> newScene()
{
    auto scene = std::make_unique<TprintScene>(QStringLiteral("Design"), 210, 297);
    scene->NewScene();
    return scene;
}

// Loads UTF-8 bytes into the scene under module Design, with an empty way name and the last flag
// true; printPathReaderKeepsTheSceneZoom passes false instead. Returns the reader's verdict,
// Loaded, Rejected or Empty, for the caller to compare.
TemplateRead load(TprintScene& scene, const QByteArray& utf8)
{
    return LoadTemplate(scene, QString::fromUtf8(utf8), QStringLiteral("Design"), QString(), k96, true);
}

// Writes the scene at 96 dpi and copies the std::string into a QByteArray, so results can be
// compared byte for byte with fixtures.
QByteArray save(const TprintScene& scene)
{
    return QByteArray::fromStdString(SaveTemplate(scene, k96));
}

// Fetches the element at index as type T. A wrong kind aborts the run through qFatal, so later
// lines never use a null pointer. The index itself is not checked, so callers pass only indices
// that earlier assertions or their own AddTool calls establish.
template <class T>
T* tool(const TprintScene& scene, int index)
{
    auto* t = dynamic_cast<T*>(scene.ToolList()[index]);
    if (!t)
        qFatal("element %d has another kind", index);
    return t;
}

// The scene that fixtures/three_elements.json describes, built without the reader.
std::unique_ptr<TprintScene> threeElementScene()
{
    // These page values are the ones the fixture's kovra_scene holds, so the writer test compares
    // every page key against hand-written text.
    auto scene = newScene();
    scene->Orientation = poLandscape;
    scene->Width = 241;
    scene->Height = 139.7;
    scene->LeftMargin = 5;
    scene->TopMargin = 3.5;
    scene->LbWidth = 80;
    scene->LbHeight = 60.25;
    scene->LbLandscape = 2;
    scene->Lbportrait = 1.5;
    scene->LbRowCount = 2;
    scene->LbColCount = 3;

    // AddTool returns a base pointer to the element the scene now owns. The static_cast is valid
    // only because the object just made is a TptText. Being added first, it is index 0 for
    // tool<T>.
    auto* text = static_cast<TptText*>(scene->AddTool(std::make_unique<TptText>()));
    text->Order = 3;
    FontSpec arial;
    arial.Name = QStringLiteral("Arial");
    arial.Size = 12;
    arial.Color = 255;
    arial.Charset = 0;
    arial.Bold = true;
    arial.Underline = true;
    text->SetFont(arial);
    text->SetAlignment(4);
    text->SetShowBorder(true);
    text->SetPen({255, 2, Qt::DashDotLine});
    // A colour above the signed int range, given as unsigned bits.
    // lenientValuesReadAsTheFormatSays shows the same bits written as 4278190085 reading back as
    // -16777211.
    text->SetBrush({static_cast<TColor>(0xFF000005u), Qt::SolidPattern});
    text->SetTransparent(false);
    text->SetWordWrap(true);
    // A pixel box at 96 dpi. geometryConvertsBetweenPixelsAndMillimetres shows Left 93 and Width
    // 135 written as 26.4583333333333 and 32.0145833333333 millimetres, which are 100 and 121
    // pixels.
    text->SetBounds(93, 93, 135, 30);
    text->SetAngle(r180);
    text->SetAutoSpace(true);
    // This caption holds a quote, a backslash, a slash, a control character, a tab and non-ASCII
    // text, so the fixture covers each escaping rule of the writer.
    text->SetCaption(QString::fromUtf8("q\"b\\s/\x01\t合计"));
    text->SumType = 1;
    text->PageRows = 4;
    text->Condition = QStringLiteral("c");
    text->DateFormat = QStringLiteral("yyyy-mm-dd");

    // Second element, index 1 in ToolList. Tests reach it through tool<TptBarCode>(scene, 1), so
    // the order of the AddTool calls here fixes the indices they use.
    auto* bar = static_cast<TptBarCode*>(scene->AddTool(std::make_unique<TptBarCode>()));
    bar->SetBounds(93, 193, 240, 120);
    bar->SetTextSource(tsData);
    bar->SetCaption(QStringLiteral("01234567"));
    bar->Grid = QString::fromUtf8("主单");
    bar->Field = QStringLiteral("fno");
    bar->DisplayMode = 2;
    bar->SetBarType(7);
    bar->SetBarCheck(true);
    bar->SetModul(2);
    bar->SetZoom(100);

    // Third element, index 2. Three columns are filled to match SetColCount(3);
    // columnsBeyondTheColumnCountAreIgnored shows the reader takes only as many column entries as
    // the count allows.
    auto* grid = static_cast<TptGrid*>(scene->AddTool(std::make_unique<TptGrid>()));
    grid->ItemVisible = false;
    grid->SetPen({clBlack, 1, Qt::DotLine});
    grid->SetBounds(93, 293, 280, 200);
    grid->Grid = QString::fromUtf8("子单");
    grid->SetRowCount(12);
    grid->SetColCount(3);
    FontSpec head;
    head.Size = 10;
    head.Color = 0;
    head.Bold = true;
    grid->SetHeadFont(head);
    grid->Fullnull = true;
    grid->ShowSum = true;
    grid->ShowTotal = true;
    grid->SumCol = 2;
    grid->GridHeadRow = 1;
    grid->GridHeadHeight = 8;
    // Column(0) keeps precision -1, the value columnsWithoutEntryKeepTheirDefaults expects for a
    // column with no entry. Column(2) has an empty second text and precision 0, so the writer
    // meets both forms.
    grid->Column(0) = {QStringLiteral("txt1"), QStringLiteral("Name"), 30, 4, 1, -1, false};
    grid->Column(1) = {QStringLiteral("txt2"), QStringLiteral("Qty"), 20.5, 4, 2, 2, true};
    grid->Column(2) = {QStringLiteral("txt3"), QString(), 10, 3, 5, 0, false};
    return scene;
}

// A 1 by 1 RGB32 image filled with one fixed colour, small enough that its base64 text stays short
// inside the written template.
QImage onePixel()
{
    QImage image(1, 1, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 40));
    return image;
}

// A page that differs from every default, to see whether a failed read touched it.
void markPage(TprintScene& scene)
{
    // Each value set here, and the one element captioned kept, is checked again by
    // badTemplateLeavesPageAndElementsUntouched after a rejected read.
    scene.Orientation = poLandscape;
    scene.Width = 111;
    scene.Height = 222;
    scene.LeftMargin = 3;
    scene.LbWidth = 55;
    scene.LbRowCount = 4;
    scene.AddTool(std::make_unique<TptText>())->SetCaption(QStringLiteral("kept"));
}

} // namespace

// Each private slot is one Qt Test case. QTEST_MAIN runs them in declaration order, after
// initTestCase.
class TemplateFormatTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before every other slot, so testsupport::pinFont has been called before any scene
    // is built.
    void initTestCase() { testsupport::pinFont(); }

    void emptySceneIsWrittenWithoutItemList()
    {
        // An empty scene must write the fixture exactly. The test name states that the fixture
        // then has no item list.
        auto scene = newScene();
        QCOMPARE(save(*scene), fixture("empty_scene.json"));

        // The target is made 1 by 1, so a width of 210 afterwards shows that the value came from
        // the file and not from the constructor.
        auto back = std::make_unique<TprintScene>(QStringLiteral("Design"), 1, 1);
        QCOMPARE(load(*back, fixture("empty_scene.json")), TemplateRead::Loaded);
        QCOMPARE(back->ToolList().Count(), 0);
        QCOMPARE(back->Width, 210.0);
        QCOMPARE(back->LbHeight, 297.0);
        QCOMPARE(back->LbColCount, 1);
        // Writing the read scene again must give the same bytes, which closes the round trip for
        // the empty case.
        QCOMPARE(save(*back), fixture("empty_scene.json"));
    }

    // The scene is built in code rather than through the reader, so a fault shared by reader and
    // writer cannot hide behind a round trip.
    void writerPutsEveryKeyInItsPlace()
    {
        // The fixture was written by hand from the format description; a barcode's
        // "v_textdisplaymode" stays at its place in the text group.
        QCOMPARE(save(*threeElementScene()), fixture("three_elements.json"));
    }

    void readerFillsPageAndElementsFromAHandWrittenTemplate()
    {
        // The reverse of the writer test. The hand-written fixture is read and fields are checked
        // one by one, including the barcode LineColor and the grid SumText, which
        // threeElementScene never sets; their values therefore come from the fixture text or the
        // reader's defaults.
        auto scene = newScene();
        QCOMPARE(load(*scene, fixture("three_elements.json")), TemplateRead::Loaded);
        QCOMPARE(scene->Orientation, poLandscape);
        QCOMPARE(scene->Height, 139.7);
        QCOMPARE(scene->LbHeight, 60.25);
        QCOMPARE(scene->Lbportrait, 1.5);
        QCOMPARE(scene->LbColCount, 3);
        QCOMPARE(scene->ToolList().Count(), 3);

        // Element order in ToolList follows the order of the kovra_item array, so text, barcode
        // and grid sit at 0, 1 and 2.
        const auto* text = tool<TptText>(*scene, 0);
        QCOMPARE(text->Caption(), QString::fromUtf8("q\"b\\s/\x01\t合计"));
        QCOMPARE(text->Left(), 93);
        QCOMPARE(text->Width(), 135);
        QCOMPARE(text->Height(), 30);
        QCOMPARE(text->Angle(), r180);
        QCOMPARE(text->Pen(), (TPen{255, 2, Qt::DashDotLine}));
        QCOMPARE(text->Brush().Color, static_cast<TColor>(0xFF000005u));
        QCOMPARE(text->Font().Name, QStringLiteral("Arial"));
        QVERIFY(text->Font().Underline);
        QVERIFY(text->AutoSpace());
        QCOMPARE(text->Order, 3);

        const auto* bar = tool<TptBarCode>(*scene, 1);
        QCOMPARE(bar->BarType(), 7);
        QCOMPARE(bar->LineColor(), clBlack);
        QCOMPARE(bar->DisplayMode, 2);
        QCOMPARE(bar->TextSource(), tsData);
        QCOMPARE(bar->Grid, QString::fromUtf8("主单"));

        const auto* grid = tool<TptGrid>(*scene, 2);
        QVERIFY(!grid->ItemVisible);
        QCOMPARE(grid->Pen().Style, Qt::DotLine);
        QCOMPARE(grid->ColCount(), 3);
        QCOMPARE(grid->RowCount(), 12);
        QCOMPARE(grid->SumText, QString::fromUtf8("本页小计"));
        QCOMPARE(grid->HeadFont().Size, 10);
        QCOMPARE(grid->Column(1).Width, 20.5);
        QCOMPARE(grid->Column(1).Precision, 2);
        QVERIFY(grid->Column(1).Sum);
        QCOMPARE(grid->Column(2).DataAlign, 5);
    }

    void readingAndWritingAgainGivesTheSameText()
    {
        // Read then write must reproduce the fixture exactly, including keys that the builder
        // never sets and whose written values come from defaults.
        auto scene = newScene();
        QCOMPARE(load(*scene, fixture("three_elements.json")), TemplateRead::Loaded);
        QCOMPARE(save(*scene), fixture("three_elements.json"));
    }

    void roundTripWithAPictureIsByteExact()
    {
        auto scene = threeElementScene();
        // The picture is added as the fourth element, so it is read back at index 3 after the
        // three built ones.
        auto* image = static_cast<TptImage*>(scene->AddTool(std::make_unique<TptImage>()));
        image->SetBounds(300, 40, 121, 121);
        image->SetPicture({onePixel(), {}});
        image->SetPicShowType(2);
        image->PicCondition = QStringLiteral("x>1");

        const QByteArray first = save(*scene);
        // The picture must be written inline as a v_image string.
        QVERIFY(first.contains("\"v_image\":\""));
        auto back = newScene();
        QCOMPARE(load(*back, first), TemplateRead::Loaded);
        const QByteArray second = save(*back);
        // The second write equals the first, so decoding the picture and writing it again keeps
        // every byte.
        QCOMPARE(second, first);

        const auto* read = tool<TptImage>(*back, 3);
        QCOMPARE(read->Picture().Image.size(), QSize(1, 1));
        QCOMPARE(read->PicShowType(), 2);
    }

    void jpegBytesOfAPictureAreWrittenBackUnchanged()
    {
        // Encoded at an unusual quality: a re-encoding would give other bytes.
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(13);
        QVERIFY(writer.write(QImage(40, 30, QImage::Format_RGB32)));

        auto scene = newScene();
        auto* image = static_cast<TptImage*>(scene->AddTool(std::make_unique<TptImage>()));
        // SetPicture receives both the decoded image and the original JPEG bytes. The test expects
        // the writer to base64 the original bytes rather than encode the image again.
        image->SetPicture({DecodePicture(jpeg), jpeg});
        const auto doc = nlohmann::json::parse(SaveTemplate(*scene, k96));
        // v_image sits in the first element of kovra_item. By default, fromBase64 skips the CR and
        // LF that PictureToBase64 puts after each full line.
        const QByteArray written = QByteArray::fromStdString(doc["kovra_item"][0]["v_image"].get<std::string>());
        QCOMPARE(QByteArray::fromBase64(written), jpeg);
    }

    void pictureSourceThreeTakesTheFileAndIgnoresTheStoredPicture()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("logo.png"));
        QVERIFY(QImage(6, 5, QImage::Format_RGB32).save(path));
        // v_imageSource 3 makes the reader load v_imagePicfile. The v_image text is not a picture,
        // and the row "a picture that is no picture" shows that such text would otherwise reject
        // the template. The path goes through nlohmann::json so any quote or backslash in the
        // temporary path is escaped.
        const QByteArray item = R"({"v_itemtype":5,"v_imageSource":3,"v_image":"not a picture","v_imagePicfile":)" +
                                QByteArray::fromStdString(nlohmann::json(path.toStdString()).dump()) + "}";
        auto scene = newScene();
        QCOMPARE(load(*scene, "{\"kovra_item\":[" + item + "]}"), TemplateRead::Loaded);
        const auto* image = tool<TptImage>(*scene, 0);
        QCOMPARE(image->PicDataSource(), 3);
        QCOMPARE(image->Picture().Image.size(), QSize(6, 5));

        // Without the file, nothing is read and the stored text is still not used.
        QVERIFY(QFile::remove(path));
        auto without = newScene();
        QCOMPARE(load(*without, "{\"kovra_item\":[" + item + "]}"), TemplateRead::Loaded);
        // With the file gone the template still loads, but the element holds no graphic, because
        // the invalid stored text is skipped as well.
        QVERIFY(!tool<TptImage>(*without, 0)->Picture().HasGraphic());
    }

    void base64LinesEndWithCrLfOnlyWhenFull_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<QByteArray>("tail");
        // Zero bytes encode as A. 10 bytes give 16 characters ending in two pad signs. 57 bytes
        // give exactly 76 characters followed by CR LF. 60 bytes give one full line, CR LF, then 4
        // characters for the last 3 bytes.
        QTest::addRow("one short line") << 10 << QByteArray("AA==");
        QTest::addRow("exactly one full line") << 57 << QByteArray("AAAA\r\n");
        QTest::addRow("a full line and a short one") << 60 << QByteArray("\r\nAAAA");
    }

    void base64LinesEndWithCrLfOnlyWhenFull()
    {
        QFETCH(int, bytes);
        QFETCH(QByteArray, tail);
        const QByteArray text = PictureToBase64(QByteArray(bytes, '\0'));
        QVERIFY2(text.endsWith(tail), text.constData());
        // Splitting on LF leaves the CR on each full line, so 76 characters plus CR gives the
        // limit of 77.
        for (const QByteArray& line : text.split('\n'))
            QVERIFY(line.size() <= 77);
        // Decoding must return the input despite the inserted line breaks.
        QCOMPARE(QByteArray::fromBase64(text), QByteArray(bytes, '\0'));
    }

    void geometryConvertsBetweenPixelsAndMillimetres_data()
    {
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("penWidth");
        QTest::addColumn<QString>("mmLeft");
        QTest::addColumn<QString>("mmWidth");
        QTest::addColumn<QString>("mmPen");
        // At 96 dpi one pixel is 25.4/96 = 0.2645833 mm. The expected texts show Left written 7
        // pixels further right and Width 14 pixels narrower: 93 + 7 = 100 px = 26.4583333333333
        // mm, and 135 - 14 = 121 px = 32.0145833333333 mm. The second row brings both to zero (-7
        // + 7 and 14 - 14), and a 12-pixel pen is 12 × 0.2645833 = 3.175 mm, with no offset.
        QTest::addRow("Left 93, Width 135") << 93 << 135 << 1 << "26.4583333333333" << "32.0145833333333"
                                            << "0.264583333333333";
        QTest::addRow("a 12-pixel pen") << -7 << 14 << 12 << "0" << "0" << "3.175";
    }

    void geometryConvertsBetweenPixelsAndMillimetres()
    {
        QFETCH(int, left);
        QFETCH(int, width);
        QFETCH(int, penWidth);
        auto scene = newScene();
        TCustomTool* text = scene->AddTool(std::make_unique<TptText>());
        text->SetBounds(left, 0, width, 30);
        text->SetPen({clBlack, penWidth, Qt::SolidLine});

        // The numbers as they stand in the text.
        const auto item = nlohmann::ordered_json::parse(SaveTemplate(*scene, k96))["kovra_item"][0];
        // dump gives each number exactly as the writer put it in the text, so the expected strings
        // check the digit count as well as the value.
        QTEST(QString::fromStdString(item["v_Left"].dump()), "mmLeft");
        QTEST(QString::fromStdString(item["v_Width"].dump()), "mmWidth");
        QTEST(QString::fromStdString(item["v_BorderWidth"].dump()), "mmPen");

        auto back = newScene();
        // Reading back must undo the offsets and the rounding to fifteen digits, and give the same
        // integer pixels.
        QCOMPARE(load(*back, save(*scene)), TemplateRead::Loaded);
        QCOMPARE(back->ToolList()[0]->Left(), left);
        QCOMPARE(back->ToolList()[0]->Width(), width);
        QCOMPARE(back->ToolList()[0]->Pen().Width, penWidth);
    }

    void boxesAtTheEndsOfTheIntRangeReadAndWriteStably()
    {
        auto scene = newScene();
        // 1e300 lies far outside int, and the reader clamps it to INT_MAX or INT_MIN. A height of
        // -5 mm comes back as 14, the pixel width that the second geometry row writes as 0 mm.
        QCOMPARE(load(*scene, R"({"kovra_item":[{"v_itemtype":1,"v_Left":1e300,"v_Top":-1e300,"v_Width":1e300,)"
                              R"("v_Height":-5,"v_BorderWidth":1e300,"v_Angle":1}]})"),
                 TemplateRead::Loaded);
        const TCustomTool* text = scene->ToolList()[0];
        QCOMPARE(text->Left(), INT_MAX);
        QCOMPARE(text->Top(), INT_MIN);
        QCOMPARE(text->Width(), INT_MAX);
        QCOMPARE(text->Height(), 14);
        // The clamped box must write and read back to the same text on a second pass.
        const QByteArray first = save(*scene);
        auto back = newScene();
        QCOMPARE(load(*back, first), TemplateRead::Loaded);
        QCOMPARE(save(*back), first);
        // Zooming in and back on the extreme box has no assertion; the test needs only that the
        // calls complete.
        back->SetViewScale(8);
        back->SetViewScale(1);
    }

    void savingAtAZoomWritesTheSameMillimetresAndPen()
    {
        auto scene = newScene();
        TCustomTool* text = scene->AddTool(std::make_unique<TptText>());
        text->SetBounds(93, 93, 135, 30);
        text->SetPen({clBlack, 12, Qt::SolidLine});
        const QByteArray atOne = save(*scene);
        // SetViewScale(2) doubles the pixel box. The 100 pixels that Left 93 stands for become
        // 200, and minus the 7-pixel offset that gives 193. The written millimetres and pen must
        // not change with the zoom.
        scene->SetViewScale(2);
        QCOMPARE(text->Left(), 193);
        QCOMPARE(save(*scene), atOne);
    }

    void penStylesOutsideTheFormatLeaveTheKeyOut()
    {
        auto scene = newScene();
        scene->AddTool(std::make_unique<TptText>())->SetPen({clBlack, 1, Qt::NoPen});
        scene->AddTool(std::make_unique<TptText>())->SetPen({clBlack, 1, Qt::DashDotDotLine});
        // Qt::NoPen has no border-style number in the format, so its key is left out.
        // DashDotDotLine is written as 3, and lenientValuesReadAsTheFormatSays reads 3 back as Qt
        // pen style 5.
        const auto doc = nlohmann::ordered_json::parse(SaveTemplate(*scene, k96));
        QVERIFY(!doc["kovra_item"][0].contains("v_BorderStyle"));
        QCOMPARE(doc["kovra_item"][1]["v_BorderStyle"].get<int>(), 3);
        // The key sits between "v_ShowBorder" and "v_BorderWidth".
        auto it = doc["kovra_item"][1].find("v_ShowBorder");
        QCOMPARE((++it).key(), std::string("v_BorderStyle"));
        QCOMPARE((++it).key(), std::string("v_BorderWidth"));
    }

    void numbersOfRealsKeepFifteenDigitsAndNoTrailingZero()
    {
        auto scene = newScene();
        scene->Width = 210.0;
        scene->Height = 28.310416666666665;
        scene->LeftMargin = -0.0;
        // Page sizes are written as strings. 28.310416666666665 has 17 significant digits and
        // rounds to 15 as 28.3104166666667. 210.0 loses its fraction, and -0.0 loses its sign.
        const auto doc = nlohmann::json::parse(SaveTemplate(*scene, k96));
        QCOMPARE(doc["kovra_scene"]["v_PageWidth"].get<std::string>(), std::string("210"));
        QCOMPARE(doc["kovra_scene"]["v_PageHeight"].get<std::string>(), std::string("28.3104166666667"));
        QCOMPARE(doc["kovra_scene"]["v_LeftMargin"].get<std::string>(), std::string("0"));
    }

    void writerUsesPointsUnderACommaLocale()
    {
        // Builds a German locale, whose decimal separator is a comma, into a temporary directory
        // and points LOCPATH at it. The test therefore relies on localedef rather than on
        // installed locales, and skips when neither works.
        const QString localedef = QStandardPaths::findExecutable(QStringLiteral("localedef"));
        if (localedef.isEmpty())
            QSKIP("localedef is not installed");
        QTemporaryDir dir;
        QProcess::execute(localedef, {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                      QStringLiteral("UTF-8"), dir.filePath(QStringLiteral("de_DE.UTF-8"))});
        const QByteArray oldPath = qgetenv("LOCPATH");
        qputenv("LOCPATH", QFile::encodeName(dir.path()));
        const std::string previous = std::setlocale(LC_ALL, nullptr);
        // On failure LOCPATH is put back before skipping, because QSKIP returns from the slot at
        // once.
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
            qputenv("LOCPATH", oldPath);
            QSKIP("no German locale could be made");
        }
        auto scene = threeElementScene();
        const QByteArray text = save(*scene);
        auto back = newScene();
        const TemplateRead read = load(*back, text);
        // Locale and LOCPATH are restored before any QCOMPARE. A failing comparison returns from
        // the slot, which would otherwise leave the comma locale in force for later tests.
        std::setlocale(LC_ALL, previous.c_str());
        qputenv("LOCPATH", oldPath);

        QCOMPARE(text, fixture("three_elements.json"));
        QCOMPARE(read, TemplateRead::Loaded);
        QCOMPARE(back->Height, 139.7);
    }

    void badTemplateLeavesPageAndElementsUntouched_data()
    {
        QTest::addColumn<QByteArray>("text");
        // Each row is a template the reader must refuse as a whole. The faults are bad JSON; a
        // wrong type at the root, scene, item list, item, column list or column; a word where a
        // number is due; an unknown colour name; undecodable picture data; and a list where text
        // is due.
        const QByteArray okItem = R"({"v_itemtype":1,"v_textCaption":"new"})";
        QTest::addRow("not JSON") << QByteArray(R"({"kovra_scene":{)");
        QTest::addRow("root is a list") << QByteArray(R"([{"kovra_scene":{}}])");
        QTest::addRow("root is a text") << QByteArray(R"("kovra_scene")");
        QTest::addRow("scene is a text") << QByteArray(R"({"kovra_scene":"page"})");
        QTest::addRow("item list is an object") << QByteArray(R"({"kovra_item":{"v_itemtype":1}})");
        QTest::addRow("an item is not an object") << QByteArray(R"({"kovra_item":[)" + okItem + R"(,7]})");
        // The bad value is in the last item, after a valid page width and a valid item, so any
        // change made before the failure is found would show in the checks.
        QTest::addRow("a word for a number in the last item")
            << QByteArray(R"({"kovra_scene":{"v_PageWidth":"99"},"kovra_item":[)" + okItem +
                          R"(,{"v_itemtype":1,"v_Left":"abc"}]})");
        QTest::addRow("a word for a page number") << QByteArray(R"({"kovra_scene":{"v_LbRowCount":"two"}})");
        QTest::addRow("an unknown colour identifier")
            << QByteArray(R"({"kovra_item":[{"v_itemtype":4,"v_barLineColor":"clPink"}]})");
        QTest::addRow("column list is a text")
            << QByteArray(R"({"kovra_item":[{"v_itemtype":2,"v_gridColCount":2,"kovra_gridcol":"x"}]})");
        QTest::addRow("a column is not an object")
            << QByteArray(R"({"kovra_item":[{"v_itemtype":2,"v_gridColCount":2,"kovra_gridcol":[{},3]}]})");
        QTest::addRow("a picture that is no picture")
            << QByteArray(R"({"kovra_item":[{"v_itemtype":5,"v_image":"AAAAAAAA"}]})");
        QTest::addRow("a list where a text is read") << QByteArray(R"({"kovra_item":[{"v_itemtype":1,"v_textCaption":[1]}]})");
    }

    void badTemplateLeavesPageAndElementsUntouched()
    {
        QFETCH(QByteArray, text);
        auto scene = newScene();
        markPage(*scene);
        // Rejected must leave each field that markPage set, and its single kept element, exactly
        // as they were.
        QCOMPARE(load(*scene, text), TemplateRead::Rejected);
        QCOMPARE(scene->Orientation, poLandscape);
        QCOMPARE(scene->Width, 111.0);
        QCOMPARE(scene->Height, 222.0);
        QCOMPARE(scene->LeftMargin, 3.0);
        QCOMPARE(scene->LbWidth, 55.0);
        QCOMPARE(scene->LbRowCount, 4);
        QCOMPARE(scene->ToolList().Count(), 1);
        QCOMPARE(scene->ToolList()[0]->Caption(), QStringLiteral("kept"));
    }

    void blankTextReadsAsNothing_data()
    {
        QTest::addColumn<QString>("text");
        // A null QString and text of only blanks and line ends both count as blank.
        QTest::addRow("empty") << QString();
        QTest::addRow("blanks and line ends") << QStringLiteral(" \r\n\t ");
    }

    void blankTextReadsAsNothing()
    {
        QFETCH(QString, text);
        auto scene = newScene();
        markPage(*scene);
        // Blank text returns Empty and keeps page and elements, yet the module and way names
        // passed in are still stored on the scene.
        QCOMPARE(LoadTemplate(*scene, text, QStringLiteral("M"), QStringLiteral("W"), k96, true), TemplateRead::Empty);
        QCOMPARE(scene->Width, 111.0);
        QCOMPARE(scene->ToolList().Count(), 1);
        QCOMPARE(scene->ModuleName, QStringLiteral("M"));
        QCOMPARE(scene->WayName(), QStringLiteral("W"));
    }

    void firstOfTwoEqualKeysWins()
    {
        auto scene = newScene();
        // Duplicate keys at every depth: in the scene, in an item, and whole kovra_item and
        // kovra_scene keys at the root. The first of each wins. The later scene text and the
        // Alignment text oops are never read, and the repeated v_itemtype 2 does not turn the text
        // element into a grid.
        const QByteArray text = R"({"kovra_scene":{"v_PageWidth":"100","v_PageWidth":"300"},)"
                                R"("kovra_item":[{"v_itemtype":1,"v_textCaption":"first","v_textCaption":"second",)"
                                R"("v_itemtype":2,"v_Alignment":5,"v_Alignment":"oops"}],)"
                                R"("kovra_item":[{"v_itemtype":2},{"v_itemtype":2}],)"
                                R"("kovra_scene":"not even an object"})";
        QCOMPARE(load(*scene, text), TemplateRead::Loaded);
        QCOMPARE(scene->Width, 100.0);
        QCOMPARE(scene->ToolList().Count(), 1);
        QCOMPARE(scene->ToolList()[0]->ToolType(), ttText);
        QCOMPARE(scene->ToolList()[0]->Caption(), QStringLiteral("first"));
        QCOMPARE(scene->ToolList()[0]->Alignment(), 5);
    }

    // Objects that repeat the keys of the object before them at the same depth, as a template's
    // elements and columns do, and objects that leave that order.
    void firstOfTwoEqualKeysWinsInObjectsAlike_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("read");
        // Each row gives input text and the compact dump expected once later duplicates are
        // dropped. The rows vary whether the keys follow the order of the object before at the
        // same depth, and the result must be the same either way.
        QTest::addRow("a key seen before, in the order of the object before")
            << QByteArray(R"([{"a":1,"b":2,"c":3},{"a":4,"b":5,"a":6,"c":7}])")
            << QByteArray(R"([{"a":1,"b":2,"c":3},{"a":4,"b":5,"c":7}])");
        QTest::addRow("the key just taken again") << QByteArray(R"([{"a":1,"b":2},{"a":3,"a":4,"b":5}])")
                                                  << QByteArray(R"([{"a":1,"b":2},{"a":3,"b":5}])");
        QTest::addRow("another order from the first key") << QByteArray(R"([{"a":1,"b":2},{"b":3,"a":4,"b":5,"a":6}])")
                                                          << QByteArray(R"([{"a":1,"b":2},{"b":3,"a":4}])");
        QTest::addRow("more keys than the object before") << QByteArray(R"([{"a":1},{"a":2,"b":3,"a":4,"b":5,"c":6}])")
                                                          << QByteArray(R"([{"a":1},{"a":2,"b":3,"c":6}])");
        QTest::addRow("fewer keys than the object before") << QByteArray(R"([{"a":1,"b":2,"c":3},{"a":4},{"a":5,"b":6,"b":7}])")
                                                           << QByteArray(R"([{"a":1,"b":2,"c":3},{"a":4},{"a":5,"b":6}])");
        QTest::addRow("an object far smaller than the one before, with an object in it")
            << QByteArray(R"([{"a":{"x":1},"b":2,"c":3,"d":4,"e":5},{"a":{"x":1}},{"a":{"x":2,"x":3}}])")
            << QByteArray(R"([{"a":{"x":1},"b":2,"c":3,"d":4,"e":5},{"a":{"x":1}},{"a":{"x":2}}])");
        QTest::addRow("alike objects under other parents") << QByteArray(R"({"x":[{"k":1,"v":2}],"y":[{"k":3,"k":4,"v":5}]})")
                                                           << QByteArray(R"({"x":[{"k":1,"v":2}],"y":[{"k":3,"v":5}]})");
        // Builds a 100-key object k0 to k99, and a second object with the same keys that repeats
        // k0 right after k49 and ends by repeating k99 and k50. kept is the second object without
        // the repeats.
        QByteArray many = "[{";
        QByteArray again = "{";
        QByteArray kept = "{";
        for (int i = 0; i < 100; ++i) {
            const QByteArray member = "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i);
            many += (i ? "," : "") + member;
            kept += (i ? "," : "") + member;
            again += (i ? "," : "") + member;
            if (i == 49)
                again += ",\"k0\":-1";
        }
        again += ",\"k99\":-1,\"k50\":-1}";
        QTest::addRow("many keys, out of order halfway") << many + "}," + again + "]" << many + "}," + kept + "}]";
    }

    void firstOfTwoEqualKeysWinsInObjectsAlike()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, read);
        Json out;
        // ParseFirstKeyWins reports success as a bool and fills out with the tree. Its compact
        // dump is then compared with the expected text.
        QVERIFY(ParseFirstKeyWins(std::string_view(text.constData(), size_t(text.size())), out));
        QCOMPARE(QByteArray::fromStdString(out.dump()), read);
    }

    void shapesAndUnknownKindsMakeNoElement()
    {
        auto scene = newScene();
        // Item types 3, 9 and 0 make no element but do not reject the template. The two texts
        // around them keep their order in ToolList.
        const QByteArray text = R"({"kovra_item":[{"v_itemtype":1,"v_textCaption":"a"},{"v_itemtype":3},)"
                                R"({"v_itemtype":9},{"v_itemtype":0},{"v_itemtype":1,"v_textCaption":"b"}]})";
        QCOMPARE(load(*scene, text), TemplateRead::Loaded);
        QCOMPARE(scene->ToolList().Count(), 2);
        QCOMPARE(scene->ToolList()[0]->Caption(), QStringLiteral("a"));
        QCOMPARE(scene->ToolList()[1]->Caption(), QStringLiteral("b"));
    }

    void columnsBeyondTheColumnCountAreIgnored()
    {
        QByteArray cols;
        for (int i = 0; i < 7; ++i)
            cols += (i ? "," : "") + QByteArray("{\"v_field\":\"f") + QByteArray::number(i) + "\"}";
        auto scene = newScene();
        QCOMPARE(load(*scene, R"({"kovra_item":[{"v_itemtype":2,"v_gridColCount":5,"kovra_gridcol":[)" + cols + "]}]}"),
                 TemplateRead::Loaded);
        const auto* grid = tool<TptGrid>(*scene, 0);
        QCOMPARE(grid->ColCount(), 5);
        QCOMPARE(grid->Column(0).Field, QStringLiteral("f0"));
        QCOMPARE(grid->Column(4).Field, QStringLiteral("f4"));
    }

    void columnsWithoutEntryKeepTheirDefaults()
    {
        auto scene = newScene();
        // Counts and column values given as strings are read as numbers, and the precision text
        // 3.7 is truncated to 3. Columns 1 and 2 have no entry and keep width 10, header alignment
        // 4 and precision -1.
        QCOMPARE(load(*scene, R"({"kovra_item":[{"v_itemtype":2,"v_gridColCount":"3",)"
                              R"("kovra_gridcol":[{"v_width":"10","v_sum":"1","v_precision":"3.7"}]}]})"),
                 TemplateRead::Loaded);
        const auto* grid = tool<TptGrid>(*scene, 0);
        QCOMPARE(grid->ColCount(), 3);
        QCOMPARE(grid->Column(0).Width, 10.0);
        QVERIFY(grid->Column(0).Sum);
        QCOMPARE(grid->Column(0).Precision, 3);
        QCOMPARE(grid->Column(2).Width, 10.0);
        QCOMPARE(grid->Column(2).HeadAlign, 4);
        QCOMPARE(grid->Column(2).Precision, -1);
    }

    void hugeTableCountsAreKeptWithinTheDialogLimit()
    {
        auto scene = newScene();
        // INT_MAX columns and 1e300 rows are both capped at 1000 rather than rejected or wrapped.
        QCOMPARE(load(*scene, R"({"kovra_item":[{"v_itemtype":2,"v_gridColCount":2147483647,)"
                              R"("v_gridRowCount":1e300}]})"),
                 TemplateRead::Loaded);
        const auto* grid = tool<TptGrid>(*scene, 0);
        QCOMPARE(grid->ColCount(), 1000);
        QCOMPARE(grid->RowCount(), 1000);
    }

    void lenientValuesReadAsTheFormatSays_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("expected");
        // Each row holds one key and value inside a text item, the property to read back, and its
        // expected value as text.
        QTest::addRow("a text holding a number is a number") << QByteArray(R"("v_Alignment":"7")") << "Alignment" << "7";
        QTest::addRow("an integer from a real text is truncated") << QByteArray(R"("v_order":"-3.7")") << "Order" << "-3";
        QTest::addRow("an integer from a real is truncated") << QByteArray(R"("v_textPageRows":3.99)") << "PageRows" << "3";
        QTest::addRow("a number read as text is its decimal text") << QByteArray(R"("v_textCaption":12.5)") << "Caption" << "12.5";
        QTest::addRow("a whole number read as text") << QByteArray(R"("v_textField":-40)") << "Field" << "-40";
        QTest::addRow("a flag is set by 1") << QByteArray(R"("v_WordWrap":1)") << "WordWrap" << "1";
        QTest::addRow("a flag is set by the text 1") << QByteArray(R"("v_WordWrap":"1")") << "WordWrap" << "1";
        // Only 1, true or the text 1 sets a flag; 2 reads as unset.
        QTest::addRow("a flag is not set by 2") << QByteArray(R"("v_WordWrap":2)") << "WordWrap" << "0";
        QTest::addRow("true is 1") << QByteArray(R"("v_WordWrap":true)") << "WordWrap" << "1";
        QTest::addRow("false read as text is 0") << QByteArray(R"("v_textField":false)") << "Field" << "0";
        QTest::addRow("null is missing") << QByteArray(R"("v_Alignment":null)") << "Alignment" << "0";
        QTest::addRow("a missing visibility hides the element") << QByteArray(R"("v_order":0)") << "ItemVisible" << "0";
        // The rows with alignment 9, border style 7, angle 4 and text source 5 show that
        // out-of-range values are not stored, and the element keeps its own value.
        QTest::addRow("alignment 9 is ignored") << QByteArray(R"("v_Alignment":9)") << "Alignment" << "1";
        QTest::addRow("border style 7 leaves the pen solid") << QByteArray(R"("v_BorderStyle":7)") << "PenStyle" << "1";
        QTest::addRow("border style 3 is dash-dot-dot") << QByteArray(R"("v_BorderStyle":3)") << "PenStyle" << "5";
        QTest::addRow("angle 4 is ignored") << QByteArray(R"("v_Angle":4)") << "Angle" << "0";
        // 4278190085 is 0xFF000005 read as unsigned. Stored as a signed TColor it becomes
        // 4278190085 - 4294967296 = -16777211.
        QTest::addRow("a colour written unsigned") << QByteArray(R"("v_BackColor":4278190085)") << "BackColor" << "-16777211";
        QTest::addRow("a text source out of range is ignored") << QByteArray(R"("v_textDataSource":5)") << "TextSource" << "0";
    }

    void lenientValuesReadAsTheFormatSays()
    {
        QFETCH(QByteArray, item);
        QFETCH(QString, property);
        auto scene = newScene();
        QCOMPARE(load(*scene, R"({"kovra_item":[{"v_itemtype":1,)" + item + "}]}"), TemplateRead::Loaded);
        const auto* t = tool<TptText>(*scene, 0);
        // Every property is turned into text so one expected column serves ints, flags and
        // strings. An unknown property name fails at the contains check rather than quietly
        // comparing an empty value.
        const QHash<QString, QString> values{
            {"Alignment", QString::number(t->Alignment())},
            {"Order", QString::number(t->Order)},
            {"PageRows", QString::number(t->PageRows)},
            {"Caption", t->Caption()},
            {"Field", t->Field},
            {"WordWrap", QString::number(t->WordWrap())},
            {"ItemVisible", QString::number(t->ItemVisible)},
            {"PenStyle", QString::number(t->Pen().Style)},
            {"Angle", QString::number(t->Angle())},
            {"BackColor", QString::number(t->Brush().Color)},
            {"TextSource", QString::number(t->TextSource())},
        };
        QVERIFY(values.contains(property));
        QTEST(values.value(property), "expected");
    }

    void missingSceneReadsAsAnEmptyPage()
    {
        auto scene = newScene();
        // A template with no kovra_scene still loads, and page sizes and label counts drop to zero
        // rather than keeping newScene's 210 by 297.
        QCOMPARE(load(*scene, R"({"v_module":"x"})"), TemplateRead::Loaded);
        QCOMPARE(scene->Width, 0.0);
        QCOMPARE(scene->Height, 0.0);
        QCOMPARE(scene->LbWidth, 0.0);
        QCOMPARE(scene->LbRowCount, 0);
        QCOMPARE(scene->LbColCount, 0);
        QCOMPARE(scene->ToolList().Count(), 0);
    }

    void barcodeLineColourReadsIdentifierHexOrDecimal_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("color");
        // Identifiers match in any letter case. A leading $ marks hexadecimal, so $00123456 and
        // decimal 1193046 are both 0x123456. -16777208 is the signed form of 0xFF000008, which the
        // next test names clWindowText.
        QTest::addRow("identifier") << "clBlack" << 0;
        QTest::addRow("identifier in another case") << "CLRED" << 0x0000FF;
        QTest::addRow("hexadecimal") << "$00123456" << 0x123456;
        QTest::addRow("decimal") << "1193046" << 0x123456;
        QTest::addRow("negative decimal") << "-16777208" << static_cast<int>(0xFF000008u);
    }

    void barcodeLineColourReadsIdentifierHexOrDecimal()
    {
        QFETCH(QString, text);
        auto scene = newScene();
        QCOMPARE(load(*scene, QByteArray("{\"kovra_item\":[{\"v_itemtype\":4,\"v_barLineColor\":\"") + text.toUtf8() + "\"}]}"),
                 TemplateRead::Loaded);
        QTEST(static_cast<int>(tool<TptBarCode>(*scene, 0)->LineColor()), "color");
    }

    void colourTextNamesKnownColoursAndHexesTheRest_data()
    {
        QTest::addColumn<int>("color");
        QTest::addColumn<QString>("text");
        // Named colours from clBlack up to clMenuBar at 0xFF00001E, and clNone, are written by
        // name. Other values are written as $ and eight hex digits, including system index
        // 0xFF000019, which has no name. TextToColor must turn each text back into the same value.
        QTest::addRow("black") << 0 << "clBlack";
        QTest::addRow("window text") << static_cast<int>(0xFF000008u) << "clWindowText";
        QTest::addRow("menu bar, the last system colour") << static_cast<int>(0xFF00001Eu) << "clMenuBar";
        QTest::addRow("none") << 0x1FFFFFFF << "clNone";
        QTest::addRow("an unnamed colour") << 0x123456 << "$00123456";
        QTest::addRow("system index 25 has no name") << static_cast<int>(0xFF000019u) << "$FF000019";
    }

    void colourTextNamesKnownColoursAndHexesTheRest()
    {
        QFETCH(int, color);
        QTEST(ColorToText(color), "text");
        QCOMPARE(TextToColor(ColorToText(color)), std::optional<TColor>(color));
    }

    void stringsEscapeOnlyQuotesBackslashesAndControls()
    {
        auto scene = newScene();
        scene->ModuleName = QString::fromUtf8("a\"b\\c/d\x01\x1f\x7f\b\f\n\r\t合计");
        const QByteArray text = save(*scene);
        QVERIFY2(text.startsWith(QByteArray("{\"v_module\":\"a\\\"b\\\\c/d\\u0001\\u001f\x7f\\b\\f\\n\\r\\t") +
                                 QString::fromUtf8("合计").toUtf8() + "\""),
                 text.constData());
    }

    // The writer writes the text straight out; it must be what a compact dump of the same tree
    // gives, for every kind of value: texts with marks, controls and characters beyond the basic
    // plane, reals with and without fractions, negative and large numbers.
    void writtenTextIsTheCompactDumpOfItsOwnTree()
    {
        auto scene = threeElementScene();
        // A quote, backslash, slash and controls, a character outside the basic plane given as a
        // UTF-16 surrogate pair, and a CJK character.
        scene->ModuleName = QString::fromUtf16(u"q\"\\/\x01\x7f\t\U00020000\u5408");
        scene->Height = 28.310416666666665;
        auto* text = tool<TptCustomText>(*scene, 0);
        text->SetCaption(QString::fromUtf16(u"\u00e9\r\n\x1f end"));
        text->SetBounds(-7, 3, 121, 33);
        text->SetPen({0x0000FF, 3, Qt::DashDotLine});
        auto* bar = tool<TptBarCode>(*scene, 1);
        bar->SetZoom(87.5);
        // A box near both int limits, together with a width of one million pixels, covers large
        // and negative numbers.
        bar->SetBounds(INT_MAX - 200, INT_MIN + 5, 1000000, 17);
        const std::string written = SaveTemplate(*scene, k96);
        const auto tree = nlohmann::ordered_json::parse(written);
        // An indent of -1 gives a compact dump, and the replace handler substitutes invalid UTF-8
        // instead of throwing. The writer's text must equal that dump character for character.
        QCOMPARE(QString::fromStdString(tree.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)),
                 QString::fromStdString(written));
        // A fractional zoom of 1.7 gives pixel sizes that are not whole multiples, and the written
        // text must still equal its own compact dump.
        scene->SetViewScale(1.7);
        const std::string zoomed = SaveTemplate(*scene, k96);
        QCOMPARE(QString::fromStdString(nlohmann::ordered_json::parse(zoomed).dump()), QString::fromStdString(zoomed));
    }

    void printPathReaderKeepsTheSceneZoom()
    {
        // The print path's reader keeps the scene's zoom and draws elements at it.
        auto scene = newScene();
        scene->SetViewScale(2);
        // The last argument false selects the print path. The scene keeps zoom 2 and each loaded
        // element gets scale 2, while load passes true.
        QCOMPARE(LoadTemplate(*scene, QString::fromUtf8(fixture("three_elements.json")), QStringLiteral("M"),
                              QStringLiteral("W"), k96, false),
                 TemplateRead::Loaded);
        QCOMPARE(scene->ViewScale(), 2.0);
        QCOMPARE(scene->ToolList()[0]->Scale(), 2.0);
    }
};

// QTEST_MAIN supplies main, which creates the application and runs every slot. The moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TemplateFormatTest)
#include "test_printlib_template.moc"
