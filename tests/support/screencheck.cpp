/*
 * Inspects a laid-out widget tree for visible text faults and returns each one as a readable line;
 * an empty list means none was found. Only widgets that designed() accepts are checked. cutTexts
 * measures text against its widget. overlappingTexts and clippedTexts compare textRect rectangles
 * with other widgets and with ancestors, and wrongFonts compares fonts and indicator sizes with
 * the form's. elidedCells checks table cells, screenFaults joins three checks into one report, and
 * dropDownArrowFaults measures dark pixels in a grab of each date and combo box.
 */
#include "screencheck.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QImage>
#include <QStyleOptionComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTableView>
#include <QToolButton>

namespace testsupport {
namespace {
// isVisibleTo(root) ignores whether root itself is shown, so a form can be checked before it is on
// screen. Unnamed widgets and Qt's internal "qt_" children are left out.
bool designed(QWidget* w, QWidget* root)
{
    return w->isVisibleTo(root) && !w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_"));
}

// These are the widget kinds whose text the font, overlap and clipping checks read; a
// QPlainTextEdit is not among them.
bool isText(QWidget* w)
{
    return qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w)
           || qobject_cast<QLineEdit*>(w) || qobject_cast<QTableView*>(w) || qobject_cast<QAbstractSpinBox*>(w)
           || qobject_cast<QListWidget*>(w);
}

// A button that shows a sign ("✕", "…") rather than words: its glyph has a size of its own.
bool isSymbol(QWidget* w)
{
    // A button with no text is no sign. One with any letter or digit, such as "OK" or "✕ 2",
    // counts as words.
    auto* b = qobject_cast<QAbstractButton*>(w);
    if (!b || b->text().isEmpty())
        return false;
    for (const QChar c : b->text())
        if (c.isLetterOrNumber())
            return false;
    return true;
}

// Room the tick box or round button of a check box or radio button takes from its text.
int indicatorRoom(QAbstractButton* b)
{
    // Check and radio buttons lose the style's indicator width plus label spacing. Tool buttons
    // lose a fixed 6 pixels and other buttons 8.
    if (qobject_cast<QCheckBox*>(b))
        return b->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, b)
               + b->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, b);
    if (qobject_cast<QRadioButton*>(b))
        return b->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, b)
               + b->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, b);
    if (qobject_cast<QToolButton*>(b))
        return 6; // three pixels either side of the text
    return 8;
}

// The rectangle a text control's text takes, in root's coordinates.
QRect textRect(QWidget* w, QWidget* root)
{
    // Starts from the whole widget, and only labels narrow it. A wrapped label gets the contents
    // width and the height its text needs, capped at the contents height. A single-line label gets
    // its text size, aligned in the contents as the label aligns. Buttons, combo boxes, line edits
    // and spin boxes keep their full rectangle. Empty or picture labels, empty buttons and other
    // kinds give an empty rectangle, which the callers skip.
    QRect r = w->rect();
    if (auto* l = qobject_cast<QLabel*>(w)) {
        if (l->text().isEmpty() || !l->pixmap().isNull())
            return {};
        const QRect inner = l->contentsRect();
        if (l->wordWrap())
            r = QRect(inner.topLeft(), QSize(inner.width(), qMin(inner.height(), l->heightForWidth(inner.width()))));
        else
            r = QStyle::alignedRect(l->layoutDirection(), l->alignment(),
                                    QFontMetrics(l->font()).size(Qt::TextSingleLine, l->text()).boundedTo(inner.size()), inner);
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        if (b->text().isEmpty())
            return {};
    } else if (!qobject_cast<QComboBox*>(w) && !qobject_cast<QLineEdit*>(w) && !qobject_cast<QAbstractSpinBox*>(w)) {
        return {};
    }
    return QRect(w->mapTo(root, r.topLeft()), r.size());
}
} // namespace

// For each widget kind it finds the shown text and the width left for it, then reports text wider
// than that room. Text is also reported when its height exceeds the widget's height by more than
// 12 pixels. Wrapped labels and plain-text boxes are judged by height alone and never reach that
// last test. E.g. a 100-pixel check box whose indicator and spacing take 20 leaves a room of 80,
// so an 85-pixel text is reported.
QStringList cutTexts(QWidget* root)
{
    QStringList cut;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!designed(w, root))
            continue;
        const QFontMetrics fm(w->font());
        QString text;
        int room = w->width();
        const int roomHeight = w->height();
        if (auto* l = qobject_cast<QLabel*>(w)) {
            if (l->text().isEmpty() || !l->pixmap().isNull() || l->textFormat() == Qt::RichText)
                continue;
            if (l->wordWrap()) {
                if (l->heightForWidth(l->width()) > l->height())
                    cut << QStringLiteral("%1 needs %2 lines' height %3, has %4")
                               .arg(w->objectName())
                               .arg(l->heightForWidth(l->width()) / fm.lineSpacing())
                               .arg(l->heightForWidth(l->width()))
                               .arg(l->height());
                continue;
            }
            text = l->text();
            // "&(.)" also turns "&&" into "&", matching how the mnemonic shows it.
            if (l->buddy()) // "&N" shows as an underlined "N"
                text.replace(QRegularExpression(QStringLiteral("&(.)")), QStringLiteral("\\1"));
            const QMargins m = l->contentsMargins();
            room -= m.left() + m.right();
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            text = b->text();
            // Button text is always stripped of mnemonic ampersands, with or without a buddy.
            text.replace(QRegularExpression(QStringLiteral("&(.)")), QStringLiteral("\\1"));
            room -= indicatorRoom(b);
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            // An editable combo box with no current text shows its line edit's placeholder, so
            // that is measured instead.
            text = c->currentText().isEmpty() && c->isEditable() && c->lineEdit() ? c->lineEdit()->placeholderText()
                                                                                 : c->currentText();
            room -= 30; // the arrow
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
            // A multi-line box shows its first line down to the feet of its Chinese characters,
            // which reach half the font's descent below the baseline.
            const int need = int(memo->document()->documentMargin()) + fm.ascent() + fm.descent() / 2;
            // Without text there is no first line to cut, so an empty box is never reported.
            if (!memo->toPlainText().isEmpty() && need > memo->viewport()->height())
                cut << QStringLiteral("%1 first line needs %2px, has %3")
                           .arg(w->objectName())
                           .arg(need)
                           .arg(memo->viewport()->height());
            continue;
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            // A line edit that holds text gets an empty string and is skipped below; only an empty
            // edit's placeholder is measured.
            text = e->text().isEmpty() ? e->placeholderText() : QString();
            room -= 8;
            // The buttons of the edit's actions (a search button at its end) take room from the text.
            for (QToolButton* action : e->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
                if (action->isVisibleTo(e))
                    room -= action->width();
        } else {
            continue;
        }
        if (text.isEmpty() || text.contains(QLatin1Char('\n')))
            continue;
        // The message gives the font's full height, while the test compares ascent plus descent.
        if (fm.horizontalAdvance(text) > room || fm.ascent() + fm.descent() > roomHeight + 12)
            cut << QStringLiteral("%1 \"%2\" needs %3x%4, has %5x%6")
                       .arg(w->objectName(), text)
                       .arg(fm.horizontalAdvance(text))
                       .arg(fm.height())
                       .arg(room)
                       .arg(roomHeight);
    }
    return cut;
}

// Reports each text widget whose font family differs from `family`, or whose pixel size is below
// formPixels - step. E.g. with formPixels 16 and step 2, a 14-pixel font passes and a 13-pixel one
// fails. Indicators, checkable list items, table rows and header heights are also checked against
// the size of their text.
QStringList wrongFonts(QWidget* root, const QString& family, int formPixels, int step)
{
    QStringList wrong;
    auto check = [&](QWidget* w, const QString& name) {
        const QFont f = w->font();
        // QFont::pixelSize() is -1 for a font sized in points, so QFontInfo supplies the pixel
        // size actually resolved.
        const int pixels = f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize();
        if (f.family() != family || pixels < formPixels - step)
            wrong << QStringLiteral("%1 drawn in %2 %3px, the form's font is %4 %5px")
                         .arg(name, f.family())
                         .arg(pixels)
                         .arg(family)
                         .arg(formPixels);
    };
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!designed(w, root) || !isText(w))
            continue;
        // A sign has a size of its own; an empty label, a picture or a button that draws its
        // mark shows no text whose font could be read.
        auto* label = qobject_cast<QLabel*>(w);
        auto* button = qobject_cast<QAbstractButton*>(w);
        const bool noText = (label && (label->text().isEmpty() || !label->pixmap().isNull()))
                            || (button && button->text().isEmpty());
        if (!isSymbol(w) && !noText)
            check(w, w->objectName());
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w))) {
            // The tick box or round button grows with the text beside it.
            const bool radio = qobject_cast<QRadioButton*>(w);
            const int side = b->style()->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorHeight : QStyle::PM_IndicatorHeight, nullptr, b);
            // The indicator must reach three quarters of the text's ascent, less one. E.g. an
            // ascent of 20 needs 20*3/4-1 = 14 pixels.
            const int need = QFontMetrics(b->font()).ascent() * 3 / 4 - 1;
            if (side < need)
                wrong << QStringLiteral("%1 %2 %3px beside %4px text")
                             .arg(w->objectName(), radio ? QStringLiteral("round button") : QStringLiteral("tick box"))
                             .arg(side)
                             .arg(b->font().pixelSize());
        }
        if (auto* list = qobject_cast<QListWidget*>(w)) {
            // Tick boxes of the items grow with the items' text as well.
            for (int i = 0; i < list->count(); ++i)
                if (list->item(i)->flags() & Qt::ItemIsUserCheckable) {
                    // The test uses only the list's style and font, so the first checkable item
                    // settles it for all of them, and the loop breaks there.
                    const int side = list->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, list);
                    const int need = QFontMetrics(list->font()).ascent() * 3 / 4 - 1;
                    if (side < need)
                        wrong << QStringLiteral("%1 item tick box %2px beside %3px text").arg(w->objectName()).arg(side).arg(list->font().pixelSize());
                    break;
                }
        }
        if (auto* grid = qobject_cast<QTableView*>(w)) {
            const int need = QFontMetrics(grid->font()).height();
            if (grid->verticalHeader()->defaultSectionSize() < need)
                wrong << QStringLiteral("%1 rows %2px high under %3px text")
                             .arg(w->objectName())
                             .arg(grid->verticalHeader()->defaultSectionSize())
                             .arg(need);
            // Titles and row numbers are drawn with their header's viewport's font.
            if (grid->verticalHeader()->isVisibleTo(root))
                check(grid->verticalHeader()->viewport(), w->objectName() + QStringLiteral(" row numbers as drawn"));
            // A hidden header has no titles to measure, so its font and height are checked only
            // when visible.
            if (grid->horizontalHeader()->isVisibleTo(root)) {
                check(grid->horizontalHeader(), w->objectName() + QStringLiteral(" titles"));
                check(grid->horizontalHeader()->viewport(), w->objectName() + QStringLiteral(" titles as drawn"));
                if (grid->horizontalHeader()->height() < QFontMetrics(grid->horizontalHeader()->font()).height())
                    wrong << QStringLiteral("%1 titles %2px high under %3px text")
                                 .arg(w->objectName())
                                 .arg(grid->horizontalHeader()->height())
                                 .arg(QFontMetrics(grid->horizontalHeader()->font()).height());
            }
        }
    }
    return wrong;
}

// Collects the text rectangles of all text widgets and compares each pair once (j > i). A widget
// and its own descendant are never compared; e.g. a combo box's line edit lies inside the combo
// box. An overlap must exceed 1 pixel in both directions, so neighbours that only share an edge
// pass.
QStringList overlappingTexts(QWidget* root)
{
    QList<QPair<QWidget*, QRect>> texts;
    for (QWidget* w : root->findChildren<QWidget*>())
        if (designed(w, root) && isText(w))
            if (const QRect r = textRect(w, root); !r.isEmpty())
                texts.append({w, r});
    QStringList overlaps;
    for (int i = 0; i < texts.size(); ++i)
        for (int j = i + 1; j < texts.size(); ++j) {
            QWidget* a = texts[i].first;
            QWidget* b = texts[j].first;
            if (a->isAncestorOf(b) || b->isAncestorOf(a))
                continue;
            const QRect both = texts[i].second.intersected(texts[j].second);
            if (both.width() > 1 && both.height() > 1)
                overlaps << QStringLiteral("%1 and %2 overlap at %3,%4 %5x%6")
                                .arg(a->objectName(), b->objectName())
                                .arg(both.x())
                                .arg(both.y())
                                .arg(both.width())
                                .arg(both.height());
        }
    return overlaps;
}

// Walks up from the widget's parent to root, intersecting `shown` with each ancestor's rectangle
// and remembering the first ancestor that doesn't fully contain the text. Widgets without a text
// rectangle use their whole area. A widget inside a scroll area's viewport is skipped, since
// scrolling can bring it into view, and so is one that no ancestor cuts.
QStringList clippedTexts(QWidget* root)
{
    QStringList clipped;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!designed(w, root) || !isText(w))
            continue;
        QRect text = textRect(w, root);
        if (text.isEmpty())
            text = QRect(w->mapTo(root, QPoint(0, 0)), w->size());
        QRect shown = text;
        QWidget* by = nullptr;
        bool scrolled = false;
        // After root, p becomes null, so root is the last rectangle intersected.
        for (QWidget* p = w->parentWidget(); p && !scrolled; p = p == root ? nullptr : p->parentWidget()) {
            if (auto* area = qobject_cast<QAbstractScrollArea*>(p->parentWidget()); area && area->viewport() == p)
                scrolled = true;
            const QRect area(p->mapTo(root, QPoint(0, 0)), p->size());
            if (!area.contains(shown) && !by)
                by = p;
            shown &= area;
        }
        if (scrolled || !by)
            continue;
        // The cutting widget is named by its object name, or by its class name when it has none.
        clipped << QStringLiteral("%1 cut by %2: %3x%4 of %5x%6 shown")
                       .arg(w->objectName(), by->objectName().isEmpty() ? QString::fromLatin1(by->metaObject()->className()) : by->objectName())
                       .arg(shown.width())
                       .arg(shown.height())
                       .arg(text.width())
                       .arg(text.height());
    }
    return clipped;
}

// For each visible column it compares the title's size hint with its width, then each visible,
// non-empty cell's text width with its visual width less `inset`. E.g. a focus frame margin of 2
// gives an inset of 2*(2+1) = 6, leaving 94 of a 100-pixel cell. A cell's own FontRole font is
// used when the model gives one, and rows are reported counting from 1.
QStringList elidedCells(QTableView* grid)
{
    QStringList elided;
    const QAbstractItemModel* model = grid->model();
    QHeaderView* titles = grid->horizontalHeader();
    // The room a cell gives its text: the focus frame's margin and a pixel either side.
    const int inset = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
    for (int c = 0; c < model->columnCount(); ++c) {
        if (grid->isColumnHidden(c))
            continue;
        const QString title = model->headerData(c, Qt::Horizontal).toString();
        if (titles->isVisible() && titles->sectionSizeHint(c) > titles->sectionSize(c))
            elided << QStringLiteral("%1 title \"%2\" needs %3, has %4")
                          .arg(grid->objectName(), title)
                          .arg(titles->sectionSizeHint(c))
                          .arg(titles->sectionSize(c));
        for (int r = 0; r < model->rowCount(); ++r) {
            const QModelIndex i = model->index(r, c);
            const QString text = i.data().toString();
            if (text.isEmpty() || grid->isRowHidden(r))
                continue;
            const QFont font = i.data(Qt::FontRole).isValid() ? i.data(Qt::FontRole).value<QFont>() : grid->font();
            const int need = QFontMetrics(font).horizontalAdvance(text);
            const int room = grid->visualRect(i).width() - inset;
            if (need > room)
                elided << QStringLiteral("%1 row %2 \"%3\" needs %4, has %5").arg(grid->objectName()).arg(r + 1).arg(text).arg(need).arg(room);
        }
    }
    return elided;
}

// Returns empty when nothing is found, otherwise the name followed by one indented fault per line.
// A formPixels of 0 or less turns the font checks off.
QString screenFaults(QWidget* root, const QString& name, const QString& family, int formPixels, int step)
{
    QStringList faults = cutTexts(root) + overlappingTexts(root);
    if (formPixels > 0)
        faults += wrongFonts(root, family, formPixels, step);
    if (faults.isEmpty())
        return {};
    return name + QStringLiteral(":\n  ") + faults.join(QStringLiteral("\n  "));
}

// The drop-down arrows of the date boxes and combo boxes are drawn as large as the boxes' text:
// the widest run of dark pixels in the right-hand part of each box is at least two fifths of the text's
// ascent (the style's own arrow is 8 pixels beside any text), and the date boxes show their dates whole.
QString dropDownArrowFaults(QWidget* page, const QString& where)
{
    QStringList faults;
    QList<QWidget*> boxes;
    // Date boxes are also checked, while visible, for a cut date and for a calendar font smaller
    // than the box's.
    for (auto* d : page->findChildren<QDateEdit*>()) {
        boxes << d;
        // The arrow leaves the date its room.
        if (auto* edit = d->findChild<QLineEdit*>(); edit && d->isVisible()
            && QFontMetrics(edit->font()).horizontalAdvance(edit->text()) > edit->width())
            faults << QStringLiteral("%1: %2 cuts \"%3\"").arg(where, d->objectName(), edit->text());
        // Its calendar, a window of its own, writes the days as large as the box writes the date.
        if (d->isVisible() && QFontInfo(d->calendarWidget()->font()).pixelSize() < QFontInfo(d->font()).pixelSize())
            faults << QStringLiteral("%1: %2's calendar in %3 px text beside its %4 px date")
                          .arg(where, d->objectName())
                          .arg(QFontInfo(d->calendarWidget()->font()).pixelSize())
                          .arg(QFontInfo(d->font()).pixelSize());
    }
    for (auto* c : page->findChildren<QComboBox*>())
        boxes << c;
    // Hidden boxes and those under 8 pixels high are skipped.
    for (QWidget* box : boxes) {
        if (!box->isVisible() || box->height() < 8)
            continue;
        // grab() renders the box into a pixmap, so the pixels are those the box itself draws,
        // whatever covers it on screen.
        const QImage shot = box->grab().toImage();
        const int h = shot.height();
        // Right of the text: of a date box's edit, of the part where a combo box writes its choice.
        int from = 0;
        // An editable combo box also has a line edit, so it takes this branch; only non-editable
        // ones use the style's edit-field rectangle.
        if (auto* edit = box->findChild<QLineEdit*>())
            from = edit->geometry().right() + 1;
        else if (auto* combo = qobject_cast<QComboBox*>(box)) {
            QStyleOptionComboBox option;
            option.initFrom(combo);
            from = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).right() + 1;
        }
        // Inside the frame, the middle half of the height.
        int left = shot.width(), right = -1;
        // Scans from `from` to 4 pixels short of the right edge, over rows h/4 to 3h/4 (rows 6 to
        // 17 for a 24-pixel box). It keeps the outermost columns that hold a pixel with a gray
        // value under 130.
        for (int x = from; x < shot.width() - 4; ++x)
            for (int y = h / 4; y < h * 3 / 4; ++y)
                if (qGray(shot.pixel(x, y)) < 130) {
                    left = qMin(left, x);
                    right = qMax(right, x);
                }
        // E.g. an ascent of 15 needs 15*2/5 = 6 pixels. With no dark pixel, right stays -1 and
        // left the image width, so the width is negative and shows as 0.
        const int need = box->fontMetrics().ascent() * 2 / 5;
        if (right - left + 1 < need)
            faults << QStringLiteral("%1: %2's arrow %3 px wide beside %4 px text")
                          .arg(where, box->objectName())
                          .arg(qMax(0, right - left + 1))
                          .arg(box->fontMetrics().height());
    }
    // Empty when no box has a fault.
    return faults.join(QLatin1Char('\n'));
}

} // namespace testsupport
