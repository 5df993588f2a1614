#pragma once
// The floating panels that the home page of modules and the template gallery share: each is
// opened for one module and keeps that module's id, so that what it sends goes to the module
// it was opened for, whatever the user opens meanwhile.
#include <QFrame>
#include <QString>
#include <QStringList>

class Tf_data;

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace home {

// A rounded panel with a soft shadow and a close button, hidden until opened, placed in the
// middle of its parent each time it opens.
class FloatingPanel : public QFrame {
    Q_OBJECT
public:
    FloatingPanel(const QString& name, const QString& closeName, const QRect& designed, QWidget* parent);

    // Shows the panel centred on its parent for module `id`.
    void OpenFor(const QString& id);
    QString BoundId() const { return boundId_; }
    QToolButton* CloseButton() const { return close_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

    // A caption label and a control beside it, at designed coordinates.
    QLabel* addCaption(const QString& text, const QRect& r);

private:
    QString boundId_;
    QToolButton* close_ = nullptr;
};

// `pnl_add`: a new module from an existing one (home page copy, gallery take).
class ModuleCreatePanel : public FloatingPanel {
    Q_OBJECT
public:
    ModuleCreatePanel(const QString& heading, const QString& saveCaption, const QString& closeName, QWidget* parent);

    // The member list and the responsible-user list hold `members` each once, nothing ticked;
    // the responsible user shows `admin` (none when it is no member).
    void FillMembers(const QStringList& members, const QString& admin);
    void SetCategoryEntries(const QStringList& categories);
    void AddCategoryEntries(const QStringList& categories);
    void ClearTitleAndCategory();

    // "请填写模块名称！" with the focus in the title box when the title is blank.
    bool CheckTitle();
    QString Title() const;      // as typed
    QString Category() const;
    QString Admin() const;
    // Each ticked member followed by ",", in list order; empty when none is ticked.
    QString TickedMembers() const;
    // The type of the module the panel copies, kept with its id (the home page sends it).
    void SetBoundType(const QString& type) { boundType_ = type; }
    QString BoundType() const { return boundType_; }

    QLabel* lab_heading;
    QLineEdit* edt_mobtitle;
    QComboBox* edt_mobclass;
    QListWidget* edt_mobuser;
    QComboBox* edt_mobadmin;
    QPushButton* btn_head;

private:
    QString boundType_;
};

// `pnl_pubset`: the introduction text and address of a public template.
class PublishPanel : public FloatingPanel {
    Q_OBJECT
    Tf_data& session_;

public:
    PublishPanel(Tf_data& session, const QString& closeName, QWidget* parent);

    // "请输入管理员密码！" / "管理员密码不正确！" unless the box holds this sign-in's password.
    // The password itself is never sent.
    bool CheckPassword();
    QStringList InfoParams() const;       // s=Wmoban.getsetinfo for the bound module
    QStringList SetPublicParams() const;  // s=Wmoban.setpublic, xtype=set, for the bound module
    // Reply of getsetinfo: `mother` and `murl` into the boxes (empty when absent or not text).
    void InfoLoaded(const QString& reply);

    QLineEdit* edt_pubpwd;
    QLineEdit* edt_puburl;
    QPlainTextEdit* edt_mohter;
    QPushButton* btn_pubset1;
    QPushButton* btn_pubset;
};

// `pnl_del` of the home page: deleting a module and all its documents, after the password.
class DeletePanel : public FloatingPanel {
    Q_OBJECT
    Tf_data& session_;

public:
    explicit DeletePanel(Tf_data& session, QWidget* parent);

    // "请输入管理员密码！" / "管理员密码不正确！" (fewer than 6 bytes); the service checks the rest.
    bool CheckPassword();
    QStringList DeleteParams() const;  // s=Wmoban.deletemob for the bound module

    QLineEdit* edt_pwd;
    QPushButton* btn_del;
};

// Shared parameter tail of every module request.
QStringList WithStampAndToken(const Tf_data& session, QStringList params);

} // namespace home
