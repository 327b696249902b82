// Temporary stand-ins for neighbours' operations that have not landed yet; deleted at merge.
#include "app/InkApplication.h"

namespace Scrivlet {

void InkApplication::LogSettingsEvent(int, const char*, const std::string&) {}
bool InkApplication::IsExitingForSettings() const noexcept { return false; }
void InkApplication::ApplyPointerHighlightToSession(bool) {}
void InkApplication::ApplySettingsToSession() {}
void InkApplication::RefreshSettingsWindowStartupState() {}

} // namespace Scrivlet
