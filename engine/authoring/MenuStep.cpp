#include "engine/authoring/MenuStep.h"

#include <unistd.h>

#include <iterator>
#include <string>
#include <vector>

#include "engine/menu/DVDMenuBuilder.h"
#include "engine/ProgressSink.h"
#include "engine/Utilities.h"
#include "engine/authoring/AuthoringStep.h"
#include "engine/authoring/ToolCommands.h"

namespace {

// One tool run of a page: its command, the tool files it runs, the page's files it reads as
// $FILE_IN (none for the multiplexer) and writes as $FILE_OUT, and the text the run ends with
// when it fails (the multiplexer's has no full stop).
struct MenuTool {
    const char* command;
    std::vector<const char*> tools;
    std::string (CMenuPage::*input)() const;
    std::string (CMenuPage::*output)() const;
    const char* failure;
};

const MenuTool kMenuTools[] = {
    {kEncodeTemplate, {"j2v", "encmpeg"}, &CMenuPage::GetBackgroundJpgName, &CMenuPage::GetBackgroundM2vName,
     "Fail to Create menu."},
    {kMultiplexTemplate, {"mpx"}, nullptr, &CMenuPage::GetBackgroundMpgName, "Fail to Create menu"},
    {kSubpictureTemplate, {"smx"}, &CMenuPage::GetBackgroundMpgName, &CMenuPage::GetMenuMpgName,
     "Fail to Create menu."},
};

// Menus are PAL only: 25 frames a second and no norm option.
std::vector<TemplateValue> PageValues(const AuthoringContext& job, const CMenuPage& page, const MenuTool& tool)
{
    const std::string work = job.WorkDir();
    return {
        {"$J2V", job.Tool("j2v")},
        {"$ENCMPEG", job.Tool("encmpeg")},
        {"$MPX", job.Tool("mpx")},
        {"$SMX", job.Tool("smx")},
        {"$FRAME_RATE", "25"},
        {"$VIDEO_NORM", "", false},
        {"$FILE_VIDEO", work + page.GetBackgroundM2vName()},
        {"$FILE_AUDIO", GetAppDir() + "silence.mp2"},
        {"$FILE_CONF", work + page.GetSpumuxXmlName()},
        {"$FILE_IN", tool.input ? work + (page.*tool.input)() : std::string()},
        {"$FILE_OUT", work + (page.*tool.output)()},
    };
}

} // namespace

std::size_t CMenuStep::GaugeSteps(std::size_t pages)
{
    return std::size(kMenuTools) * pages;
}

StepResult CMenuStep::Run(AuthoringContext& job)
{
    job.sink.Report("Generate Menu...", 0, kReportLogStatusBar, kReportGreen);
    const double stepsInAll = (double)GaugeSteps(job.builder.m_pages.size());
    double stepsDone = 0;
    const std::string work = job.WorkDir();
    for (const auto& page : job.builder.m_pages) {
        page->WriteSpumuxXml(work);
        for (const MenuTool& tool : kMenuTools) {
            const std::string output = work + (page.get()->*tool.output)();
            std::string said; // the failing tool's own line
            if (!RunToolWriting(FillTemplate(tool.command, PageValues(job, *page, tool)), output, said)) {
                unlink(output.c_str());
                return StepResult::Failed(ToolCause(job.files.toolFolder, tool.tools, said), tool.failure);
            }
            stepsDone += 1;
            job.sink.Report("Generate Menu...", PercentOf(stepsDone, stepsInAll), kReportStatusBar, kReportGreen);
        }
    }
    return StepResult::Done();
}
