/*
 * Shows a scene's pages in a resizable dialog, one page at a time at a chosen zoom, and prints,
 * copies or saves them. The page is a white panel holding a PaintBox between a dark bar above and
 * one below, placed in ScrollBox, which centres or scrolls it. Every paint goes to paintPage,
 * where engine_ picks the page's rows and draws them. PageBitmap and PrintPages drive the same
 * engine onto an image or a printer, so each sets the rows again before drawing. curScene_ points
 * at the caller's scene until a print way is chosen, then at a scene loaded from the job's
 * template and owned by previewScene_.
 */
#include "frmpreview.h"
#include "common/fontfaces.h"
#include "guards.h"

#include "frmprint.h"
#include "messages.h"
#include "previewtexts.h"
#include "printer.h"
#include "printtexts.h"
#include "session.h"
#include "settings.h"
#include "templateformat.h"
#include "texts.h"
#include "units.h"
#include "windowscale.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QGridLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <QVBoxLayout>

namespace corlith {

namespace {
// Zoom factors in list order. The combo box shows each factor times 100 followed by %, so index 2
// reads 150%.
constexpr double kZoomSteps[] = {3, 2, 1.5, 1, 0.75, 0.5, 0.25};
// Index of factor 1 in kZoomSteps, which the constructor's SetPrintScale(1) matches.
constexpr int kDefaultZoom = 3;  // 100%
const QColor kBarColor(60, 60, 60);

QWidget* coloredPanel(QWidget* parent, const char* name, const QColor& color)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QLatin1String(name));
    // Without auto fill, the palette colour would not be painted behind the panel.
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, color);
    w->setPalette(pal);
    return w;
}

QPushButton* button(QWidget* parent, const char* name, const char* text)
{
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QLatin1String(name));
    // Enter must not press a toolbar button.
    b->setAutoDefault(false);
    return b;
}
} // namespace

// The grey area the page lies on, scrolled with its own bars. Not a QScrollArea: that one starts
// Qt's gesture manager, an application-wide object that would outlive the library's call.
class TFrmPreview::ScrollBox : public QWidget {
public:
    explicit ScrollBox(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("SlbMain"));
        viewport_ = new QWidget(this);
        viewport_->setAutoFillBackground(true);
        QPalette pal = viewport_->palette();
        pal.setColor(QPalette::Window, QColor(160, 160, 160));
        viewport_->setPalette(pal);
        hbar_ = new QScrollBar(Qt::Horizontal, this);
        vbar_ = new QScrollBar(Qt::Vertical, this);
        auto* grid = new QGridLayout(this);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(0);
        // The viewport fills the top-left cell, with the vertical bar to its right and the
        // horizontal bar below. Hiding a bar lets the viewport take its room.
        grid->addWidget(viewport_, 0, 0);
        grid->addWidget(vbar_, 0, 1);
        grid->addWidget(hbar_, 1, 0);
        // Dragging either bar moves the page at once.
        connect(hbar_, &QScrollBar::valueChanged, this, [this] { place(); });
        connect(vbar_, &QScrollBar::valueChanged, this, [this] { place(); });
    }

    QWidget* viewport() const { return viewport_; }
    void setPage(QWidget* page)
    {
        page_ = page;
        page_->setParent(viewport_);
        place();
    }
    // The page is centred across while it is narrower than the area, else it starts at the left.
    void place()
    {
        if (!page_)
            return;
        const QSize area = viewport_->size();
        const QSize page = page_->size();
        // Example: in an area 800 wide, a page 600 wide gives range 0, a hidden bar and x = 100. A
        // page 1000 wide gives range 200, and x is minus the bar's value, from 0 to -200. The page
        // is never centred vertically: when it fits, it starts at the top.
        hbar_->setRange(0, std::max(0, page.width() - area.width()));
        hbar_->setPageStep(area.width());
        hbar_->setVisible(page.width() > area.width());
        vbar_->setRange(0, std::max(0, page.height() - area.height()));
        vbar_->setPageStep(area.height());
        vbar_->setVisible(page.height() > area.height());
        const int left = page.width() < area.width() ? (area.width() - page.width()) / 2 : -hbar_->value();
        page_->move(left, -vbar_->value());
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        place();
    }
    // The wheel always scrolls vertically, wherever it turns over the area.
    void wheelEvent(QWheelEvent* event) override { QCoreApplication::sendEvent(vbar_, event); }
    bool event(QEvent* e) override
    {
        // Showing or hiding a bar changes the viewport's size through the layout. Placing again
        // keeps the ranges in step with the new area.
        if (e->type() == QEvent::LayoutRequest)
            place();
        return QWidget::event(e);
    }

private:
    QWidget* viewport_;
    QScrollBar* hbar_;
    QScrollBar* vbar_;
    QWidget* page_ = nullptr;
};

// The page surface. Painting may never let an exception into the event loop.
class TFrmPreview::PaintBox : public QWidget {
public:
    PaintBox(TFrmPreview* owner, QWidget* parent) : QWidget(parent), owner_(owner)
    {
        setObjectName(QStringLiteral("PntBx"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // White is filled before drawing, so a draw that throws leaves a blank white page.
        painter.fillRect(rect(), Qt::white);
        try {
            owner_->paintPage(painter, rect());
        } catch (...) {
        }
    }

private:
    TFrmPreview* owner_;
};

TFrmPreview::TFrmPreview(double designPixelPerMmX, double designPixelPerMmY, QWidget* parent)
    : QDialog(parent), engine_(designPixelPerMmX, designPixelPerMmY), designPixelPerMmX_(designPixelPerMmX),
      designPixelPerMmY_(designPixelPerMmY)
{
    setObjectName(QStringLiteral("FrmPreview"));
    setWindowTitle(QString::fromUtf8(previewtexts::kCaption));
    QFont face = fontfaces::Font(QString::fromUtf8(texts::kDefaultFace));
    face.setPointSize(9);
    setFont(face);
    resize(1116, 665);

    QWidget* toolbar = buildToolbar();
    scrollBox_ = new ScrollBox(this);
    pagePanel_ = coloredPanel(scrollBox_->viewport(), "PnlMain", Qt::white);
    barTop_ = coloredPanel(pagePanel_, "PnlTop", kBarColor);
    barBottom_ = coloredPanel(pagePanel_, "PnlBot", kBarColor);
    paintBox_ = new PaintBox(this, pagePanel_);
    scrollBox_->setPage(pagePanel_);
    QWidget* status = buildStatusBar();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(toolbar);
    column->addWidget(scrollBox_, 1);
    column->addWidget(status);

    connectToolbar();
    ScaleWindow(this, scrollBox_);
    // Must run after buildStatusBar, because updateStatus writes into the status labels. Factor 1
    // matches the list's kDefaultZoom entry.
    SetPrintScale(1);
    updateStatus();
}

QWidget* TFrmPreview::buildToolbar()
{
    auto* toolbar = new QWidget(this);
    toolbar->setObjectName(QStringLiteral("pnl3"));
    toolbar->setFixedHeight(56);
    auto* tools = new QHBoxLayout(toolbar);
    btnPrint_ = button(toolbar, "btn7", previewtexts::kPrint);
    btnPrev_ = button(toolbar, "btn8", previewtexts::kPrevPage);
    btnNext_ = button(toolbar, "btn9", previewtexts::kNextPage);
    btnCopy_ = button(toolbar, "btn1", previewtexts::kCopy);
    btnSave_ = button(toolbar, "btn2", previewtexts::kSavePicture);
    zoom_ = new QComboBox(toolbar);
    zoom_->setObjectName(QStringLiteral("CmbXsbl"));
    for (double step : kZoomSteps)
        zoom_->addItem(QString::number(step * 100) + QLatin1Char('%'));
    zoom_->setCurrentIndex(kDefaultZoom);
    for (QPushButton* b : {btnPrint_, btnPrev_, btnNext_, btnCopy_, btnSave_})
        tools->addWidget(b);
    tools->addSpacing(12);
    tools->addWidget(new QLabel(QString::fromUtf8(previewtexts::kZoomLabel), toolbar));
    tools->addWidget(zoom_);
    tools->addStretch(1);
    return toolbar;
}

QWidget* TFrmPreview::buildStatusBar()
{
    auto* status = new QWidget(this);
    status->setObjectName(QStringLiteral("RzStatusBar"));
    auto* statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(4, 2, 4, 2);
    statusPages_ = new QLabel(status);
    statusPages_->setObjectName(QStringLiteral("RzStatusBarPanel0"));
    statusPages_->setFixedWidth(200);
    statusZoom_ = new QLabel(status);
    statusZoom_->setObjectName(QStringLiteral("RzStatusBarPanel1"));
    statusZoom_->setFixedWidth(200);
    auto* spare = new QLabel(status);
    spare->setObjectName(QStringLiteral("RzStatusBarPanel2"));
    spare->setFixedWidth(50);
    statusRow->addWidget(statusPages_);
    statusRow->addWidget(statusZoom_);
    statusRow->addWidget(spare);
    statusRow->addStretch(1);
    return status;
}

void TFrmPreview::connectToolbar()
{
    // No exception may leave a slot into the host's event loop.
    connect(btnPrint_, &QPushButton::clicked, this, GuardedSlot([this] { BeginPrint(false, true); }));
    // Previous and Next stop at page 1 and at PageCount().
    connect(btnPrev_, &QPushButton::clicked, this, GuardedSlot([this] {
        if (pageIndex_ > 1)
            SetPageIndex(pageIndex_ - 1);
    }));
    connect(btnNext_, &QPushButton::clicked, this, GuardedSlot([this] {
        if (pageIndex_ < PageCount())
            SetPageIndex(pageIndex_ + 1);
    }));
    connect(btnCopy_, &QPushButton::clicked, this, GuardedSlot([this] { CopyPage(); }));
    connect(btnSave_, &QPushButton::clicked, this, GuardedSlot([this] { SavePicture(); }));
    // activated fires only on the user's choice. The index is checked against kZoomSteps before
    // use, and a zoom change resizes the page through LayoutPage.
    connect(zoom_, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= static_cast<int>(std::size(kZoomSteps)))
            return;
        try {
            SetPrintScale(kZoomSteps[index]);
            LayoutPage();
        } catch (...) {
        }
    });
}

TFrmPreview::~TFrmPreview() = default;

void TFrmPreview::SetInit(TprintScene* scene)
{
    // The scene is not owned, so it must outlive the dialog or the next SetInit.
    curScene_ = scene;
    RefreshPreview();
}

void TFrmPreview::RefreshPreview()
{
    if (!curScene_)
        return;
    setWindowTitle(QString::fromUtf8(previewtexts::kCaption) + QStringLiteral("-[") + curScene_->WayName() +
                   QStringLiteral("]"));
    // The page count is set before paging is prepared and page 1 is shown. The layout then sizes
    // the page for the current zoom.
    SetPageCount(engine_.CountPages(*curScene_));
    engine_.PreparePaging(*curScene_);
    SetPageIndex(1);
    LayoutPage();
}

void TFrmPreview::SetPrintScale(double scale)
{
    // A factor of 0 is taken as 1, so the page never shrinks to nothing.
    printScale_ = scale == 0 ? 1 : scale;
    updateStatus();
}

void TFrmPreview::SetPageIndex(int index)
{
    pageIndex_ = index;
    // Drawn once the event loop comes round, together with whatever else changed (the page's
    // size, the status): one paint of the page per turn, zoom or new template.
    paintBox_->update();
    updateStatus();
}

void TFrmPreview::SetPageCount(int count)
{
    engine_.SetPageCount(count);
    updateStatus();
}

QSize TFrmPreview::pageSize(double scale) const
{
    const double ppmX = PixelsPerMm(*paintBox_, true);
    const double ppmY = PixelsPerMm(*paintBox_, false);
    const double width = curScene_ ? curScene_->Width : 0;
    const double height = curScene_ ? curScene_->Height : 0;
    // A landscape page lies on its side, so its width comes from the scene's Height. A 210 by 297
    // scene at 4 pixels per mm and factor 1 gives 1188 by 840 in landscape and 840 by 1188 in
    // portrait. Without a scene the size is 0 by 0.
    if (curScene_ && curScene_->Orientation == poLandscape)
        return {TruncToInt(height * ppmX * scale), TruncToInt(width * ppmY * scale)};
    return {TruncToInt(width * ppmX * scale), TruncToInt(height * ppmY * scale)};
}

void TFrmPreview::LayoutPage()
{
    // The engine takes the paint box's density as PixelsPerMm reports it, so the page's size and
    // its drawing use the same scale.
    engine_.PixelPerMmX = PixelsPerMm(*paintBox_, true);
    engine_.PixelPerMmY = PixelsPerMm(*paintBox_, false);
    // Each bar is 5 mm high at the current zoom. At 4 pixels per mm and factor 1.5 that is 30
    // pixels, so the panel is 60 pixels taller than the page.
    const int bar = TruncToInt(engine_.PixelPerMmY * 5 * printScale_);
    // A landscape page lies on its side, and the bars add to its height only, so that the whole
    // page stays visible.
    const QSize page = pageSize(printScale_);
    // At least 1 pixel each way, also when there is no scene.
    const int width = std::max(1, page.width());
    const int height = std::max(1, page.height());
    pagePanel_->resize(width, height + 2 * bar);
    barTop_->setGeometry(0, 0, width, bar);
    paintBox_->setGeometry(0, bar, width, height);
    barBottom_->setGeometry(0, bar + height, width, bar);
    // place is called directly, so the bars and the position follow the new size at once.
    scrollBox_->place();
}

void TFrmPreview::updateStatus()
{
    statusPages_->setText(QString::fromUtf8(previewtexts::kPagesPrefix) + QString::number(PageCount()) +
                          QString::fromUtf8(previewtexts::kPagesMiddle) + QString::number(pageIndex_) +
                          QString::fromUtf8(previewtexts::kPagesSuffix));
    // The factor is shown as a percentage with two decimals, so 1.5 reads 150.00%.
    statusZoom_->setText(QString::fromUtf8(previewtexts::kZoomStatus) + QString::number(printScale_ * 100, 'f', 2) +
                         QLatin1Char('%'));
}

void TFrmPreview::paintPage(QPainter& painter, const QRect& rect)
{
    if (!curScene_)
        return;
    // The engine is shared with PageBitmap and PrintPages, so the shown page's rows are chosen
    // anew on every paint.
    engine_.SetPageRows(*curScene_, pageIndex_);
    engine_.DrawPage(*curScene_, painter, printScale_, pageIndex_, rect);
}

QImage TFrmPreview::PageBitmap()
{
    // Drawn at 100 % whatever the zoom, at the paint box's resolution; the zoom shown stays.
    const QSize size = pageSize(1).expandedTo(QSize(1, 1));
    QImage image(size, QImage::Format_RGB32);
    // Dots per metre are pixels per mm times 1000, so 3.78 pixels per mm is recorded as 3780.
    image.setDotsPerMeterX(qRound(PixelsPerMm(*paintBox_, true) * 1000));
    image.setDotsPerMeterY(qRound(PixelsPerMm(*paintBox_, false) * 1000));
    image.fill(Qt::white);
    // Without a scene, pageSize gives 0 by 0, so the copy or file is a blank white image of 1 by 1
    // pixel.
    if (!curScene_)
        return image;
    QPainter painter(&image);
    try {
        engine_.SetPageRows(*curScene_, pageIndex_);
        engine_.DrawPage(*curScene_, painter, 1, pageIndex_, image.rect());
    } catch (...) {
    }
    return image;
}

void TFrmPreview::CopyPage()
{
    QApplication::clipboard()->setImage(PageBitmap());
    ShowMessage(QString::fromUtf8(previewtexts::kCopied));
}

void TFrmPreview::SavePicture()
{
    QFileDialog dialog(this, QString::fromUtf8(previewtexts::kSaveTitle));
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QString::fromUtf8(previewtexts::kBitmapFilterName));
    // A name typed without a suffix gets .bmp.
    dialog.setDefaultSuffix(QStringLiteral("bmp"));
    DressStandardDialog(&dialog, this);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // The image is always written as BMP, whatever suffix the name has. A failed write is only
    // reported.
    if (!PageBitmap().save(dialog.selectedFiles().constFirst(), "BMP"))
        ShowMessage(QString::fromUtf8(previewtexts::kSavePictureFailed));
}

void TFrmPreview::BeginPrint(bool selectWay, bool showDialog)
{
    if (!curScene_)
        return;
    // With the dialog, printing takes its page range, printer, scale, content and copies.
    // Cancelling prints nothing.
    if (showDialog) {
        TFrmPrint dialog(this);
        dialog.SelectWay = selectWay;
        dialog.DefaultWayName = curScene_->WayName();
        dialog.ModuleName = curScene_->ModuleName;
        dialog.CountPages = PageCount();
        dialog.CurPage = pageIndex_;
        dialog.PaperWidth = curScene_->Width;
        dialog.PaperHeight = curScene_->Height;
        dialog.exec();
        if (dialog.ReturnState != 1)
            return;
        // When a way was chosen, the template is reloaded under it, so the printed pages come from
        // the scene loaded for that way.
        if (selectWay)
            ReloadTemplate(dialog.WayName);
        PrintPages(dialog.FromPage, dialog.ToPage, dialog.PrintName, dialog.Scale, dialog.Content, dialog.Copies);
        return;
    }
    // Without the dialog, all pages print at 100 % scale, content 0 and one copy on the stored
    // default printer. A stored name that is not installed is dropped, and an empty name makes
    // PrintPages keep the printer already selected.
    QString name = ReadSetting(QLatin1String(kPrintSection), QLatin1String(kDefaultPrintKey), QString());
    const QStringList printers = PrinterObject().Printers();
    if (printers.isEmpty()) {
        ShowHint(this, QString::fromUtf8(printtexts::kNoPrinter));
        return;
    }
    if (!printers.contains(name))
        name.clear();
    PrintPages(1, PageCount(), name, 100, 0, 1);
}

void TFrmPreview::ReloadTemplate(const QString& wayName)
{
    if (!curScene_)
        return;
    // A fresh scene, 210 by 297 until the template sets its size, filled from the job's template
    // under the chosen way.
    auto scene = std::make_unique<TprintScene>(curScene_->ModuleName, 210, 297);
    scene->NewScene();
    LoadTemplate(*scene, Job().TemplateJson, curScene_->ModuleName, wayName,
                 PixelDensity{designPixelPerMmX_, designPixelPerMmY_}, false);
    // get() is taken before the move, and moving the unique_ptr keeps the object, so curScene_
    // stays valid. The assignment destroys any scene from an earlier reload; the caller's scene is
    // never owned.
    curScene_ = scene.get();
    previewScene_ = std::move(scene);
    RefreshPreview();
}

// scale is a percentage, where 100 draws at factor 1. a and b are the first and last pages asked
// for, passed with content to PagesToPrint.
void TFrmPreview::PrintPages(int a, int b, const QString& name, double scale, int content, int copies)
{
    if (!curScene_)
        return;
    TPrinterObject& printer = PrinterObject();
    if (printer.Printers().isEmpty()) {
        ShowHint(this, QString::fromUtf8(printtexts::kNoPrinter));
        return;
    }
    if (!name.isEmpty())
        printer.Select(name);
    // A job always has a first page: with no page to print, none is started (it would come out blank).
    const std::vector<int> pages = PagesToPrint(a, b, PageCount(), content);
    if (pages.empty())
        return;
    // A printer asked for paper it does not have prints on something else, or not at all.
    if (const QString refusal = PaperRefusal(printer, QString(), curScene_->Width, curScene_->Height);
        !refusal.isEmpty()) {
        ShowHint(this, refusal);
        return;
    }

    // Runs on every way out, an exception included. It shows the page again and ends a job still
    // marked as started.
    struct Restore {
        TFrmPreview* preview;
        TPrinterObject& printer;
        bool started = false;
        ~Restore()
        {
            if (started)
                printer.EndJob();
            preview->paintBox_->show();
        }
    } restore{this, printer};
    paintBox_->hide();
    // A job the print system refuses, or cannot finish, is told once the page shows again.
    const auto failed = [this] {
        paintBox_->show();
        ShowMessage(QString::fromUtf8(previewtexts::kPrintFailed));
    };
    QPainter* painter = printer.BeginJob(PaperOf(*curScene_, copies));
    if (!painter) {
        failed();
        return;
    }
    restore.started = true;
    const QRect target = printer.PageRect();
    bool first = true;
    for (int q : pages) {
        // Every page after the first starts with NewPage. A refused new page ends the job and
        // reports the failure.
        if (!first && !printer.NewPage()) {
            // started is cleared before each explicit EndJob so that the guard does not end the
            // job a second time.
            restore.started = false;
            printer.EndJob();
            failed();
            return;
        }
        first = false;
        printer.DrawingPage(q);
        engine_.SetPageRows(*curScene_, q);
        // scale / 100 turns the percentage into the engine's factor, so 50 draws at 0.5 into the
        // printer's page rectangle.
        engine_.DrawPage(*curScene_, *painter, scale / 100, q, target);
        // The window stays painted; the user's clicks wait until the job is done.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    restore.started = false;
    // The failure is reported only after the guard's flag is cleared, so EndJob runs exactly once
    // here.
    if (!printer.EndJob())
        failed();
}

void PrintSceneWindow(TprintScene& scene, double designPixelPerMmX, double designPixelPerMmY, bool selectWay,
                      bool showDialog)
{
    // The preview window is never shown here; it serves only its printing path. With showDialog
    // set, the print dialog opens over the owner window.
    TFrmPreview preview(designPixelPerMmX, designPixelPerMmY, OwnerWindow());
    preview.SetInit(&scene);
    preview.BeginPrint(selectWay, showDialog);
}

void ShowPreviewWindow(TprintScene& scene, double designPixelPerMmX, double designPixelPerMmY)
{
    TFrmPreview preview(designPixelPerMmX, designPixelPerMmY, OwnerWindow());
    preview.SetInit(&scene);
    // Modal: returns when the user closes the preview. The dialog and any scene it reloaded are
    // destroyed on return.
    preview.exec();
}

} // namespace corlith
