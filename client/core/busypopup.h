#pragma once
// The busy indicator shown while a request with a result handler runs: a small borderless,
// semi-transparent cream square centred on the main window with a turning animation.
// Clicking it closes it.
#include <QTimer>
#include <QWidget>

class TF_pop : public QWidget {
    Q_OBJECT
public:
    explicit TF_pop(QWidget* parent = nullptr);

    // Shows the shared indicator (created on first use and kept), without making it modal.
    static void ShowBusy();
    static void HideBusy();

    int frame() const { return frame_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QTimer timer_;
    int frame_ = 0;
};
