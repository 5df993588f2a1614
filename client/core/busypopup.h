#pragma once
// The busy indicator shown while a request with a result handler runs: a small borderless,
// semi-transparent cream square centred on the main window with a turning animation.
// Clicking it closes it. It counts the requests that run: the last one to end hides it. Each
// session has its own (Tf_data::BusyIndicator), made on its first request.
#include <QPointer>
#include <QTimer>
#include <QWidget>

class TF_pop : public QWidget {
    Q_OBJECT
public:
    explicit TF_pop(QWidget* parent = nullptr);

    // A request starts: shows the indicator centred on `over` when that is visible, else on the
    // screen, without making it modal.
    void ShowBusy(const QWidget* over = nullptr);
    // A request ends: the indicator hides once no other request runs.
    void HideBusy();
    int BusyCount() const { return busy_; }

    // Keeps every indicator of the program out of sight while a message box is open (the box is
    // modal to the whole program); each comes back afterwards if its requests still run.
    class Suspended {
    public:
        Suspended();
        ~Suspended();
        Suspended(const Suspended&) = delete;
        Suspended& operator=(const Suspended&) = delete;
    };

    int frame() const { return frame_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void place();

    QTimer timer_;
    int frame_ = 0;
    int busy_ = 0;                  // requests that reported "star" and not yet "end"
    QPointer<const QWidget> host_;  // the window it was last centred on
};
