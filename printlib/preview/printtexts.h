/*
 * Holds the visible texts of the print dialog and of page setup as UTF-8 byte arrays in one
 * namespace, so each user converts a text where it needs it. An "&" before a letter inside
 * brackets marks that letter as the label's keyboard mnemonic, which Qt widgets underline and bind
 * to Alt plus the letter.
 */
#pragma once
// The texts of the print dialog and of page setup. Char arrays, not QStrings: see src/texts.h for why.

namespace corlith::printtexts {

inline constexpr char kPrintCaption[] = "打印";
inline constexpr char kNoPrinter[] = "请安装打印机!";
inline constexpr char kPrinterGroup[] = "打印机";
// The parenthesised "&N" makes N this label's mnemonic. A buddy widget set on the label would take
// the focus from it.
inline constexpr char kPrinterName[] = "名称(&N)：";
inline constexpr char kRangeGroup[] = "打印范围";
inline constexpr char kRangeAll[] = "全部(&A)";
inline constexpr char kRangeCurrent[] = "当前页(&E)";
inline constexpr char kRangePages[] = "页码范围(&G)";
inline constexpr char kFrom[] = "从";
inline constexpr char kTo[] = "到";
inline constexpr char kCopiesGroup[] = "份数";
inline constexpr char kCopies[] = "份数(&C)：";
inline constexpr char kScaleGroup[] = "缩放";
inline constexpr char kScale[] = "打印比例(&Z)：";
inline constexpr char kPercent[] = "%";
inline constexpr char kContentGroup[] = "内容";
inline constexpr char kContent[] = "打印(&R)：";
// This and the next two entries are in the same order as PagesToPrint's content values 0 (every
// page), 1 (odd pages) and 2 (even pages). A list filled in this order gives its index straight to
// that function.
inline constexpr char kContentAll[] = "所选页面";
inline constexpr char kContentOdd[] = "奇数页";
inline constexpr char kContentEven[] = "偶数页";
inline constexpr char kOk[] = "确定(&O)";
inline constexpr char kCancel[] = "取消(&C)";
inline constexpr char kWayOpen[] = "-[";
inline constexpr char kWayClose[] = "]";
// This message is kept as three pieces with no placeholders, unlike kCopiesRange below. Whatever
// builds it must put the range ends between the start, the dash and the end.
inline constexpr char kRangeMessageStart[] = "页码范围必须在";
inline constexpr char kRangeMessageDash[] = "~";
inline constexpr char kRangeMessageEnd[] = "之间，并且终止页码大于等于开始页码。";
inline constexpr char kNoPages[] = "没有可打印的页";
// %1 and %2 the lowest and the highest number the box takes.
inline constexpr char kCopiesRange[] = "份数必须是%1~%2之间的整数。";
// This uses the same two placeholders as kCopiesRange: the lowest and the highest number the box
// takes.
inline constexpr char kScaleRange[] = "打印比例必须是%1~%2之间的整数。";
// %1 x %2 the paper, %3 the printer, %4 x %5 its largest paper, all in millimetres.
inline constexpr char kPaperTooLarge[] =
    "纸张%1×%2毫米比打印机“%3”能用的最大纸张%4×%5毫米还大，请改小纸张或者选择其他打印机。";
// The texts from here on are for the page setup dialog and its page and label tabs.
inline constexpr char kPageSetupCaption[] = "页面设置";
inline constexpr char kPageTab[] = "页面";
inline constexpr char kLabelTab[] = "标签";
inline constexpr char kDefaultPrinter[] = "默认打印机";
inline constexpr char kChoosePaper[] = "选择纸张";
inline constexpr char kPageSizeGroup[] = "页面尺寸";
inline constexpr char kPaperWidth[] = "纸张宽度";
inline constexpr char kPaperHeight[] = "纸张高度";
inline constexpr char kMillimetre[] = "毫米";
inline constexpr char kLeftMargin[] = "左 边 距";
inline constexpr char kRightMargin[] = "右 边 距";
inline constexpr char kTopMargin[] = "上 边 距";
inline constexpr char kBottomMargin[] = "下 边 距";
inline constexpr char kOrientation[] = "打印方向";
inline constexpr char kPortrait[] = "竖向";
inline constexpr char kLandscape[] = "横向";
inline constexpr char kZeroPrint[] = "零打印";
inline constexpr char kDefaultWay[] = "默认方案";
inline constexpr char kLabelSizeGroup[] = "标签尺寸";
inline constexpr char kLabelWidth[] = "标签宽度：";
inline constexpr char kLabelHeight[] = "标签高度：";
inline constexpr char kGapGroup[] = "间距";
inline constexpr char kGapAcross[] = "横向间距：";
inline constexpr char kGapDown[] = "纵向间距：";
inline constexpr char kCountGroup[] = "数量";
inline constexpr char kCountAcross[] = "横向数量：";
inline constexpr char kCountDown[] = "纵向数量：";
inline constexpr char kAutoSize[] = "自动计算页面尺寸";
inline constexpr char kCustomPaper[] = "用户自定义纸张";
// The paper presets after the custom entry, each "<name> <width>×<height> mm".
inline constexpr const char* kPaperPresets[] = {
    "A5 148×210 mm",
    "A4 210×297 mm",
    "A3 297×420 mm",
    "B5 182×257 mm",
    "B4 257×364 mm",
    "32开 130×184 mm",
    "16开 184×260 mm",
    "8开 260×368 mm",
};
// This is the same multiplication sign the presets use between width and height. Splitting a
// preset's size on it gives the two numbers.
inline constexpr char kTimes[] = "×";

} // namespace corlith::printtexts
