/*
 * Implements the definition box: a delegate paints each dropped-down row at a fixed height, with
 * its text cut short before the mark column and, on a highlighted row other than the prompt (row
 * 0), a rounded delete mark holding a red X at its right end. The constructor installs that
 * delegate and an event filter on the popup's viewport. The filter turns a mouse release inside a
 * row's MarkRect into deleteRequested(row) and swallows the release. Entries after the prompt
 * carry their definition as item data, and DefinitionAt reads it back.
 */
#include "documents/statistics/statcombo.h"
#include "documents/statistics/statlogic.h"

#include "core/qtext.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {
// Left padding of the entry text, in pixels.
constexpr int kTextIndent = 2;

class MarkDelegate : public QStyledItemDelegate {
public:
    MarkDelegate(int itemHeight, QObject* parent) : QStyledItemDelegate(parent), height_(itemHeight) {}

    // Keeps the style's width but gives every row height_, which UseMarkDelegate may change later.
    QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex& i) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(o, i);
        s.setHeight(height_);
        return s;
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Hover counts as highlighted, so the mark follows the mouse; the constructor turns on the
        // view's mouse tracking so that hover states arrive.
        const bool highlighted = option.state & (QStyle::State_Selected | QStyle::State_MouseOver);
        p->save();
        p->fillRect(option.rect, highlighted ? option.palette.highlight() : option.palette.base());
        p->setPen(highlighted ? option.palette.highlightedText().color() : option.palette.text().color());
        p->setFont(option.font);
        // The text ends kMarkWidth short of the right edge so it never runs under the mark: a
        // 232-px row leaves 232 - 2 - 25 = 205 px for text.
        const QRect textRect = option.rect.adjusted(kTextIndent, 0, -DefinitionCombo::kMarkWidth, 0);
        p->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, textRect.width()));
        // Row 0 is the prompt and never gets a mark.
        if (highlighted && index.row() > 0) {
            const QRect mark = DefinitionCombo::MarkRect(option.rect);
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(QColor(0xC0, 0xC0, 0xC0));
            p->setBrush(option.palette.button());
            p->drawRoundedRect(QRectF(mark).adjusted(1.5, 2.5, -2.5, -2.5), 4, 4);
            QFont f = option.font;
            // The X is four pixels smaller than the row font, or 10 px when the font is sized in
            // points (pixelSize() is -1 then), and never below 6 px.
            f.setPixelSize(qMax(6, f.pixelSize() > 0 ? f.pixelSize() - 4 : 10));
            p->setFont(f);
            p->setPen(Qt::red);
            p->drawText(mark.adjusted(0, 2, 0, 0), Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("X"));
        }
        // Undoes the pen, brush, font and antialiasing set above.
        p->restore();
    }

    // Row height, written directly by UseMarkDelegate.
    int height_;
};
} // namespace

DefinitionCombo::DefinitionCombo(QWidget* parent) : QComboBox(parent)
{
    // Rows are six pixels shorter than the box itself, and at least 1 px tall.
    UseMarkDelegate(qMax(1, height() - 6));
    // Releases are caught on the viewport, where the filter can consume them before the view
    // treats them as a choice.
    view()->viewport()->installEventFilter(this);
    view()->setMouseTracking(true);
}

QRect DefinitionCombo::MarkRect(const QRect& entry)
{
    QRect r = entry;
    // The rightmost kMarkWidth pixels. An entry from x 0 to 231 gives a mark starting at 231 + 1 -
    // 25 = 207.
    r.setLeft(entry.right() + 1 - kMarkWidth);
    return r;
}

void DefinitionCombo::UseMarkDelegate(int itemHeight)
{
    // The delegate is already ours, so only its height changes.
    if (auto* mine = dynamic_cast<MarkDelegate*>(itemDelegate())) {
        mine->height_ = itemHeight;
        return;
    }
    QAbstractItemDelegate* old = itemDelegate();
    setItemDelegate(new MarkDelegate(itemHeight, this));
    // Only a delegate that this box owns is deleted, and the deletion is deferred.
    if (old && old->parent() == this)
        old->deleteLater();
}

void DefinitionCombo::Fill(const QString& prompt, const Json& definitions)
{
    // Blocks currentIndexChanged during the refill, so listeners (such as the page's stored
    // choice) see no changes from loading.
    const QSignalBlocker block(this);
    clear();
    addItem(prompt);
    // A value that is not an array leaves only the prompt.
    if (definitions.is_array())
        for (const Json& d : definitions)
            AddDefinition(d);
    setCurrentIndex(0);
}

void DefinitionCombo::AddDefinition(const Json& definition)
{
    addItem(stats::DefinitionTitle(definition), QVariant::fromValue(definition));
}

Json DefinitionCombo::DefinitionAt(int index) const
{
    // The prompt (0) and out-of-range indexes give a null Json.
    if (index < 1 || index >= count())
        return Json();
    return itemData(index).value<Json>();
}

bool DefinitionCombo::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == view()->viewport() && e->type() == QEvent::MouseButtonRelease) {
        const auto* me = static_cast<QMouseEvent*>(e);
        const QPoint pos = me->position().toPoint();
        const QModelIndex index = view()->indexAt(pos);
        // Only rows after the prompt, and only releases inside the mark; any other release is left
        // to the normal choosing.
        if (index.isValid() && index.row() > 0 && MarkRect(view()->visualRect(index)).contains(pos)) {
            const int row = index.row();
            hidePopup();
            emit deleteRequested(row);
            // Consuming the release keeps the combo from selecting the row whose removal was just
            // requested.
            return true;
        }
    }
    return QComboBox::eventFilter(watched, e);
}
