#pragma once
// The dialog of the common display settings: font size, rows per list page, sort order and
// default date range of the lists, kept in the session record and in [myset].
#include <QDialog>

#include "core/ui/formresizer.h"

class Tf_data;

class QComboBox;
class QSpinBox;
class TitleBar;

class TF_sys_set : public QDialog {
    Q_OBJECT
    Tf_data& session_;

public:
    explicit TF_sys_set(Tf_data& session, QWidget* parent = nullptr);

    // "保存设置": session record first, then the settings file; answers whether all four keys
    // reached the file.
    bool SaveSettings();

    // Shown when a key could not be written (the program's folder may be read-only).
    QString SaveFailedText() const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void FillFromSession();

    TitleBar* title_;
    QSpinBox* Spin_fontsize_;
    QSpinBox* Spin_perpage_;
    QComboBox* box_sort_;
    QComboBox* box_dateset_;
    TFormResizer resizer_{this};
};
