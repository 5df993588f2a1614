#pragma once
// A print template in memory: the paper, the label grid laid over it, the designer's view and the
// elements. Lengths are millimetres; element boxes are designer pixels (see tools.h).
#include "tools.h"

#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace corlith {

// A list index outside 0..Count-1. The message is the text the designer shows for it.
class TIndexError : public std::out_of_range {
public:
    TIndexError();
};

// Refers to elements; never frees them.
class TptToolList {
public:
    int Count() const { return static_cast<int>(list_.size()); }
    int Add(TCustomTool* item);
    // Throws TIndexError for an index outside the list.
    void Delete(int index);
    void Remove(TCustomTool* item);
    int IndexOf(const TCustomTool* item) const;
    TCustomTool* First() const { return list_.empty() ? nullptr : list_.front(); }
    TCustomTool* Last() const { return list_.empty() ? nullptr : list_.back(); }
    void Exchange(int index1, int index2);
    void Clear() { list_.clear(); }
    // Throws TIndexError for an index outside the list.
    TCustomTool* operator[](int index) const;

    auto begin() const { return list_.begin(); }
    auto end() const { return list_.end(); }

private:
    void check(int index) const;
    std::vector<TCustomTool*> list_;
};

enum TOrientation : int { poPortrait = 0, poLandscape = 1 };

class TprintScene {
public:
    TprintScene(const QString& moduleName, double width, double height);
    ~TprintScene();
    TprintScene(const TprintScene&) = delete;
    TprintScene& operator=(const TprintScene&) = delete;

    // The elements in drawing and saving order; the scene owns them.
    const TptToolList& ToolList() const { return toolList_; }
    TptToolList SelectList;

    // Takes an element into ToolList; returns it.
    TCustomTool* AddTool(std::unique_ptr<TCustomTool> tool);
    // Removes an element from both lists and frees it.
    void FreeTool(TCustomTool* tool);
    // Moves every element of `other` to the end of this scene's list.
    void TakeTools(TprintScene& other);
    void FreeAllTools();

    QString ModuleName;
    const QString& WayName() const { return wayName_; }
    void SetWayName(const QString& name);
    QString DefaultPrint;
    int Times = 0;

    TOrientation Orientation = poPortrait;
    double Width;
    double Height;
    double LeftMargin = 0;
    double RightMargin = 0;
    double TopMargin = 0;
    double BottomMargin = 0;
    double LbWidth;
    double LbHeight;
    double LbLandscape = 0;  // gap between label columns
    double Lbportrait = 0;   // gap between label rows
    int LbRowCount = 1;
    int LbColCount = 1;
    // Label rows and columns a template may ask for. Every label cell draws every element, so a
    // sheet stays at 100 x 100 cells, far beyond any real label sheet.
    static constexpr int kMaxLabelCount = 100;

    double ViewScale() const { return viewScale_; }
    // Rescales every element, then reports the change.
    void SetViewScale(double scale);
    TRotation ViewRotate() const { return viewRotate_; }
    // A new value reports the quarter turns from the old one, counted 0..3.
    void SetViewRotate(TRotation rotation);

    // The page values (paper, margins, labels), nothing else.
    void AssignPage(const TprintScene& other);

    // Empties the scene: no elements, an A4 portrait page of one label, the new-scheme name.
    void NewScene();
    void ClearToolTimes();

    std::function<void(TprintScene& sender, int num)> OnChangeRotate;
    std::function<void(TprintScene& sender)> OnChangeScale;
    std::function<void(TprintScene& sender)> OnChangeWayName;

private:
    TptToolList toolList_;
    std::vector<std::unique_ptr<TCustomTool>> owned_;
    QString wayName_;
    double viewScale_ = 1.0;
    TRotation viewRotate_ = rNone;
};

} // namespace corlith
