/*
 * Builds print scenes and host tables in code for the preview tests, with element boxes given in
 * millimetres on the 96-dpi designer screen. Tables go into the shared GridList registry by name,
 * and the grids and data texts made here read the "items" table unless their Grid is set
 * afterwards. newScene makes an A4 scene by default, to which addGrid and addText add elements
 * that place then positions.
 */
#pragma once
// Scenes and host tables built in code, with element boxes given in millimetres.
#include "printengine.h"
#include "registry.h"
#include "scene.h"

#include <QStringList>
#include <cmath>
#include <memory>

namespace fixture {

// The designer screen the element boxes are made for.
inline constexpr double kPpm = 96 / 25.4;

inline void place(corlith::TCustomTool& tool, double x, double y, double w, double h)
{
    // Millimetres become designer pixels, rounded, then the box is widened by the engine's margin
    // and minimum size; e.g. x = 10 mm gives lround(37.795) = 38 px, less kBoxMargin.
    tool.SetBounds(int(std::lround(x * kPpm)) - corlith::kBoxMargin, int(std::lround(y * kPpm)) - corlith::kBoxMargin,
                   int(std::lround(w * kPpm)) + corlith::kMinBoxSize, int(std::lround(h * kPpm)) + corlith::kMinBoxSize);
}

// A host table: the field names in row 0, then the rows.
inline corlith::TStringGrid* addTable(const QString& name, const QStringList& fields, const QList<QStringList>& rows)
{
    // One row more than the data, for the field names in row 0; e.g. 25 items make a 26 x 3 table.
    corlith::GridList().Add(name, static_cast<int>(rows.size()) + 1, static_cast<int>(fields.size()));
    corlith::TStringGrid* grid = corlith::GridList().Find(name);
    for (int c = 0; c < fields.size(); ++c)
        grid->SetCell(c, 0, fields[c]);
    // Data row r goes to grid row r + 1; a row shorter than the fields leaves its last cells as
    // Add made them.
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            grid->SetCell(c, r + 1, rows[r][c]);
    return grid;
}

// Line items "items": No, Name, Amount = n.5 for row n.
inline corlith::TStringGrid* addItems(int rows)
{
    QList<QStringList> data;
    for (int i = 1; i <= rows; ++i)
        data << QStringList{QString::number(i), QStringLiteral("item %1").arg(i), QString::number(i) + QStringLiteral(".5")};
    return addTable(QStringLiteral("items"), {QStringLiteral("No"), QStringLiteral("Name"), QStringLiteral("Amount")}, data);
}

inline std::unique_ptr<corlith::TprintScene> newScene(double width = 210, double height = 297)
{
    auto scene = std::make_unique<corlith::TprintScene>(QStringLiteral("test"), width, height);
    // The label size equals the page size.
    scene->Width = width;
    scene->Height = height;
    scene->LbWidth = width;
    scene->LbHeight = height;
    return scene;
}

// A table of the three item fields; the amount column is summed.
inline corlith::TptGrid* addGrid(corlith::TprintScene& scene, int rowCount, bool showHead, bool showSum,
                                 bool showTotal, bool fullnull)
{
    // The scene takes the element over through the unique_ptr; the returned pointer stays owned by
    // the scene.
    auto* g = static_cast<corlith::TptGrid*>(scene.AddTool(std::make_unique<corlith::TptGrid>()));
    g->Grid = QStringLiteral("items");
    g->SetRowCount(rowCount);
    g->SetShowHead(showHead);
    g->GridHeadRow = 1;
    g->GridHeadHeight = 8;
    g->ShowSum = showSum;
    g->ShowTotal = showTotal;
    g->Fullnull = fullnull;
    g->SumCol = 2;
    g->SetColCount(3);
    const char* fields[] = {"No", "Name", "Amount"};
    const double widths[] = {15, 60, 40};
    for (int i = 0; i < 3; ++i) {
        g->Column(i).Field = QLatin1String(fields[i]);
        g->Column(i).Caption = QLatin1String(fields[i]);
        g->Column(i).Width = widths[i];
    }
    // Column 2 is Amount, matching SumCol, and its sums show 2 decimals.
    g->Column(2).Sum = true;
    g->Column(2).Precision = 2;
    return g;
}

inline corlith::TptText* addText(corlith::TprintScene& scene, corlith::TTextSource source, const QString& captionOrField,
                                 int displayMode = 0)
{
    auto* t = static_cast<corlith::TptText*>(scene.AddTool(std::make_unique<corlith::TptText>()));
    t->SetTextSource(source);
    // Constant and date-time texts carry the caption; every other source reads the field from
    // "items".
    if (source == corlith::tsConst || source == corlith::tsDateTime)
        t->SetCaption(captionOrField);
    else {
        t->Grid = QStringLiteral("items");
        t->Field = captionOrField;
    }
    t->DisplayMode = displayMode;
    return t;
}

} // namespace fixture
