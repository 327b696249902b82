/*
 * Opens the mail program and the online help, and supplies the support details that translated
 * messages refer to. Both open calls turn drawing off first and report a missing launcher as
 * status 1, the same way as a failed launch.
 */
#include "app/shell/InkApplication.h"

#include "app/windows/ApplicationVersion.h"
#include "app/session/InkSessionController.h"
#include "app/windows/SupportLinks.h"

#include "tovalin/platform/ILauncher.h"
#include "tovalin/runtime/MessageArguments.h"
#include "tovalin/services/LocalizationManager.h"

namespace Scrivlet {

Tovalin::MessageArguments InkApplication::BuildSupportArguments()
{
    Tovalin::MessageArguments arguments;
    arguments.Add("supportEmail", std::string(SupportEmailAddress));
    arguments.Add("offlineUrlZh", DocumentationUrl(true) + "#offline");
    arguments.Add("offlineUrlEn", DocumentationUrl(false) + "#offline");
    return arguments;
}

// Built on the first call and then shared for the rest of the run; a caller that wants to add
// values must copy it.
const Tovalin::MessageArguments& InkApplication::SupportArguments()
{
    static const Tovalin::MessageArguments arguments = BuildSupportArguments();
    return arguments;
}

// Returns 0 only when the launcher reports 0. Drawing is turned off even if there is no launcher.
std::int32_t InkApplication::OpenFeedbackMail()
{
    const std::shared_ptr<Tovalin::ILauncher> launcher = PlatformServices().GetLauncher();
    const std::string link = FeedbackMailLink(ApplicationVersion);
    // The mail program is used with the mouse, which drawing would capture.
    if (InkSessionController* controller = SessionController())
        controller->SetDrawingActive(false);
    if (launcher == nullptr)
        return 1;
    return launcher->OpenUri(link);
}

void InkApplication::OpenHelp(bool shortcuts)
{
    const bool chinese = IsChineseInterfaceCulture(Localization().CurrentCulture());
    std::string url = DocumentationUrl(chinese);
    if (shortcuts)
        url += "#shortcuts";
    const std::shared_ptr<Tovalin::ILauncher> launcher = PlatformServices().GetLauncher();
    // Off first, so that the fallback window is usable too.
    if (InkSessionController* controller = SessionController())
        controller->SetDrawingActive(false);
    const std::int32_t status = launcher != nullptr ? launcher->OpenUri(url) : 1;
    // A missing launcher and a failed launch both end here, so help stays reachable inside the
    // program.
    if (status != 0)
        OpenSettingsHelpPage(true);
}

} // namespace Scrivlet
