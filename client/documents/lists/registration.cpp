/*
 * Registers the one-part and two-part document list pages with the shell, each built for a session
 * and a parent widget.
 */
#include "core/shell/entrypoints.h"
#include "documents/lists/listpage.h"

void RegisterDocumentLists()
{
    shell::RegisterPage(shell::PageOnePartList, [](Tf_data& session, QWidget* parent) { return new TF_editonelist(session, parent); });
    shell::RegisterPage(shell::PageTwoPartList, [](Tf_data& session, QWidget* parent) { return new TF_edittwolist(session, parent); });
}
