/*
 * Takes a snapshot of target and route, with a weak lifetime beside the raw target pointer so that
 * a later execute can tell whether the target has died.
 */
#include "tovalin/input/CommandRoute.h"

#include "tovalin/input/RoutedCommand.h"

namespace Tovalin {

CommandRoute CommandRoute::Capture(const std::shared_ptr<ICommand>& command, LogicalObject* target,
    LogicalObject* start)
{
    CommandRoute captured;
    captured.m_target = target;
    captured.m_targetLifetime = WeakElementRef::Make(target);
    if (start != nullptr && dynamic_cast<RoutedCommand*>(command.get()) != nullptr)
        CopyInteractiveRoute(start, captured.m_route);
    return captured;
}

} // namespace Tovalin
