#pragma once
// Parts of the program that pull in big libraries (spreadsheets, the statistics chart, the
// keyring) are modules in the program's folder, loaded the first time they are needed, so that
// start-up does not load those libraries before the sign-in dialog. A module exports one entry
// function that returns its table of routines; every table begins with `int version`, which the
// program checks before it uses the table.
#include <QString>

#include <cstddef>
#include <type_traits>

namespace modules {

template <typename Table>
struct Module {
    const Table* table = nullptr;
    QString error; // set when table is null
};

// Loads `fileName` by absolute path from the program's folder (never through the system's search
// path), calls its entry `entry` and checks that the table it returns has `version`. On failure
// the table is null and the error is `failure` (a text with %1) with the reason in place of %1.
// A module that loaded stays loaded for the rest of the run.
const void* LoadTable(const QString& fileName, const char* entry, int version, const QString& failure,
                      QString* error);

template <typename Table>
Module<Table> Load(const QString& fileName, const char* entry, int version, const QString& failure)
{
    static_assert(std::is_standard_layout_v<Table> && offsetof(Table, version) == 0,
                  "a module's table begins with its version");
    Module<Table> m;
    m.table = static_cast<const Table*>(LoadTable(fileName, entry, version, failure, &m.error));
    return m;
}

} // namespace modules
