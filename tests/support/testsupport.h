#pragma once
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// Pins the application font so that measured sizes do not depend on the machine.
void pinFont();

// Font family that every test uses.
QString pinnedFamily();

// Path of a file under the source tree (fixtures).
QString sourcePath(const QString& relative);

// Folder of the built programs (velmora, velmora-service, tarnhold, libcorlith.so).
QString binDir();

} // namespace testsupport
