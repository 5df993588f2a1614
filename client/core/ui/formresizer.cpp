#include "core/ui/formresizer.h"
#include "core/data.h"
#include "core/ui/editicons.h"
#include "core/ui/sidebar.h"
#include "core/ui/titlebar.h"

#include "common/fontfaces.h"
#include "common/numbers.h"

#include <climits>
#include <cmath>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

namespace {
QString& family()
{
    static QString f = fontfaces::InterfaceFamilies().constFirst();
    return f;
}

// Combo-box rows as tall as the box says.
class ItemHeightDelegate : public QStyledItemDelegate {
public:
    ItemHeightDelegate(int h, QObject* parent) : QStyledItemDelegate(parent), h_(h) {}
    QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex& i) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(o, i);
        s.setHeight(h_);
        return s;
    }
    int h_;
};

bool isDesigned(const QWidget* w)
{
    const QString n = w->objectName();
    return !n.isEmpty() && !n.startsWith(QLatin1String("qt_"));
}
} // namespace

QString UiFontFamily() { return family(); }
void SetUiFontFamily(const QString& f) { family() = f; }

QStringList UiFontFamilies()
{
    QStringList families = fontfaces::InterfaceFamilies();
    families.removeAll(family());
    families.prepend(family());
    return families;
}

int RoundHalfEven(double v)
{
    // Values from outside (settings, the service) may be anything: saturate instead of overflowing.
    if (std::isnan(v))
        return 0;
    const double r = num::roundHalfEven(v);
    if (r >= double(INT_MAX))
        return INT_MAX;
    if (r <= double(INT_MIN))
        return INT_MIN;
    return static_cast<int>(r);
}

QFont UiFont(int pixelSize, bool bold)
{
    QFont f;
    f.setFamilies(UiFontFamilies());
    f.setPixelSize(qMax(1, pixelSize));
    f.setBold(bold);
    return f;
}

TFormResizer::TFormResizer(QWidget* owner) : owner_(owner)
{
    if (!owner)
        throw EResizerException("TFormResizer created without an owner");
}

void TFormResizer::CaptureLayout()
{
    if (captured_)
        return;
    captured_ = true;
    width_ = owner_->width();
    height_ = owner_->height();
    for (QWidget* w : owner_->findChildren<QWidget*>()) {
        if (!isDesigned(w) || w->isWindow())
            continue;
        if (auto* title = qobject_cast<TitleBar*>(w->parentWidget()); title && title->LaysOut(w))
            continue;
        entries_.push_back(std::make_unique<TSingleResizer>(w, this));
    }
}

void TFormResizer::ScaleControls()
{
    if (!captured_)
        return;
    if (EnforceMinSize && (owner_->width() < width_ || owner_->height() < height_))
        owner_->resize(qMax(owner_->width(), width_), qMax(owner_->height(), height_));
    const double sx = width_ ? double(owner_->width()) / width_ : 1.0;
    const double sy = height_ ? double(owner_->height()) / height_ : 1.0;
    for (auto& e : entries_) {
        e->ScaleControl(sx, sy, owner_->width(), owner_->height());
        if (OnPostResize && e->control())
            OnPostResize(this, e->control(), sx, sy);
    }
}

TSingleResizer::TSingleResizer(QWidget* control, TFormResizer* owner)
    : control_(control), owner_(owner), resizeFont_(owner->ResizeFonts)
{
    if (!control)
        throw EResizerException("TSingleResizer created without a component link");
    if (!owner)
        throw EResizerException("TSingleResizer created without a parent form link");
    bounds_ = control->geometry();
    // A control without a font of its own takes the form's, even when a style sheet would
    // otherwise keep the application font on it.
    const QFont f = control->testAttribute(Qt::WA_SetFont) ? control->font() : owner->owner()->font();
    fontPixels_ = f.pixelSize() > 0 ? f.pixelSize() : RoundHalfEven(f.pointSizeF() * control->logicalDpiY() / 72.0);
    formWidth_ = owner->recordedSize().width();
    formHeight_ = owner->recordedSize().height();
    if (auto* grid = qobject_cast<QTableView*>(control)) {
        rowHeight_ = grid->verticalHeader()->defaultSectionSize();
        titleHeight_ = grid->horizontalHeader()->height();
        for (int c = 0; c < grid->horizontalHeader()->count(); ++c) {
            columnsGiven_.push_back(grid->horizontalHeader()->sectionSize(c));
            columnWidths_.push_back(columnsGiven_.back());
        }
    }
    if (auto* tabs = qobject_cast<QTabWidget*>(control))
        tabHeight_ = tabs->tabBar()->sizeHint().height();
}

namespace {
// Rows and titles of a grid are never lower than their text: a designed 22-pixel row under a
// 21-pixel font would cut every cell. Titles take the grid's font as well.
void fitGridToFont(QTableView* grid, int fontPixels, int rowHeight, int titleHeight)
{
    const QFont f = UiFont(qMax(1, fontPixels));
    const int need = QFontMetrics(f).height() + 4;
    // The titles are drawn with their viewport's font, which does not always follow the
    // header's (a window shown on X11 kept the application's 9-point font there).
    for (QHeaderView* header : {grid->horizontalHeader(), grid->verticalHeader()}) {
        header->setFont(f);
        header->viewport()->setFont(f);
    }
    grid->verticalHeader()->setMinimumSectionSize(qMin(grid->verticalHeader()->minimumSectionSize(), need));
    grid->verticalHeader()->setDefaultSectionSize(qMax(rowHeight, need));
    grid->horizontalHeader()->setFixedHeight(qMax(titleHeight, need + 2));
}
} // namespace

void ColumnsFollowFont(QTableView* grid, int& widthsPixels, int fontPixels)
{
    if (widthsPixels > 0 && fontPixels > 0 && fontPixels != widthsPixels) {
        const double ratio = double(fontPixels) / widthsPixels;
        QHeaderView* header = grid->horizontalHeader();
        // The widths are read before any is changed: a new default size moves the sections that
        // still have the old one.
        QVector<int> widths(header->count());
        for (int c = 0; c < header->count(); ++c)
            widths[c] = header->sectionSize(c);
        header->setDefaultSectionSize(qMax(1, RoundHalfEven(header->defaultSectionSize() * ratio)));
        for (int c = 0; c < header->count(); ++c)
            if (!header->isSectionHidden(c))
                header->resizeSection(c, qMax(1, RoundHalfEven(widths[c] * ratio)));
    }
    widthsPixels = fontPixels;
}

void TSingleResizer::scaleColumns(QTableView* grid, double sx)
{
    if (!(sx > 0))
        return;
    QHeaderView* header = grid->horizontalHeader();
    const int count = header->count();
    columnWidths_.resize(count, header->defaultSectionSize() / columnsScale_);
    columnsGiven_.resize(count, -1);
    for (int c = 0; c < count; ++c) {
        if (header->isSectionHidden(c))
            continue;
        // Scaled from the recorded widths only, a column narrowed by hand or widened to what was
        // read came back at the recorded width once the window shrank and grew again.
        const int now = header->sectionSize(c);
        if (now != columnsGiven_[c])
            columnWidths_[c] = now / columnsScale_;
        const int width = qMax(1, RoundHalfEven(columnWidths_[c] * sx));
        header->resizeSection(c, width);
        columnsGiven_[c] = header->sectionSize(c);  // the header's least width may have held it up
    }
    columnsScale_ = sx;
}

void TSingleResizer::restoreRecorded(QWidget* c)
{
    c->setGeometry(bounds_);
    if (hasFont_ && resizeFont_)
        setFontPixels(c, fontPixels_);
    if (auto* grid = qobject_cast<QTableView*>(c)) {
        if (resizeFont_)
            fitGridToFont(grid, c->font().pixelSize() > 0 ? c->font().pixelSize() : fontPixels_, rowHeight_, titleHeight_);
        scaleColumns(grid, 1.0);
    }
    if (auto* combo = qobject_cast<QComboBox*>(c); combo && combo->lineEdit())
        combo->lineEdit()->setFont(combo->font());
}

void TSingleResizer::ScaleControl(double sx, double sy, int formWidth, int formHeight)
{
    QWidget* c = control_.data();
    if (!c)
        return;
    // Tick boxes of their own and those of list and grid items, and the arrows of drop-down boxes
    // and date boxes, as large as the text beside them.
    if ((qobject_cast<QCheckBox*>(c) || qobject_cast<QRadioButton*>(c) || qobject_cast<QAbstractItemView*>(c)
         || qobject_cast<QComboBox*>(c) || qobject_cast<QDateTimeEdit*>(c))
        && !c->property("fontSizedMarks").toBool()) {
        c->setStyle(ui::FontSizedMarks());
        c->setProperty("fontSizedMarks", true);
    }
    if (formWidth == formWidth_ && formHeight == formHeight_)
        restoreRecorded(c);
    else
        scaleTo(c, sx, sy);
    // A date box's calendar drops down as a window of its own, which takes the application's
    // font, not the box's: it shows its days as large as the box's date.
    if (auto* date = qobject_cast<QDateTimeEdit*>(c); date && date->calendarPopup())
        date->calendarWidget()->setFont(date->font());
}

void TSingleResizer::scaleTo(QWidget* c, double sx, double sy)
{
    const QRect r(resizeLeft_ ? RoundHalfEven(bounds_.x() * sx) : bounds_.x(),
                  resizeTop_ ? RoundHalfEven(bounds_.y() * sy) : bounds_.y(),
                  resizeWidth_ ? RoundHalfEven(bounds_.width() * sx) : bounds_.width(),
                  resizeHeight_ ? RoundHalfEven(bounds_.height() * sy) : bounds_.height());
    const int F = hasFont_ ? RoundHalfEven(owner_->DefFontSize * sy) : fontPixels_;
    if (hasFont_ && resizeFont_)
        setFontPixels(c, F);
    c->setGeometry(r);
    fitKind(c, F, r.height(), sx, sy);
}

void TSingleResizer::setFontPixels(QWidget* c, int px)
{
    QFont f = c->font();
    f.setFamilies(UiFontFamilies());
    f.setPixelSize(qMax(1, px));
    c->setFont(f);
}

void TSingleResizer::fitKind(QWidget* c, int F, int h, double sx, double sy)
{
    if (qobject_cast<QLabel*>(c)) {
        setFontPixels(c, F);
    } else if (auto* grid = qobject_cast<QTableView*>(c)) {
        setFontPixels(c, F);
        fitGridToFont(grid, F, qMax(1, RoundHalfEven(rowHeight_ * sy)), qMax(1, RoundHalfEven(titleHeight_ * sy)));
        scaleColumns(grid, sx);
        grid->viewport()->update();
    } else if (auto* combo = qobject_cast<QComboBox*>(c)) {
        // The edit of an editable combo draws the typed text and the hint in the combo's font.
        if (combo->lineEdit())
            combo->lineEdit()->setFont(combo->font());
        const int ih = qMax(1, h - 6);
        auto* d = dynamic_cast<ItemHeightDelegate*>(combo->itemDelegate());
        if (d)
            d->h_ = ih;
        else
            combo->setItemDelegate(new ItemHeightDelegate(ih, combo));
    } else if (auto* tabs = qobject_cast<QTabWidget*>(c)) {
        // Never lower than the tab's text, which the form's scale may have made larger than the
        // recorded height scaled.
        const int tabH = qMax(RoundHalfEven(tabHeight_ * sy), QFontMetrics(tabs->font()).height() + 8);
        tabs->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { height: %1px; }").arg(tabH));
    } else if (auto* edit = qobject_cast<QLineEdit*>(c)) {
        // An edit with a button: its trailing action is a square as tall as the box.
        if (!edit->actions().isEmpty()) {
            const double ratio = edit->property("dateEdit").toBool() ? 0.87 : 0.86;
            edit->setProperty("buttonImageWidth", RoundHalfEven(h * ratio));
        }
    } else if (auto* button = qobject_cast<QToolButton*>(c)) {
        const int iw = RoundHalfEven(h * 0.87);
        button->setIconSize(QSize(iw, iw));
        setFontPixels(c, F);
    } else if (auto* bar = qobject_cast<SideBar*>(c)) {
        bar->SetMetrics(F + 6, UiFont(F));
    } else if (auto* title = qobject_cast<TitleBar*>(c)) {
        title->SetCaptionFont(UiFont(F + 3));
    }
}

void FillBackground(QWidget* w, const QColor& colour)
{
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, colour);
    w->setPalette(pal);
}

void BeginPage(const Tf_data& session, QWidget* page, QSize designed, const QColor& background)
{
    FillBackground(page, background);
    page->setFont(UiFont(session.FontSize()));
    page->resize(designed);
}

void SetupDialog(const Tf_data& session, QWidget* dialog, TFormResizer& resizer, QSize designed)
{
    const int fontSize = session.FontSize();
    const double scale = session.UiScale();
    dialog->setFont(UiFont(fontSize));
    resizer.DefFontSize = fontSize;
    resizer.ResizeFonts = true;
    dialog->resize(designed);
    resizer.CaptureLayout();
    dialog->resize(RoundHalfEven(designed.width() * scale), RoundHalfEven(designed.height() * scale));
    resizer.ScaleControls();
}
