#pragma once
// The library's printer object: the installed printers, the one currently chosen, and print jobs on
// it. One object serves a whole showing call, so a printer chosen for one job stays chosen for the
// next job of the same call. The real object talks to the desktop's print system through QPrinter;
// tests put a recording one in place.
#include "scene.h"

#include <QList>
#include <QRect>
#include <QSizeF>
#include <QStringList>
#include <memory>

class QPainter;

namespace corlith {

// The paper a job asks for: tenths of a millimetre (fraction dropped), portrait width and height.
struct TPaperRequest {
    int WidthTenths = 0;
    int HeightTenths = 0;
    TOrientation Orientation = poPortrait;
    int Copies = 1;
};

class TPrinterObject {
public:
    virtual ~TPrinterObject() = default;

    // Names of the installed printers.
    virtual QStringList Printers() const = 0;
    // The printer jobs go to: the last one selected, at first the system's default (the first
    // installed printer when the system names none). Empty only when no printer is installed.
    virtual QString Current() const = 0;
    // Takes an installed printer's name; other names are ignored.
    virtual void Select(const QString& name) = 0;
    // The largest paper the named printer (the current one when the name is empty) takes, width and
    // height in millimetres; empty when the print system does not tell.
    virtual QSizeF LargestPaper(const QString& name) const
    {
        (void)name;
        return {};
    }
    // The paper sizes the named printer (the current one when the name is empty) offers by name,
    // width and height in millimetres; empty when the print system names none.
    virtual QList<QSizeF> NamedPapers(const QString& name) const
    {
        (void)name;
        return {};
    }

    // Starts a job on the current printer with that paper; the painter draws on its first page.
    // Null when the print system refused the job.
    virtual QPainter* BeginJob(const TPaperRequest& paper) = 0;
    // The printable area of a page in device pixels, (0, 0) being its top-left corner.
    virtual QRect PageRect() const = 0;
    // Starts the job's next page; false when the print system refused it.
    virtual bool NewPage() = 0;
    // Told before each page is drawn (the page's number in the scene).
    virtual void DrawingPage(int page) { (void)page; }
    // Ends the job; the pages drawn so far go to the printer. False when the job could not be
    // finished (the print system refused the pages).
    virtual bool EndJob() = 0;
};

// The printer object of the running showing call, made on first use.
TPrinterObject& PrinterObject();
// Forgets the printer object; the next showing call starts from the system's default printer again.
void ReleasePrinterObject();

// Puts another printer object in place for as long as the guard lives (tests).
class ScopedPrinterObject {
public:
    explicit ScopedPrinterObject(TPrinterObject& printer);
    ~ScopedPrinterObject();
    ScopedPrinterObject(const ScopedPrinterObject&) = delete;
    ScopedPrinterObject& operator=(const ScopedPrinterObject&) = delete;

private:
    TPrinterObject* previous_;
};

// The paper request of a scene: its size in tenths of a millimetre, truncated.
TPaperRequest PaperOf(const TprintScene& scene, int copies);

// Why the named printer (the current one when the name is empty) cannot take paper of that size
// in millimetres, either way round; empty when it can or when its largest paper is not known.
// Sizes are compared in whole points, as the print system keeps a printer's sizes; a size the
// printer names itself is always taken.
QString PaperRefusal(const TPrinterObject& printer, const QString& name, double width, double height);

// The pages a job prints from first page a to last page b of pageCount pages, for content 0 (every
// page), 1 (odd pages) or 2 (even pages). a = b = 0 means every page; otherwise a is at least 1 and b
// at most pageCount. Empty when nothing is left.
std::vector<int> PagesToPrint(int a, int b, int pageCount, int content);

} // namespace corlith
