/*
 * Gathers the client's shared helpers: finding controls by name, painting rounded panels and popup
 * menu items, and moving data between JSON arrays, string grids and record sets. It also sizes
 * grid columns, saves their layout in an ini file, and makes time stamps and document numbers.
 * Grid helpers treat row 0 as the title row, and several stop at the first row whose cell is
 * empty. The column layout is read and written per ini section, keyed by each column's UserRole
 * header name.
 */
#include "core/helpers.h"
#include "core/formats.h"
#include "core/qtext.h"
#include "core/recordset.h"
#include "core/webrequest.h"

#include "common/inifile.h"
#include "common/jsonvalue.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QStyle>
#include <QStyleOptionMenuItem>
#include <QTableView>
#include <QTimeZone>
#include <QWidget>
#include <cmath>
#include <stdexcept>

namespace {

// Folds only ASCII A–Z, so names that differ in the case of other letters do not match, and
// strings of different lengths never match.
bool asciiEqualsIgnoreCase(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x >= 'A' && x <= 'Z') x = static_cast<char16_t>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char16_t>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

class RoundPanelPainter : public QObject {
public:
    using QObject::QObject;
    // Returning true for paint events stops the widget's own painting, and the rounded panel is
    // drawn in its place.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            PaintRoundPanel(static_cast<QWidget*>(watched));
            return true;
        }
        return false;
    }
};

} // namespace

QWidget* FindNamedControl(QWidget* parent, const QString& name)
{
    if (!parent)
        return nullptr;
    // Searches depth-first in child order. Each child is tested before its descendants, and child
    // windows such as dialogs are skipped together with their contents.
    for (QObject* child : parent->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isWindow())
            continue;
        if (asciiEqualsIgnoreCase(w->objectName(), name))
            return w;
        if (QWidget* found = FindNamedControl(w, name))
            return found;
    }
    return nullptr;
}

void PaintRoundPanel(QWidget* panel)
{
    QPainter p(panel);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(panel->palette().color(QPalette::Highlight), 2);
    p.setPen(pen);
    p.setBrush(panel->palette().color(QPalette::ToolTipBase));
    // Inset 4 at the top-left and 8 at the bottom-right: a 100×60 panel gets a rounded box from
    // (4,4) to (92,52).
    QRectF r(QPointF(4, 4), QPointF(panel->width() - 8, panel->height() - 8));
    p.drawRoundedRect(r, 5, 5);
}

void InstallRoundPanelPainter(QWidget* panel)
{
    // The filter is a child of the panel, so it is deleted along with the panel.
    panel->installEventFilter(new RoundPanelPainter(panel));
}

void JsonToStringGrid(StringGrid& grid, const Json& array)
{
    // An empty or non-array value leaves the grid as it was.
    if (!array.is_array() || array.empty())
        return;
    const Json& first = array.front();
    if (!first.is_object())
        throw std::runtime_error("JsonToStringGrid: element is not an object");
    // The first element fixes the size: [{"a":1,"b":2},{"a":3,"b":4}] gives 2 columns and 3 rows,
    // with titles "a" and "b" in row 0.
    grid.setColCount(static_cast<int>(first.size()));
    grid.setRowCount(static_cast<int>(array.size()) + 1);
    int c = 0;
    for (auto it = first.begin(); it != first.end(); ++it, ++c)
        grid.setCell(0, c, qtext::fromUtf8(it.key()));
    int r = 1;
    for (const Json& element : array) {
        if (!element.is_object())
            throw std::runtime_error("JsonToStringGrid: element is not an object");
        int col = 0;
        // Members are placed by position, not matched to the titles in row 0. A non-object element
        // or a null member throws after the earlier rows were already written.
        for (auto it = element.begin(); it != element.end(); ++it, ++col) {
            if (it->is_null())
                throw std::runtime_error("JsonToStringGrid: null member " + it.key());
            grid.setCell(r, col, JsonText(*it));
        }
        ++r;
    }
}

Json StringGridToJson(const StringGrid& grid)
{
    Json out = Json::array();
    // A grid with only a title row, or none, gives an empty array.
    if (grid.rowCount() <= 1)
        return out;
    int txt1 = -1;
    for (int c = 0; c < grid.colCount(); ++c)
        if (grid.column(c).key == QLatin1String("txt1")) {
            txt1 = c;
            break;
        }
    // Stops at the first row whose first cell is empty and skips rows whose txt1 cell is empty.
    // Hidden columns are left out, and every value goes out as a string.
    for (int r = 1; r < grid.rowCount(); ++r) {
        if (grid.cell(r, 0).isEmpty())
            break;
        if (txt1 >= 0 && grid.cell(r, txt1).isEmpty())
            continue;
        Json row = Json::object();
        for (int c = 0; c < grid.colCount(); ++c) {
            const auto& col = grid.column(c);
            if (!col.visible)
                continue;
            row[qtext::utf8(col.key)] = qtext::utf8(grid.cell(r, c));
        }
        out.push_back(std::move(row));
    }
    return out;
}

QString SumGridColumn(const StringGrid& grid, int col)
{
    if (col < 0 || col >= grid.colCount())
        return QStringLiteral("0");
    double total = 0;
    // Stops at the first empty cell and counts unreadable text as 0: the cells "1.5", "2", "x",
    // "", "9" sum to 3.5.
    for (int r = 1; r < grid.rowCount(); ++r) {
        const QString cell = grid.cell(r, col);
        if (cell.isEmpty())
            break;
        total += qtext::toNumber(cell).value_or(0.0);
    }
    // An overflowing total is reported as "0".
    if (!std::isfinite(total))
        return QStringLiteral("0");
    return qtext::formatNumber(total);
}

void AutoSizeGridColumns(StringGrid& grid)
{
    QFontMetrics fm(grid.font());
    // Measures the title row and at most the next 11 rows; each column gets its widest text plus
    // 15.
    const int rows = qMin(grid.rowCount(), 12);
    for (int c = 0; c < grid.colCount(); ++c) {
        int widest = 0;
        for (int r = 0; r < rows; ++r)
            widest = qMax(widest, fm.horizontalAdvance(grid.cell(r, c)));
        grid.column(c).width = widest + 15;
    }
}

void FitGridColumns(StringGrid& grid)
{
    if (grid.colCount() < 2) {
        if (grid.colCount() == 1)
            grid.column(0).width = grid.width() - 35;
        return;
    }
    QFontMetrics fm(grid.font());
    // Only data rows 1 to 11 are measured, so a grid with no data rows keeps its widths.
    const int lastRow = qMin(grid.rowCount() - 1, 11);
    for (int c = 0; c < grid.colCount(); ++c) {
        int w = 0;
        for (int r = 1; r <= lastRow; ++r) {
            int x = fm.horizontalAdvance(qtext::trim(grid.cell(r, c)));
            const int titleWidth = fm.horizontalAdvance(grid.column(c).title);
            // A wider title wins with 5 added, and the width then adds another 5: text 40 with
            // title 50 gives 60.
            if (titleWidth > x)
                x = titleWidth + 5;
            if (x > w) {
                w = x + 5;
                grid.column(c).width = w;
            }
        }
    }
    int sum = 0;
    for (int c = 0; c < grid.colCount(); ++c)
        if (grid.column(c).visible)
            sum += grid.column(c).width;
    // Any slack goes to column 0: a 500-wide grid whose visible columns sum to 300 gives column 0
    // another 165.
    if (sum < grid.width() - 32)
        grid.column(0).width += grid.width() - 35 - sum;
}

int KeepColumnTextsWhole(QTableView* grid)
{
    // sizeHintForColumn is protected in QTableView but public in QAbstractItemView, so it is
    // called through the base pointer.
    QAbstractItemView* view = grid;
    QHeaderView* titles = grid->horizontalHeader();
    // Room for the vertical scroll bar too, which a longer list shows.
    int width = 2 * grid->frameWidth() + grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid);
    if (grid->verticalHeader()->isVisible())
        width += grid->verticalHeader()->width();
    for (int c = 0; c < titles->count(); ++c) {
        if (grid->isColumnHidden(c))
            continue;
        const int need = qMax(view->sizeHintForColumn(c), titles->isVisible() ? titles->sectionSizeHint(c) : 0);
        // Columns are only widened, never narrowed. The returned width is what the view needs to
        // show all of them whole.
        if (grid->columnWidth(c) < need)
            grid->setColumnWidth(c, need);
        width += grid->columnWidth(c);
    }
    return width;
}

namespace {
constexpr int kMaxSavedColumnWidth = 10000;
} // namespace

bool GridLayoutSaved(const QString& section, const QString& file)
{
    // Opens the file only to test whether the section exists.
    return IniFile(qtext::utf8(file)).sectionExists(qtext::utf8(section));
}

void GridLayout(QTableView* grid, const QString& section, bool load, const QString& file)
{
    if (!grid)
        return;
    IniFile ini(qtext::utf8(file));
    QHeaderView* header = grid->horizontalHeader();
    const std::string sec = qtext::utf8(section);
    const int count = header->count();
    QAbstractItemModel* model = grid->model();
    // A column without a UserRole name is keyed by its position, for example "col3", so reordering
    // the model changes which entry it reads.
    auto keyOf = [model](int logical) {
        const QString name = model ? model->headerData(logical, Qt::Horizontal, Qt::UserRole).toString() : QString();
        return name.isEmpty() ? "col" + std::to_string(logical) : qtext::utf8(name);
    };
    if (load) {
        if (!ini.sectionExists(sec))
            return;
        // Place columns in saved visual order, then restore widths.
        QVector<QPair<int, int>> order; // (visual, logical)
        for (int logical = 0; logical < count; ++logical) {
            const QString v = qtext::fromUtf8(ini.readString(sec, keyOf(logical)));
            const QStringList parts = v.split(QLatin1Char(','));
            // Entries must have the form "visual,width"; anything else leaves that column as it
            // is.
            if (parts.size() != 2)
                continue;
            bool ok1 = false, ok2 = false;
            const int visual = parts[0].toInt(&ok1);
            const int width = parts[1].toInt(&ok2);
            if (!ok1 || !ok2)
                continue;
            order.push_back({visual, logical});
            // A width no screen could show (a damaged or hand-edited file) keeps the grid's own.
            if (width > 0 && width <= kMaxSavedColumnWidth)
                header->resizeSection(logical, width);
        }
        // Moving in ascending visual order keeps earlier placements in place. Saved entries col0
        // "2,80", col1 "0,120" and col2 "1,60" put logical 1 first, then 2, then 0.
        std::sort(order.begin(), order.end());
        for (const auto& [visual, logical] : order)
            if (visual >= 0 && visual < count)
                header->moveSection(header->visualIndex(logical), visual);
        return;
    }
    std::vector<std::pair<std::string, std::string>> columns;
    for (int logical = 0; logical < count; ++logical)
        columns.emplace_back(keyOf(logical), std::to_string(header->visualIndex(logical)) + "," + std::to_string(header->sectionSize(logical)));
    // Saves every column's visual position and width as "visual,width".
    ini.replaceSection(sec, columns);
}

void DrawPopupMenuItem(QPainter* painter, const QRect& rect, const QString& caption, bool selected, int fontSize)
{
    // Colours are written $BBGGRR in the look we follow: $ED9564 and $F4FDFD.
    painter->fillRect(rect, selected ? QColor(0x64, 0x95, 0xED) : QColor(0xFD, 0xFD, 0xF4));
    QFont f = painter->font();
    // A size of zero or less keeps the painter's font size.
    if (fontSize > 0)
        f.setPointSize(fontSize);
    painter->setFont(f);
    painter->setPen(Qt::black);
    const QFontMetrics fm(f);
    // The baseline sits 5 below the top plus the ascent, so the top of the text is 5 pixels in.
    painter->drawText(QPoint(rect.left() + 5, rect.top() + 5 + fm.ascent()), caption);
}

void PopupMenuStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    // The hand belongs to the menu alone: it goes with the menu, wherever the menu is closed from.
    if (qobject_cast<QMenu*>(widget))
        widget->setCursor(Qt::PointingHandCursor);
}

void PopupMenuStyle::unpolish(QWidget* widget)
{
    if (qobject_cast<QMenu*>(widget))
        widget->unsetCursor();
    QProxyStyle::unpolish(widget);
}

void PopupMenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const
{
    if (element == CE_MenuItem) {
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
            if (item->menuItemType != QStyleOptionMenuItem::Separator) {
                QString caption = item->text;
                const int tab = caption.indexOf(QLatin1Char('\t'));
                // Text after a tab, the shortcut, is not drawn.
                if (tab >= 0)
                    caption.truncate(tab);
                DrawPopupMenuItem(painter, item->rect, caption, item->state & State_Selected, fontSize_);
                return;
            }
        }
    }
    // Separators and every other element keep the base style's drawing.
    QProxyStyle::drawControl(element, option, painter, widget);
}

void ApplyDateFormats()
{
    // Resets to the built-in defaults, whatever was applied before.
    formats::apply(formats::Settings{});
}

bool JsonToDataSet(RecordSet& set, const Json& array)
{
    using FT = RecordSet::FieldType;
    set.clearRecords();
    // The set is already cleared, so a non-array leaves it empty and still reports success.
    if (!array.is_array())
        return true;
    for (const Json& element : array) {
        QVector<QVariant> values(set.fields().size());
        for (int f = 0; f < set.fields().size(); ++f) {
            const auto& field = set.fields()[f];
            // Calculated fields, and every field of a non-object element, stay null; the element
            // still adds a record.
            if (field.calculated || !element.is_object())
                continue;
            auto it = element.find(qtext::utf8(field.name));
            // A missing or null member leaves the field null rather than zero or empty.
            if (it == element.end() || it->is_null())
                continue;
            const Json& v = *it;
            switch (field.type) {
            case FT::String:
                values[f] = JsonText(v);
                break;
            case FT::Integer:
                if (const auto n = jsonv::wholeNumber(v))
                    values[f] = *n;
                break;
            case FT::Float:
                if (v.is_number())
                    values[f] = v.get<double>();
                else if (v.is_string())
                    if (auto n = num::parse(v.get<std::string>()))
                        values[f] = *n;
                break;
            // Numbers count as true when non-zero. Only "true" or "false", in any case, convert
            // from text; other text stays null.
            case FT::Boolean:
                if (v.is_boolean())
                    values[f] = v.get<bool>();
                else if (v.is_number())
                    values[f] = v.get<double>() != 0;
                else if (v.is_string()) {
                    const QString s = qtext::fromUtf8(v.get<std::string>());
                    if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                        values[f] = true;
                    else if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
                        values[f] = false;
                }
                break;
            }
        }
        set.append(values);
    }
    // Moves the cursor to the first record, so readers start there.
    set.first();
    return true;
}

QString ApiTimeStampAt(const QDateTime& local)
{
    // The wall-clock fields are read as UTC, so the machine's zone setting has no effect; a fixed
    // 28800 seconds is then subtracted.
    const QDateTime asUtc(local.date(), local.time(), Qt::UTC);
    return QString::number(asUtc.toSecsSinceEpoch() - 28800);
}

QString ApiTimeStamp() { return ApiTimeStampAt(QDateTime::currentDateTime()); }

QString NewDocNoAt(const QDateTime& local)
{
    // Twelve digits of the time plus two random digits from 10 to 98, because bounded excludes its
    // upper limit: 14 characters in all.
    return formats::formatDateTime(local, QStringLiteral("yyMMddHHmmss"))
        + QString::number(QRandomGenerator::global()->bounded(10, 99));
}

QString NewDocNo() { return NewDocNoAt(QDateTime::currentDateTime()); }
