// Templates come from the service and the public gallery: absurd label counts, table sizes and head
// rows must read, page and draw in bounded time on screen and on a printer page.
#include "scenefixture.h"
#include "templateformat.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QtTest>

using namespace corlith;

namespace {

const PixelDensity k96{fixture::kPpm, fixture::kPpm};

// A 100 x 80 mm page of `across` x `down` label cells, each with a data text and a table over "items".
QString hostileTemplate(const QString& down, const QString& across, const QString& rowCount, const QString& headRow)
{
    return QStringLiteral(
               R"({"v_module":"m","kovra_scene":{"v_PageWidth":"100","v_PageHeight":"80","v_LbWidth":"100",)"
               R"("v_LbHeight":"80","v_LbRowCount":"%1","v_LbColCount":"%2"},"kovra_item":[)"
               R"({"v_itemtype":1,"v_itemvisable":1,"v_Left":2,"v_Top":2,"v_Width":40,"v_Height":6,)"
               R"("v_textDataSource":1,"v_textTable":"items","v_textField":"Name","v_textdisplaymode":1},)"
               R"({"v_itemtype":2,"v_itemvisable":1,"v_ShowBorder":1,"v_Left":2,"v_Top":10,"v_Width":90,)"
               R"("v_Height":60,"v_gridTable":"items","v_gridRowCount":%3,"v_gridColCount":2,"v_gridShowHead":1,)"
               R"("v_gridShowSum":1,"v_gridShowTotal":1,"v_gridSumCol":1,"v_gridHeadRow":%4,"v_gridHeadheight":6,)"
               R"("kovra_gridcol":[{"v_field":"Name","v_caption":"N","v_width":50},)"
               R"({"v_field":"Amount","v_caption":"A","v_width":40,"v_sum":1,"v_precision":2}]}]})")
        .arg(down, across, rowCount, headRow);
}

} // namespace

class HostileTemplateTest : public QObject {
    Q_OBJECT

private slots:
    void init() { GridList().Clear(); }
    void cleanup() { GridList().Clear(); }

    void hostileValuesPageAndDrawInBoundedTime_data()
    {
        QTest::addColumn<QString>("down");
        QTest::addColumn<QString>("across");
        QTest::addColumn<QString>("rowCount");
        QTest::addColumn<QString>("headRow");
        QTest::addColumn<int>("lbRows");
        QTest::addColumn<int>("lbCols");
        QTest::addColumn<int>("tableRows");
        QTest::addColumn<int>("headRows");

        // Label counts: 0 is taken as 1 and kept as written; beyond 100 they are cut to it.
        QTest::addRow("labels 0 x 0") << "0" << "0" << "10" << "1" << 0 << 0 << 10 << 1;
        QTest::addRow("labels 1 x 1") << "1" << "1" << "10" << "1" << 1 << 1 << 10 << 1;
        QTest::addRow("labels 100 x 1") << "100" << "1" << "10" << "1" << 100 << 1 << 10 << 1;
        QTest::addRow("labels 1000 x 1000") << "1000" << "1000" << "10" << "1" << 100 << 100 << 10 << 1;
        QTest::addRow("labels 65536 x 65536") << "65536" << "65536" << "10" << "1" << 100 << 100 << 10 << 1;
        QTest::addRow("labels negative") << "-5" << "-2147483648" << "10" << "1" << 0 << 0 << 10 << 1;
        // Head rows: negative, none, above the row count.
        QTest::addRow("head row negative") << "1" << "1" << "10" << "-2147483648" << 1 << 1 << 10 << 0;
        QTest::addRow("head row 0") << "1" << "1" << "10" << "0" << 1 << 1 << 10 << 0;
        QTest::addRow("head row above rows") << "1" << "1" << "10" << "2147483647" << 1 << 1 << 10 << 10;
        QTest::addRow("head row = rows") << "1" << "1" << "4" << "4" << 1 << 1 << 4 << 4;
        // Table sizes beyond the bound.
        QTest::addRow("table 65536 rows") << "2" << "2" << "65536" << "1" << 2 << 2 << 1000 << 1;
        QTest::addRow("table 0 rows") << "1" << "1" << "0" << "1" << 1 << 1 << 0 << 0;
    }

    void hostileValuesPageAndDrawInBoundedTime()
    {
        QFETCH(QString, down);
        QFETCH(QString, across);
        QFETCH(QString, rowCount);
        QFETCH(QString, headRow);
        QFETCH(int, lbRows);
        QFETCH(int, lbCols);
        QFETCH(int, tableRows);
        QFETCH(int, headRows);

        fixture::addItems(25);
        TprintScene scene(QStringLiteral("m"), 210, 297);
        scene.NewScene();
        QCOMPARE(LoadTemplate(scene, hostileTemplate(down, across, rowCount, headRow), QStringLiteral("m"), QString(),
                              k96, true),
                 TemplateRead::Loaded);
        QCOMPARE(scene.LbRowCount, lbRows);
        QCOMPARE(scene.LbColCount, lbCols);
        auto* grid = static_cast<TptGrid*>(scene.ToolList()[1]);
        QCOMPARE(grid->RowCount(), tableRows);
        QCOMPARE(grid->GridHeadRow, headRows);

        // What is read is written back as read.
        TprintScene again(QStringLiteral("m"), 210, 297);
        again.NewScene();
        const std::string saved = SaveTemplate(scene, k96);
        QCOMPARE(LoadTemplate(again, QString::fromStdString(saved), QStringLiteral("m"), QString(), k96, true),
                 TemplateRead::Loaded);
        QCOMPARE(SaveTemplate(again, k96), saved);

        QElapsedTimer clock;
        clock.start();
        TPrintEngine engine(fixture::kPpm, fixture::kPpm);
        engine.RefreshPaging(scene);
        const int pages = engine.PageCount();
        // 25 rows, the text alone takes one row a label cell: never more pages than rows and a total.
        QVERIFY2(pages >= 1 && pages <= 26, qPrintable(QString::number(pages)));

        QImage image(200, 160, QImage::Format_RGB32);
        for (int page = 1; page <= pages; ++page) {
            image.fill(Qt::white);
            QPainter painter(&image);
            engine.SetPageRows(scene, page);
            engine.DrawPage(scene, painter, 0.5, page, image.rect());
        }

        QTemporaryDir dir;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setResolution(150);
        printer.setOutputFileName(dir.filePath(QStringLiteral("hostile.pdf")));
        printer.setPageSize(QPageSize(QSizeF(100, 80), QPageSize::Millimeter));
        printer.setPageMargins(QMarginsF(0, 0, 0, 0));
        {
            QPainter painter(&printer);
            engine.RefreshPaging(scene);
            for (int page = 1; page <= pages; ++page) {
                if (page > 1)
                    printer.newPage();
                engine.SetPageRows(scene, page);
                engine.DrawPage(scene, painter, 1, page, painter.viewport());
            }
        }
        qInfo("%d page(s) previewed and printed in %lld ms", pages, static_cast<long long>(clock.elapsed()));
        // Not a speed measure: a guard against a template that makes every client hang.
        QVERIFY2(clock.elapsed() < 60000, "a hostile template took more than a minute");
    }
};

QTEST_MAIN(HostileTemplateTest)
#include "test_hostile_templates.moc"
