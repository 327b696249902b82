#pragma once

#include "tests/support/WindowCpuFrames.h"
#include "tests/support/WindowTestApplication.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/input/RawInputRecords.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/presentation/Window.h"
#include "tovalin/runtime/FrameworkScopes.h"
#include "tovalin/runtime/IFrameworkApplicationScope.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/FluentResourceLookup.h"
#include "tovalin/themes/fluent/FluentTheme.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace Tovalin::Testing {

// Controls in a 640 x 480 window on the fake backend, stacked from the top
// left, of an application running the Fluent theme, light or dark. Pointer
// input goes in as the platform sends it, and every step draws a frame on
// the CPU, which applies styles and layout as a shown window does.
class FluentThemeWindow {
public:
    static constexpr Point Away { 600, 460 };

    explicit FluentThemeWindow(bool dark)
    {
        UseVariant(dark);
        window->SetContent(ContentValue(std::static_pointer_cast<Visual>(panel)));
        window->SetWidth(640);
        window->SetHeight(480);
        window->Show(false);
        WindowTestApplication::BackendOf(*window).clientPixelSize = { 640, 480 };
        frames = std::make_unique<WindowCpuFrames>(*window);
        Settle();
    }

    ~FluentThemeWindow()
    {
        frames.reset();
        window->CloseNow(WindowCloseReason::Programmatic);
        app.RunPosted();
    }

    FluentThemeWindow(const FluentThemeWindow&) = delete;
    FluentThemeWindow& operator=(const FluentThemeWindow&) = delete;

    // Installs a new theme of that variant, as the settings do.
    void UseVariant(bool dark)
    {
        app.application->SetTheme(
            std::make_unique<Themes::Fluent::FluentTheme>(Themes::Fluent::FluentThemeOptions { dark ? 2 : 1, {}, false }));
        if (frames)
            Settle();
    }

    // A control with text content, left-aligned in its row.
    template <class T>
    std::shared_ptr<T> Add(const char* text, std::optional<Control::ControlThemeKey> themeKey = std::nullopt)
    {
        auto control = std::make_shared<T>();
        if (themeKey)
            control->SetControlThemeKey(*themeKey);
        control->SetContent(ContentValue::FromData(std::string(text)));
        control->SetHorizontalAlignment(HorizontalAlignment::Left);
        panel->AddChild(control);
        Settle();
        return control;
    }

    // Runs what was posted and draws a frame.
    void Settle()
    {
        app.RunPosted();
        window->GetPresentationServices()->ApplyPendingStyles();
        frames->Render();
    }

    void Pointer(PointerAction action, Point at)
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
        frame.points = &point;
        frame.count = 1;
        WindowTestApplication::BackendOf(*window).SendPointerFrame(frame);
        Settle();
    }

    void MoveOver(const Control& control) { Pointer(PointerAction::Move, Inside(control)); }
    void MoveAway() { Pointer(PointerAction::Move, Away); }
    void Press(const Control& control)
    {
        MoveOver(control);
        Pointer(PointerAction::Press, Inside(control));
    }
    void Release(const Control& control) { Pointer(PointerAction::Release, Inside(control)); }

    // A point 5, 5 inside the control's slot, in window coordinates.
    static Point Inside(const Control& control)
    {
        const Rect slot = control.GetLastArrangeSlot();
        return Point { slot.x + 5, slot.y + 5 };
    }

    // The brush the application's package holds for the name and variant.
    static std::shared_ptr<Brush> ThemeBrush(const char* name, bool dark)
    {
        return Themes::Fluent::GetBrushResourceForVariant(
            FrameworkApplicationScope::CurrentOnThisThread()->GetThemePackage().GetResources(), ResourceKey<>(name),
            dark ? ThemeVariant::Dark() : ThemeVariant::Light());
    }

    // First, so that it outlives the window.
    WindowTestApplication app;
    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<StackPanel> panel = std::make_shared<StackPanel>();
    std::unique_ptr<WindowCpuFrames> frames;
};

// A solid brush as "#AARRGGBB"; "null" or "a non-solid brush" otherwise.
inline std::string DescribeBrush(const std::shared_ptr<Brush>& brush)
{
    if (brush == nullptr)
        return "null";
    const auto* solid = dynamic_cast<const SolidColorBrush*>(brush.get());
    if (solid == nullptr)
        return "a non-solid brush";
    const Color color = solid->GetColor();
    char text[10];
    std::snprintf(text, sizeof text, "#%02X%02X%02X%02X", color.a, color.r, color.g, color.b);
    return text;
}

inline std::string DescribeColor(std::uint32_t argb)
{
    char text[10];
    std::snprintf(text, sizeof text, "#%08X", static_cast<unsigned>(argb));
    return text;
}

} // namespace Tovalin::Testing
