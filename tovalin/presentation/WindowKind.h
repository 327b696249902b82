#pragma once

#include <cstdint>

namespace Tovalin {

// What a window is for; the backend picks its native style from it.
enum class WindowKind : std::uint8_t {
    Normal = 0,
    // Settings, feedback and confirmation windows, and windows shown as dialogs; Escape closes them.
    Dialog = 1,
    // Canvas and toolbar windows.
    Tool = 2,
    // The native window of an open popup; never the application's main window.
    PopupRoot = 3,
};

enum class WindowModality : std::uint8_t {
    Modeless = 0,
    // Blocks the windows of its owner chain.
    Owner = 1,
    // Blocks every other window of the application.
    Application = 2,
};

enum class WindowStartupLocation : std::uint8_t {
    Manual = 0,
    CenterPrimaryDisplay = 1,
    CenterOwner = 2,
    // Centred in the work area of the display its owner is on: for a window
    // its owner must not cover, such as a question asked by a small
    // always-on-top bar.
    CenterOwnerDisplay = 3,
};

// Which axes a window sizes to its content.
enum WindowFitToContent : std::uint8_t {
    FitNone = 0,
    FitWidth = 1,
    FitHeight = 2,
};

} // namespace Tovalin
