#include "printjob.h"

#include "frmdesignmain.h"
#include "frmpreview.h"
#include "messages.h"
#include "printer.h"
#include "registry.h"
#include "session.h"
#include "texts.h"
#include "units.h"

namespace corlith {

PrintJob::PrintJob()
    : density_{ScreenPixelsPerMm(true), ScreenPixelsPerMm(false)},
      scene_(std::make_unique<TprintScene>(Job().PrintModuleName, 210, 297))
{
    scene_->NewScene();
    readResult_ = LoadTemplate(*scene_, Job().TemplateJson, Job().PrintModuleName, QString(), density_, true);
}

PrintJob::~PrintJob()
{
    scene_.reset();
    GridList().Clear();
}

void PrintJob::SaveTemplate() const
{
    NotifyTemplateSaved(corlith::SaveTemplate(*scene_, density_));
}

void RunShowingCall(ShowKind kind, bool showDialog)
{
    // The tables go even when setting up the job fails half-way.
    struct ReleaseTables {
        ~ReleaseTables()
        {
            GridList().Clear();
            ReleasePrinterObject();
        }
    } releaseTables;
    PrintJob job;
    // Like the designer, the preview and printing say so before they show a template they
    // could not read.
    if (kind != ShowKind::Design && job.ReadResult() == TemplateRead::Rejected)
        ShowHint(OwnerWindow(), QString::fromUtf8(texts::kBadTemplate));
    if (kind == ShowKind::Design)
        ShowDesignWindow(job);
    if (kind == ShowKind::Preview)
        ShowPreviewWindow(job.Scene(), job.Density().X, job.Density().Y);
    if (kind == ShowKind::Print)
        PrintSceneWindow(job.Scene(), job.Density().X, job.Density().Y, true, showDialog);
}

} // namespace corlith
