// Temporary stand-ins for neighbours' operations that have not landed yet; deleted at merge.
#include "app/InkApplication.h"

namespace Scrivlet {

void InkApplication::FollowAutomaticUpdateChecks() {}

} // namespace Scrivlet
