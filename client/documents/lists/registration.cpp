#include "core/shell/entrypoints.h"
#include "documents/lists/listpage.h"

void RegisterDocumentLists()
{
    shell::RegisterPage(shell::PageOnePartList, [](QWidget* parent) { return new TF_editonelist(parent); });
    shell::RegisterPage(shell::PageTwoPartList, [](QWidget* parent) { return new TF_edittwolist(parent); });
}
