/*
 * Holds two registries in function-local statics. Pages sit in a fixed array indexed by page
 * number, and dialog openers in a map keyed by ShellDialog. Registering overwrites an earlier
 * entry, and lookups of an unregistered or out-of-range key return an empty function.
 */
#include "core/shell/entrypoints.h"

#include <array>
#include <map>

namespace shell {
namespace {
std::array<PageFactory, LastPageIndex + 1>& pages()
{
    static std::array<PageFactory, LastPageIndex + 1> p;
    return p;
}

std::map<ShellDialog, DialogOpener>& dialogs()
{
    static std::map<ShellDialog, DialogOpener> d;
    return d;
}
} // namespace

void RegisterPage(int index, PageFactory factory)
{
    // Out-of-range indices are dropped here and return empty in PageAt, so the array is never
    // indexed outside its bounds.
    if (index < FirstPageIndex || index > LastPageIndex)
        return;
    pages()[static_cast<size_t>(index)] = std::move(factory);
}

PageFactory PageAt(int index)
{
    if (index < FirstPageIndex || index > LastPageIndex)
        return {};
    return pages()[static_cast<size_t>(index)];
}

void RegisterDialog(ShellDialog which, DialogOpener opener) { dialogs()[which] = std::move(opener); }

DialogOpener DialogAt(ShellDialog which)
{
    const auto it = dialogs().find(which);
    return it == dialogs().end() ? DialogOpener{} : it->second;
}

} // namespace shell
