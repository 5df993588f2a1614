#pragma once
// The rules of the element property dialog, free of widgets: which tabs an element kind shows, the
// values each tab holds as the element fills them, the checks of typed values and how the values
// are written to the selected elements. The dialog (toolproperty.h) builds the controls and moves
// values between them and this model; tests drive the model without a window.
#include "scene.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace corlith {

// Pictures chosen in the dialog: JPEG files only, at most this wide (wider ones are scaled down).
inline constexpr int kMaxPictureWidth = 500;
// Decoding a picture may allocate at most this many megabytes.
inline constexpr int kPictureAllocationLimitMb = 128;

// Reads a chosen picture file: JPEG only, scaled to kMaxPictureWidth wide (keeping the proportions,
// rounded) when wider. A null picture when the file is no readable JPEG.
TPicture ReadChosenPicture(const QString& path);
// Reads a picture file of any kind as it is; a null picture when it cannot be read.
TPicture ReadPictureFile(const QString& path);

// The position of an alignment word in the canonical list ("左上" 0 … "右下" 8); -1 for other texts.
int AlignWordCode(const QString& word);
// The word of an alignment code; empty text outside 0..8.
QString AlignCodeWord(int code);

// Millimetres of the element box's printed part, and back (see the position tab).
double PixelsToMm(int pixels, int margin, double viewScale, double pixelsPerMm);
int MmToPixels(double mm, int margin, double viewScale, double pixelsPerMm);
// Millimetres as the position tab shows them: two decimals with the locale's decimal point.
QString FormatMm(double mm);

// The dialog's tabs, in the order the dialog holds them.
enum PropertyTab : int {
    TabGeneral, TabLook, TabPosition, TabData, TabGrid, TabColumns, TabBarcode, TabShape, TabPicture,
};
inline constexpr int kPropertyTabCount = 9;

// The tabs of an element kind, the one in front and the window title.
struct PropertyTabs {
    std::vector<PropertyTab> Shown;
    PropertyTab Front = TabGeneral;
    QString Caption;
};
PropertyTabs TabsOfKind(TToolType kind);

// Pen styles in the order of the style list.
inline constexpr Qt::PenStyle kPenStyleList[] = {Qt::SolidLine, Qt::DashLine, Qt::DashDotLine, Qt::DashDotDotLine,
                                                 Qt::DotLine};

// Values of the tabs. A list's choice is its index (-1: none chosen); a table or field list's choice
// is the text chosen (none: nothing chosen).
struct LookValues {
    bool AutoSpace = false;
    FontSpec Font;
    int Alignment = -1;
    bool ShowBorder = false;
    int PenStyle = -1;
    int PenWidth = 1;
    TColor PenColor = clBlack;
    TColor BrushColor = clWhite;
    bool Transparent = false;
    bool WordWrap = false;
};

// Millimetre texts as typed, and the turn.
struct PositionValues {
    QString Left;
    QString Top;
    QString Width;
    QString Height;
    int Angle = -1;
    bool operator==(const PositionValues&) const = default;
};

struct DataValues {
    int Source = -1;
    QString Caption;
    std::optional<QString> TextTable;
    std::optional<QString> TextField;
    int DisplayMode = -1;
    std::optional<QString> SumTable;
    std::optional<QString> SumField;
    int SumType = -1;
    QString PageRows;
    std::optional<QString> ConditionTable;
    QString Condition;
    QString DateFormat;
};

// One row of the column grid, as texts.
struct ColumnValues {
    QString Field;
    QString Caption;
    QString Width;
    // The width the column had and the text it was shown as: a width left as shown keeps its
    // fractions (from a drag); a typed one is taken in whole millimetres.
    std::optional<double> ExactWidth;
    QString ShownWidth;
    QString HeadAlign;
    QString DataAlign;
    QString Precision;
    bool Sum = false;
};
// A row the grid gets when columns are added.
ColumnValues NewColumnValues();

struct GridValues {
    QString Table;
    int RowCount = 0;
    int ColCount = 0;
    bool ShowHead = false;
    FontSpec HeadFont;
    bool Fullnull = false;
    bool ShowSum = false;
    QString SumText;
    bool ShowTotal = false;
    QString TotalText;
    int SumCol = 1;
    QString HeadRow;
    QString HeadHeight;
    std::vector<ColumnValues> Columns;
};

struct BarcodeValues {
    int Type = -1;
    bool ShowText = false;
    bool BarCheck = false;
    int Modul = -1;  // the density list's index: module width - 1
    TColor LineColor = clBlack;
};

struct PictureValues {
    int Source = -1;
    int ShowType = -1;
    QString Table;
    QString Field;
    QString PicTable;
    QString KeyField;
    QString PicField;
    QString Condition;
    QString File;
    TPicture Picture;
};

struct PropertyValues {
    bool Visible = true;
    LookValues Look;
    PositionValues Position;
    DataValues Data;
    GridValues Grid;
    BarcodeValues Barcode;
    PictureValues Picture;
};

// A value the dialog refuses: the tab to bring forward (-1: stay), the message, the box to focus.
enum class PropertyField { None, Condition, Left, Top, Width, Height };
struct PropertyError {
    int Tab = -1;
    QString Message;
    PropertyField Focus = PropertyField::None;
};

// A condition holds at most this many characters.
inline constexpr int kMaxConditionLength = 8000;

// The dialog's state for the first selected element of a scene, and the writing of the values into
// every selected element. The scene outlives the model.
class TToolPropertyModel {
public:
    TToolPropertyModel(TprintScene& scene, double pixelPerMmX, double pixelPerMmY);

    const PropertyTabs& Tabs() const { return tabs_; }
    // The element the dialog shows: the first selected one.
    const TCustomTool* Element() const { return scene_.SelectList.First(); }
    bool Shows(PropertyTab tab) const;
    // The values of the first selected element (the defaults when nothing is selected); a picture
    // read from a local path (source 3) is read again from its file.
    PropertyValues Fill();
    // The position tab of the first selected element, as it is now.
    PositionValues ShownPosition() const { return shownPosition_; }
    // Checks the values of the shown tabs and writes them into every selected element. On a fault
    // nothing more is written and the fault is returned: a data or position fault is found before
    // anything is written; a picture that cannot be read stops after the elements before it.
    std::optional<PropertyError> Apply(const PropertyValues& values);

    // The rules, one by one.
    std::optional<PropertyError> CheckData(const DataValues& values) const;
    std::optional<PropertyError> CheckPosition(const PositionValues& typed) const;
    PositionValues PositionOf(const TCustomTool& tool) const;

private:
    void writePosition(TCustomTool& tool, const PositionValues& values) const;

    TprintScene& scene_;
    double pixelPerMmX_;
    double pixelPerMmY_;
    PropertyTabs tabs_;
    PositionValues shownPosition_;
};

// Reading and writing one tab of one element.
LookValues LookOf(const TCustomTool& tool);
void WriteLook(TCustomTool& tool, const LookValues& values);
DataValues DataOf(const TptCustomText& text);
void WriteData(TptCustomText& text, const DataValues& values);
GridValues GridOf(const TptGrid& grid);
void WriteGrid(TptGrid& grid, const GridValues& values);
BarcodeValues BarcodeOf(const TptBarCode& barcode);
// The turn is the position tab's (-1: keep).
void WriteBarcode(TptBarCode& barcode, const BarcodeValues& values, int angle);
PictureValues PictureOf(const TptImage& image);
// False when a picture from a local path (source 3) cannot be read.
bool WritePicture(TptImage& image, const PictureValues& values);

} // namespace corlith
