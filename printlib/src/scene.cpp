/*
 * Holds a template's elements and page. TptToolList is a bounds-checked list of element pointers
 * that frees nothing; TprintScene keeps one such list for drawing order and one for the selection,
 * while owned_ holds the unique_ptrs that own the same elements. Each path that frees elements
 * drops the pointers from the lists before the owner frees them. View scale, rotation and scheme
 * name change through setters that then call their callback when one is set.
 */
#include "scene.h"

#include "texts.h"

#include <algorithm>

namespace corlith {

TIndexError::TIndexError() : std::out_of_range(texts::kIndexOutOfRange) {}

void TptToolList::check(int index) const
{
    // Index -1, which IndexOf returns for a missing element, is refused here like any other
    // out-of-range value.
    if (index < 0 || index >= Count())
        throw TIndexError();
}

int TptToolList::Add(TCustomTool* item)
{
    list_.push_back(item);
    return Count() - 1;
}

void TptToolList::Delete(int index)
{
    check(index);
    list_.erase(list_.begin() + index);
}

void TptToolList::Remove(TCustomTool* item)
{
    // Only the first occurrence is removed; an element not in the list is ignored without error.
    const int index = IndexOf(item);
    if (index >= 0)
        list_.erase(list_.begin() + index);
}

int TptToolList::IndexOf(const TCustomTool* item) const
{
    const auto it = std::find(list_.begin(), list_.end(), item);
    return it == list_.end() ? -1 : static_cast<int>(it - list_.begin());
}

void TptToolList::Exchange(int index1, int index2)
{
    check(index1);
    check(index2);
    std::swap(list_[static_cast<size_t>(index1)], list_[static_cast<size_t>(index2)]);
}

TCustomTool* TptToolList::operator[](int index) const
{
    check(index);
    return list_[static_cast<size_t>(index)];
}

TprintScene::TprintScene(const QString& moduleName, double width, double height)
    : ModuleName(moduleName), Width(width), Height(height), LbWidth(width), LbHeight(height)
{
}

TprintScene::~TprintScene() = default;

TCustomTool* TprintScene::AddTool(std::unique_ptr<TCustomTool> tool)
{
    TCustomTool* raw = tool.get();
    owned_.push_back(std::move(tool));
    toolList_.Add(raw);
    return raw;
}

void TprintScene::FreeTool(TCustomTool* tool)
{
    // Both lists drop the pointer before the owner frees the element, so neither keeps a pointer
    // to freed memory.
    SelectList.Remove(tool);
    toolList_.Remove(tool);
    std::erase_if(owned_, [tool](const auto& p) { return p.get() == tool; });
}

void TprintScene::TakeTools(TprintScene& other)
{
    // The pointers go to this scene's list and the ownership to owned_; this scene's selection is
    // left as it was.
    for (TCustomTool* tool : other.toolList_)
        toolList_.Add(tool);
    for (auto& owned : other.owned_)
        owned_.push_back(std::move(owned));
    // The moved-from unique_ptrs are empty; clearing them and the other lists leaves `other` with
    // nothing to free or draw.
    other.owned_.clear();
    other.SelectList.Clear();
    other.toolList_.Clear();
}

void TprintScene::FreeAllTools()
{
    SelectList.Clear();
    toolList_.Clear();
    owned_.clear();
}

void TprintScene::SetWayName(const QString& name)
{
    wayName_ = name;
    if (OnChangeWayName)
        OnChangeWayName(*this);
}

void TprintScene::SetViewScale(double scale)
{
    // Zero becomes 1 so that the scale can serve as a divisor; other values, negative ones too,
    // are kept as given.
    viewScale_ = scale == 0 ? 1 : scale;
    for (TCustomTool* tool : toolList_)
        tool->SetScale(viewScale_);
    if (OnChangeScale)
        OnChangeScale(*this);
}

void TprintScene::SetViewRotate(TRotation rotation)
{
    if (rotation < rNone || rotation > r270 || rotation == viewRotate_)
        return;
    // Adding 4 keeps the difference positive before the modulo: a step back of 3 gives (-3 + 4) %
    // 4 = 1.
    const int num = (rotation - viewRotate_ + 4) % 4;
    viewRotate_ = rotation;
    if (OnChangeRotate)
        OnChangeRotate(*this, num);
}

void TprintScene::AssignPage(const TprintScene& other)
{
    Orientation = other.Orientation;
    Width = other.Width;
    Height = other.Height;
    LeftMargin = other.LeftMargin;
    RightMargin = other.RightMargin;
    TopMargin = other.TopMargin;
    BottomMargin = other.BottomMargin;
    LbWidth = other.LbWidth;
    LbHeight = other.LbHeight;
    LbLandscape = other.LbLandscape;
    Lbportrait = other.Lbportrait;
    LbRowCount = other.LbRowCount;
    LbColCount = other.LbColCount;
}

void TprintScene::NewScene()
{
    FreeAllTools();
    // SetWayName also calls OnChangeWayName; view scale and rotation are left unchanged.
    SetWayName(QString::fromUtf8(texts::kNewSchemeName));
    Orientation = poPortrait;
    Width = 210;
    Height = 297;
    LeftMargin = RightMargin = TopMargin = BottomMargin = 0;
    LbWidth = 210;
    LbHeight = 297;
    LbLandscape = Lbportrait = 0;
    LbRowCount = LbColCount = 1;
}

void TprintScene::ClearToolTimes()
{
    for (TCustomTool* tool : toolList_) {
        tool->CurRow = 0;
        tool->TimesPerPage = 0;
        tool->RowsPerPage = 0;
    }
}

} // namespace corlith
