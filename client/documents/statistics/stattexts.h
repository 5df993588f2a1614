/*
 * Holds every text the statistics pages show, as inline constants, so each translation unit that
 * includes the header shares one definition of each string. The pairs ending in One and Two give
 * alternative wordings of the same item; their names tie them to the one-part and two-part pages,
 * which the page class tells apart by its kind.
 */
#pragma once
// The texts of the statistics pages, as the users see them.
#include <QString>

namespace stats::text {

// A prompt text, not a definition name, so code that reads a box's current text has to compare
// against it to tell the prompt from a real choice.
inline const QString PickDefinition = QStringLiteral("请选择统计设置");
inline const QString Settings = QStringLiteral("设置");
inline const QString FilterLabel = QStringLiteral("筛选：");
inline const QString KeywordHint = QStringLiteral("关键字模糊查询");
inline const QString Search = QStringLiteral("查询");
inline const QString More = QStringLiteral("更多");
inline const QString GroupHeading = QStringLiteral("设置分组列");
inline const QString SumHeading = QStringLiteral("设置求和列");
inline const QString ChartXHeading = QStringLiteral("设置图表横轴显示列");
inline const QString ChartYHeading = QStringLiteral("设置图表横轴对应的值");
inline const QString ChartXPrompt = QStringLiteral("请选择横轴显示列");
inline const QString ChartYPrompt = QStringLiteral("请选择横轴对应值");
inline const QString TitleHint = QStringLiteral("请输入统计名称");
inline const QString Preview = QStringLiteral("预览统计设置");
inline const QString SaveDefinition = QStringLiteral("保存统计设置");
inline const QString AdvancedHeading = QStringLiteral("高级组合查询");
inline const QString ConditionPrompt = QStringLiteral("请选择查询条件");
// Both wordings of the extra-conditions prompt are kept because the condition lists take their
// more-conditions prompt as an argument rather than a fixed text.
inline const QString MoreConditionsOne = QStringLiteral("组合更多查询条件");
inline const QString MoreConditionsTwo = QStringLiteral("请选择更多查询条件");
inline const QString AdvancedSearch = QStringLiteral("高级查询");
inline const QString ChartTabOne = QStringLiteral("图表统计");
inline const QString TableTabOne = QStringLiteral("列表统计");
inline const QString ChartTabTwo = QStringLiteral("查看图表统计");
inline const QString TableTabTwo = QStringLiteral("查看列表统计");
inline const QString AngleLabel = QStringLiteral("图表底部文字旋转角度调整");
inline const QString Narrow = QStringLiteral("缩小");
inline const QString Widen = QStringLiteral("放大");
inline const QString SaveChart = QStringLiteral("图表另存为图片");
inline const QString ExportMenu = QStringLiteral("导出Excel表格");
inline const QString ShowChartMenu = QStringLiteral("查看统计图表");
inline const QString ShowTableMenu = QStringLiteral("查看统计列表");
inline const QString EditorMenu = QStringLiteral("自定义统计设置");
// Export suffixes: one per page kind.
inline const QString ExportSuffixOne = QStringLiteral("_统计");
inline const QString ExportSuffixTwo = QStringLiteral("_查询统计");
// These two captions name the heads tab and the line-items tab of the two-part page.
inline const QString HeadsTab = QStringLiteral("主单统计");
inline const QString LinesTab = QStringLiteral("子单统计");
// The three date groupings: by day, by month and by year.
inline const QString ByDay = QStringLiteral("按日分组");
inline const QString ByMonth = QStringLiteral("按月分组");
inline const QString ByYear = QStringLiteral("按年分组");
inline const QString Author = QStringLiteral("制单人");
// Confirmation and warning messages shown after a save, a delete, or a failed check.
inline const QString Saved = QStringLiteral("保存成功！");
inline const QString Deleted = QStringLiteral("删除成功！");
inline const QString UseAdvancedButton = QStringLiteral("高级查询时，请点下面按钮");
inline const QString ChooseDefinition = QStringLiteral("请选择统计设置，如果没有先创建");
inline const QString NeedGroup = QStringLiteral("请至少选择一项分组列！");
inline const QString NeedTitle = QStringLiteral("请输入统计名称！");
inline const QString ChartFilePrefix = QStringLiteral("图表文件");
inline const QString ChartDialogTitle = QStringLiteral("图表保存图片路径");
// The filter separates its description and pattern with a vertical bar.
inline const QString ChartFilter = QStringLiteral("图片(*.bmp)|*.bmp");

} // namespace stats::text
