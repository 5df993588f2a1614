#pragma once
// The updater program: checks that it may run here, then shows its window until it is closed.
#include <functional>

class Tf_update;

namespace tarnhold {

// Runs the program on the existing QApplication and returns its exit code. `shown`, when set,
// gets the window once it is on screen (for a driven copy of the program).
int RunUpdater(const std::function<void(Tf_update&)>& shown = {});

} // namespace tarnhold
