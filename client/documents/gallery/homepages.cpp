#include "documents/gallery/homepages.h"
#include "core/home/homepage.h"
#include "core/shell/entrypoints.h"
#include "documents/gallery/moblist.h"

void RegisterHomePages()
{
    shell::RegisterPage(shell::PageModuleHome, [](QWidget* parent) { return new home::Tf_index(parent); });
    shell::RegisterPage(shell::PageTemplateGallery, [](QWidget* parent) { return new TF_moblist(parent); });
}
