// Temporary: td's RequestExit until its body reaches main; deleted then.
#include "app/InkApplication.h"

namespace Scrivlet {

void InkApplication::RequestExit()
{
    Lifetime().Shutdown(0);
}

} // namespace Scrivlet
