#pragma once
// The print elements of a scene, free of widgets: the designer shows each one through a thin view,
// the page renderer and the template format read and write these objects directly.
//
// A box (Left, Top, Width, Height) is in designer pixels at the element's Scale and includes a
// 7-pixel margin on every side; the work area inside it is what prints.
#include "colors.h"
#include "fonttext.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <Qt>
#include <functional>
#include <memory>
#include <vector>

namespace corlith {

enum TToolType : int { ttNone = 0, ttText = 1, ttGrid = 2, ttShape = 3, ttBarCode = 4, ttImage = 5 };
enum TTextSource : int { tsConst = 0, tsData = 1, tsSum = 2, tsCondition = 3, tsDateTime = 4 };
enum TRotation : int { rNone = 0, r090 = 1, r180 = 2, r270 = 3 };
enum TSelectState : int { ssNone = 0, ssSelected = 1, ssMultiSelected = 2 };
enum TShapeType : int { stLine = 0, stEllipse = 1, stRectangle = 2 };

inline constexpr int kBoxMargin = 7;
inline constexpr int kMinBoxSize = 2 * kBoxMargin;

// Pen width is in screen pixels at scale 1; painting multiplies it by the element's Scale.
struct TPen {
    TColor Color = clBlack;
    int Width = 1;
    Qt::PenStyle Style = Qt::SolidLine;
    bool operator==(const TPen&) const = default;
};

struct TBrush {
    TColor Color = clWhite;
    Qt::BrushStyle Style = Qt::SolidPattern;
    bool operator==(const TBrush&) const = default;
};

class TCustomTool {
public:
    virtual ~TCustomTool();
    TCustomTool(const TCustomTool&) = delete;
    TCustomTool& operator=(const TCustomTool&) = delete;

    TToolType ToolType() const { return toolType_; }

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Width and height below the 14-pixel minimum are raised to it.
    void SetBounds(int left, int top, int width, int height);
    void SetLeft(int left) { SetBounds(left, top_, width_, height_); }
    void SetTop(int top) { SetBounds(left_, top, width_, height_); }
    void SetWidth(int width) { SetBounds(left_, top_, width, height_); }
    void SetHeight(int height) { SetBounds(left_, top_, width_, height); }

    const TPen& Pen() const { return pen_; }
    void SetPen(const TPen& pen);
    const TBrush& Brush() const { return brush_; }
    void SetBrush(const TBrush& brush);
    const FontSpec& Font() const { return font_; }
    void SetFont(const FontSpec& font);

    bool ShowBorder() const { return showBorder_; }
    void SetShowBorder(bool on);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool on);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool on);
    bool AutoSpace() const { return autoSpace_; }
    void SetAutoSpace(bool on);
    int Alignment() const { return alignment_; }
    // Only 0..8; anything else leaves the alignment as it is.
    void SetAlignment(int alignment);
    const QString& Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    TSelectState Selected() const { return selected_; }
    void SetSelected(TSelectState state);

    TRotation Angle() const { return angle_; }
    // Turning between horizontal and vertical swaps width and height about the box's centre.
    void SetAngle(TRotation angle);
    double Scale() const { return scale_; }
    // Rescales the box from the old scale to the new one; 0 counts as 1.
    void SetScale(double scale);

    // Stored values with no effect on the design-time look.
    bool ItemVisible = true;
    int Order = 0;
    int CurRow = 0;
    int TimesPerPage = 0;
    int RowsPerPage = 0;
    bool EnableMouse = true;

    // The view hooks: called after a change of the look, and after a change of the box.
    std::function<void()> OnRepaint;
    std::function<void()> OnBoundsChanged;

protected:
    TCustomTool(TToolType type, int width, int height);
    void Repaint();

private:
    TToolType toolType_;
    int left_ = 0;
    int top_ = 0;
    int width_;
    int height_;
    TPen pen_;
    TBrush brush_;
    FontSpec font_;
    bool showBorder_ = false;
    bool transparent_ = true;
    bool wordWrap_ = false;
    bool autoSpace_ = false;
    int alignment_ = 1;
    QString caption_;
    TSelectState selected_ = ssNone;
    TRotation angle_ = rNone;
    double scale_ = 1.0;
};

class TptCustomText : public TCustomTool {
public:
    TTextSource TextSource() const { return textSource_; }
    void SetTextSource(TTextSource source);

    QString Grid;        // data-table name
    QString Field;       // a field name of row 0 of that table
    int SumType = 0;     // 0 number, 1 amount in Chinese capitals
    int PageRows = 0;
    QString Condition;
    QString DateFormat;
    int DisplayMode = 0;

protected:
    TptCustomText(TToolType type, int width, int height) : TCustomTool(type, width, height) {}

private:
    TTextSource textSource_ = tsConst;
};

class TptText : public TptCustomText {
public:
    TptText();
};

// Holds what the symbol is drawn from; the symbol itself comes from the barcode encoder.
class TptBarCode : public TptCustomText {
public:
    TptBarCode();

    int BarType() const { return barType_; }
    // Only 0..22; anything else leaves the symbology as it is.
    void SetBarType(int type);
    bool BarCheck() const { return barCheck_; }
    void SetBarCheck(bool on);
    TColor LineColor() const { return lineColor_; }
    void SetLineColor(TColor color);
    bool ShowText() const { return showText_; }
    void SetShowText(bool on);
    int Modul() const { return modul_; }
    void SetModul(int modul);
    double Zoom() const { return zoom_; }
    void SetZoom(double zoom);
    int ShowTextPosition() const { return showTextPosition_; }
    void SetShowTextPosition(int position);

private:
    int barType_ = 0;
    bool barCheck_ = false;
    TColor lineColor_ = clBlack;
    bool showText_ = true;
    int modul_ = 1;
    double zoom_ = 0;
    int showTextPosition_ = 0;
};

struct TptGridColumn {
    QString Field;
    QString Caption;
    double Width = 10.0;  // mm
    int HeadAlign = 4;
    int DataAlign = 1;
    int Precision = -1;   // -1: the text as it is
    bool Sum = false;
    double TotalValue = 0;
    bool AutoSpace = false;
};

class TptGrid : public TCustomTool {
public:
    // A table never has more rows or columns than the property dialog offers.
    static constexpr int kMaxCount = 1000;

    TptGrid();

    int RowCount() const { return rowCount_; }
    void SetRowCount(int count);
    int ColCount() const { return static_cast<int>(columns_.size()); }
    // Frees the columns beyond the new count or appends default ones; kept within 0..1000.
    void SetColCount(int count);
    bool ShowHead() const { return showHead_; }
    void SetShowHead(bool on);
    const FontSpec& HeadFont() const { return headFont_; }
    void SetHeadFont(const FontSpec& font);

    TptGridColumn& Column(int index);
    const TptGridColumn& Column(int index) const;

    QString Grid;
    bool Fullnull = false;
    bool ShowSum = false;
    QString SumText;
    bool ShowTotal = false;
    QString TotalText;
    int SumCol = 1;
    int GridHeadRow = 0;
    int GridHeadHeight = 0;  // whole mm

private:
    int rowCount_ = 10;
    bool showHead_ = true;
    FontSpec headFont_;
    std::vector<TptGridColumn> columns_;
};

// A picture as the template carries it. The JPEG bytes a picture was read from are kept and written
// back unchanged, so that saving again neither degrades it nor changes the template text.
struct TPicture {
    QImage Image;
    QByteArray Jpeg;
    bool HasGraphic() const { return !Image.isNull(); }
};

class TptImage : public TCustomTool {
public:
    TptImage();

    int PicDataSource() const { return picDataSource_; }
    // Source 0 takes the picture from PicFile when that file can be read.
    void SetPicDataSource(int source);
    int PicShowType() const { return picShowType_; }
    void SetPicShowType(int type);
    const TPicture& Picture() const { return picture_; }
    void SetPicture(TPicture picture);
    // Reads a picture file; false (picture unchanged) when it cannot be read.
    bool LoadPictureFile(const QString& path);

    // A quarter turn counter-clockwise, in place.
    static void Rotate(QImage& image);

    QString PicFile;
    QString Grid;
    QString Field;
    QString PicTable;
    QString KeyField;
    QString PicField;
    QString PicCondition;

private:
    int picDataSource_ = 0;
    int picShowType_ = 0;
    TPicture picture_;
};

// Nothing in the system creates shapes; the class exists so that the element kinds are complete.
class TptShape : public TCustomTool {
public:
    TptShape();
    TShapeType ShapeType = stLine;
};

// Decodes picture bytes safely (bad data gives a null image, never a crash or exit).
QImage DecodePicture(const QByteArray& bytes);
// Whether the bytes are a JPEG file (they start with its image marker).
bool IsJpeg(const QByteArray& bytes);

std::unique_ptr<TCustomTool> CreateTool(TToolType type);

} // namespace corlith
