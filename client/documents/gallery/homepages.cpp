/*
 * Registers two page builders with the shell, one for the module home page and one for the
 * template gallery, each built from the session and a parent widget.
 */
#include "documents/gallery/homepages.h"
#include "core/home/homepage.h"
#include "core/shell/entrypoints.h"
#include "documents/gallery/moblist.h"

void RegisterHomePages()
{
    shell::RegisterPage(shell::PageModuleHome, [](Tf_data& session, QWidget* parent) { return new home::Tf_index(session, parent); });
    shell::RegisterPage(shell::PageTemplateGallery, [](Tf_data& session, QWidget* parent) { return new TF_moblist(session, parent); });
}
