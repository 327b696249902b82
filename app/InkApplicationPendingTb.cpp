// Temporary stand-ins for neighbours' operations that have not landed yet; deleted at merge.
#include "app/InkApplication.h"

namespace Scrivlet {

bool InkApplication::IsExitingForSettings() const noexcept { return false; }
void InkApplication::ApplyCulture() {}
void InkApplication::ApplyTheme() {}
void InkApplication::RefreshSettingsWindowStartupState() {}
void InkApplication::FollowAutomaticUpdateChecks() {}

} // namespace Scrivlet
