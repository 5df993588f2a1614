#pragma once
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

class QWidget;

namespace testsupport {

// Pins the application font so that measured sizes do not depend on the machine.
void pinFont();

// Font family that every test uses.
QString pinnedFamily();

// Path of a file under the source tree (fixtures).
QString sourcePath(const QString& relative);

// Folder of the built programs (velmora, velmora-service, tarnhold, libcorlith.so).
QString binDir();

// The rows of a data function that runs a case at the scales 0.75, 1.0 and 1.5 (column "scale").
void addScaleRows();

// Saves a picture of `w` as <name>.png in the folder named by VELMORA_SHOTS, when it is set,
// so that a developer can look at what a test drove.
void saveShot(QWidget* w, const QString& name);

// Runs `act` once, on the modal window named `name`, when it is up.
void onModal(const char* name, std::function<void(QWidget&)> act);

// Closes whatever modal window comes up (previews and designers opened by the code under test),
// for as long as it lives.
class ModalCloser {
public:
    explicit ModalCloser(int intervalMs = 100);
    ~ModalCloser();
    int closed() const { return closed_; }

private:
    QTimer* timer_;
    int closed_ = 0;
};

} // namespace testsupport
