#pragma once

#include "tovalin/input/ITrayIconManager.h"

#include <functional>
#include <memory>
#include <vector>

namespace Tovalin {

// The top-level window a framework tray icon draws its context menu in.
class ITrayMenuHost {
public:
    virtual ~ITrayMenuHost() = default;

    virtual void ShowMenu(const std::vector<NativeMenuItem>& items, const TrayIconContextMenuEvent& event) = 0;
    // Harmless when no menu is open or a close is already running.
    virtual void CloseMenu() = 0;
    // A closed host is not reused; the next menu request makes a new one.
    virtual bool IsClosed() const = 0;
};

// Shared: a host that is a window must be owned by a shared pointer, which
// window references resolve through.
using TrayMenuHostFactory = std::function<std::shared_ptr<ITrayMenuHost>()>;

} // namespace Tovalin
