#pragma once
// The common frame of the small account dialogs: a borderless window with a title bar that
// drags it and a close button, laid out at its designed size and scaled by the display scale.
#include "core/ui/formresizer.h"

#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

class Tf_data;

class TitleBar;

class AccountDialog : public QDialog {
    Q_OBJECT

protected:
    Tf_data& session_;

public:
    AccountDialog(Tf_data& session, const QString& windowCaption, const QString& titleCaption, QSize designed, QWidget* parent);

protected:
    // A caption label and an edit on one row, at `y` of the designed layout.
    QLineEdit* AddField(const QString& name, const QString& caption, int y, int maxLength, bool masked = false,
                        const QString& hint = {});
    QPushButton* AddButton(const QString& name, const QString& caption, int y);
    QGroupBox* AddNotes(const QString& title, const QStringList& notes, int y, int height);
    // Call at the end of the constructor: places the rows so that every caption, hint and note is
    // whole in the form's font (the window grows past its designed size where they need it),
    // then records the layout and scales it.
    void FinishLayout();
    // The first half of FinishLayout, for dialogs that place more controls by the rows' widths
    // before they call SetupDialog themselves.
    void ArrangeRows();
    // Pixel metrics of the form's font at the designed size.
    QFontMetrics FormMetrics() const;
    // Sends a request; the reply shows "操作成功" and closes with OK, or shows the service's message.
    void Send(const QStringList& params, QPushButton* disableWhilePending = nullptr);
    // Shows `message` and puts the focus on `focus` (when given).
    static void Refuse(const QString& message, QWidget* focus);

    struct Field {
        QLabel* caption;
        QLineEdit* edit;
        int y;
    };
    struct Notes {
        QGroupBox* box = nullptr;
        QList<QLabel*> lines;
        int y = 0;
        int bottomMargin = 0;
    };
    QList<Field> fields_;
    QList<QPair<QPushButton*, int>> buttons_;
    Notes notes_;
    QSize designed_;
    TitleBar* title_;
    TFormResizer fsize_;
};
