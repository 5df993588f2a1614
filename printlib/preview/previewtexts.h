#pragma once
// The preview's own Chinese texts. Char arrays, not QStrings: see src/texts.h for why.

namespace corlith::previewtexts {

inline constexpr char kCaption[] = "打印预览";
inline constexpr char kPrint[] = "打印";
inline constexpr char kPrevPage[] = "上页";
inline constexpr char kNextPage[] = "下一页";
inline constexpr char kCopy[] = "复制";
inline constexpr char kSavePicture[] = "保存为图片";
inline constexpr char kZoomLabel[] = "显示比例：";
inline constexpr char kZoomStatus[] = "当前显示比例:";
inline constexpr char kPagesPrefix[] = "共";
inline constexpr char kPagesMiddle[] = "页，当前第";
inline constexpr char kPagesSuffix[] = "页";
inline constexpr char kCopied[] = "复制成功，可粘贴到需要的地方，比如QQ、微信、world";
inline constexpr char kSaveTitle[] = "保存路径选择";
inline constexpr char kNoTable[] = "没有找到数据表";
inline constexpr char kBitmapFilterName[] = "图片文件(*.bmp)";
// A picture that could not be written (no right to the folder, disk full).
inline constexpr char kSavePictureFailed[] = "图片保存失败";
// A print job the print system refused or could not finish.
inline constexpr char kPrintFailed[] = "打印失败，请检查打印机";
inline constexpr char kMoneyDigits[] = "零壹贰叁肆伍陆柒捌玖-万仟佰拾亿仟佰拾万仟佰拾元角分";
inline constexpr char kNegative[] = "负";
inline constexpr char kCheckMark[] = "¤";
inline constexpr char kCircle[] = "○";
inline constexpr char kCross[] = "×";

} // namespace corlith::previewtexts
