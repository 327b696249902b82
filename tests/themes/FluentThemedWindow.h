#pragma once

#include "tests/support/ManualDelayedCallbacks.h"
#include "tests/support/WindowCpuFrames.h"
#include "tests/support/WindowTestApplication.h"
#include "tovalin/controls/Control.h"
#include "tovalin/controls/ToolTipService.h"
#include "tovalin/input/RawInputRecords.h"
#include "tovalin/presentation/Window.h"
#include "tovalin/runtime/ApplicationLifetime.h"
#include "tovalin/themes/fluent/FluentTheme.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace Tovalin::Testing {

constexpr Color FluentTestArgb(std::uint32_t argb)
{
    return Color::FromArgb(static_cast<std::uint8_t>(argb >> 24), static_cast<std::uint8_t>(argb >> 16),
        static_cast<std::uint8_t>(argb >> 8), static_cast<std::uint8_t>(argb));
}

// The colour of a solid brush; a test fails on anything else.
inline Color SolidColorOf(const std::shared_ptr<Brush>& brush)
{
    const auto* solid = dynamic_cast<const SolidColorBrush*>(brush.get());
    if (solid == nullptr)
        throw std::logic_error("expected a solid colour brush");
    return solid->GetColor();
}

// One control shown in a 400 x 300 window on the fake backend, inside an
// application with the Fluent theme in the light (mode 1) or dark (mode 2)
// variant. Pointer input goes in as the platform sends it, tooltip delays
// run on a manual clock, and frames are drawn through the Cairo CPU target,
// which lays out and styles what they show.
class FluentThemedWindow {
public:
    explicit FluentThemedWindow(std::int32_t mode)
    {
        UseTheme(mode);
        window->SetWidth(400);
        window->SetHeight(300);
        window->Show(true);
        Backend().clientPixelSize = { 400, 300 };
        window->GetToolTipService()->SetDelayedCallbackScheduler(clock.Scheduler());
    }

    ~FluentThemedWindow()
    {
        window->CloseNow(WindowCloseReason::Programmatic);
        app.RunPosted();
    }

    FluentThemedWindow(const FluentThemedWindow&) = delete;
    FluentThemedWindow& operator=(const FluentThemedWindow&) = delete;

    // Mode 1 light, 2 dark: a new theme package, as a settings change installs it.
    void UseTheme(std::int32_t mode)
    {
        Themes::Fluent::FluentThemeOptions options;
        options.mode = mode;
        app.application->SetTheme(std::make_unique<Themes::Fluent::FluentTheme>(options));
    }

    void Show(const std::shared_ptr<Control>& control)
    {
        window->SetContent(ContentValue(std::static_pointer_cast<Visual>(control)));
        Render();
    }

    // Draws a frame of every open window (popup roots included).
    void Render()
    {
        app.RunPosted();
        for (Window* shown : app.application->Lifetime().GetWindows())
            WindowCpuFrames(*shown).Render();
    }

    void Move(Point at) { Send(PointerAction::Move, at); }
    void Press(Point at) { Send(PointerAction::Press, at); }
    void Release(Point at) { Send(PointerAction::Release, at); }

    FakeWindowBackend& Backend() const { return WindowTestApplication::BackendOf(*window); }
    ToolTipService& ToolTips() const { return *window->GetToolTipService(); }

    WindowTestApplication app;
    ManualDelayedCallbacks clock;
    std::shared_ptr<Window> window = std::make_shared<Window>();

private:
    void Send(PointerAction action, Point at)
    {
        PointerInputPoint point;
        point.action = action;
        point.position = at;
        point.changedButton = action == PointerAction::Move ? PointerButton::None : PointerButton::Left;
        point.clickCount = action == PointerAction::Press ? 1 : 0;
        point.pointerId = 1;
        point.pointerType = PointerType::Mouse;
        point.isPrimary = true;
        PointerInputFrame frame;
        frame.header.deviceHandle = reinterpret_cast<void*>(std::uintptr_t(1));
        frame.header.deviceId = 1;
        m_timestamp += 1000;
        frame.header.timestamp = m_timestamp;
        frame.points = &point;
        frame.count = 1;
        Backend().SendPointerFrame(frame);
        Render();
    }

    std::uint64_t m_timestamp = 0;
};

} // namespace Tovalin::Testing
