#pragma once
// Every window is drawn once at its designed size, with each control placed at fixed
// coordinates (no layouts), and shown at another size: the resizer records the designed
// bounds and fonts of the designed controls (those with an objectName) and later places,
// sizes and re-fonts them in proportion to the window's new size.
#include <QFont>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

struct EResizerException : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Font family every scaled text takes (the Windows face "Segoe UI" has no place here): the
// interface face of common/fontfaces unless set otherwise.
QString UiFontFamily();
void SetUiFontFamily(const QString& family);
// That family, then the faces that stand in for it where it is missing.
QStringList UiFontFamilies();

class QTableView;
class TFormResizer;
class Tf_data;

class TSingleResizer {
public:
    TSingleResizer(QWidget* control, TFormResizer* owner);
    void ScaleControl(double scaleX, double scaleY, int formWidth, int formHeight);
    QWidget* control() const { return control_; }

private:
    QPointer<QWidget> control_;
    TFormResizer* owner_;
    bool resizeHeight_ = true, resizeLeft_ = true, resizeTop_ = true, resizeWidth_ = true;
    bool resizeFont_;
    QRect bounds_;
    int fontPixels_;
    bool hasFont_ = true;
    int formWidth_, formHeight_;
    // Per-kind metrics recorded with the control.
    int rowHeight_ = 0;
    int titleHeight_ = 0;
    // A grid's columns at the recorded size, the widths last given and the scale they were given
    // at: a width changed since (by hand, a saved layout, a file read) is the column's from then on.
    std::vector<double> columnWidths_;
    std::vector<int> columnsGiven_;
    double columnsScale_ = 1.0;
    void scaleColumns(QTableView* grid, double sx);
    // Back at the recorded size: the recorded bounds and text size.
    void restoreRecorded(QWidget* c);
    // At another size: bounds and text size in proportion.
    void scaleTo(QWidget* c, double sx, double sy);
    // What each kind of control fits to its new height `h` and text size `F` besides its bounds.
    void fitKind(QWidget* c, int F, int h, double sx, double sy);
    static void setFontPixels(QWidget* c, int px);
    int tabHeight_ = 0;
};

class TFormResizer {
public:
    explicit TFormResizer(QWidget* owner);

    bool ResizeFonts = false;
    int MinFontSize = 23;   // kept for the designer's sake, not used by the resizing
    int MaxFontSize = 100;
    int DefFontSize = 28;
    bool EnforceMinSize = false;
    std::function<void(TFormResizer*, QWidget*, double, double)> OnPostResize;

    void CaptureLayout();
    void ScaleControls();
    bool Captured() const { return captured_; }
    QWidget* owner() const { return owner_; }
    QSize recordedSize() const { return {width_, height_}; }

private:
    QWidget* owner_;
    bool captured_ = false;
    int width_ = 0, height_ = 0;
    std::vector<std::unique_ptr<TSingleResizer>> entries_;
};

// Pascal Round: halves to even.
int RoundHalfEven(double v);

// The common set-up of a dialog of `session`: window font FontSize (pixels), the resizer records
// the designed layout, the size becomes designed × the display scale, and the resizer fits the
// controls.
void SetupDialog(const Tf_data& session, QWidget* dialog, TFormResizer& resizer, QSize designed);
// Column widths, designed, saved or measured, are for a text size: when a grid's text changes
// size (a page that grows with a maximised window), its widths change in the same proportion, so
// that what fitted still fits. `widthsPixels` holds the text size the widths were last set for.
void ColumnsFollowFont(QTableView* grid, int& widthsPixels, int fontPixels);
// A plain background colour for a window or panel.
void FillBackground(QWidget* w, const QColor& colour);
// The start of every page: its background, the session's font, and its designed size.
void BeginPage(const Tf_data& session, QWidget* page, QSize designed, const QColor& background = Qt::white);
// Pixel font of FontSize in the UI family.
QFont UiFont(int pixelSize, bool bold = false);
