/*
 * The property dialog's fixed display texts, grouped by tab: window titles, button and tab names,
 * field labels, messages, and the choice lists whose entries fill the dialog's lists. Where a list
 * is shown as-is, the index of an entry is the value the model stores, so the order of each such
 * list must not change. kAlignChoices is the one list whose position is not its value: a chosen
 * word becomes a code through AlignWordCode, which numbers the words by their place in
 * kAlignWords.
 */
#pragma once
// The element property dialog's own Chinese texts. Char arrays, not QStrings: see src/texts.h for why.

namespace corlith::propertytexts {

inline constexpr char kInitialCaption[] = "文字项目";
// Window titles. PropertyTabs::Caption carries the one the dialog shows for the first selected
// element's kind.
inline constexpr char kCaptionNone[] = "项目属性-[未知]";
inline constexpr char kCaptionText[] = "项目属性-[文字]";
inline constexpr char kCaptionGrid[] = "项目属性-[表格]";
inline constexpr char kCaptionShape[] = "项目属性-[形状]";
inline constexpr char kCaptionBarcode[] = "项目属性-[条码]";
inline constexpr char kCaptionImage[] = "项目属性-[图片]";

// The character after "&" is the button's mnemonic in Qt, so these give Alt+O, Alt+C and Alt+A.
inline constexpr char kOk[] = "确定(&O)";
inline constexpr char kCancel[] = "取消(&C)";
inline constexpr char kApply[] = "应用(&A)";

// Tab names in the order of the PropertyTab enum, TabGeneral through TabPicture, which gives
// kPropertyTabCount names.
inline constexpr char kTabGeneral[] = "常规";
inline constexpr char kTabLook[] = "外观";
inline constexpr char kTabPosition[] = "位置";
inline constexpr char kTabData[] = "数据";
inline constexpr char kTabGrid[] = "表格";
inline constexpr char kTabColumns[] = "列属性";
inline constexpr char kTabBarcode[] = "条码";
inline constexpr char kTabShape[] = "形状";
inline constexpr char kTabPicture[] = "图片";

// 常规
inline constexpr char kItemVisible[] = "本元素是否可见";

// 外观
inline constexpr char kFontLabel[] = "文字字体：";
inline constexpr char kChooseFont[] = "(选择字体)";
inline constexpr char kEllipsis[] = "…";
inline constexpr char kFontSample[] = "文字字体";
inline constexpr char kAlignLabel[] = "对齐方式：";
// The same nine positions as kAlignWords, each with the same suffix added. A list index here
// therefore equals the alignment code AlignWordCode gives for the matching short word.
inline constexpr const char* kAlignments[] = {"左上对齐", "左中对齐", "左下对齐", "中上对齐", "中中对齐",
                                              "中下对齐", "右上对齐", "右中对齐", "右下对齐"};
inline constexpr char kShowBorder[] = "显示边框";
inline constexpr char kPenStyleLabel[] = "边框类型：";
// Same order as kPenStyleList: solid, dash, dash-dot, dash-dot-dot, dot. LookValues::PenStyle
// indexes both lists, so adding a style means adding it to both at the same place.
inline constexpr const char* kPenStyles[] = {"实线", "划线", "点划线", "双点划线", "虚线"};
inline constexpr char kPenWidthLabel[] = "边框宽度：";
inline constexpr char kPenColorLabel[] = "边框颜色：";
inline constexpr char kBrushColorLabel[] = "背景颜色：";
inline constexpr char kTransparent[] = "透明";
inline constexpr char kWordWrap[] = "自动换行";
inline constexpr char kAutoSpace[] = "自动间距";

// 位置
inline constexpr char kLeftLabel[] = "左 边 距：";
inline constexpr char kTopLabel[] = "上 边 距：";
inline constexpr char kWidthLabel[] = "项目宽度：";
inline constexpr char kHeightLabel[] = "项目高度：";
inline constexpr char kMillimetre[] = "毫米";
inline constexpr char kAngleLabel[] = "旋转角度：";
// Four turns in 90-degree steps. PositionValues::Angle is an index into this list, with -1 meaning
// none chosen; WriteBarcode takes -1 as keep.
inline constexpr const char* kAngles[] = {"旋转0度", "旋转90度", "旋转180度", "旋转270度"};

// 数据
inline constexpr char kSourceLabel[] = "数据来源：";
// DataValues::Source indexes this list, with -1 meaning none chosen.
inline constexpr const char* kTextSources[] = {"常量", "数据库", "合计数据", "条件判断", "日期时间"};
inline constexpr char kTextLabel[] = "文    字：";
inline constexpr char kTableLabel[] = "数 据 表：";
inline constexpr char kFieldLabel[] = "字 段 名：";
inline constexpr char kDisplayModeLabel[] = "显示方式：";
// Each entry starts with its own index, so the shown number and the stored DisplayMode stay equal
// only while the order is kept.
inline constexpr const char* kDisplayModes[] = {"0 - 只显示第一行", "1 - 每页显示一行", "2 - 只显示在第一页",
                                                "3 - 只显示在末页"};
inline constexpr char kSumTypeLabel[] = "合计类型：";
// DataValues::SumType indexes this list.
inline constexpr const char* kSumTypes[] = {"合计（货币小写）", "合计（货币大写）"};
inline constexpr char kPageRowsLabel[] = "每页行数：";
inline constexpr char kConditionLabel[] = "条    件：";
inline constexpr char kFieldsLabel[] = "供选字段：";
inline constexpr char kConditionCaption[] = "条件判断";
inline constexpr char kFormatLabel[] = "格    式：";
inline constexpr const char* kDateFormats[] = {"YYYY-MM-DD", "hh:mm:ss", "YYYY-MM-DD hh:mm:ss", "MM/DD/YYYY",
                                               "DD/MM/YYYY", "YYYY年MM月DD日"};
inline constexpr char kDateCaption[] = "日期";

// 表格
inline constexpr char kRowCountLabel[] = "表格行数：";
inline constexpr char kColCountLabel[] = "表格列数：";
inline constexpr char kHeadGroup[] = "表头";
inline constexpr char kShowHead[] = "显示表头";
inline constexpr char kHeadFontLabel[] = "字体：";
inline constexpr char kHeadHeightLabel[] = "表头高度：";
inline constexpr char kFullnull[] = "不足数据行数补空行";
inline constexpr char kShowSum[] = "页尾小计";
inline constexpr char kSumTextDefault[] = "本页小计";
inline constexpr char kSumColAt[] = "在";
inline constexpr char kSumColUnit[] = "列";
inline constexpr char kShowTotal[] = "显示合计";

// 列属性
inline constexpr char kMoveUp[] = "上移";
inline constexpr char kMoveDown[] = "下移";
// The first heading is the row number column. The other seven follow ColumnValues in order: Field,
// Caption, Width, HeadAlign, DataAlign, Precision, Sum.
inline constexpr const char* kColumnHeads[] = {"序号", "字段名称", "列标题", "宽度mm", "标题对齐", "列对齐", "精度", "小计"};
inline constexpr const char* kAlignWords[] = {"左上", "左中", "左下", "中上", "中中", "中下", "右上", "右中", "右下"};
// The same nine words as kAlignWords in another order, with the centre first. Column alignments
// are kept as these words in ColumnValues and turned into codes by AlignWordCode, so this order
// only affects what the list shows.
inline constexpr const char* kAlignChoices[] = {"中中", "左中", "右中", "中上", "左上", "右上", "中下", "左下", "右下"};
// Messages for moving the first column row up and the last row down.
inline constexpr char kFirstRow[] = "已经到达第一行!";
inline constexpr char kLastRow[] = "已经到达最后一行!";

// 条码
inline constexpr char kBarTypeLabel[] = "条码类型：";
// BarcodeValues::Type indexes these 23 names.
inline constexpr const char* kBarTypes[] = {
    "Code25IL", "Code25IT", "Code25Mx", "Code39", "Code39Ext", "Code128A", "Code128B", "Code128C",
    "Code93", "Code93Ext", "CodeMSI", "PostNet", "Codabar", "EAN8", "EAN13", "EAN128A",
    "EAN128B", "EAN128C", "UPC_A", "UPC_EODD", "UPC_EVEN", "UPC_S2", "UPC_S5"};
inline constexpr char kModulLabel[] = "条码密度：";
inline constexpr char kLineColorLabel[] = "线条颜色：";
inline constexpr char kShowText[] = "显示文字";
inline constexpr char kBarCheck[] = "带校验位";

// 形状
inline constexpr char kShapeLabel[] = "形    状：";
// Each shape carries its index as a prefix, like the other numbered lists.
inline constexpr const char* kShapes[] = {"0 - 线条", "1 - 椭圆形", "2 - 矩形"};

// 图片
inline constexpr const char* kPicSources[] = {"0 - 图片文件", "1 - 数据库图片", "2 - 数据库路径(数据为图片的绝对路径)",
                                              "3 - 本地图片路径"};
// PictureValues::ShowType indexes these.
inline constexpr const char* kPicShowTypes[] = {"0 - 按原始尺寸,大于边框时缩小以适合边框", "1 - 按边框大小缩放",
                                                "2 - 按原始尺寸"};
inline constexpr char kPicFileLabel[] = "图片文件：";
inline constexpr char kChoosePicture[] = "选择图片";
inline constexpr char kPicFieldLabel[] = "字    段：";
inline constexpr char kPicTableLabel[] = "图 片 表：";
inline constexpr char kPicFieldNameLabel[] = "图片字段：";
inline constexpr char kKeyFieldLabel[] = "主键字段：";
inline constexpr char kPickPicture[] = "请选择图片!";

// Checks
inline constexpr char kPickTable[] = "请选择数据表!";
inline constexpr char kPickField[] = "请选择字段名!";
inline constexpr char kFillCondition[] = "请填写条件!";
// %1 and %2 the page's width and height in millimetres.
inline constexpr char kOffPage[] = "项目超出了页面：左边距和上边距不能小于0，项目的右边和下边不能超出宽%1毫米、高%2毫米的页面。";

} // namespace corlith::propertytexts
