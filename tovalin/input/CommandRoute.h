#pragma once

#include "tovalin/input/ICommand.h"
#include "tovalin/tree/InteractiveRoute.h"

#include <memory>

namespace Tovalin {

// A command's route taken in advance: menu items capture it before raising
// their click, whose handlers may close the menu and take the item out of
// the tree, and execute over it afterwards.
class CommandRoute {
public:
    // Keeps the start's interactive route only for a routed command; any
    // other command is asked directly and needs only the target.
    static CommandRoute Capture(const std::shared_ptr<ICommand>& command, LogicalObject* target,
        LogicalObject* start);

    const InteractiveRoute& GetRoute() const noexcept { return m_route; }
    LogicalObject* GetTarget() const noexcept { return m_target; }
    // A route captured with a target is stale once that target is destroyed.
    bool IsTargetGone() const noexcept { return m_target != nullptr && m_targetLifetime.expired(); }

private:
    InteractiveRoute m_route;
    LogicalObject* m_target = nullptr;
    std::weak_ptr<void> m_targetLifetime;
};

} // namespace Tovalin
