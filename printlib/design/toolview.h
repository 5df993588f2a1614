#pragma once
// One print element on the designer's page: paints the element's design-time look and moves or
// resizes it with the mouse. The designer's handlers run around the element's own mouse logic.
#include "toolmouse.h"
#include "tools.h"

#include <QPoint>
#include <QWidget>

namespace corlith {

class TToolView;

// What the designer does with the mouse on an element: before the element's own press logic, after
// its own move (so that a group follows the element's latest step), before its release logic.
class TToolHandlers {
public:
    virtual void ToolMouseDown(TToolView& view, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) = 0;
    virtual void ToolMoved(TToolView& view) = 0;
    virtual void ToolMouseUp(TToolView& view, Qt::MouseButton button) = 0;
    virtual void ToolDoubleClick(TToolView& view) = 0;

protected:
    ~TToolHandlers() = default;
};

class TToolView : public QWidget {
public:
    // The view follows the element's box and look until it is destroyed.
    TToolView(TCustomTool& tool, TToolHandlers& handlers, QWidget* page);
    ~TToolView() override;

    TCustomTool& Tool() const { return tool_; }
    TOperateType OperateType() const { return operate_; }
    double MMpixel() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void followBox();
    void followLook();
    void press(QMouseEvent* event);
    void move(QMouseEvent* event);

    TCustomTool& tool_;
    TToolHandlers& handlers_;
    TOperateType operate_ = otNone;
    QPoint beginMove_;
    int beginMoveColIndex_ = -1;
    double beginMoveColWidth_ = 0;
};

} // namespace corlith
