#pragma once
// A panel that carries data for whoever made it (module tiles and the like) and can clip
// itself to a rounded rectangle.
#include <QFrame>
#include <QPointer>
#include <memory>

class TmyObjectPanel : public QFrame {
    Q_OBJECT
public:
    explicit TmyObjectPanel(QWidget* owner = nullptr);
    ~TmyObjectPanel() override;

    // Owned: freed with the panel.
    QObject* ExtObj() const { return extObj_.get(); }
    void setExtObj(QObject* obj) { extObj_.reset(obj); }

    QString ExtStr;
    QString ExtStr2;
    int ExtInt = 0;
    double ExtDou = 0;

    bool IsRound() const { return isRound_; }
    void setIsRound(bool v);
    int Round() const { return round_; }
    void setRound(int v);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void updateMask();
    std::unique_ptr<QObject> extObj_;
    bool isRound_ = false;
    int round_ = 10;
};
