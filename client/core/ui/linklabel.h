#pragma once
// A clickable label: with an address it shows the hand cursor and is underlined while the
// mouse is over it; a click emits clicked().
#include <QLabel>
#include <QUrl>
#include <functional>

class LinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit LinkLabel(const QString& text = {}, QWidget* parent = nullptr);
    void SetActive(bool active);   // hand cursor and hover underline
    bool Active() const { return active_; }

signals:
    void clicked();

protected:
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    bool active_ = true;
};

// Opens an address with the system's handler, but only http and https addresses.
bool OpenWebAddress(const QString& address);
// Seam for tests: receives the addresses that would be opened.
void SetWebOpener(std::function<void(const QUrl&)> opener);
