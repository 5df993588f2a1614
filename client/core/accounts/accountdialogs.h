/*
 * Declares the four account dialogs: each of the three with a form has one public click handler
 * and the edits it reads. RunCentred builds any of them on the stack and runs it modally.
 */
#pragma once
// Sign-up, password recovery, password change and customer service.
#include "core/accounts/accountdialog.h"

class TF_sys_reg : public AccountDialog {
    Q_OBJECT
public:
    explicit TF_sys_reg(Tf_data& session, QWidget* parent = nullptr);
    void btn_saveClick();

private:
    QLineEdit* edt_user_;
    QLineEdit* edt_pwd_;
    QLineEdit* edt_pwd2_;
    QLineEdit* edt_email_;
    QPushButton* btn_save_;
};

class TF_sys_lost : public AccountDialog {
    Q_OBJECT
public:
    explicit TF_sys_lost(Tf_data& session, QWidget* parent = nullptr);
    void btn_ok1Click();

private:
    QLineEdit* edt_user_;
    QLineEdit* edt_email_;
};

class TF_sys_pwd : public AccountDialog {
    Q_OBJECT
public:
    explicit TF_sys_pwd(Tf_data& session, QWidget* parent = nullptr);
    void btn_ok1Click();

private:
    QLineEdit* edt_sys_pwdold_;
    QLineEdit* edt_sys_pwd1_;
    QLineEdit* edt_sys_pwd2_;
    QLineEdit* edt_email_;
};

class TF_okefu : public AccountDialog {
    Q_OBJECT
public:
    explicit TF_okefu(Tf_data& session, QWidget* parent = nullptr);
};

// Opens a dialog modally, centred on `centreOn` (the main window when given), and frees it.
template <typename Dialog>
int RunCentred(Tf_data& session, QWidget* parentWindow, QWidget* centreOn)
{
    Dialog d(session, parentWindow);
    // Subtracting the dialog's own rect centre puts its middle on the other window's frame centre;
    // with no window the dialog keeps the position Qt gives it.
    if (centreOn)
        d.move(centreOn->frameGeometry().center() - d.rect().center());
    return d.exec();
}
