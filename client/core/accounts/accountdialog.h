#pragma once
// The common frame of the small account dialogs: a borderless window with a title bar that
// drags it and a close button, laid out at its designed size and scaled by UiScale.
#include "core/ui/formresizer.h"

#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

class TitleBar;

class AccountDialog : public QDialog {
    Q_OBJECT
public:
    AccountDialog(const QString& windowCaption, const QString& titleCaption, QSize designed, QWidget* parent);

protected:
    // A caption label and an edit on one row, at `y` of the designed layout.
    QLineEdit* AddField(const QString& name, const QString& caption, int y, int maxLength, bool masked = false,
                        const QString& hint = {});
    QPushButton* AddButton(const QString& name, const QString& caption, int y);
    QGroupBox* AddNotes(const QString& title, const QStringList& notes, int y, int height);
    // Call at the end of the constructor: records the layout and scales it.
    void FinishLayout();
    // Sends a request; the reply shows "操作成功" and closes with OK, or shows the service's message.
    void Send(const QStringList& params, QPushButton* disableWhilePending = nullptr);
    // Shows `message` and puts the focus on `focus` (when given).
    static void Refuse(const QString& message, QWidget* focus);

    QSize designed_;
    TitleBar* title_;
    TFormResizer fsize_;
};
