#pragma once
// The administrator's sub-users: the list and the editor with the rights boxes. What the two hand
// each other lives in the session (Tf_data::SubUsers).
#include "core/accounts/accountdialog.h"
#include "core/recordset.h"

#include <QCheckBox>
#include <QTableView>
#include <vector>

class RecordSetModel;

// A group of check boxes in two columns, made from a list of names.
class CheckGroup : public QGroupBox {
    Q_OBJECT
public:
    CheckGroup(const QString& title, QWidget* parent);
    void Clear();
    void Add(const QString& caption);
    int Count() const { return int(boxes_.size()); }
    QCheckBox* Box(int i) const { return boxes_.at(size_t(i)); }

protected:
    void resizeEvent(QResizeEvent*) override;
    // A new font moves the title's bottom, and with it the first row.
    void changeEvent(QEvent* e) override;

private:
    void place();
    std::vector<QCheckBox*> boxes_;
};

class TF_system_add : public AccountDialog {
    Q_OBJECT
public:
    // `id` is the sub-user being changed, "0" to add one.
    explicit TF_system_add(Tf_data& session, const QString& id, QWidget* parent = nullptr);
    QString Id() const { return id_; }
    void ColorSpeedButton1Click();
    // Reply of s=wkuser.getauths.
    void AuthsReceived(const QString& reply);

    QLineEdit* edt_suser;
    QLineEdit* edt_sname;
    QLineEdit* edt_spwd;
    QLineEdit* edt_pwd2;
    CheckGroup* ck_auth;

protected:
    void showEvent(QShowEvent* e) override;

private:
    const QString id_;
    bool asked_ = false;
};

class TF_system_son : public AccountDialog {
    Q_OBJECT
public:
    explicit TF_system_son(Tf_data& session, QWidget* parent = nullptr);
    void btn_addClick();
    void btn_editClick();
    void btn_delClick();
    void UsersReceived(const QString& reply);

    RecordSet& Users() { return cds_user_; }

    // Tests reach the editor before it runs modally.
    static std::function<void(TF_system_add&)> BeforeEditorRuns;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void LoadUsers();
    int currentRow() const;
    bool runEditor(TF_system_add& editor);

    RecordSet cds_user_;
    RecordSetModel* model_;
    QTableView* DBG_user_;
    bool titleClicked_ = false;
    bool asked_ = false;
};
