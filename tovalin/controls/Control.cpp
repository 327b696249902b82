/*
 * Destruction expires weak references and disconnects the peer before members go.
 */
#include "tovalin/controls/Control.h"

#include "tovalin/runtime/Dispatcher.h"

#include <utility>

namespace Tovalin {

Control::Control() = default;

Control::~Control()
{
    ReleaseLifecycleStateOnDestruction();
}

} // namespace Tovalin
