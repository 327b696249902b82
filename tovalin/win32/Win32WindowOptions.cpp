/*
 * Copies a window's platform state field by field into the options the window backend keeps for
 * itself.
 */
#include "tovalin/win32/Win32WindowOptions.h"

#include "tovalin/presentation/WindowPlatformState.h"

namespace Tovalin::Platform::Win32 {

Win32WindowOptions Win32WindowOptions::FromPlatformState(const WindowPlatformState& state)
{
    // The assignments below replace each default, so a field added to the struct keeps its default
    // until it is copied here too.
    Win32WindowOptions options;
    options.title = state.title;
    options.clientSize = state.clientSize;
    options.minimumSize = state.minSize;
    options.maximumSize = state.maxSize;
    options.requestedPosition = state.position;
    options.fallbackPosition = state.startupPosition;
    options.canResize = state.canResize;
    options.canMinimize = state.canMinimize;
    options.canMaximize = state.canMaximize;
    options.showInTaskbar = state.showInTaskbar;
    options.topmost = state.topmost;
    options.desktopOverlay = state.desktopOverlay;
    options.inputPassthrough = state.inputPassthrough;
    options.activatable = state.activatable;
    // The cast keeps the enum's number, so the enumerators must match the values listed for kind.
    options.kind = static_cast<std::uint8_t>(state.kind);
    options.icon = state.icon;
    options.activateOnShow = state.activateOnShow;
    options.modality = static_cast<std::uint8_t>(state.modality);
    return options;
}

} // namespace Tovalin::Platform::Win32
