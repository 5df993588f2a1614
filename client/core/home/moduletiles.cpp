/*
 * Builds the on-screen parts that module pages share. Rounded tiles are painted with a fill and an
 * optional border. A scroll area lays tiles out through a FlowLayout on an inner panel and filters
 * them by category. A strip of category links sits on an inner row that the arrow pictures slide
 * sideways. TileFlow keeps its own ordered list beside the layout, so tiles must go through
 * AddTile and RemoveTile for TileByHint and ShowCategory to see them. Pictures are drawn in code
 * on a 64 by 64 grid and scaled to the requested size by shell::DrawOnGrid.
 */
#include "core/home/moduletiles.h"
#include "core/home/hometexts.h"
#include "core/shell/icons.h"
#include "core/ui/flowlayout.h"
#include "core/ui/linklabel.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>

namespace home {

// --- ModuleTile ---------------------------------------------------------------------------

ModuleTile::ModuleTile(const QString& id, const QString& category, const QString& title, QWidget* parent)
    : TmyObjectPanel(parent), hint_(id)
{
    // An id of "42" gives the object name "pnl42", while the hint keeps the bare id.
    setObjectName(QStringLiteral("pnl") + id);
    ExtStr = category;
    ExtStr2 = title;
    setFrameShape(QFrame::NoFrame);
    setIsRound(true);
}

void ModuleTile::SetColours(const QColor& fill, const QColor& border)
{
    fill_ = fill;
    border_ = border;
    // paintEvent reads fill_ and border_, so the tile must repaint for new colours to show.
    update();
}

void ModuleTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Round() holds twice the radius because SetRadius stores radius * 2, so halving it gives the
    // corner radius: SetRadius(8) stores 16 and draws with r = 8.
    const double r = Round() / 2.0;
    // The default transparent border has alpha 0 and draws no outline at all.
    p.setPen(border_.alpha() ? QPen(border_, 1.5) : QPen(Qt::NoPen));
    p.setBrush(fill_);
    // Insetting by half the 1.5 pen width keeps the whole stroke inside the widget, so its outer
    // half is not clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), r, r);
}

// --- TileFlow -----------------------------------------------------------------------------

TileFlow::TileFlow(int spacing, QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // With no horizontal bar and a resizable widget, the panel takes the viewport's width, so
    // tiles wrap into rows and the panel grows only downwards.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    panel_ = new QWidget;
    panel_->setAutoFillBackground(false);
    // The room left and above every tile; the flow's own spacing puts it between tiles.
    panel_->setContentsMargins(spacing, spacing, 0, spacing);
    flow_ = new FlowLayout(panel_, spacing, spacing);
    setWidget(panel_);
    // The page's own background shows through (setWidget turned filling on).
    panel_->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
}

void TileFlow::NamePanel(const QString& name) { panel_->setObjectName(name); }

int TileFlow::PanelWidth() const
{
    // The bar's width is subtracted whenever its policy is not AlwaysOff, even while it is hidden:
    // 800 wide with no frame and a 17 pixel extent gives 783.
    const int bar = verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
        ? 0
        : style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    return width() - 2 * frameWidth() - bar;
}

void TileFlow::AddTile(ModuleTile* tile)
{
    // Reparenting hides a widget, so the show() below is needed for the tile to appear.
    tile->setParent(panel_);
    flow_->addWidget(tile);
    // tiles_ keeps the order of adding, which Tiles, TileByHint and ShowCategory all follow.
    tiles_ << tile;
    tile->show();
    // The scroll area sizes the panel from its hint, so a new tile must update that hint.
    panel_->updateGeometry();
}

void TileFlow::RemoveTile(ModuleTile* tile)
{
    // A null tile, or one that is not in the list, is ignored, so removing the same tile twice
    // does nothing.
    if (!tile || !tiles_.removeOne(tile))
        return;
    flow_->removeWidget(tile);
    tile->hide();
    // The tile is freed only once control returns to the event loop, so a caller still inside one
    // of the tile's own events does not have it destroyed under it.
    tile->deleteLater();
    panel_->updateGeometry();
}

QList<ModuleTile*> TileFlow::Tiles() const { return tiles_; }

ModuleTile* TileFlow::TileByHint(const QString& hint) const
{
    // With duplicate hints, the earliest added tile wins.
    for (ModuleTile* t : tiles_)
        if (t->Hint() == hint)
            return t;
    return nullptr;
}

void TileFlow::ShowCategory(const QString& category, Qt::CaseSensitivity cs)
{
    for (ModuleTile* t : tiles_)
        t->setVisible(category.isEmpty() || QString::compare(t->Category(), category, cs) == 0);
    // The flow lays out again, so that hidden tiles leave no gaps.
    flow_->invalidate();
    panel_->updateGeometry();
}

// --- CategoryStrip ------------------------------------------------------------------------

namespace {
// Horizontal room between one link and the next.
constexpr int kLinkGap = 20;
}

CategoryStrip::CategoryStrip(QWidget* parent) : QWidget(parent)
{
    // Links are children of this row, so moving the row moves every link at once while the strip
    // clips whatever falls outside it.
    row_ = new QWidget(this);
    linkOne_ = makeLink(text::AllCategories);
    // placeLinks applies font_ to every link, link_one included, on each resize or category
    // change.
    font_ = font();
}

void CategoryStrip::NameParts()
{
    row_->setObjectName(QStringLiteral("pnl_dong"));
    linkOne_->setObjectName(QStringLiteral("link_one"));
}

LinkLabel* CategoryStrip::makeLink(const QString& caption)
{
    auto* link = new LinkLabel(caption, row_);
    link->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    link->setFont(font_);
    // The link's current text is emitted, so link_one reports the all-categories caption.
    connect(link, &LinkLabel::clicked, this, [this, link] { emit categoryClicked(link->text()); });
    link->show();
    return link;
}

void CategoryStrip::SetCategories(const QStringList& categories)
{
    // The old links are deleted at once; linkOne_ is not in links_ and survives.
    qDeleteAll(links_);
    links_.clear();
    for (const QString& c : categories)
        links_ << makeLink(c);
    placeLinks();
}

void CategoryStrip::AddCategory(const QString& category)
{
    // Appended after the existing links with no check for duplicates.
    links_ << makeLink(category);
    placeLinks();
}

QStringList CategoryStrip::Categories() const
{
    QStringList out;
    for (LinkLabel* l : links_)
        out << l->text();
    return out;
}

QList<LinkLabel*> CategoryStrip::Links() const
{
    QList<LinkLabel*> all{linkOne_};
    all += links_;
    return all;
}

void CategoryStrip::SetLinkFont(const QFont& font)
{
    font_ = font;
    placeLinks();
}

void CategoryStrip::placeLinks()
{
    int x = 0;
    for (LinkLabel* l : Links()) {
        l->setFont(font_);
        // A text advance of 60 gives w = 64, and the next link starts at 64 + 20 = 84.
        const int w = l->fontMetrics().horizontalAdvance(l->text()) + 4;
        l->setGeometry(x, 0, w, height());
        x += w + kLinkGap;
    }
    // The row is never narrower than the strip itself.
    const int rowWidth = qMax(x, width());
    // Until the first shift the row is reset to x 0; after one, it keeps its x and only widens, so
    // a resize does not undo the user's scrolling.
    if (!shifted_)
        row_->setGeometry(0, 0, rowWidth, height());
    else
        row_->resize(qMax(row_->width(), x), height());
}

void CategoryStrip::resizeEvent(QResizeEvent*) { placeLinks(); }

void CategoryStrip::ShiftLeft()
{
    shifted_ = true;
    // A row at x 0 and 300 wide becomes x -49 and 349 wide, so its right edge stays at 300. There
    // is no limit on how far it can go.
    row_->setGeometry(row_->x() - ShiftStep, 0, row_->width() + ShiftStep, height());
}

void CategoryStrip::ShiftRight()
{
    shifted_ = true;
    // A row at x 0 and 300 wide becomes x 49 and 251 wide. The width is held at 1 or more.
    row_->setGeometry(row_->x() + ShiftStep, 0, qMax(1, row_->width() - ShiftStep), height());
}

// --- ClickPicture -------------------------------------------------------------------------

ClickPicture::ClickPicture(QWidget* parent) : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
    setScaledContents(true);
}

void ClickPicture::mouseReleaseEvent(QMouseEvent* e)
{
    // Only a left-button release inside the label counts, so dragging off the label before
    // releasing cancels the click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(e);
}

// --- pictures -----------------------------------------------------------------------------

namespace {
// Each picture on a 64 x 64 grid, the painter's pen already the picture's outline.

void DrawArrow(QPainter& p, bool left)
{
    p.drawEllipse(QRectF(6, 6, 52, 52));
    QPainterPath chevron;
    // d mirrors the chevron: for left its tip is at x 26 and its ends at 38; for right the tip is
    // at 38 and the ends at 26.
    const double d = left ? 1 : -1;
    chevron.moveTo(32 + 6 * d, 20);
    chevron.lineTo(32 - 6 * d, 32);
    chevron.lineTo(32 + 6 * d, 44);
    p.drawPath(chevron);
}

void DrawNewModule(QPainter& p)
{
    p.drawRoundedRect(QRectF(8, 8, 48, 48), 8, 8);
    p.drawLine(QPointF(32, 20), QPointF(32, 44));
    p.drawLine(QPointF(20, 32), QPointF(44, 32));
}

void DrawMenu(QPainter& p, const QColor& colour)
{
    // The three dots are filled in `colour` with no outline.
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(14 + i * 18, 32), 5.5, 5.5);
}

// A sheet with a folded corner and three lines; a placeholder's sheet is filled half white.
void DrawSheet(QPainter& p, bool placeholder)
{
    QPainterPath sheet;
    sheet.moveTo(14, 6);
    sheet.lineTo(40, 6);
    sheet.lineTo(52, 18);
    sheet.lineTo(52, 58);
    sheet.lineTo(14, 58);
    sheet.closeSubpath();
    // Without the placeholder flag, the sheet keeps whatever brush the painter already has.
    if (placeholder)
        p.setBrush(QColor(255, 255, 255, 150));
    p.drawPath(sheet);
    p.drawLine(QPointF(40, 6), QPointF(40, 18));
    p.drawLine(QPointF(40, 18), QPointF(52, 18));
    for (int i = 0; i < 3; ++i)
        p.drawLine(QPointF(22, 28 + i * 9), QPointF(i == 2 ? 36 : 44, 28 + i * 9));
}

void DrawGallery(QPainter& p)
{
    p.drawRoundedRect(QRectF(6, 6, 22, 22), 4, 4);
    p.drawRoundedRect(QRectF(36, 6, 22, 22), 4, 4);
    p.drawRoundedRect(QRectF(6, 36, 22, 22), 4, 4);
    p.drawLine(QPointF(47, 38), QPointF(47, 56));
    p.drawLine(QPointF(38, 47), QPointF(56, 47));
}

void DrawSearch(QPainter& p)
{
    p.drawEllipse(QPointF(27, 27), 16, 16);
    p.drawLine(QPointF(39, 39), QPointF(56, 56));
}

void DrawChart(QPainter& p, const QColor& colour)
{
    p.drawLine(QPointF(8, 56), QPointF(56, 56));
    p.setBrush(colour);
    p.drawRect(QRectF(14, 34, 8, 18));
    p.drawRect(QRectF(28, 20, 8, 32));
    p.drawRect(QRectF(42, 28, 8, 24));
}

void DrawMakeOut(QPainter& p, const QColor& colour)
{
    p.drawRoundedRect(QRectF(10, 6, 44, 52), 5, 5);
    p.drawLine(QPointF(20, 20), QPointF(44, 20));
    p.drawLine(QPointF(20, 30), QPointF(44, 30));
    // The plus is drawn with a 5 pixel round-capped pen in `colour`, thicker than the outline.
    p.setPen(QPen(colour, 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(38, 46), QPointF(54, 46));
    p.drawLine(QPointF(46, 38), QPointF(46, 54));
}

void Draw(QPainter& p, Picture picture, const QColor& colour)
{
    switch (picture) {
    case Picture::ArrowLeft:
    case Picture::ArrowRight: return DrawArrow(p, picture == Picture::ArrowLeft);
    case Picture::NewModule: return DrawNewModule(p);
    case Picture::Menu: return DrawMenu(p, colour);
    case Picture::Document:
    case Picture::Placeholder: return DrawSheet(p, picture == Picture::Placeholder);
    case Picture::Gallery: return DrawGallery(p);
    case Picture::Search: return DrawSearch(p);
    case Picture::Chart: return DrawChart(p, colour);
    case Picture::MakeOut: return DrawMakeOut(p, colour);
    }
}
} // namespace

QPixmap DrawPicture(Picture picture, const QColor& colour, int size)
{
    return shell::DrawOnGrid(size, colour, [&](QPainter& p) { Draw(p, picture, colour); });
}

CategoryStrip* CategoryStrip::WithArrows(QWidget* bar, const QRect& geometry, const QString& name)
{
    auto* left = new ClickPicture(bar);
    left->setObjectName(QStringLiteral("Image2"));
    // The 28 pixel arrows sit 10 pixels outside the strip on each side and 6 pixels below its top;
    // right() is the strip's last pixel, which is why the right arrow uses + 11.
    left->setGeometry(geometry.left() - 38, geometry.top() + 6, 28, 28);
    left->setPixmap(DrawPicture(Picture::ArrowLeft, QColor(0x5A, 0x6B, 0x7D)));
    auto* strip = new CategoryStrip(bar);
    strip->setObjectName(name);
    strip->setGeometry(geometry);
    auto* right = new ClickPicture(bar);
    right->setObjectName(QStringLiteral("Image3"));
    right->setGeometry(geometry.right() + 11, geometry.top() + 6, 28, 28);
    right->setPixmap(DrawPicture(Picture::ArrowRight, QColor(0x5A, 0x6B, 0x7D)));
    // Each arrow moves the strip's row by ShiftStep through the strip's own slots.
    connect(left, &ClickPicture::clicked, strip, &CategoryStrip::ShiftLeft);
    connect(right, &ClickPicture::clicked, strip, &CategoryStrip::ShiftRight);
    return strip;
}

} // namespace home
