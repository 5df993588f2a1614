#pragma once
// One showing call (design, preview or print): the scene read from the job's template and the tables
// registered for it. Everything it holds is released when the call ends, tables included, so each
// series of AddGrid calls serves exactly one showing call.
#include "scene.h"
#include "templateformat.h"

#include <memory>

namespace corlith {

enum class ShowKind { Design, Preview, Print };

class PrintJob {
public:
    // Builds the designer's scene: a new A4 scene, then the job's template read into it.
    PrintJob();
    // Frees the scene and every registered table.
    ~PrintJob();
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;

    TprintScene& Scene() { return *scene_; }
    TemplateRead ReadResult() const { return readResult_; }
    PixelDensity Density() const { return density_; }

    // The designer's save: the scene's template text to the host's save routine.
    void SaveTemplate() const;

private:
    PixelDensity density_;
    std::unique_ptr<TprintScene> scene_;
    TemplateRead readResult_;
};

// What each showing export runs.
void RunShowingCall(ShowKind kind, bool showDialog);

} // namespace corlith
