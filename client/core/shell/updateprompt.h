#pragma once
// The update prompt: shows the update notes of the sign-in reply and, on confirmation, ends
// the program and starts the updater `tarnhold` from the program's own folder.
#include <QDialog>

#include "core/ui/formresizer.h"

class Tf_data;

class QPlainTextEdit;
class QPushButton;
class TitleBar;

class TF_up : public QDialog {
    Q_OBJECT
    Tf_data& session_;

public:
    explicit TF_up(Tf_data& session, QWidget* parent = nullptr);

    // Caption of the confirm button when the user asked for a repair of a current version.
    static QString ForcedCaption();
    void SetConfirmCaption(const QString& caption);

    // The updater's path: `tarnhold` beside the running program.
    static QString UpdaterPath();

private:
    void Confirm();

    TitleBar* title_;
    QPlainTextEdit* meo_msg_;
    QPushButton* btn_save_;
    QPushButton* btn_save1_;
    TFormResizer resizer_{this};
};
