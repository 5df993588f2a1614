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

signals:
    void closeClicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QLabel* caption_;
    QToolButton* close_;
};

// Lets a press on `handle` move its top-level window (title panels, pictures beside titles).
void MakeWindowDragHandle(QWidget* handle);
