#pragma once
// Where the pages and dialogs of other units plug into the main window without the main
// window knowing their classes: page factories by the index that pages ask for, and the
// openers of the dialogs behind the administrator and service entries.
#include <QString>
#include <functional>

class QWidget;
class Tf_data;

namespace shell {

// Creates a page of `session` with the given parent (the main window's page area).
using PageFactory = std::function<QWidget*(Tf_data& session, QWidget* parent)>;

// Indices that ShowPageByIndex knows.
enum PageIndex : int {
    PageTemplateGallery = 0,
    PageOnePartList = 1,
    PageTwoPartList = 2,
    PageOnePartStatistics = 3,
    PageTwoPartStatistics = 4,
    PageModuleHome = 5,
};
inline constexpr int FirstPageIndex = PageTemplateGallery;
inline constexpr int LastPageIndex = PageModuleHome;

// Registers the page class of an index; indices outside 0..5 are ignored, an empty factory
// removes the entry.
void RegisterPage(int index, PageFactory factory);
// The factory of an index, or an empty one.
PageFactory PageAt(int index);

// Dialogs that the main window opens but does not own the code of.
enum class ShellDialog { SubUsers, PasswordChange, CustomerService };
// Shows the dialog of `session` modally; `mainWindow` is the window that opens it.
using DialogOpener = std::function<void(Tf_data& session, QWidget* mainWindow)>;
void RegisterDialog(ShellDialog which, DialogOpener opener);
DialogOpener DialogAt(ShellDialog which);

} // namespace shell
