#pragma once
// The static dialog that tells where the mobile versions are found.
#include <QDialog>

#include "core/ui/formresizer.h"

class TF_oshouji : public QDialog {
    Q_OBJECT
public:
    explicit TF_oshouji(QWidget* parent = nullptr);

private:
    TFormResizer resizer_{this};
};
