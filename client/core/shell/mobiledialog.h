#pragma once
// The static dialog that tells where the mobile versions are found.
#include <QDialog>

#include "core/ui/formresizer.h"

class Tf_data;

class TF_oshouji : public QDialog {
    Q_OBJECT
    Tf_data& session_;

public:
    explicit TF_oshouji(Tf_data& session, QWidget* parent = nullptr);

private:
    TFormResizer resizer_{this};
};
