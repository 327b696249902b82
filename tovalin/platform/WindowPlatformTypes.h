#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace Tovalin {

enum class WindowState : std::int32_t {
    Normal = 0,
    Minimized = 1,
    Maximized = 2,
    FullScreen = 3,
};

// A window-state request the platform could not carry out, and the state it kept.
struct WindowStateRequestFailure {
    WindowState requested = WindowState::Normal;
    WindowState actual = WindowState::Normal;

    bool operator==(const WindowStateRequestFailure&) const = default;
};

// Where the system's activation and keyboard focus are, as the backend sees them.
struct WindowInputState {
    static constexpr std::uint8_t FocusInWindow = 0;
    static constexpr std::uint8_t FocusInChildWindow = 1;
    static constexpr std::uint8_t FocusElsewhere = 2;

    std::uint8_t isActive = 0;
    std::uint8_t focusLocation = FocusElsewhere;

    // Keys reach the window only while this holds.
    bool IsKeyboardActive() const noexcept { return isActive != 0 && focusLocation == FocusInWindow; }
    bool operator==(const WindowInputState&) const = default;
};

// The transparency a window's backend applies; values above None are the
// platform's effects, passed on unread.
enum class WindowTransparencyLevel : std::int32_t {
    None = 0,
};

// A position on one display, in device-independent units from its top-left corner.
struct ScreenPoint {
    std::string displayId;
    double x = 0.0;
    double y = 0.0;

    bool operator==(const ScreenPoint&) const = default;
};

// One tick of a window backend's frame clock.
struct FrameTick {
    // Steady-clock nanoseconds of the tick.
    std::int64_t timestamp = 0;
    // The display's refresh period in nanoseconds, when the clock measured one.
    std::optional<std::int64_t> refreshPeriod;
    // Counts the window's ticks from 1.
    std::uint64_t frameNumber = 0;
    std::uint32_t reserved = 0;
    // Durations in nanoseconds that other backends may report.
    std::optional<std::int64_t> presentLatency;
    std::optional<std::int64_t> compositionLatency;
};

// What input devices a window can receive, as its backend reports them.
struct InputCapabilities {
    std::uint8_t version = 0;
    // 1 mouse, 2 touch, 4 pen.
    std::uint8_t pointerKinds = 0;
    std::uint32_t reserved = 0;
    std::uint8_t keyboardKind = 0;
    // The text-input backend's capabilities.
    std::uint16_t textInput = 0;

    bool operator==(const InputCapabilities&) const = default;
};

// One native handle of a window (kind 1: a Win32 window handle).
struct NativeWindowHandle {
    std::uint8_t kind = 0;
    std::uintptr_t value = 0;

    bool operator==(const NativeWindowHandle&) const = default;
};

// Which native window a backend has now. The generation changes whenever the
// native window goes, so render targets notice a new one.
struct WindowMetrics {
    static constexpr std::size_t MaxHandles = 4;

    // 0 none, 1 Win32.
    std::uint8_t platform = 0;
    std::uint64_t generation = 0;
    std::array<NativeWindowHandle, MaxHandles> handles{};
    std::uint8_t handleCount = 0;

    bool operator==(const WindowMetrics&) const = default;
};

} // namespace Tovalin
