/*
 * Builds the one-part editor's head, then finishes the shared set-up. It places the 28 fields at
 * built-in spots and supplies the parameters of the save request.
 */
#include "documents/editors/editone.h"

#include "core/data.h"
#include "core/helpers.h"
#include "core/ui/titlebar.h"

Tf_editone::Tf_editone(Tf_data& session, QWidget* parent, const home::EditorOpening& opening)
    : TEditorBase(session, mtpl::Kind::One, QSize(1180, 952), opening, parent)
{
    setObjectName(QStringLiteral("f_editone"));
    BuildHead();
    FinishCreation();
}

QRect Tf_editone::BuiltInFieldGeometry(int n) const
{
    // Three columns of single-line fields, the two multi-line fields side by side below them.
    if (n == 21)
        return QRect(20, 610, 560, 150);
    if (n == 28)
        return QRect(600, 610, 560, 150);
    // Slots skip the memo at 21. Field 22 takes slot 20, which is column 2, row 6: (780, 404,
    // 360×48).
    int slot = n - 1;
    if (n > 21)
        --slot;
    const int col = slot % 3, row = slot / 3;
    return QRect(20 + col * 380, 20 + row * 64, 360, 48);
}

QStringList Tf_editone::SaveParams(const QString& isPrint)
{
    // An empty document number means a new document, sent as daninsert with id=0. Otherwise it is
    // danupdate with that number.
    return {QStringLiteral("isprint=") + isPrint,
            QStringLiteral("t=") + ApiTimeStamp(),
            QStringLiteral("fjzb=") + session_.Sys().ModuleId,
            QStringLiteral("fname=") + session_.Sys().SName,
            QStringLiteral("jdataf=") + QString::fromStdString(HeadObject().dump()),
            QStringLiteral("token=") + session_.Sys().Token,
            DocNo().isEmpty() ? QStringLiteral("s=wdanone.daninsert") : QStringLiteral("s=wdanone.danupdate"),
            QStringLiteral("id=") + (DocNo().isEmpty() ? QStringLiteral("0") : DocNo())};
}

void Tf_editone::showEvent(QShowEvent* e)
{
    TEditorBase::showEvent(e);
    // Shown by its opener: the title the opener knows the module by.
    if (!OpeningTitle().isEmpty())
        lab_title_->SetCaption(OpeningTitle());
    // The window is re-centred over the main window each time it is shown.
    if (session_.MainWindow())
        move(session_.MainWindow()->frameGeometry().center() - rect().center());
}
