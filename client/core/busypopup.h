#pragma once
// The busy indicator shown while a request with a result handler runs: a small borderless,
// semi-transparent cream square centred on the main window with a turning animation.
// Clicking it closes it. It counts the requests that run: the last one to end hides it.
#include <QPointer>
#include <QTimer>
#include <QWidget>

class TF_pop : public QWidget {
    Q_OBJECT
public:
    explicit TF_pop(QWidget* parent = nullptr);

    // A request starts: shows the indicator (created on first use and kept) centred on `over`
    // when that is visible, else on the screen, without making it modal.
    static void ShowBusy(const QWidget* over = nullptr);
    // A request ends: the indicator hides once no other request runs.
    static void HideBusy();
    // Forgets the running requests and hides the indicator (a session ends).
    static void ResetBusy();
    static int BusyCount();
    // The indicator once it has been made (one for the program, whatever session asks), and its end.
    static TF_pop* Indicator();
    static void DropIndicator();

    // Keeps the indicator out of sight while a message box is open; it comes back afterwards if
    // requests still run.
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
    QTimer timer_;
    int frame_ = 0;
};
