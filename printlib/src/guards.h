#pragma once
// Guards shared by the library's windows and its renderer.
#include <QPainter>
#include <utility>

namespace corlith {

// Runs `body`; no exception may leave a Qt event handler or a slot called from the host's event
// loop, so whatever it throws ends here.
template <typename F>
void Guarded(F&& body)
{
    try {
        std::forward<F>(body)();
    } catch (...) {
    }
}

// A slot that runs `action` guarded, whatever the signal carries.
template <typename F>
auto GuardedSlot(F action)
{
    return [action](auto&&...) { Guarded(action); };
}

// Restores the painter whichever way a piece of drawing ends.
class PainterState {
public:
    explicit PainterState(QPainter& p) : painter_(p) { painter_.save(); }
    ~PainterState() { painter_.restore(); }
    PainterState(const PainterState&) = delete;
    PainterState& operator=(const PainterState&) = delete;

private:
    QPainter& painter_;
};

} // namespace corlith
