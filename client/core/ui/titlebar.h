#pragma once
// The gradient title bar of the borderless windows: a caption, an optional row of buttons at
// the right, a close button `fclose`, and dragging it moves the window.
#include <QLabel>
#include <QToolButton>
#include <QWidget>

class TitleBar : public QWidget {
    Q_OBJECT
public:
    explicit TitleBar(const QString& caption, QWidget* parent);

    void SetCaption(const QString& caption);
    QString Caption() const;
    void SetCaptionFont(const QFont& f);
    QToolButton* CloseButton() const { return close_; }
    // The caption and the close button follow the bar's size; a form resizer leaves them alone.
    bool LaysOut(const QWidget* w) const { return w == caption_ || w == close_; }

signals:
    void closeClicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent* e) override;

private:
    // Until a form resizer sets it, the caption is three pixels larger than the bar's font.
    void FollowFont();
    bool captionFontSet_ = false;
    QLabel* caption_;
    QToolButton* close_;
};

// Lets a press on `handle` move its top-level window (title panels, pictures beside titles).
void MakeWindowDragHandle(QWidget* handle);
