/*
 * Converts a TprintScene to the template JSON text and back. Saving writes the text directly
 * through JsonOut: the root holds the module, a fixed name, the page under kovra_scene and, when
 * there are elements, kovra_item with one object per element, each carrying every group of members
 * whatever its kind. Loading parses the text, reads page and elements into a scratch scene, and
 * only when no JsonValueError was thrown copies the page and moves the elements into the target.
 * Element boxes and border widths are converted between designer pixels and page units with the
 * PixelDensity, the view scale, kBoxMargin and kMinBoxSize.
 */
#include "templateformat.h"

#include "jsonread.h"
#include "texts.h"
#include "units.h"
#include "common/numbers.h"
#include "common/text.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace corlith {
namespace {

// ---- writing -------------------------------------------------------------------------------

std::string u8(const QString& s) { return s.toStdString(); }

// A real as the general 15-digit text.
std::string realText(double v) { return num::format(v); }

// A real as a JSON number showing the same digits as realText: whole values as integers (no
// trailing ".0"), others as the double nearest to the 15-digit text, which nlohmann prints in
// its shortest form.
struct RealNumber {
    bool Whole;
    long long Integer;
    double Value;
};

// Whole finite values below 1e15 in size become integers, e.g. 12.0 is written as 12; the limit
// keeps them within 15 digits and within long long. Others are rounded through the 15-digit text,
// e.g. 0.1 + 0.2 is written as 0.3 rather than 0.30000000000000004; when that text does not parse
// back, 0 is written.
RealNumber realNumber(double v)
{
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15)
        return {true, static_cast<long long>(v), 0};
    const auto rounded = num::parse(realText(v));
    return rounded ? RealNumber{false, 0, *rounded} : RealNumber{true, 0, 0};
}

int flag(bool on) { return on ? 1 : 0; }

// The template text is written straight out, member after member, exactly as nlohmann's compact
// dump writes the same tree (the format's texts were always made that way), without building the
// tree first.
class JsonOut {
public:
    explicit JsonOut(std::string& out) : out_(out) {}

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }
    // Starts a member of the object being written; its value follows.
    void key(const char* name)
    {
        separate();
        out_ += '"';
        out_ += name;  // member names are plain ASCII without marks to escape
        out_ += "\":";
        // Leaves afterKey_ set so that the value's separate() puts no comma between the name and
        // its value.
        afterKey_ = true;
    }

    void value(long long v)
    {
        separate();
        char buf[24];
        const auto res = std::to_chars(buf, buf + sizeof buf, v);
        // 24 bytes hold any long long in decimal together with its sign.
        out_.append(buf, res.ptr);
    }
    void value(int v) { value(static_cast<long long>(v)); }
    void value(const RealNumber& v)
    {
        if (v.Whole) {
            value(v.Integer);
        } else {
            separate();
            out_ += Json(v.Value).dump();
        }
    }
    void value(const std::string& v) { string(v); }
    void value(const char* v) { string(v); }

private:
    // Decides the comma before each key, value or opened container: none right after a key, none
    // for the first entry of a container, one otherwise. Trace for {"a":1,"b":[2,3]}: "a" is first
    // in the object, 1 follows a key, "b" gets a comma, [ follows a key, 2 is first in the list, 3
    // gets a comma.
    void separate()
    {
        if (afterKey_)
            afterKey_ = false;
        else if (!first_.empty() && !first_.back())
            out_ += ',';
        if (!first_.empty())
            first_.back() = false;
    }
    void open(char c)
    {
        separate();
        out_ += c;
        first_.push_back(true);
    }
    void close(char c)
    {
        // Closing writes no comma: the bracket ends the container and pops its flag, and the
        // parent's flag is already false, so the parent's next entry gets its comma.
        out_ += c;
        first_.pop_back();
    }
    void string(std::string_view v)
    {
        separate();
        // Texts come from QString and are valid UTF-8; anything else goes through nlohmann, which
        // puts U+FFFD in place of broken sequences.
        if (!text::isValidUtf8(v)) {
            out_ += Json(std::string(v)).dump(-1, ' ', false, Json::error_handler_t::replace);
            return;
        }
        out_ += '"';
        // Only the quote, the backslash and control bytes are escaped; bytes from 0x80 up are
        // copied through as UTF-8, and '/' is left as it is.
        for (const char c : v) {
            switch (c) {
            case '"': out_ += "\\\""; break;
            case '\\': out_ += "\\\\"; break;
            case '\b': out_ += "\\b"; break;
            case '\f': out_ += "\\f"; break;
            case '\n': out_ += "\\n"; break;
            case '\r': out_ += "\\r"; break;
            case '\t': out_ += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    static const char hex[] = "0123456789abcdef";
                    out_ += "\\u00";
                    out_ += hex[(c >> 4) & 0xF];
                    out_ += hex[c & 0xF];
                } else {
                    out_ += c;
                }
            }
        }
        out_ += '"';
    }

    std::string& out_;
    std::vector<bool> first_;  // per open object or list: nothing written in it yet
    bool afterKey_ = false;
};

template <typename Value>
void put(JsonOut& out, const char* key, const Value& value)
{
    out.key(key);
    out.value(value);
}

int penStyleCode(Qt::PenStyle style)
{
    switch (style) {
    case Qt::SolidLine: return 0;
    case Qt::DashLine: return 1;
    case Qt::DashDotLine: return 2;
    case Qt::DashDotDotLine: return 3;
    case Qt::DotLine: return 4;
    // Any other style, such as Qt::NoPen, gives -1, and writeTool then leaves v_BorderStyle out.
    default: return -1;
    }
}

void writeScene(JsonOut& s, const TprintScene& scene)
{
    s.beginObject();
    // Page values are written as JSON strings, not numbers: orientation as "1" or "0", lengths as
    // 15-digit text, counts as decimal text; v_no, v_mainscene and v_zeroprint are always "0".
    put(s, "v_Orientation", scene.Orientation == poLandscape ? "1" : "0");
    put(s, "v_no", "0");
    put(s, "v_mainscene", "0");
    put(s, "v_PageWidth", realText(scene.Width));
    put(s, "v_PageHeight", realText(scene.Height));
    put(s, "v_LeftMargin", realText(scene.LeftMargin));
    put(s, "v_RightMargin", realText(scene.RightMargin));
    put(s, "v_TopMargin", realText(scene.TopMargin));
    put(s, "v_BottomMargin", realText(scene.BottomMargin));
    put(s, "v_zeroprint", "0");
    put(s, "v_LbWidth", realText(scene.LbWidth));
    put(s, "v_LbHeight", realText(scene.LbHeight));
    put(s, "v_LbLandscape", realText(scene.LbLandscape));
    put(s, "v_Lbportrait", realText(scene.Lbportrait));
    put(s, "v_LbRowCount", std::to_string(scene.LbRowCount));
    put(s, "v_LbColCount", std::to_string(scene.LbColCount));
    s.endObject();
}

void writeTextGroup(JsonOut& o, const TptCustomText* t)
{
    // A null t, for an element that is not text, writes the same members with empty or zero
    // values, so every element object has one set of members.
    put(o, "v_textDataSource", t ? static_cast<int>(t->TextSource()) : 0);
    put(o, "v_textCaption", t ? u8(t->Caption()) : "");
    put(o, "v_textTable", t ? u8(t->Grid) : "");
    put(o, "v_textField", t ? u8(t->Field) : "");
    put(o, "v_textdisplaymode", t ? t->DisplayMode : 0);
    put(o, "v_textSumtype", t ? t->SumType : 0);
    put(o, "v_textPageRows", t ? t->PageRows : 0);
    put(o, "v_textCondition", t ? u8(t->Condition) : "");
    put(o, "v_textFormat", t ? u8(t->DateFormat) : "");
}

void writeGridGroup(JsonOut& o, const TptGrid* g, int index)
{
    put(o, "v_gridTable", g ? u8(g->Grid) : "");
    put(o, "v_gridRowCount", g ? g->RowCount() : 1);
    put(o, "v_gridColCount", g ? g->ColCount() : 1);
    put(o, "v_gridShowHead", g ? flag(g->ShowHead()) : 0);
    put(o, "v_gridHeadFont", g ? u8(FontToText(g->HeadFont())) : "");
    put(o, "v_gridFullnull", g ? flag(g->Fullnull) : 0);
    put(o, "v_gridShowSum", g ? flag(g->ShowSum) : 0);
    put(o, "v_gridSumText", g ? u8(g->SumText) : "");
    put(o, "v_gridShowTotal", g ? flag(g->ShowTotal) : 0);
    put(o, "v_gridTotalText", g ? u8(g->TotalText) : "");
    put(o, "v_gridSumCol", g ? g->SumCol : 0);
    put(o, "v_gridHeadRow", g ? g->GridHeadRow : 0);
    put(o, "v_gridHeadheight", g ? g->GridHeadHeight : 0);
    // kovra_gridcol is left out for non-grids and for grids without columns.
    if (!g || g->ColCount() == 0)
        return;
    o.key("kovra_gridcol");
    o.beginArray();
    for (int i = 0; i < g->ColCount(); ++i) {
        const TptGridColumn& c = g->Column(i);
        // col is the same writer under another name; each column object goes into the list still
        // open on it.
        JsonOut& col = o;
        col.beginObject();
        put(col, "v_no", 0);
        // Each column repeats its element's index and its own position, both as text.
        put(col, "v_index", std::to_string(index));
        put(col, "v_xh", std::to_string(i));
        put(col, "v_field", u8(c.Field));
        put(col, "v_caption", u8(c.Caption));
        put(col, "v_width", realText(c.Width));
        put(col, "v_headAlign", std::to_string(c.HeadAlign));
        put(col, "v_dataAlign", std::to_string(c.DataAlign));
        put(col, "v_precision", std::to_string(c.Precision));
        put(col, "v_sum", c.Sum ? "1" : "0");
        col.endObject();
    }
    o.endArray();
}

void writeBarcodeGroup(JsonOut& o, const TptBarCode* b)
{
    put(o, "v_barType", b ? b->BarType() : 0);
    put(o, "v_barShowText", b ? flag(b->ShowText()) : 0);
    put(o, "v_barCheck", b ? flag(b->BarCheck()) : 0);
    // A barcode's display mode is written once, with the text group's members.
    put(o, "v_barModul", b ? b->Modul() : 3);
    put(o, "v_zoom", b ? realNumber(b->Zoom()) : realNumber(100));
    put(o, "v_ShowTextPosition", b ? b->ShowTextPosition() : 0);
    put(o, "v_barLineColor", b ? u8(ColorToText(b->LineColor())) : "");
}

void writeImageGroup(JsonOut& o, const TptImage* img)
{
    // v_image is written only when there is a picture that yields JPEG bytes; otherwise the member
    // is absent rather than empty.
    if (img && img->Picture().HasGraphic()) {
        const QByteArray jpeg = PictureJpegBytes(img->Picture());
        if (!jpeg.isEmpty())
            put(o, "v_image", PictureToBase64(jpeg).toStdString());
    }
    put(o, "v_imageShowtype", img ? img->PicShowType() : 0);
    put(o, "v_imageCondition", img ? u8(img->PicCondition) : "");
}

void writeTool(JsonOut& o, const TCustomTool& tool, int index, double scale, PixelDensity px)
{
    o.beginObject();
    put(o, "v_no", 0);
    put(o, "v_index", index);
    put(o, "v_order", tool.Order);
    put(o, "v_itemtype", static_cast<int>(tool.ToolType()));
    put(o, "v_itemvisable", flag(tool.ItemVisible));
    put(o, "v_TextFont", u8(FontToText(tool.Font())));
    put(o, "v_Alignment", tool.Alignment());
    put(o, "v_ShowBorder", flag(tool.ShowBorder()));
    if (const int style = penStyleCode(tool.Pen().Style); style >= 0)
        put(o, "v_BorderStyle", style);
    // The pen keeps screen pixels at scale 1 whatever the zoom, so it is not divided by the scale.
    put(o, "v_BorderWidth", realNumber(tool.Pen().Width / px.X));
    put(o, "v_BorderColor", tool.Pen().Color);
    put(o, "v_BackColor", tool.Brush().Color);
    put(o, "v_Transparent", flag(tool.Transparent()));
    put(o, "v_WordWrap", flag(tool.WordWrap()));
    // Boxes are stored without their margin, at scale 1, in page units: if Left + kBoxMargin is 80
    // px, the scale is 2 and px.X is 4 pixels per unit, v_Left is 80 / 2 / 4 = 10. Width and
    // height drop kMinBoxSize instead; applyCommon adds both margins back.
    put(o, "v_Left", realNumber((tool.Left() + double(kBoxMargin)) / scale / px.X));
    put(o, "v_Top", realNumber((tool.Top() + double(kBoxMargin)) / scale / px.Y));
    put(o, "v_Width", realNumber((tool.Width() - double(kMinBoxSize)) / scale / px.X));
    put(o, "v_Height", realNumber((tool.Height() - double(kMinBoxSize)) / scale / px.Y));
    put(o, "v_Angle", static_cast<int>(tool.Angle()));
    put(o, "v_space", flag(tool.AutoSpace()));

    // Each cast is null unless the element is of that kind, so only its own group gets real values
    // and the other groups write their defaults.
    writeTextGroup(o, dynamic_cast<const TptCustomText*>(&tool));
    writeGridGroup(o, dynamic_cast<const TptGrid*>(&tool), index);
    writeBarcodeGroup(o, dynamic_cast<const TptBarCode*>(&tool));
    writeImageGroup(o, dynamic_cast<const TptImage*>(&tool));

    // The shape and sub-scene members are written with fixed values.
    put(o, "v_shapeType", 0);
    put(o, "v_sceneHNum", 1);
    put(o, "v_sceneVNum", 1);
    put(o, "v_sceneArrange", 0);
    put(o, "v_sceneNo", 0);
    o.endObject();
}

// ---- reading -------------------------------------------------------------------------------

const Json* arrayMember(const Json& object, const char* key)
{
    // An absent or null member means no list; a member of another type, or any entry that is not
    // an object, rejects the whole template through JsonValueError.
    const Json* v = Member(object, key);
    if (!v || v->is_null())
        return nullptr;
    if (!v->is_array())
        throw JsonValueError(std::string(key) + " is not a list");
    for (const Json& entry : *v)
        if (!entry.is_object())
            throw JsonValueError(std::string(key) + " holds a value that is not an object");
    return v;
}

// The elements of a template mostly share a few fonts: the text read last is kept with its font.
// (One per reading: the library keeps nothing per thread, so that it can be unloaded.)
class FontReader {
public:
    const FontSpec& operator()(const Json& o, const char* key)
    {
        QString text = ReadText(o, key);
        // read_ makes the first call convert even when its text equals the empty text_ it starts
        // with. E.g. three elements with the same font text are converted once; a fourth with a
        // different text converts again.
        if (!read_ || text != text_) {
            font_ = TextToFont(text);
            text_ = std::move(text);
            read_ = true;
        }
        return font_;
    }

private:
    bool read_ = false;
    QString text_;
    FontSpec font_;
};

void readScene(TprintScene& scene, const Json& root)
{
    // A missing or null kovra_scene is read as an empty object, so each page value comes from what
    // the Read functions give for absent members.
    static const Json kNoScene = Json::object();
    const Json* found = Member(root, "kovra_scene");
    if (found && !found->is_null() && !found->is_object())
        throw JsonValueError("kovra_scene is not an object");
    const Json& s = found && found->is_object() ? *found : kNoScene;
    scene.Width = ReadReal(s, "v_PageWidth");
    scene.Height = ReadReal(s, "v_PageHeight");
    scene.LeftMargin = ReadReal(s, "v_LeftMargin");
    scene.RightMargin = ReadReal(s, "v_RightMargin");
    scene.TopMargin = ReadReal(s, "v_TopMargin");
    scene.BottomMargin = ReadReal(s, "v_BottomMargin");
    scene.LbWidth = ReadReal(s, "v_LbWidth");
    scene.LbHeight = ReadReal(s, "v_LbHeight");
    scene.LbLandscape = ReadReal(s, "v_LbLandscape");
    scene.Lbportrait = ReadReal(s, "v_Lbportrait");
    // A template from elsewhere may ask for any count: keep it to what a sheet can hold.
    scene.LbRowCount = std::clamp(ReadInt(s, "v_LbRowCount"), 0, TprintScene::kMaxLabelCount);
    scene.LbColCount = std::clamp(ReadInt(s, "v_LbColCount"), 0, TprintScene::kMaxLabelCount);
    // Any other orientation keeps the one the scene already had, which LoadTemplate copies from
    // the target page.
    if (const int orientation = ReadInt(s, "v_Orientation"); orientation == 0 || orientation == 1)
        scene.Orientation = static_cast<TOrientation>(orientation);
}

void readTextSource(TptCustomText& t, const Json& o)
{
    const int source = ReadInt(o, "v_textDataSource");
    // A source out of range leaves the element's own default source.
    if (source >= tsConst && source <= tsDateTime)
        t.SetTextSource(static_cast<TTextSource>(source));
}

void readText(TptText& t, const Json& o)
{
    readTextSource(t, o);
    t.SetCaption(ReadText(o, "v_textCaption"));
    t.Grid = ReadText(o, "v_textTable");
    t.Field = ReadText(o, "v_textField");
    t.DisplayMode = ReadInt(o, "v_textdisplaymode");
    t.SumType = ReadInt(o, "v_textSumtype");
    t.PageRows = ReadInt(o, "v_textPageRows");
    t.Condition = ReadText(o, "v_textCondition");
    t.DateFormat = ReadText(o, "v_textFormat");
    // Only text elements take v_space from the template; readGrid forces it off and the other
    // kinds keep their default.
    t.SetAutoSpace(ReadFlag(o, "v_space"));
}

void readGrid(TptGrid& g, const Json& o, FontReader& readFont)
{
    g.Grid = ReadText(o, "v_gridTable");
    // Row and column counts are set first, because the head-row clamp and the column loop read
    // them back from the grid.
    g.SetRowCount(ReadInt(o, "v_gridRowCount"));
    g.SetColCount(ReadInt(o, "v_gridColCount"));
    g.SetShowHead(ReadFlag(o, "v_gridShowHead"));
    g.SetHeadFont(readFont(o, "v_gridHeadFont"));
    g.Fullnull = ReadFlag(o, "v_gridFullnull");
    g.ShowSum = ReadFlag(o, "v_gridShowSum");
    g.SumText = ReadText(o, "v_gridSumText");
    g.ShowTotal = ReadFlag(o, "v_gridShowTotal");
    g.TotalText = ReadText(o, "v_gridTotalText");
    g.SumCol = ReadInt(o, "v_gridSumCol");
    g.SetAutoSpace(false);
    // E.g. a head row of 7 in a 5-row grid becomes 5.
    g.GridHeadRow = std::clamp(ReadInt(o, "v_gridHeadRow"), 0, g.RowCount());
    g.GridHeadHeight = ReadInt(o, "v_gridHeadheight");
    const Json* cols = arrayMember(o, "kovra_gridcol");
    if (!cols)
        return;
    // Columns are paired by position up to the smaller count; extra list entries are ignored, and
    // columns without an entry keep their values.
    const int n = std::min(g.ColCount(), static_cast<int>(cols->size()));
    for (int i = 0; i < n; ++i) {
        const Json& c = (*cols)[static_cast<size_t>(i)];
        TptGridColumn& col = g.Column(i);
        col.Field = ReadText(c, "v_field");
        col.Caption = ReadText(c, "v_caption");
        col.Width = ReadReal(c, "v_width");
        col.HeadAlign = ReadInt(c, "v_headAlign");
        col.DataAlign = ReadInt(c, "v_dataAlign");
        col.Precision = ReadInt(c, "v_precision");
        col.Sum = ReadFlag(c, "v_sum");
    }
}

void readBarcode(TptBarCode& b, const Json& o)
{
    readTextSource(b, o);
    b.SetCaption(ReadText(o, "v_textCaption"));
    b.Grid = ReadText(o, "v_textTable");
    b.Field = ReadText(o, "v_textField");
    b.SumType = ReadInt(o, "v_textSumtype");
    b.Condition = ReadText(o, "v_textCondition");
    b.DateFormat = ReadText(o, "v_textFormat");
    b.SetModul(ReadInt(o, "v_barModul"));
    b.SetBarType(ReadInt(o, "v_barType"));
    b.SetShowText(ReadFlag(o, "v_barShowText"));
    b.SetBarCheck(ReadFlag(o, "v_barCheck"));
    b.DisplayMode = ReadInt(o, "v_textdisplaymode");
    b.SetZoom(ReadReal(o, "v_zoom"));
    b.SetShowTextPosition(ReadInt(o, "v_ShowTextPosition"));
    const auto color = TextToColor(ReadText(o, "v_barLineColor"));
    // A colour text that does not parse rejects the whole template.
    if (!color)
        throw JsonValueError("v_barLineColor is no colour");
    b.SetLineColor(*color);
}

void readImage(TptImage& img, const Json& o)
{
    img.SetPicDataSource(ReadInt(o, "v_imageSource"));
    img.SetPicShowType(ReadInt(o, "v_imageShowtype"));
    img.PicFile = ReadText(o, "v_imagePicfile");
    img.Grid = ReadText(o, "v_imageTable");
    img.Field = ReadText(o, "v_imageField");
    img.PicTable = ReadText(o, "v_imagePicTable");
    img.KeyField = ReadText(o, "v_imageKeyField");
    img.PicField = ReadText(o, "v_imagePicField");
    img.PicCondition = ReadText(o, "v_imageCondition");
    // Source 3 loads the picture from PicFile and ignores any embedded v_image; an empty file name
    // loads nothing.
    if (img.PicDataSource() == 3) {
        if (!img.PicFile.isEmpty())
            img.LoadPictureFile(img.PicFile);
        return;
    }
    const QString base64 = ReadText(o, "v_image");
    if (base64.isEmpty())
        return;
    const QByteArray jpeg = QByteArray::fromBase64(base64.toLatin1());
    QImage image = DecodePicture(jpeg);
    // Base64 that does not decode to a picture rejects the whole template; an absent or empty
    // v_image leaves the element without a picture.
    if (image.isNull())
        throw JsonValueError("v_image is no picture");
    TPicture picture;
    picture.Image = std::move(image);
    // The original bytes are kept only when they are JPEG, so that PictureJpegBytes can write them
    // out again without encoding the image anew.
    if (IsJpeg(jpeg))
        picture.Jpeg = jpeg;
    img.SetPicture(std::move(picture));
}

// What every element has, read in the order the members are written (looking a member up costs
// least in that order), and put on the element after its own values.
struct CommonValues {
    int Order = 0;
    bool Visible = false;
    FontSpec Font;
    int Alignment = 0;
    bool ShowBorder = false;
    int BorderStyle = 0;
    double BorderWidth = 0;
    int32_t BorderColor = 0;
    int32_t BackColor = 0;
    bool Transparent = false;
    bool WordWrap = false;
    double Left = 0, Top = 0, Width = 0, Height = 0;
    int Angle = 0;

    // Every member is read here, before the element is created, so a value that throws leaves no
    // half-built element behind.
    CommonValues(const Json& o, FontReader& readFont)
        : Order(ReadInt(o, "v_order")), Visible(ReadFlag(o, "v_itemvisable")), Font(readFont(o, "v_TextFont")),
          Alignment(ReadInt(o, "v_Alignment")), ShowBorder(ReadFlag(o, "v_ShowBorder")),
          BorderStyle(ReadInt(o, "v_BorderStyle")), BorderWidth(ReadReal(o, "v_BorderWidth")),
          BorderColor(ReadColorValue(o, "v_BorderColor")), BackColor(ReadColorValue(o, "v_BackColor")),
          Transparent(ReadFlag(o, "v_Transparent")), WordWrap(ReadFlag(o, "v_WordWrap")), Left(ReadReal(o, "v_Left")),
          Top(ReadReal(o, "v_Top")), Width(ReadReal(o, "v_Width")), Height(ReadReal(o, "v_Height")),
          Angle(ReadInt(o, "v_Angle"))
    {
    }
};

void applyCommon(TCustomTool& tool, const CommonValues& v, PixelDensity px)
{
    tool.Order = v.Order;
    tool.ItemVisible = v.Visible;
    tool.SetFont(v.Font);
    tool.SetAlignment(v.Alignment);
    tool.SetShowBorder(v.ShowBorder);
    // The pen and brush are copied, changed and set back, so their other fields keep their values.
    TPen pen = tool.Pen();
    static constexpr Qt::PenStyle kStyles[] = {Qt::SolidLine, Qt::DashLine, Qt::DashDotLine, Qt::DashDotDotLine,
                                               Qt::DotLine};
    // Styles outside 0..4, the codes penStyleCode writes, keep the pen's current style; angles
    // outside rNone..r270 are skipped in the same way.
    if (v.BorderStyle >= 0 && v.BorderStyle <= 4)
        pen.Style = kStyles[v.BorderStyle];
    // Reverses the division in writeTool and rounds, e.g. 0.25 units at px.X 4 gives a 1-pixel
    // pen.
    pen.Width = NearestInt(v.BorderWidth * px.X);
    pen.Color = v.BorderColor;
    tool.SetPen(pen);
    TBrush brush = tool.Brush();
    brush.Color = v.BackColor;
    tool.SetBrush(brush);
    tool.SetTransparent(v.Transparent);
    tool.SetWordWrap(v.WordWrap);
    if (v.Angle >= rNone && v.Angle <= r270)
        tool.SetAngle(static_cast<TRotation>(v.Angle));
    // The box comes last, so that the turn above cannot move it again.
    tool.SetBounds(NearestInt(v.Left * px.X - kBoxMargin), NearestInt(v.Top * px.Y - kBoxMargin),
                   NearestInt(v.Width * px.X + kMinBoxSize), NearestInt(v.Height * px.Y + kMinBoxSize));
}

void readItems(TprintScene& scene, const Json& root, PixelDensity px)
{
    const Json* items = arrayMember(root, "kovra_item");
    if (!items)
        return;
    // One FontReader serves element fonts and grid head fonts across the whole list, so a shared
    // font text is converted once per load.
    FontReader fonts;
    for (const Json& o : *items) {
        std::unique_ptr<TCustomTool> tool;
        // Shapes and unknown kinds are skipped before their other members are read, so bad values
        // in them cannot reject the template.
        const int kind = ReadInt(o, "v_itemtype");
        if (kind != ttText && kind != ttGrid && kind != ttBarCode && kind != ttImage)
            continue;  // shapes and unknown kinds make no element
        const CommonValues common(o, fonts);
        switch (kind) {
        case ttText: {
            auto t = std::make_unique<TptText>();
            readText(*t, o);
            tool = std::move(t);
            break;
        }
        case ttGrid: {
            auto g = std::make_unique<TptGrid>();
            readGrid(*g, o, fonts);
            tool = std::move(g);
            break;
        }
        case ttBarCode: {
            auto b = std::make_unique<TptBarCode>();
            readBarcode(*b, o);
            tool = std::move(b);
            break;
        }
        case ttImage: {
            auto img = std::make_unique<TptImage>();
            readImage(*img, o);
            tool = std::move(img);
            break;
        }
        }
        TCustomTool* added = scene.AddTool(std::move(tool));
        // The element is added first, then given the view scale, then its common values.
        added->SetScale(scene.ViewScale());
        applyCommon(*added, common, px);
    }
}

} // namespace

QByteArray PictureToBase64(const QByteArray& jpeg)
{
    // Breaks the Base64 into 76-character lines, each full line followed by CRLF: 200 characters
    // give 76, CRLF, 76, CRLF, 48 with no final break, while exactly 152 would end with CRLF.
    const QByteArray flat = jpeg.toBase64();
    QByteArray out;
    // Reserves two bytes per full line plus two spare.
    out.reserve(flat.size() + flat.size() / 76 * 2 + 2);
    for (qsizetype pos = 0; pos < flat.size(); pos += 76) {
        const QByteArray line = flat.mid(pos, 76);
        out += line;
        if (line.size() == 76)
            out += "\r\n";
    }
    return out;
}

QByteArray PictureJpegBytes(const TPicture& picture)
{
    // Bytes kept from loading are returned unchanged; otherwise the image is encoded as JPEG, and
    // an empty result means the encoding failed.
    if (!picture.Jpeg.isEmpty())
        return picture.Jpeg;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    if (!writer.write(picture.Image))
        return {};
    return bytes;
}

std::string SaveTemplate(const TprintScene& scene, PixelDensity px)
{
    std::string text;
    text.reserve(1024 + size_t(scene.ToolList().Count()) * 1400);
    JsonOut root(text);
    root.beginObject();
    put(root, "v_module", u8(scene.ModuleName));
    put(root, "v_name", texts::kTemplateName);
    root.key("kovra_scene");
    writeScene(root, scene);
    // A zero scale would divide every box by zero, so it counts as 1.
    const double scale = scene.ViewScale() == 0 ? 1 : scene.ViewScale();
    if (scene.ToolList().Count() > 0) {
        root.key("kovra_item");
        root.beginArray();
        // index follows ToolList order and is written as v_index and into each grid column.
        int index = 0;
        for (const TCustomTool* tool : scene.ToolList())
            writeTool(root, *tool, index++, scale, px);
        root.endArray();
    }
    root.endObject();
    return text;
}

TemplateRead LoadTemplate(TprintScene& scene, const QString& text, const QString& moduleName,
                          const QString& wayName, PixelDensity px, bool resetViewScale)
{
    // Module name, scheme name and, when asked, the view scale are set before any check, so they
    // take effect even for an empty or rejected text.
    scene.ModuleName = moduleName;
    scene.SetWayName(wayName);
    if (resetViewScale)
        scene.SetViewScale(1);
    // Text that is empty or holds only spaces and control characters (every code unit up to
    // U+0020) counts as no template.
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 0x20; }))
        return TemplateRead::Empty;
    Json root;
    {
        const QByteArray utf8 = text.toUtf8();
        // A parse failure, or a root other than an object, rejects the text without touching the
        // scene further.
        if (!ParseFirstKeyWins(std::string_view(utf8.constData(), size_t(utf8.size())), root) || !root.is_object())
            return TemplateRead::Rejected;
    }
    // Read into a scene of its own and take the result over only when every value was readable.
    TprintScene read(scene.ModuleName, scene.Width, scene.Height);
    // The scratch scene starts from the target's page and view scale, so an unreadable orientation
    // keeps the current one and new elements get the target's scale.
    read.AssignPage(scene);
    read.SetViewScale(scene.ViewScale());
    try {
        readScene(read, root);
        readItems(read, root, px);
    } catch (const JsonValueError&) {
        // On rejection the scratch scene's destructor frees any elements already read; the target
        // keeps its page and elements.
        return TemplateRead::Rejected;
    }
    scene.AssignPage(read);
    // The elements read are appended after any that the scene already holds; TakeTools does not
    // free those.
    scene.TakeTools(read);
    return TemplateRead::Loaded;
}

} // namespace corlith
