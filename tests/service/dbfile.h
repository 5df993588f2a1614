#pragma once
// Direct access to the service's database file from a test, the way an operator (or a thief
// with a copy of the file) would see it.
#include <QByteArray>
#include <QString>

#include <string>
#include <vector>

namespace dbfile {

// Runs SQL (the test's own, fixed text) on the file; false with a warning on failure.
bool exec(const QString& path, const std::string& sql);
// First column of every row.
std::vector<std::string> column(const QString& path, const std::string& sql);
// The bytes of the database and its WAL and shared-memory files together.
QByteArray allBytes(const QString& path);

} // namespace dbfile
