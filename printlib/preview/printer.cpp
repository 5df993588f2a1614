/*
 * Wraps the desktop print system behind TPrinterObject and works out paper checks and page
 * selections for print jobs. PrinterObject returns the object installed by the innermost
 * ScopedPrinterObject, else a Qt-backed one built on first use and kept until
 * ReleasePrinterObject. A job runs BeginJob, then PageRect and NewPage while pages are drawn, then
 * EndJob, which releases the printer and painter whatever the outcome. PaperOf, PaperRefusal and
 * PagesToPrint turn a scene and the user's choices into the paper request, an error text or the
 * page list.
 */
#include "printer.h"

#include "printtexts.h"
#include "units.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <cmath>

namespace corlith {

namespace {

// The desktop's print system through Qt. Qt's printer must never be given an empty printer name:
// it would quietly switch the job to PDF output.
class QtPrinterObject : public TPrinterObject {
public:
    QStringList Printers() const override { return QPrinterInfo::availablePrinterNames(); }

    // The chosen printer comes first, then the system default, then the first listed; with no
    // printers the name is empty.
    QString Current() const override
    {
        if (!current_.isEmpty())
            return current_;
        const QString system = QPrinterInfo::defaultPrinterName();
        if (!system.isEmpty())
            return system;
        const QStringList names = Printers();
        return names.isEmpty() ? QString() : names.first();
    }

    void Select(const QString& name) override
    {
        // An unknown or empty name keeps the earlier choice.
        if (!name.isEmpty() && Printers().contains(name))
            current_ = name;
    }

    QSizeF LargestPaper(const QString& name) const override
    {
        const QPrinterInfo info = QPrinterInfo::printerInfo(name.isEmpty() ? Current() : name);
        if (info.isNull())
            return {};
        // A printer that takes custom sizes reports its largest directly.
        if (info.supportsCustomPageSizes()) {
            const QPageSize largest = info.maximumPhysicalPageSize();
            if (largest.isValid())
                return largest.size(QPageSize::Millimeter);
        }
        QSizeF largest;
        // Otherwise each named size widens the bound per side, so 210 x 297 and 100 x 400 give 210
        // x 400.
        for (const QPageSize& size : info.supportedPageSizes())
            largest = largest.expandedTo(size.size(QPageSize::Millimeter));
        return largest;
    }

    QList<QSizeF> NamedPapers(const QString& name) const override
    {
        QList<QSizeF> sizes;
        const QPrinterInfo info = QPrinterInfo::printerInfo(name.isEmpty() ? Current() : name);
        if (!info.isNull())
            for (const QPageSize& size : info.supportedPageSizes())
                sizes << size.size(QPageSize::Millimeter);
        return sizes;
    }

    QPainter* BeginJob(const TPaperRequest& paper) override
    {
        // With no printer name the job is refused at once.
        const QString name = Current();
        if (name.isEmpty())
            return nullptr;
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer_->setPrinterName(name);
        if (!printer_->isValid())
            return nullptr;
        // Printing keeps to the printable area: (0, 0) is its corner.
        printer_->setFullPage(false);
        if (paper.WidthTenths > 0 && paper.HeightTenths > 0) {
            // The request is in tenths of a millimetre; both sides must be positive, or the
            // printer's own paper is used.
            const QPageSize size(QSizeF(paper.WidthTenths / 10.0, paper.HeightTenths / 10.0), QPageSize::Millimeter,
                                 QString(), QPageSize::ExactMatch);
            // A printer that takes no such paper keeps its own.
            printer_->setPageSize(size);
        }
        printer_->setPageOrientation(paper.Orientation == poLandscape ? QPageLayout::Landscape
                                                                      : QPageLayout::Portrait);
        // Qt starts with margins of its own; the page begins where the printer can print.
        const QPageLayout layout = printer_->pageLayout();
        printer_->setPageMargins(layout.minimumMargins(), layout.units());
        // At least one copy is printed.
        printer_->setCopyCount(std::max(1, paper.Copies));
        painter_ = std::make_unique<QPainter>();
        // A painter that cannot start leaves no job open, and the caller gets nullptr.
        if (!painter_->begin(printer_.get())) {
            painter_.reset();
            printer_.reset();
            return nullptr;
        }
        return painter_.get();
    }

    QRect PageRect() const override
    {
        if (!printer_)
            return {};
        const QRectF r = printer_->pageRect(QPrinter::DevicePixel);
        // The printable area in device pixels, with its origin at 0, 0; empty when no job is open.
        return QRect(0, 0, TruncToInt(r.width()), TruncToInt(r.height()));
    }

    bool NewPage() override { return printer_ && printer_->newPage(); }

    bool EndJob() override
    {
        // A job counts as done only if its painter was active and ended, and the printer reports
        // no error or abort.
        bool done = painter_ && painter_->isActive() && painter_->end();
        done = done && printer_->printerState() != QPrinter::Error && printer_->printerState() != QPrinter::Aborted;
        painter_.reset();
        printer_.reset();
        return done;
    }

private:
    QString current_;
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<QPainter> painter_;
};

std::unique_ptr<TPrinterObject>& ownPrinter()
{
    // Created on first use by PrinterObject.
    static std::unique_ptr<TPrinterObject> printer;
    return printer;
}

TPrinterObject*& installedPrinter()
{
    // Not owned: the scoped installer sets and restores it.
    static TPrinterObject* printer = nullptr;
    return printer;
}

} // namespace

TPrinterObject& PrinterObject()
{
    // An installed printer takes precedence over the Qt-backed one.
    if (TPrinterObject* installed = installedPrinter())
        return *installed;
    if (!ownPrinter())
        ownPrinter() = std::make_unique<QtPrinterObject>();
    return *ownPrinter();
}

// Only the built-in printer is destroyed; an installed one is left alone.
void ReleasePrinterObject() { ownPrinter().reset(); }

// Scopes nest: each remembers the printer it replaced and puts it back when destroyed.
ScopedPrinterObject::ScopedPrinterObject(TPrinterObject& printer) : previous_(installedPrinter())
{
    installedPrinter() = &printer;
}

ScopedPrinterObject::~ScopedPrinterObject() { installedPrinter() = previous_; }

TPaperRequest PaperOf(const TprintScene& scene, int copies)
{
    TPaperRequest paper;
    // Millimetres become truncated tenths: 100.05 mm gives 1000.
    paper.WidthTenths = TruncToInt(scene.Width * 10);
    paper.HeightTenths = TruncToInt(scene.Height * 10);
    paper.Orientation = scene.Orientation;
    paper.Copies = copies;
    return paper;
}

QString PaperRefusal(const TPrinterObject& printer, const QString& name, double width, double height)
{
    const QSizeF largest = printer.LargestPaper(name);
    // A printer that reports no largest paper is not judged, and an empty text means the paper is
    // accepted.
    if (largest.isEmpty())
        return {};
    // The print system keeps a printer's sizes in whole points: a label printer's 100 x 40 mm is
    // 283 x 113 points there, 99.8 x 39.9 mm. Paper is compared as the print system will see it.
    const auto points = [](double mm) { return std::round(mm * 72 / 25.4); };
    const auto within = [&](double w, double h, QSizeF paper) {
        return points(w) <= points(paper.width()) && points(h) <= points(paper.height());
    };
    // Paper fits either way round.
    if (within(width, height, largest) || within(height, width, largest))
        return {};
    for (const QSizeF& named : printer.NamedPapers(name)) {
        const auto same = [&](double w, double h) {
            return points(w) == points(named.width()) && points(h) == points(named.height());
        };
        // A named size of the printer is accepted even when larger than the reported largest.
        if (same(width, height) || same(height, width))
            return {};
    }
    const auto mm = [](double v) {
        // Whole millimetres print without decimals: 100.0 shows as 100 and 99.8 as 99.8.
        QString text = QString::number(v, 'f', 1);
        if (text.endsWith(QLatin1String(".0")))
            text.chop(2);
        return text;
    };
    return QString::fromUtf8(printtexts::kPaperTooLarge)
        .arg(mm(width), mm(height), name.isEmpty() ? printer.Current() : name, mm(largest.width()),
             mm(largest.height()));
}

std::vector<int> PagesToPrint(int a, int b, int pageCount, int content)
{
    // From and to both 0 mean every page; otherwise the range is held to 1..pageCount, and a
    // reversed range gives no pages.
    if (a != 0 || b != 0) {
        a = std::max(a, 1);
        b = std::min(b, pageCount);
    } else {
        a = 1;
        b = pageCount;
    }
    std::vector<int> pages;
    for (long long q = a; q <= b; ++q) {
        // Content 0 keeps all pages, 1 the odd ones and 2 the even ones: pages 3 to 99 of 10 with
        // content 2 give 4, 6, 8, 10. Any other value keeps none.
        if (content == 0 || (content == 1 && q % 2 == 1) || (content == 2 && q % 2 == 0))
            pages.push_back(static_cast<int>(q));
    }
    return pages;
}

} // namespace corlith
