#include "templateformat.h"

#include "jsonread.h"
#include "texts.h"
#include "units.h"
#include "common/numbers.h"
#include "common/text.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <clocale>
#include <cmath>
#include <locale.h>

namespace corlith {
namespace {

// ---- writing -------------------------------------------------------------------------------

// The host's QApplication has set the C locale from the environment, and the number module formats
// with the C library, so a comma locale would put commas into template numbers. Numbers are
// written under the "C" number rules for this thread only, and the thread's locale comes back after.
class ClassicNumbersOnThisThread {
public:
    ClassicNumbersOnThisThread()
        : classic_(newlocale(LC_NUMERIC_MASK, "C", duplocale(LC_GLOBAL_LOCALE))),
          previous_(classic_ ? uselocale(classic_) : static_cast<locale_t>(nullptr))
    {
    }
    ~ClassicNumbersOnThisThread()
    {
        if (classic_) {
            uselocale(previous_);
            freelocale(classic_);
        }
    }
    ClassicNumbersOnThisThread(const ClassicNumbersOnThisThread&) = delete;
    ClassicNumbersOnThisThread& operator=(const ClassicNumbersOnThisThread&) = delete;

private:
    locale_t classic_;
    locale_t previous_;
};

std::string u8(const QString& s) { return s.toStdString(); }

// A real as the general 15-digit text.
std::string realText(double v) { return num::format(v); }

// A real as a JSON number showing the same digits as realText: whole values as integers (no
// trailing ".0"), others as the double nearest to the 15-digit text, which nlohmann prints in
// its shortest form.
Json realNumber(double v)
{
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15)
        return static_cast<long long>(v);
    const auto rounded = num::parse(realText(v));
    return rounded ? Json(*rounded) : Json(0);
}

int flag(bool on) { return on ? 1 : 0; }

int penStyleCode(Qt::PenStyle style)
{
    switch (style) {
    case Qt::SolidLine: return 0;
    case Qt::DashLine: return 1;
    case Qt::DashDotLine: return 2;
    case Qt::DashDotDotLine: return 3;
    case Qt::DotLine: return 4;
    default: return -1;
    }
}

Json writeScene(const TprintScene& scene)
{
    Json s = Json::object();
    s["v_Orientation"] = scene.Orientation == poLandscape ? "1" : "0";
    s["v_no"] = "0";
    s["v_mainscene"] = "0";
    s["v_PageWidth"] = realText(scene.Width);
    s["v_PageHeight"] = realText(scene.Height);
    s["v_LeftMargin"] = realText(scene.LeftMargin);
    s["v_RightMargin"] = realText(scene.RightMargin);
    s["v_TopMargin"] = realText(scene.TopMargin);
    s["v_BottomMargin"] = realText(scene.BottomMargin);
    s["v_zeroprint"] = "0";
    s["v_LbWidth"] = realText(scene.LbWidth);
    s["v_LbHeight"] = realText(scene.LbHeight);
    s["v_LbLandscape"] = realText(scene.LbLandscape);
    s["v_Lbportrait"] = realText(scene.Lbportrait);
    s["v_LbRowCount"] = std::to_string(scene.LbRowCount);
    s["v_LbColCount"] = std::to_string(scene.LbColCount);
    return s;
}

void writeTextGroup(Json& o, const TptCustomText* t)
{
    o["v_textDataSource"] = t ? static_cast<int>(t->TextSource()) : 0;
    o["v_textCaption"] = t ? u8(t->Caption()) : "";
    o["v_textTable"] = t ? u8(t->Grid) : "";
    o["v_textField"] = t ? u8(t->Field) : "";
    o["v_textdisplaymode"] = t ? t->DisplayMode : 0;
    o["v_textSumtype"] = t ? t->SumType : 0;
    o["v_textPageRows"] = t ? t->PageRows : 0;
    o["v_textCondition"] = t ? u8(t->Condition) : "";
    o["v_textFormat"] = t ? u8(t->DateFormat) : "";
}

void writeGridGroup(Json& o, const TptGrid* g, int index)
{
    o["v_gridTable"] = g ? u8(g->Grid) : "";
    o["v_gridRowCount"] = g ? g->RowCount() : 1;
    o["v_gridColCount"] = g ? g->ColCount() : 1;
    o["v_gridShowHead"] = g ? flag(g->ShowHead()) : 0;
    o["v_gridHeadFont"] = g ? u8(FontToText(g->HeadFont())) : "";
    o["v_gridFullnull"] = g ? flag(g->Fullnull) : 0;
    o["v_gridShowSum"] = g ? flag(g->ShowSum) : 0;
    o["v_gridSumText"] = g ? u8(g->SumText) : "";
    o["v_gridShowTotal"] = g ? flag(g->ShowTotal) : 0;
    o["v_gridTotalText"] = g ? u8(g->TotalText) : "";
    o["v_gridSumCol"] = g ? g->SumCol : 0;
    o["v_gridHeadRow"] = g ? g->GridHeadRow : 0;
    o["v_gridHeadheight"] = g ? g->GridHeadHeight : 0;
    if (!g || g->ColCount() == 0)
        return;
    Json cols = Json::array();
    for (int i = 0; i < g->ColCount(); ++i) {
        const TptGridColumn& c = g->Column(i);
        Json col = Json::object();
        col["v_no"] = 0;
        col["v_index"] = std::to_string(index);
        col["v_xh"] = std::to_string(i);
        col["v_field"] = u8(c.Field);
        col["v_caption"] = u8(c.Caption);
        col["v_width"] = realText(c.Width);
        col["v_headAlign"] = std::to_string(c.HeadAlign);
        col["v_dataAlign"] = std::to_string(c.DataAlign);
        col["v_precision"] = std::to_string(c.Precision);
        col["v_sum"] = c.Sum ? "1" : "0";
        cols.push_back(std::move(col));
    }
    o["kovra_gridcol"] = std::move(cols);
}

void writeBarcodeGroup(Json& o, const TptBarCode* b)
{
    o["v_barType"] = b ? b->BarType() : 0;
    o["v_barShowText"] = b ? flag(b->ShowText()) : 0;
    o["v_barCheck"] = b ? flag(b->BarCheck()) : 0;
    if (b)
        o["v_textdisplaymode"] = b->DisplayMode;  // already present: keeps its earlier place
    o["v_barModul"] = b ? b->Modul() : 3;
    o["v_zoom"] = b ? realNumber(b->Zoom()) : Json(100);
    o["v_ShowTextPosition"] = b ? b->ShowTextPosition() : 0;
    o["v_barLineColor"] = b ? u8(ColorToText(b->LineColor())) : "";
}

void writeImageGroup(Json& o, const TptImage* img)
{
    if (img && img->Picture().HasGraphic()) {
        const QByteArray jpeg = PictureJpegBytes(img->Picture());
        if (!jpeg.isEmpty())
            o["v_image"] = PictureToBase64(jpeg).toStdString();
    }
    o["v_imageShowtype"] = img ? img->PicShowType() : 0;
    o["v_imageCondition"] = img ? u8(img->PicCondition) : "";
}

Json writeTool(const TCustomTool& tool, int index, double scale, PixelDensity px)
{
    Json o = Json::object();
    o["v_no"] = 0;
    o["v_index"] = index;
    o["v_order"] = tool.Order;
    o["v_itemtype"] = static_cast<int>(tool.ToolType());
    o["v_itemvisable"] = flag(tool.ItemVisible);
    o["v_TextFont"] = u8(FontToText(tool.Font()));
    o["v_Alignment"] = tool.Alignment();
    o["v_ShowBorder"] = flag(tool.ShowBorder());
    if (const int style = penStyleCode(tool.Pen().Style); style >= 0)
        o["v_BorderStyle"] = style;
    // The pen keeps screen pixels at scale 1 whatever the zoom, so it is not divided by the scale.
    o["v_BorderWidth"] = realNumber(tool.Pen().Width / px.X);
    o["v_BorderColor"] = tool.Pen().Color;
    o["v_BackColor"] = tool.Brush().Color;
    o["v_Transparent"] = flag(tool.Transparent());
    o["v_WordWrap"] = flag(tool.WordWrap());
    o["v_Left"] = realNumber((tool.Left() + double(kBoxMargin)) / scale / px.X);
    o["v_Top"] = realNumber((tool.Top() + double(kBoxMargin)) / scale / px.Y);
    o["v_Width"] = realNumber((tool.Width() - double(kMinBoxSize)) / scale / px.X);
    o["v_Height"] = realNumber((tool.Height() - double(kMinBoxSize)) / scale / px.Y);
    o["v_Angle"] = static_cast<int>(tool.Angle());
    o["v_space"] = flag(tool.AutoSpace());

    writeTextGroup(o, dynamic_cast<const TptCustomText*>(&tool));
    writeGridGroup(o, dynamic_cast<const TptGrid*>(&tool), index);
    writeBarcodeGroup(o, dynamic_cast<const TptBarCode*>(&tool));
    writeImageGroup(o, dynamic_cast<const TptImage*>(&tool));

    o["v_shapeType"] = 0;
    o["v_sceneHNum"] = 1;
    o["v_sceneVNum"] = 1;
    o["v_sceneArrange"] = 0;
    o["v_sceneNo"] = 0;
    return o;
}

// ---- reading -------------------------------------------------------------------------------

const Json* arrayMember(const Json& object, const char* key)
{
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

void readScene(TprintScene& scene, const Json& root)
{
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
    if (const int orientation = ReadInt(s, "v_Orientation"); orientation == 0 || orientation == 1)
        scene.Orientation = static_cast<TOrientation>(orientation);
}

void readTextSource(TptCustomText& t, const Json& o)
{
    const int source = ReadInt(o, "v_textDataSource");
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
    t.SetAutoSpace(ReadFlag(o, "v_space"));
}

void readGrid(TptGrid& g, const Json& o)
{
    g.Grid = ReadText(o, "v_gridTable");
    g.SetRowCount(ReadInt(o, "v_gridRowCount"));
    g.SetColCount(ReadInt(o, "v_gridColCount"));
    g.SetShowHead(ReadFlag(o, "v_gridShowHead"));
    g.SetHeadFont(TextToFont(ReadText(o, "v_gridHeadFont")));
    g.Fullnull = ReadFlag(o, "v_gridFullnull");
    g.ShowSum = ReadFlag(o, "v_gridShowSum");
    g.SumText = ReadText(o, "v_gridSumText");
    g.ShowTotal = ReadFlag(o, "v_gridShowTotal");
    g.TotalText = ReadText(o, "v_gridTotalText");
    g.SumCol = ReadInt(o, "v_gridSumCol");
    g.SetAutoSpace(false);
    g.GridHeadRow = std::clamp(ReadInt(o, "v_gridHeadRow"), 0, g.RowCount());
    g.GridHeadHeight = ReadInt(o, "v_gridHeadheight");
    const Json* cols = arrayMember(o, "kovra_gridcol");
    if (!cols)
        return;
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
    if (image.isNull())
        throw JsonValueError("v_image is no picture");
    TPicture picture;
    picture.Image = std::move(image);
    if (IsJpeg(jpeg))
        picture.Jpeg = jpeg;
    img.SetPicture(std::move(picture));
}

void readCommon(TCustomTool& tool, const Json& o, PixelDensity px)
{
    tool.Order = ReadInt(o, "v_order");
    tool.ItemVisible = ReadFlag(o, "v_itemvisable");
    tool.SetFont(TextToFont(ReadText(o, "v_TextFont")));
    tool.SetAlignment(ReadInt(o, "v_Alignment"));
    tool.SetShowBorder(ReadFlag(o, "v_ShowBorder"));
    TPen pen = tool.Pen();
    static constexpr Qt::PenStyle kStyles[] = {Qt::SolidLine, Qt::DashLine, Qt::DashDotLine, Qt::DashDotDotLine,
                                               Qt::DotLine};
    if (const int style = ReadInt(o, "v_BorderStyle"); style >= 0 && style <= 4)
        pen.Style = kStyles[style];
    pen.Width = NearestInt(ReadReal(o, "v_BorderWidth") * px.X);
    pen.Color = ReadColorValue(o, "v_BorderColor");
    tool.SetPen(pen);
    TBrush brush = tool.Brush();
    brush.Color = ReadColorValue(o, "v_BackColor");
    tool.SetBrush(brush);
    tool.SetTransparent(ReadFlag(o, "v_Transparent"));
    tool.SetWordWrap(ReadFlag(o, "v_WordWrap"));
    if (const int angle = ReadInt(o, "v_Angle"); angle >= rNone && angle <= r270)
        tool.SetAngle(static_cast<TRotation>(angle));
    // The box comes last, so that the turn above cannot move it again.
    tool.SetBounds(NearestInt(ReadReal(o, "v_Left") * px.X - kBoxMargin),
                   NearestInt(ReadReal(o, "v_Top") * px.Y - kBoxMargin),
                   NearestInt(ReadReal(o, "v_Width") * px.X + kMinBoxSize),
                   NearestInt(ReadReal(o, "v_Height") * px.Y + kMinBoxSize));
}

void readItems(TprintScene& scene, const Json& root, PixelDensity px)
{
    const Json* items = arrayMember(root, "kovra_item");
    if (!items)
        return;
    for (const Json& o : *items) {
        std::unique_ptr<TCustomTool> tool;
        switch (ReadInt(o, "v_itemtype")) {
        case ttText: {
            auto t = std::make_unique<TptText>();
            readText(*t, o);
            tool = std::move(t);
            break;
        }
        case ttGrid: {
            auto g = std::make_unique<TptGrid>();
            readGrid(*g, o);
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
        default:
            continue;  // shapes and unknown kinds make no element
        }
        TCustomTool* added = scene.AddTool(std::move(tool));
        added->SetScale(scene.ViewScale());
        readCommon(*added, o, px);
    }
}

} // namespace

QByteArray PictureToBase64(const QByteArray& jpeg)
{
    const QByteArray flat = jpeg.toBase64();
    QByteArray out;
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
    const ClassicNumbersOnThisThread classicNumbers;
    Json root = Json::object();
    root["v_module"] = u8(scene.ModuleName);
    root["v_name"] = texts::kTemplateName;
    root["kovra_scene"] = writeScene(scene);
    const double scale = scene.ViewScale() == 0 ? 1 : scene.ViewScale();
    if (scene.ToolList().Count() > 0) {
        Json items = Json::array();
        int index = 0;
        for (const TCustomTool* tool : scene.ToolList())
            items.push_back(writeTool(*tool, index++, scale, px));
        root["kovra_item"] = std::move(items);
    }
    return root.dump(-1, ' ', false, Json::error_handler_t::replace);
}

TemplateRead LoadTemplate(TprintScene& scene, const QString& text, const QString& moduleName,
                          const QString& wayName, PixelDensity px, bool resetViewScale)
{
    const ClassicNumbersOnThisThread classicNumbers;
    scene.ModuleName = moduleName;
    scene.SetWayName(wayName);
    if (resetViewScale)
        scene.SetViewScale(1);
    const std::string utf8 = text.toStdString();
    if (text::trimView(utf8).empty())
        return TemplateRead::Empty;
    Json root;
    if (!ParseFirstKeyWins(utf8, root) || !root.is_object())
        return TemplateRead::Rejected;
    // Read into a scene of its own and take the result over only when every value was readable.
    TprintScene read(scene.ModuleName, scene.Width, scene.Height);
    read.AssignPage(scene);
    read.SetViewScale(scene.ViewScale());
    try {
        readScene(read, root);
        readItems(read, root, px);
    } catch (const JsonValueError&) {
        return TemplateRead::Rejected;
    }
    scene.AssignPage(read);
    scene.TakeTools(read);
    return TemplateRead::Loaded;
}

} // namespace corlith
