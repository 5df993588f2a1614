/*
 * Holds the designer's Chinese interface texts as UTF-8 char arrays, which frmdesignmain.cpp turns
 * into QStrings with QString::fromUtf8 through its u8 helper. They cover the window caption, the
 * toolbar, the tool column, the align and size buttons, the popup menu and the hints. The kInsert
 * texts serve as both column button labels and popup items. kWayOpen and kWayClose bracket the way
 * name in the window title, and kNewText and kNewBarcode are the captions that newly inserted text
 * and barcode elements start with.
 */
#pragma once
// The designer's own Chinese texts. Char arrays, not QStrings: see src/texts.h for why.

namespace corlith::designtexts {

inline constexpr char kCaption[] = "最新打印控件";
inline constexpr char kSave[] = "保存";
inline constexpr char kPageSetup[] = "页面设置";
inline constexpr char kPrint[] = "打印";
inline constexpr char kPreview[] = "预览";
inline constexpr char kZoomIn[] = "放大";
inline constexpr char kZoomOut[] = "缩小";
inline constexpr char kBringForward[] = "移到上一层";
inline constexpr char kSendBackward[] = "移到下一层";
inline constexpr char kSelect[] = "选中";
inline constexpr char kInsertText[] = "插入文字";
inline constexpr char kInsertGrid[] = "插入表格";
inline constexpr char kInsertImage[] = "插入图片";
inline constexpr char kInsertBarcode[] = "插入条码";
inline constexpr char kAlignLeft[] = "左对齐";
inline constexpr char kAlignRight[] = "右对齐";
inline constexpr char kAlignTop[] = "上对齐";
inline constexpr char kAlignBottom[] = "下对齐";
inline constexpr char kWidthGrow[] = "增加宽度";
inline constexpr char kSameWidth[] = "减小宽度";
inline constexpr char kSameHeight[] = "增加高度";
inline constexpr char kHeightShrink[] = "减小高度";
inline constexpr char kSpaceHorizontal[] = "水平等间距";
inline constexpr char kSpaceVertical[] = "垂直等间距";
inline constexpr char kMenuPreview[] = "打印预览";
inline constexpr char kMenuSave[] = "保存当前模板";
inline constexpr char kMenuPageSetup[] = "页面设置...";
inline constexpr char kNewText[] = "文字abc";
inline constexpr char kNewBarcode[] = "01234567";
inline constexpr char kSaved[] = "模板保存成功！";
inline constexpr char kSelectOne[] = "请先选择1个项目!";
inline constexpr char kWayOpen[] = "-[";
inline constexpr char kWayClose[] = "]";

} // namespace corlith::designtexts
