#pragma once
// The template designer: a page of one label on which the user places, selects, arranges and saves
// the print elements of the job's scene. Shown modally by ShowDesign.
#include "printjob.h"
#include "toolview.h"

#include <QDialog>
#include <QPoint>
#include <vector>

class QAbstractButton;
class QMenu;
class QScrollArea;
class QToolButton;

namespace corlith {

class TFrmDesignMain : public QDialog, private TToolHandlers {
public:
    // Takes the job's scene as read from its template; the job outlives the window.
    explicit TFrmDesignMain(PrintJob& job, QWidget* parent = nullptr);
    ~TFrmDesignMain() override;

    TprintScene& CurView() { return job_.Scene(); }
    TToolType ToolType() const { return toolType_; }
    double PixelPerMmX() const { return pixelPerMmX_; }
    double PixelPerMmY() const { return pixelPerMmY_; }
    bool IsDefaultWay() const { return isDefaultWay_; }

    void UpdatePageLayout();
    // Shows the scene's elements on a fresh page with an empty selection.
    void OpenTemplate();
    // Hands the scene's template to the host, then tells the user.
    void SaveTemplate();
    void DoPreview();
    // One print job of the scene through a preview that is never shown.
    void DoPrint(bool selectWay, bool showDialog);
    // Page setup of the scene; the page is laid out again afterwards.
    void PageSetup();
    void PrintWithDialog();
    TCustomTool* CreateItem(int left, int top, int w, int h);
    void Properties();

    void ArmTool(TToolType type);
    void ZoomIn();
    void ZoomOut();
    void BringForward();
    void SendBackward();
    void AlignLeft();
    void AlignRight();
    void AlignTop();
    void AlignBottom();
    void SameWidth();
    void SameHeight();
    void SpaceHorizontally();
    void SpaceVertically();
    void DeleteSelected();

    // Selection: a single selected element is ssSelected, two or more are all ssMultiSelected.
    void AddSelection(TCustomTool* tool);
    void RemoveSelection(TCustomTool* tool);
    void EmptySelection();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Esc does not close the designer: only its close box does, so no key press loses work.
    void keyPressEvent(QKeyEvent* event) override;

private:
    class Page;
    class Ruler;
    class Band;

    void ToolMouseDown(TToolView& view, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) override;
    void ToolMoved(TToolView& view) override;
    void ToolMouseUp(TToolView& view, Qt::MouseButton button) override;
    void ToolDoubleClick(TToolView& view) override;

    void pagePressed(QMouseEvent* event);
    void pageMoved(QMouseEvent* event);
    void pageReleased(QMouseEvent* event);
    bool handleKey(QKeyEvent* event);
    void updateSelectionStates();
    TToolView* viewOf(const TCustomTool* tool) const;
    void addView(TCustomTool& tool);
    void removeViews();
    void previewKeys(QWidget* widget);
    std::vector<TCustomTool*> selected() const;

    QToolButton* toolbarButton(const char* hint, const char* name, int icon);
    QToolButton* columnButton(const char* hint, const char* name);
    QToolButton* smallButton(const char* hint, const char* name, int glyph);
    void buildWindow();
    QWidget* buildToolbar();
    QWidget* buildToolColumn();
    QWidget* buildPageArea();
    void buildPopup();

    PrintJob& job_;
    double pixelPerMmX_ = 96 / 25.4;
    double pixelPerMmY_ = 96 / 25.4;
    TToolType toolType_ = ttNone;
    int iRX0_ = 0, iRY0_ = 0, iRX1_ = 0, iRY1_ = 0;
    bool clientSelected_ = false;
    bool multiSelected_ = false;
    QPoint multiSelectP_;
    bool isDefaultWay_ = true;

    QScrollArea* scrollBox_ = nullptr;
    QWidget* workArea_ = nullptr;
    Page* page_ = nullptr;
    Ruler* rulerTop_ = nullptr;
    Ruler* rulerLeft_ = nullptr;
    Band* band_ = nullptr;
    QMenu* popup_ = nullptr;
    QToolButton* btnSelect_ = nullptr;
    QToolButton* btnText_ = nullptr;
    QToolButton* btnGrid_ = nullptr;
    QToolButton* btnImage_ = nullptr;
    QToolButton* btnBarcode_ = nullptr;
    std::vector<TToolView*> views_;
};

// The designer of the job, modal until the user closes it.
void ShowDesignWindow(PrintJob& job);

} // namespace corlith
