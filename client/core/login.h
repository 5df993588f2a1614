#pragma once
// The sign-in dialog shown before the main window.
#include "core/ui/formresizer.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <functional>

class Tf_data;

class TitleBar;
class LinkLabel;

class Tf_login : public QDialog {
    Q_OBJECT
    Tf_data& session_;

public:
    explicit Tf_login(Tf_data& session, QWidget* parent = nullptr);

    // Handler of the s=wkuser.login reply.
    void LoginResult(const QString& reply);

    // Screen width that decides the picture and the wide size (tests set it).
    static void SetScreenWidthForTesting(int width);

protected:
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    // The customer-service links below the form: the WeChat picture, QQ and the closing line.
    void BuildContacts();
    void SignIn();
    void FillRemembered();
    void AskKeyring(const QString& user);
    void Remember();

    TitleBar* title_;
    QLabel* img2560_;
    QLabel* img3840_;
    QLineEdit* s_user_;
    QLineEdit* s_pwd_;
    QCheckBox* ck_ispwd_;
    QPushButton* btn_save_;
    QPushButton* btn_save1_;
    LinkLabel* lab_wmima_;
    QLabel* image2_;
    TFormResizer fsize_;
    bool filled_ = false;
    // The user whose password is asked of the keyring once the dialog is on screen.
    QString keyringUser_;
};

// Creates the sign-in dialog, shows it modally and answers whether the user signed in.
bool ShowLogin(Tf_data& session);
