#pragma once
// The library's own Chinese texts, kept in one place so that every unit shows them the same way.
// Literals stay char arrays: a QString made from them must be built with QString::fromUtf8, so that
// no string object points into this library's memory after it is unloaded.

namespace corlith::texts {

inline constexpr char kIndexOutOfRange[] = "下标越界!";
inline constexpr char kNewSchemeName[] = "新建方案";
inline constexpr char kPageSubtotal[] = "本页小计";
inline constexpr char kGrandTotal[] = "合计";
inline constexpr char kEmptyTableName[] = "数据表名称不能为空！";
inline constexpr char kTemplateName[] = "模板";
inline constexpr char kDefaultFace[] = "宋体";
inline constexpr char kHint[] = "提示";
inline constexpr char kBadTemplate[] = "模板格式错误";

} // namespace corlith::texts
