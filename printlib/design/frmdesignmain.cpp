/*
 * Builds the modal template designer: a toolbar, a tool column, and a scrolled grey work area that
 * holds rulers and a white page scaled to the current scene's label size. One TToolView per scene
 * tool sits on the page, and mouse input from the views and the page drives a shared selection
 * kept in the scene's SelectList, with each tool's Selected state telling a lone selection from a
 * group. A press on a multi-selected element makes it the leader, and ToolMoved shifts the rest of
 * the group by each step the leader takes. Page drags either rubber-band select or insert the
 * armed element kind, and key presses from every child reach handleKey through the dialog's event
 * filter. Any command that can change the page size or scale calls UpdatePageLayout afterwards.
 */
#include "frmdesignmain.h"
#include "common/fontfaces.h"
#include "guards.h"
#include "session.h"

#include "frmpagesetup.h"

#include "designtexts.h"
#include "frmpreview.h"
#include "messages.h"
#include "texts.h"
#include "toolproperty.h"
#include "units.h"
#include "windowscale.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cmath>

namespace corlith {

namespace {

// Converts the UTF-8 char arrays from texts.h and designtexts.h into QStrings.
QString u8(const char* text) { return QString::fromUtf8(text); }

// Modal information box titled with texts::kHint and scaled by ScaleMessageBox before exec blocks.
void showHint(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Information, u8(texts::kHint), text, QMessageBox::Ok, parent);
    ScaleMessageBox(&box);
    box.exec();
}

// The page starts at (kPageX, kPageY) inside the work area; the top ruler fills the
// kTopRulerHeight band above it and the left ruler the kLeftRulerWidth band beside it, and
// kBottomStrip of grey follows right and below.
constexpr int kPageX = 32;
constexpr int kPageY = 34;
constexpr int kTopRulerHeight = 28;
constexpr int kLeftRulerWidth = 25;
constexpr int kBottomStrip = 20;
// Qt's largest widget dimension (QWIDGETSIZE_MAX); page sizes are clamped so the work area, page
// plus margins, never exceeds it.
constexpr int kMaxWidgetSize = 16777215;

// Small pictures of the align and size buttons: grey boxes and a red guide where they line up.
enum Glyph { gLeft, gRight, gTop, gBottom, gWidthGrow, gSameWidth, gSameHeight, gHeightShrink, gSpaceH, gSpaceV };

// Draws a 20x20 icon on a transparent pixmap; a glyph number outside the enum gives a blank icon.
QIcon glyphIcon(int glyph)
{
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    const QColor box(90, 90, 90);
    const QPen guide(QColor(200, 0, 0), 1);
    switch (glyph) {
    case gLeft: p.fillRect(4, 4, 12, 4, box); p.fillRect(4, 12, 8, 4, box); p.setPen(guide); p.drawLine(2, 1, 2, 18); break;
    case gRight: p.fillRect(4, 4, 12, 4, box); p.fillRect(8, 12, 8, 4, box); p.setPen(guide); p.drawLine(17, 1, 17, 18); break;
    case gTop: p.fillRect(4, 4, 4, 12, box); p.fillRect(12, 4, 4, 8, box); p.setPen(guide); p.drawLine(1, 2, 18, 2); break;
    case gBottom: p.fillRect(4, 4, 4, 12, box); p.fillRect(12, 8, 4, 8, box); p.setPen(guide); p.drawLine(1, 17, 18, 17); break;
    case gWidthGrow: p.fillRect(2, 8, 16, 4, box); p.setPen(guide); p.drawLine(1, 4, 1, 15); p.drawLine(18, 4, 18, 15); break;
    case gSameWidth: p.fillRect(4, 3, 12, 4, box); p.fillRect(4, 12, 12, 4, box); p.setPen(guide); p.drawLine(2, 1, 2, 18); p.drawLine(17, 1, 17, 18); break;
    case gSameHeight: p.fillRect(3, 4, 4, 12, box); p.fillRect(12, 4, 4, 12, box); p.setPen(guide); p.drawLine(1, 2, 18, 2); p.drawLine(1, 17, 18, 17); break;
    case gHeightShrink: p.fillRect(8, 2, 4, 16, box); p.setPen(guide); p.drawLine(4, 1, 15, 1); p.drawLine(4, 18, 15, 18); break;
    case gSpaceH: p.fillRect(1, 6, 4, 8, box); p.fillRect(8, 6, 4, 8, box); p.fillRect(15, 6, 4, 8, box); break;
    case gSpaceV: p.fillRect(6, 1, 8, 4, box); p.fillRect(6, 8, 8, 4, box); p.fillRect(6, 15, 8, 4, box); break;
    }
    return QIcon(pm);
}

} // namespace

// The white page: one label at the view scale. Presses outside the elements land here.
class TFrmDesignMain::Page : public QWidget {
public:
    Page(TFrmDesignMain& owner, QWidget* parent) : QWidget(parent), owner_(owner)
    {
        setObjectName(QStringLiteral("pagePanel"));
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::white); }
    // All three mouse handlers forward to the owner's page methods through Guarded, so the
    // designer keeps the rubber band and selection logic in one place.
    void mousePressEvent(QMouseEvent* e) override { Guarded([&] { owner_.pagePressed(e); }); }
    void mouseMoveEvent(QMouseEvent* e) override { Guarded([&] { owner_.pageMoved(e); }); }
    void mouseReleaseEvent(QMouseEvent* e) override { Guarded([&] { owner_.pageReleased(e); }); }

private:
    TFrmDesignMain& owner_;
};

namespace {
// The grey area around the page, the rulers and the strip below it.
class Grey : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(128, 128, 128)); }
};
} // namespace

// The rubber band, drawn over the elements and blind to the mouse.
class TFrmDesignMain::Band : public QWidget {
public:
    // Parented to the page and hidden until a drag begins; ignoring the mouse lets the page keep
    // receiving the move and release events of the drag it draws.
    explicit Band(QWidget* page) : QWidget(page)
    {
        setObjectName(QStringLiteral("band"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }
    // Covers the whole page and is raised each time, because element views created after the band
    // would otherwise paint over it. Normalising lets a drag up or left still give a positive
    // rectangle.
    void showBand(const QRect& r)
    {
        rect_ = r.normalized();
        setGeometry(parentWidget()->rect());
        raise();
        show();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        // Shrinking by one pixel keeps the right and bottom dotted edges inside the widget.
        p.drawRect(rect_.adjusted(0, 0, -1, -1));
    }

private:
    QRect rect_;
};

// A yellow ruler with a red tick for every millimetre at the view scale.
class TFrmDesignMain::Ruler : public QWidget {
public:
    Ruler(bool horizontal, QWidget* parent) : QWidget(parent), horizontal_(horizontal)
    {
        setObjectName(horizontal ? QStringLiteral("rulerTop") : QStringLiteral("rulerLeft"));
    }
    // step is the pixels per millimetre at the current view scale; zero or less makes the ruler
    // paint only its yellow ground.
    void setStep(double step)
    {
        step_ = step;
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(255, 255, 0));
        if (!(step_ > 0))
            return;
        p.setPen(QColor(255, 0, 0));
        QFont font = fontfaces::Font(u8(texts::kDefaultFace));
        font.setPointSize(9);
        p.setFont(font);
        const int length = horizontal_ ? width() : height();
        const int depth = horizontal_ ? height() : width();
        // Only ticks within the repainted span are drawn: the loop starts one tick before the
        // span's start, clamped at 0, and stops past its end or at the ruler's length.
        const int from = horizontal_ ? event->rect().left() : event->rect().top();
        const int to = horizontal_ ? event->rect().right() : event->rect().bottom();
        const int ascent = p.fontMetrics().ascent();
        for (long long i = std::max(0LL, static_cast<long long>(from / step_) - 1);; ++i) {
            // Tick positions are truncated per tick, not accumulated, so rounding never drifts; at
            // 96 dpi and scale 1, step is about 3.78 and tick 10 lands at pixel 37.
            const double pos = std::trunc(i * step_);
            if (pos >= length || pos > to + 1)
                break;
            const int at = static_cast<int>(pos);
            // Every tenth tick runs the full depth, every fifth starts 8 pixels in and the rest 14
            // pixels in.
            const int start = i % 10 == 0 ? 0 : (i % 5 == 0 ? 8 : 14);
            if (horizontal_)
                p.drawLine(at, start, at, depth);
            else
                p.drawLine(start, at, depth, at);
            // Each full tick from the tenth on is labelled i / 10, so with a millimetre step the
            // labels count centimetres; tick 0 stays unlabelled.
            if (i % 10 == 0 && i >= 10) {
                const QString number = QString::number(i / 10);
                if (horizontal_)
                    p.drawText(at + 2, ascent, number);
                else
                    p.drawText(1, at + 2 + ascent, number);
            }
        }
    }

private:
    bool horizontal_;
    double step_ = 0;
};

// Order matters: the window is built before ScaleWindow sizes it, the scale callback is hooked
// before the first layout, and previewKeys runs last so the key filter reaches every child that
// exists by then.
TFrmDesignMain::TFrmDesignMain(PrintJob& job, QWidget* parent) : QDialog(parent), job_(job)
{
    setObjectName(QStringLiteral("TFrmDesignMain"));
    setWindowTitle(u8(designtexts::kCaption));
    QFont font = fontfaces::Font(u8(texts::kDefaultFace));
    font.setPixelSize(15);
    setFont(font);
    resize(1126, 757);
    buildWindow();
    ScaleWindow(this, workArea_);
    // The callback captures this, so zooming from anywhere relays out this dialog's page and
    // rulers.
    CurView().OnChangeScale = [this](TprintScene&) { UpdatePageLayout(); };
    UpdatePageLayout();
    isDefaultWay_ = true;
    OpenTemplate();
    previewKeys(this);
}

// Unhooks the scale callback first, because the lambda captures this and must not run after the
// dialog is gone, then clears the selection states and deletes the element views.
TFrmDesignMain::~TFrmDesignMain()
{
    CurView().OnChangeScale = nullptr;
    EmptySelection();
    removeViews();
}

QToolButton* TFrmDesignMain::toolbarButton(const char* hint, const char* name, int icon)
{
    auto* b = new QToolButton;
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(u8(hint));
    b->setFixedSize(45, 45);
    b->setIconSize(QSize(28, 28));
    // The icon number is cast to a QStyle standard pixmap and grown to 28x28 for the device pixel
    // ratio.
    b->setIcon(GrownPixmap(style()->standardIcon(static_cast<QStyle::StandardPixmap>(icon)), b->iconSize(), devicePixelRatioF()));
    b->setAutoRaise(true);
    return b;
}

QToolButton* TFrmDesignMain::columnButton(const char* hint, const char* name)
{
    auto* b = new QToolButton;
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(u8(hint));
    b->setText(u8(hint));
    // Checkable so that buildToolColumn's exclusive button group can show which element kind is
    // armed.
    b->setCheckable(true);
    b->setFixedSize(67, 34);
    return b;
}

QToolButton* TFrmDesignMain::smallButton(const char* hint, const char* name, int glyph)
{
    auto* b = new QToolButton;
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(u8(hint));
    b->setIcon(glyphIcon(glyph));
    b->setFixedSize(32, 28);
    return b;
}

void TFrmDesignMain::buildWindow()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(buildToolbar());
    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    outer->addLayout(body, 1);
    body->addWidget(buildToolColumn());
    body->addWidget(buildPageArea(), 1);
    buildPopup();
}

// The commands along the top.
QWidget* TFrmDesignMain::buildToolbar()
{
    auto* toolbar = new QWidget;
    toolbar->setObjectName(QStringLiteral("toolBar"));
    toolbar->setFixedHeight(55);
    auto* bar = new QHBoxLayout(toolbar);
    bar->setContentsMargins(5, 5, 5, 5);
    bar->setSpacing(2);
    // Wraps each command as a pointer to member, run through Guarded when the button is clicked.
    const auto add = [&](QToolButton* b, auto action) {
        bar->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, action] { Guarded([&] { (this->*action)(); }); });
    };
    add(toolbarButton(designtexts::kSave, "btnSave", QStyle::SP_DialogSaveButton), &TFrmDesignMain::SaveTemplate);
    add(toolbarButton(designtexts::kPageSetup, "btnPageSetup", QStyle::SP_FileDialogDetailedView),
        &TFrmDesignMain::PageSetup);
    add(toolbarButton(designtexts::kPrint, "btnPrint", QStyle::SP_ComputerIcon), &TFrmDesignMain::PrintWithDialog);
    add(toolbarButton(designtexts::kPreview, "btnPreview", QStyle::SP_FileDialogContentsView), &TFrmDesignMain::DoPreview);
    add(toolbarButton(designtexts::kZoomIn, "btnZoomIn", QStyle::SP_ArrowUp), &TFrmDesignMain::ZoomIn);
    add(toolbarButton(designtexts::kZoomOut, "btnZoomOut", QStyle::SP_ArrowDown), &TFrmDesignMain::ZoomOut);
    add(toolbarButton(designtexts::kBringForward, "btnBringForward", QStyle::SP_TitleBarShadeButton),
        &TFrmDesignMain::BringForward);
    add(toolbarButton(designtexts::kSendBackward, "btnSendBackward", QStyle::SP_TitleBarUnshadeButton),
        &TFrmDesignMain::SendBackward);
    bar->addStretch();
    return toolbar;

}

// The element kinds to insert and the arranging commands, down the left.
QWidget* TFrmDesignMain::buildToolColumn()
{
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("toolColumn"));
    column->setFixedWidth(71);
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(2, 2, 2, 2);
    col->setSpacing(2);
    btnSelect_ = columnButton(designtexts::kSelect, "btnSelect");
    btnText_ = columnButton(designtexts::kInsertText, "btnInsertText");
    btnGrid_ = columnButton(designtexts::kInsertGrid, "btnInsertGrid");
    btnImage_ = columnButton(designtexts::kInsertImage, "btnInsertImage");
    btnBarcode_ = columnButton(designtexts::kInsertBarcode, "btnInsertBarcode");
    // The exclusive group keeps exactly one kind checked; ArmTool checks the matching button
    // itself, so arming from the popup or resetting after an insert shows up here too.
    auto* arm = new QButtonGroup(column);
    arm->setExclusive(true);
    const std::pair<QToolButton*, TToolType> kinds[] = {
        {btnSelect_, ttNone}, {btnText_, ttText}, {btnGrid_, ttGrid}, {btnImage_, ttImage}, {btnBarcode_, ttBarCode}};
    for (const auto& [button, kind] : kinds) {
        arm->addButton(button);
        col->addWidget(button);
        // kind is copied into the lambda by an init-capture, so each button arms its own kind.
        connect(button, &QToolButton::clicked, this, [this, kind = kind] { Guarded([&] { ArmTool(kind); }); });
    }
    btnSelect_->setChecked(true);
    col->addSpacing(10);
    auto* grid = new QGridLayout;
    grid->setSpacing(2);
    // A null action leaves the button placed in the grid but not connected to any command.
    const auto addSmall = [&](int row, int c, QToolButton* b, void (TFrmDesignMain::*action)()) {
        grid->addWidget(b, row, c);
        if (action)
            connect(b, &QToolButton::clicked, this, [this, action] { Guarded([&] { (this->*action)(); }); });
    };
    addSmall(0, 0, smallButton(designtexts::kAlignLeft, "btnAlignLeft", gLeft), &TFrmDesignMain::AlignLeft);
    addSmall(0, 1, smallButton(designtexts::kAlignRight, "btnAlignRight", gRight), &TFrmDesignMain::AlignRight);
    addSmall(1, 0, smallButton(designtexts::kAlignTop, "btnAlignTop", gTop), &TFrmDesignMain::AlignTop);
    addSmall(1, 1, smallButton(designtexts::kAlignBottom, "btnAlignBottom", gBottom), &TFrmDesignMain::AlignBottom);
    addSmall(2, 0, smallButton(designtexts::kWidthGrow, "btnWidthGrow", gWidthGrow), nullptr);
    addSmall(2, 1, smallButton(designtexts::kSameWidth, "btnSameWidth", gSameWidth), &TFrmDesignMain::SameWidth);
    addSmall(3, 0, smallButton(designtexts::kSameHeight, "btnSameHeight", gSameHeight), &TFrmDesignMain::SameHeight);
    addSmall(3, 1, smallButton(designtexts::kHeightShrink, "btnHeightShrink", gHeightShrink), nullptr);
    addSmall(4, 0, smallButton(designtexts::kSpaceHorizontal, "btnSpaceHorizontal", gSpaceH),
             &TFrmDesignMain::SpaceHorizontally);
    addSmall(4, 1, smallButton(designtexts::kSpaceVertical, "btnSpaceVertical", gSpaceV),
             &TFrmDesignMain::SpaceVertically);
    col->addLayout(grid);
    col->addStretch();
    return column;

}

// The page with its rulers on a grey ground, scrolled.
QWidget* TFrmDesignMain::buildPageArea()
{
    scrollBox_ = new QScrollArea;
    scrollBox_->setObjectName(QStringLiteral("scrollBox"));
    // Not resizable, so the work area keeps the size UpdatePageLayout sets and the scroll area
    // scrolls a large page instead of squeezing it.
    scrollBox_->setWidgetResizable(false);
    workArea_ = new Grey;
    workArea_->setObjectName(QStringLiteral("workArea"));
    rulerTop_ = new Ruler(true, workArea_);
    rulerLeft_ = new Ruler(false, workArea_);
    page_ = new Page(*this, workArea_);
    // The band is a child of the page, so its coordinates are page coordinates, like the mouse
    // positions pagePressed records.
    band_ = new Band(page_);
    scrollBox_->setWidget(workArea_);
    return scrollBox_;
}

// The page's context menu.
void TFrmDesignMain::buildPopup()
{
    popup_ = new QMenu(this);
    popup_->setObjectName(QStringLiteral("popupMenu"));
    const auto item = [&](const char* text, auto action) {
        QAction* a = popup_->addAction(u8(text));
        // Each item's action takes the dialog pointer, and the insert items click the column
        // buttons so they follow the same arming path as a direct click.
        connect(a, &QAction::triggered, this, [this, action] { Guarded([&] { action(this); }); });
    };
    item(designtexts::kMenuPreview, [](TFrmDesignMain* w) { w->DoPreview(); });
    item(designtexts::kMenuSave, [](TFrmDesignMain* w) { w->SaveTemplate(); });
    popup_->addSeparator();
    item(designtexts::kMenuPageSetup, [](TFrmDesignMain* w) { w->PageSetup(); });
    popup_->addSeparator();
    item(designtexts::kInsertText, [](TFrmDesignMain* w) { w->btnText_->click(); });
    item(designtexts::kInsertGrid, [](TFrmDesignMain* w) { w->btnGrid_->click(); });
    item(designtexts::kInsertImage, [](TFrmDesignMain* w) { w->btnImage_->click(); });
    item(designtexts::kInsertBarcode, [](TFrmDesignMain* w) { w->btnBarcode_->click(); });
    popup_->addSeparator();
}

// Filters the widget and every descendant that exists now; views created later get the filter in
// addView.
void TFrmDesignMain::previewKeys(QWidget* widget)
{
    widget->installEventFilter(this);
    for (QWidget* child : widget->findChildren<QWidget*>())
        child->installEventFilter(this);
}

void TFrmDesignMain::UpdatePageLayout()
{
    // Pixels per millimetre from the logical dpi; 96 dpi gives about 3.78.
    pixelPerMmX_ = logicalDpiX() / 25.4;
    pixelPerMmY_ = logicalDpiY() / 25.4;
    TprintScene& scene = CurView();
    const double s = scene.ViewScale();
    const bool portrait = scene.Orientation == poPortrait;
    // The label's width and height swap in landscape, so the page on screen is laid out as
    // printed.
    const double across = portrait ? scene.LbWidth : scene.LbHeight;
    const double down = portrait ? scene.LbHeight : scene.LbWidth;
    // A 100 mm wide label at 96 dpi and scale 2 gives about 756 pixels; the clamp keeps the page
    // at least 1 pixel and the work area within Qt's size limit.
    const int w = std::clamp(TruncToInt(across * pixelPerMmX_ * s), 1, kMaxWidgetSize - kPageX - kBottomStrip);
    const int h = std::clamp(TruncToInt(down * pixelPerMmY_ * s), 1, kMaxWidgetSize - kPageY - kBottomStrip);
    page_->setGeometry(kPageX, kPageY, w, h);
    rulerTop_->setGeometry(kPageX, kPageY - kTopRulerHeight, w, kTopRulerHeight);
    rulerLeft_->setGeometry(kPageX - kLeftRulerWidth, kPageY, kLeftRulerWidth, h);
    rulerTop_->setStep(pixelPerMmX_ * s);
    rulerLeft_->setStep(pixelPerMmY_ * s);
    // Resizing the work area to page plus margins gives the scroll area its scroll range.
    workArea_->resize(kPageX + w + kBottomStrip, kPageY + h + kBottomStrip);
    setWindowTitle(scene.ModuleName + u8(designtexts::kWayOpen) + scene.WayName() + u8(designtexts::kWayClose));
}

// Drops the selection and all views, then creates one view per tool of the current scene and lays
// out the page for it.
void TFrmDesignMain::OpenTemplate()
{
    EmptySelection();
    removeViews();
    isDefaultWay_ = true;
    for (TCustomTool* tool : CurView().ToolList())
        addView(*tool);
    UpdatePageLayout();
}

void TFrmDesignMain::SaveTemplate()
{
    job_.SaveTemplate();
    ShowMessage(u8(designtexts::kSaved));
}

// The preview, printing and page setup can change the scene, so each of them relays out the page
// afterwards.
void TFrmDesignMain::DoPreview()
{
    ShowPreviewWindow(CurView(), pixelPerMmX_, pixelPerMmY_);
    UpdatePageLayout();
}

void TFrmDesignMain::DoPrint(bool selectWay, bool showDialog)
{
    PrintSceneWindow(CurView(), pixelPerMmX_, pixelPerMmY_, selectWay, showDialog);
    UpdatePageLayout();
}

void TFrmDesignMain::PrintWithDialog() { DoPrint(false, true); }

void TFrmDesignMain::PageSetup()
{
    RunPageSetup(this, CurView(), isDefaultWay_);
    UpdatePageLayout();
}

void TFrmDesignMain::addView(TCustomTool& tool)
{
    // Each view is a child of the page and gets the key filter, so arrow and Delete keys work
    // while a view has focus.
    auto* view = new TToolView(tool, *this, page_);
    view->installEventFilter(this);
    views_.push_back(view);
}

// Deletes only the views; the tools themselves stay owned by the scene.
void TFrmDesignMain::removeViews()
{
    for (TToolView* view : views_)
        delete view;
    views_.clear();
}

TToolView* TFrmDesignMain::viewOf(const TCustomTool* tool) const
{
    for (TToolView* view : views_)
        if (&view->Tool() == tool)
            return view;
    return nullptr;
}

// A copy of the selection in selection order, so commands can change states or the list while
// iterating.
std::vector<TCustomTool*> TFrmDesignMain::selected() const
{
    return {job_.Scene().SelectList.begin(), job_.Scene().SelectList.end()};
}

// Recomputes every selected tool's state: a lone selection is ssSelected and two or more are
// ssMultiSelected.
void TFrmDesignMain::updateSelectionStates()
{
    const TptToolList& list = CurView().SelectList;
    const TSelectState state = list.Count() == 1 ? ssSelected : ssMultiSelected;
    for (TCustomTool* tool : list)
        tool->SetSelected(state);
}

void TFrmDesignMain::AddSelection(TCustomTool* tool)
{
    CurView().SelectList.Add(tool);
    updateSelectionStates();
}

// The removed tool is cleared before the rest are recomputed, so if one tool remains it turns from
// multi to single selected.
void TFrmDesignMain::RemoveSelection(TCustomTool* tool)
{
    CurView().SelectList.Remove(tool);
    tool->SetSelected(ssNone);
    updateSelectionStates();
}

// Clears every tool's state before emptying the list, so no tool keeps a selected look.
void TFrmDesignMain::EmptySelection()
{
    for (TCustomTool* tool : CurView().SelectList)
        tool->SetSelected(ssNone);
    CurView().SelectList.Clear();
}

void TFrmDesignMain::ArmTool(TToolType type)
{
    toolType_ = type;
    // The pointing cursor tells the user that the next drag on the page inserts an element.
    page_->setCursor(type == ttNone ? Qt::ArrowCursor : Qt::PointingHandCursor);
    QToolButton* button = btnSelect_;
    switch (type) {
    case ttText: button = btnText_; break;
    case ttGrid: button = btnGrid_; break;
    case ttImage: button = btnImage_; break;
    case ttBarCode: button = btnBarcode_; break;
    default: break;
    }
    button->setChecked(true);
}

// Returns null when no tool can be made for the armed kind. The new tool first takes its own
// default size at the drag's top left corner.
TCustomTool* TFrmDesignMain::CreateItem(int left, int top, int w, int h)
{
    std::unique_ptr<TCustomTool> made = CreateTool(toolType_);
    if (!made)
        return nullptr;
    made->SetScale(CurView().ViewScale());
    made->SetBounds(left, top, made->Width(), made->Height());
    switch (made->ToolType()) {
    case ttText:
        made->SetAutoSpace(false);
        made->SetCaption(u8(designtexts::kNewText));
        break;
    case ttGrid: {
        // The static_cast relies on a tool of type ttGrid being a TptGrid.
        auto* grid = static_cast<TptGrid*>(made.get());
        grid->SetShowBorder(true);
        grid->GridHeadRow = 1;
        grid->GridHeadHeight = 8;
        break;
    }
    case ttBarCode:
        made->SetCaption(u8(designtexts::kNewBarcode));
        break;
    default:
        break;
    }
    // The scene takes ownership; from here the raw pointer it hands back is used.
    TCustomTool* tool = CurView().AddTool(std::move(made));
    addView(*tool);
    EmptySelection();
    AddSelection(tool);
    if (tool->ToolType() == ttText)
        tool->SetHeight(38);
    // A click without a drag gives zero width or height and opens the property dialog for the new
    // tool; a real drag gives the tool the band's size instead.
    if (w < 1 || h < 1) {
        Properties();
    } else {
        tool->SetWidth(w);
        tool->SetHeight(h);
    }
    // Disarms after each insert, so one arming creates one element.
    ArmTool(ttNone);
    return tool;
}

// Needs exactly one selected tool and otherwise shows a hint; after CreateItem this always holds,
// since it selects only the new tool.
void TFrmDesignMain::Properties()
{
    if (CurView().SelectList.Count() != 1) {
        showHint(this, u8(designtexts::kSelectOne));
        return;
    }
    // The mouse press that led here may be followed by a stray move once the dialog closes.
    CurView().SelectList.First()->EnableMouse = false;
    ShowToolProperty(this, CurView(), pixelPerMmX_, pixelPerMmY_);
    page_->update();
}

// Doubles while the scale is at most 5: from 1 it goes 2, 4, 8 and stops. ZoomOut halves down to 1
// at the lowest when starting from powers of two.
void TFrmDesignMain::ZoomIn()
{
    if (CurView().ViewScale() <= 5)
        CurView().SetViewScale(CurView().ViewScale() * 2);
}

void TFrmDesignMain::ZoomOut()
{
    if (CurView().ViewScale() >= 1.1)
        CurView().SetViewScale(CurView().ViewScale() / 2);
}

void TFrmDesignMain::BringForward()
{
    if (CurView().SelectList.Count() < 1)
        return;
    // Each selected tool gets an order above the current highest, in selection order, so the last
    // selected ends on top; raising the views in the same order keeps the screen in step.
    int m = 0;
    for (TCustomTool* tool : CurView().ToolList())
        m = std::max(m, tool->Order);
    for (TCustomTool* tool : selected()) {
        if (TToolView* view = viewOf(tool))
            view->raise();
        tool->Order = ++m;
    }
}

// The mirror of BringForward: orders go below the current lowest, starting at 0 at most, and
// lowering views in selection order leaves the last selected at the bottom.
void TFrmDesignMain::SendBackward()
{
    int m = 0;
    for (TCustomTool* tool : CurView().ToolList())
        m = std::min(m, tool->Order);
    for (TCustomTool* tool : selected()) {
        if (TToolView* view = viewOf(tool))
            view->lower();
        tool->Order = --m;
    }
}

// Every selected tool takes the left edge of the first selected one; AlignTop does the same with
// the top.
void TFrmDesignMain::AlignLeft()
{
    const auto list = selected();
    if (list.empty())
        return;
    const int left = list.front()->Left();
    for (TCustomTool* tool : list)
        tool->SetLeft(left);
}

void TFrmDesignMain::AlignRight()
{
    const auto list = selected();
    if (list.empty())
        return;
    // The sums use long long, so a left near INT_MAX plus a width cannot overflow, and the result
    // is clamped back into int.
    long long right = LLONG_MIN;
    for (TCustomTool* tool : list)
        right = std::max(right, static_cast<long long>(tool->Left()) + tool->Width());
    // The right edges line up; copying the reference's Left would line up the left edges instead.
    for (TCustomTool* tool : list)
        tool->SetLeft(static_cast<int>(std::clamp<long long>(right - tool->Width(), INT_MIN, INT_MAX)));
}

void TFrmDesignMain::AlignTop()
{
    const auto list = selected();
    if (list.empty())
        return;
    const int top = list.front()->Top();
    for (TCustomTool* tool : list)
        tool->SetTop(top);
}

void TFrmDesignMain::AlignBottom()
{
    const auto list = selected();
    if (list.empty())
        return;
    // Lines up the bottom edges at the lowest bottom among the selection, the same way AlignRight
    // does for right edges.
    long long bottom = LLONG_MIN;
    for (TCustomTool* tool : list)
        bottom = std::max(bottom, static_cast<long long>(tool->Top()) + tool->Height());
    for (TCustomTool* tool : list)
        tool->SetTop(static_cast<int>(std::clamp<long long>(bottom - tool->Height(), INT_MIN, INT_MAX)));
}

// Widths are copied from the first selected tool to all the others; SameHeight does the same with
// heights.
void TFrmDesignMain::SameWidth()
{
    const auto list = selected();
    for (size_t i = 1; i < list.size(); ++i)
        list[i]->SetWidth(list.front()->Width());
}

void TFrmDesignMain::SameHeight()
{
    const auto list = selected();
    for (size_t i = 1; i < list.size(); ++i)
        list[i]->SetHeight(list.front()->Height());
}

namespace {
// Spreads the boxes along one axis in selection order with equal gaps between them.
template <typename Pos, typename Size, typename Set>
void spread(const std::vector<TCustomTool*>& list, Pos pos, Size size, Set set)
{
    // Spreads boxes between the lowest start and the highest end. Widths 10, 20 and 10 in a span
    // from 0 to 100 give a gap of (100 - 40) / 2 = 30 and starts at 0, 40 and 90.
    if (list.size() < 2)
        return;
    long long lo = LLONG_MAX, hi = LLONG_MIN, sum = 0;
    for (TCustomTool* tool : list) {
        lo = std::min<long long>(lo, pos(tool));
        hi = std::max<long long>(hi, static_cast<long long>(pos(tool)) + size(tool));
        sum += size(tool);
    }
    // Integer division truncates, so leftover pixels stay after the last box; overlapping boxes
    // give a negative gap.
    const long long gap = (hi - lo - sum) / static_cast<long long>(list.size() - 1);
    long long at = lo;
    for (TCustomTool* tool : list) {
        set(tool, static_cast<int>(std::clamp<long long>(at, INT_MIN, INT_MAX)));
        at += size(tool) + gap;
    }
}
} // namespace

void TFrmDesignMain::SpaceHorizontally()
{
    spread(selected(), [](TCustomTool* t) { return t->Left(); }, [](TCustomTool* t) { return t->Width(); },
           [](TCustomTool* t, int v) { t->SetLeft(v); });
}

void TFrmDesignMain::SpaceVertically()
{
    spread(selected(), [](TCustomTool* t) { return t->Top(); }, [](TCustomTool* t) { return t->Height(); },
           [](TCustomTool* t, int v) { t->SetTop(v); });
}

// Works from the end of the list until it is empty; each view is deleted before the scene frees
// the tool the view refers to.
void TFrmDesignMain::DeleteSelected()
{
    TprintScene& scene = CurView();
    while (scene.SelectList.Count() > 0) {
        TCustomTool* tool = scene.SelectList.Last();
        RemoveSelection(tool);
        if (TToolView* view = viewOf(tool)) {
            std::erase(views_, view);
            delete view;
        }
        scene.FreeTool(tool);
    }
    // Ends any group drag, whose leader may have just been deleted.
    multiSelected_ = false;
}

void TFrmDesignMain::keyPressEvent(QKeyEvent* event)
{
    // Swallows Escape, which would otherwise close the dialog through QDialog's default handling.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Key presses from any filtered child go to handleKey; keys it does not take, and all other
// events, go to the normal processing.
bool TFrmDesignMain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    bool consumed = false;
    Guarded([&] { consumed = handleKey(static_cast<QKeyEvent*>(event)); });
    return consumed || QDialog::eventFilter(watched, event);
}

bool TFrmDesignMain::handleKey(QKeyEvent* event)
{
    // The keypad flag is dropped so number pad arrows act like the main ones.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    // Shift with an arrow resizes each selected tool by one pixel: Left and Up shrink but never
    // below 1, Right and Down grow. Control with an arrow moves each one by one pixel.
    if (arrow && (mods == Qt::ShiftModifier || mods == Qt::ControlModifier)) {
        // A step at the end of the int range stays there.
        const auto step = [](int v, int by) { return static_cast<int>(std::clamp<long long>(0LL + v + by, INT_MIN, INT_MAX)); };
        for (TCustomTool* tool : selected()) {
            if (mods == Qt::ShiftModifier) {
                if (key == Qt::Key_Left && tool->Width() > 1)
                    tool->SetWidth(tool->Width() - 1);
                else if (key == Qt::Key_Up && tool->Height() > 1)
                    tool->SetHeight(tool->Height() - 1);
                else if (key == Qt::Key_Right)
                    tool->SetWidth(step(tool->Width(), 1));
                else if (key == Qt::Key_Down)
                    tool->SetHeight(step(tool->Height(), 1));
            } else {
                const int dx = key == Qt::Key_Left ? -1 : (key == Qt::Key_Right ? 1 : 0);
                const int dy = key == Qt::Key_Up ? -1 : (key == Qt::Key_Down ? 1 : 0);
                tool->SetBounds(step(tool->Left(), dx), step(tool->Top(), dy), tool->Width(), tool->Height());
            }
        }
        return true;
    }
    // Any modifier other than Shift or Control alone, including none, lets Delete remove the
    // selection.
    if (key == Qt::Key_Delete && mods != Qt::ShiftModifier && mods != Qt::ControlModifier) {
        DeleteSelected();
        return true;
    }
    return false;
}

// An unselected element is added to the selection with Shift and a left press, and otherwise
// replaces it. A plain left press on a group member makes it the drag leader and records its
// position, while Shift and a left press removes it from the group.
void TFrmDesignMain::ToolMouseDown(TToolView& view, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    TCustomTool& tool = view.Tool();
    const bool shiftLeft = modifiers == Qt::ShiftModifier && button == Qt::LeftButton;
    if (tool.Selected() == ssNone) {
        if (!shiftLeft)
            EmptySelection();
        AddSelection(&tool);
    } else if (tool.Selected() == ssMultiSelected) {
        if (shiftLeft) {
            RemoveSelection(&tool);
        } else if (button == Qt::LeftButton && modifiers == Qt::NoModifier) {
            multiSelected_ = true;
            tool.SetSelected(ssSelected);
            multiSelectP_ = QPoint(tool.Left(), tool.Top());
        }
    }
}

// Only the leader acts here. Leader moves from (10, 20) to (13, 18) shift every other group member
// by 3 and -2, and the new position becomes the reference for the next step.
void TFrmDesignMain::ToolMoved(TToolView& view)
{
    TCustomTool& tool = view.Tool();
    if (!multiSelected_ || tool.Selected() != ssSelected)
        return;
    // Runs after the element's own step, so the group never lags behind the element it follows.
    const long long dx = 0LL + tool.Left() - multiSelectP_.x();
    const long long dy = 0LL + tool.Top() - multiSelectP_.y();
    const auto fit = [](long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); };
    if (dx != 0 || dy != 0) {
        for (TCustomTool* other : selected())
            if (other->Selected() == ssMultiSelected)
                other->SetBounds(fit(other->Left() + dx), fit(other->Top() + dy), other->Width(), other->Height());
    }
    multiSelectP_ = QPoint(tool.Left(), tool.Top());
}

// Ends the group drag and turns the leader back into a group member, unless it left the selection
// meanwhile.
void TFrmDesignMain::ToolMouseUp(TToolView& view, Qt::MouseButton button)
{
    if (button == Qt::RightButton || !multiSelected_)
        return;
    multiSelected_ = false;
    if (CurView().SelectList.IndexOf(&view.Tool()) >= 0)
        view.Tool().SetSelected(ssMultiSelected);
}

void TFrmDesignMain::ToolDoubleClick(TToolView&) { Properties(); }

void TFrmDesignMain::pagePressed(QMouseEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool left = event->button() == Qt::LeftButton;
    // Every press on empty page other than Shift with the left button drops the selection, right
    // presses included.
    if (!(mods == Qt::ShiftModifier && left))
        EmptySelection();
    // A left press with no modifier or Shift alone starts the band at the press point; both
    // corners start equal so a click without a move has zero size.
    if (left && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
        clientSelected_ = true;
        const QPoint at = event->position().toPoint();
        iRX0_ = iRX1_ = at.x();
        iRY0_ = iRY1_ = at.y();
        band_->showBand(QRect(QPoint(iRX0_, iRY0_), QPoint(iRX1_, iRY1_)));
    }
}

// Grows the band only while a band is active and the left button is held.
void TFrmDesignMain::pageMoved(QMouseEvent* event)
{
    if (!clientSelected_ || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint at = event->position().toPoint();
    iRX1_ = at.x();
    iRY1_ = at.y();
    band_->showBand(QRect(QPoint(iRX0_, iRY0_), QPoint(iRX1_, iRY1_)));
}

void TFrmDesignMain::pageReleased(QMouseEvent* event)
{
    if (clientSelected_) {
        band_->hide();
        clientSelected_ = false;
        // The corners are ordered, so the rectangle runs from top left to bottom right whatever
        // way the drag went.
        if (iRX0_ > iRX1_)
            std::swap(iRX0_, iRX1_);
        if (iRY0_ > iRY1_)
            std::swap(iRY0_, iRY1_);
        if (toolType_ == ttNone) {
            for (TCustomTool* tool : CurView().ToolList()) {
                // Adds each tool whose box overlaps the band with a positive area. A tool from 10
                // to 30 and a band from 25 to 40 overlap over 25 to 30, while a band of zero size
                // selects nothing.
                const long long l = std::max<long long>(tool->Left(), iRX0_);
                const long long r = std::min<long long>(static_cast<long long>(tool->Left()) + tool->Width(), iRX1_);
                const long long t = std::max<long long>(tool->Top(), iRY0_);
                const long long b = std::min<long long>(static_cast<long long>(tool->Top()) + tool->Height(), iRY1_);
                if (l < r && t < b && CurView().SelectList.IndexOf(tool) < 0)
                    AddSelection(tool);
            }
        } else {
            // With a kind armed, the band's top left and size become the new element.
            CreateItem(iRX0_, iRY0_, iRX1_ - iRX0_, iRY1_ - iRY0_);
        }
    }
    // The popup opens on any right release, whether or not a band was active.
    if (event->button() == Qt::RightButton)
        popup_->exec(event->globalPosition().toPoint());
}

// Runs the designer modally over OwnerWindow; a template that could not be read is reported first,
// over the designer, before it opens.
void ShowDesignWindow(PrintJob& job)
{
    TFrmDesignMain designer(job, OwnerWindow());
    if (job.ReadResult() == TemplateRead::Rejected)
        showHint(&designer, u8(texts::kBadTemplate));
    designer.exec();
}

} // namespace corlith
