#pragma once
// The welcome page: a banner over a flowing list of text links that the web service sends.
#include <QWidget>

#include "core/ui/formresizer.h"
#include "core/webrequest.h"

class Tf_data;

class QLabel;
class QScrollArea;
class FlowLayout;

class TF_welcom : public QWidget {
    Q_OBJECT
    Tf_data& session_;

public:
    explicit TF_welcom(Tf_data& session, QWidget* parent = nullptr);

    // Asks the service for the links (`site.getloginhtml`, no token).
    void SendRequest();
    // The reply of that request. Unlike the other handlers it reads `ret` as a number and
    // stays silent on any failure.
    void HandleReply(const QString& reply);

    QWidget* LinkPanel() const { return pnl_html_; }
    QLabel* ModelLabel() const { return lab_font_; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    // Adds one entry; false when its colour is no number, which ends the list there.
    bool AddLink(const Json& item);
    void AddLineBreak();

    QScrollArea* scroll_;
    QWidget* pnl_html_;
    FlowLayout* flow_;
    QLabel* lab_font_;
    TFormResizer resizer_{this};
};
