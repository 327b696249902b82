#pragma once

#include "tests/support/FakeMouse.h"
#include "tests/support/ManualDelayedCallbacks.h"
#include "tests/support/WindowCpuFrames.h"
#include "tests/support/WindowTestApplication.h"
#include "tovalin/controls/Alignment.h"
#include "tovalin/controls/Border.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/controls/TemplatedControl.h"
#include "tovalin/controls/ToolTipService.h"
#include "tovalin/input/RawInputRecords.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/presentation/Window.h"
#include "tovalin/properties/Rect.h"
#include "tovalin/runtime/ApplicationLifetime.h"
#include "tovalin/runtime/FrameworkScopes.h"
#include "tovalin/runtime/IFrameworkApplicationScope.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/FluentResourceLookup.h"
#include "tovalin/themes/fluent/FluentTheme.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace Tovalin::Testing {

// A colour written 0xAARRGGBB, decoded here rather than by the theme under test.
constexpr Color FluentTestArgb(std::uint32_t argb)
{
    return Color::FromArgb(static_cast<std::uint8_t>(argb >> 24), static_cast<std::uint8_t>(argb >> 16),
        static_cast<std::uint8_t>(argb >> 8), static_cast<std::uint8_t>(argb));
}

// A plain block of one colour and size, content whose pixels a test can find.
inline std::shared_ptr<Border> FluentTestBlock(std::uint32_t argb, double width, double height)
{
    auto block = std::make_shared<Border>();
    block->SetBackground(FluentTestArgb(argb));
    block->SetWidth(width);
    block->SetHeight(height);
    return block;
}

// The colour of a solid brush; a test fails on anything else.
inline Color SolidColorOf(const std::shared_ptr<Brush>& brush)
{
    const auto* solid = dynamic_cast<const SolidColorBrush*>(brush.get());
    if (solid == nullptr)
        throw std::logic_error("expected a solid colour brush");
    return solid->GetColor();
}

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

// "Light" or "Dark", for traces.
inline const char* FluentVariantName(bool dark) { return dark ? "Dark" : "Light"; }

// A 640 x 480 window on the fake backend of an application running the
// Fluent theme, light or dark. Its content is a panel that stacks controls
// from the top left, or one control shown alone. Pointer input goes in as
// the platform sends it, tooltip delays run on a manual clock, and every
// step draws a frame of every open window (popup roots included) on the
// CPU, which applies styles and layout as a shown window does.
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
        Backend().clientPixelSize = { 640, 480 };
        window->GetToolTipService()->SetDelayedCallbackScheduler(clock.Scheduler());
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

    // A control with text content, left-aligned in its row of the panel.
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

    // The control as the window's whole content, in place of the panel.
    void Show(const std::shared_ptr<Control>& control)
    {
        window->SetContent(ContentValue(std::static_pointer_cast<Visual>(control)));
        Settle();
    }

    // Runs what was posted and draws a frame of every open window.
    void Settle()
    {
        app.RunPosted();
        for (Window* shown : app.application->Lifetime().GetWindows()) {
            shown->GetPresentationServices()->ApplyPendingStyles();
            if (shown == window.get())
                frames->Render();
            else
                WindowCpuFrames(*shown).Render();
        }
    }

    void Pointer(PointerAction action, Point at)
    {
        m_mouse.Send(Backend(), action, at, action == PointerAction::Move ? PointerButton::None : PointerButton::Left);
        Settle();
    }

    void Move(Point at) { Pointer(PointerAction::Move, at); }
    void Press(Point at) { Pointer(PointerAction::Press, at); }
    void Release(Point at) { Pointer(PointerAction::Release, at); }
    // Onto the point, pressed and released there: the pointer stays over it.
    void Click(Point at)
    {
        Move(at);
        Press(at);
        Release(at);
    }
    void MoveAway() { Move(Away); }

    void MoveOver(const Control& control) { Move(Inside(control)); }
    void Press(const Control& control)
    {
        MoveOver(control);
        Press(Inside(control));
    }
    void Release(const Control& control) { Release(Inside(control)); }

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

    FakeWindowBackend& Backend() const { return WindowTestApplication::BackendOf(*window); }
    ToolTipService& ToolTips() const { return *window->GetToolTipService(); }

    // First, so that it outlives the window.
    WindowTestApplication app;
    ManualDelayedCallbacks clock;
    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<StackPanel> panel = std::make_shared<StackPanel>();
    std::unique_ptr<WindowCpuFrames> frames;

private:
    FakeMouse m_mouse;
};

// A control of type T alone at its own size at the top left of the window,
// so that its template parts lie at fixed places; its theme is found under
// its type key, so the first frame builds its deferred group.
template <class T>
class FluentControlWindow : public FluentThemeWindow {
public:
    // The preparation runs before the control is shown.
    explicit FluentControlWindow(bool dark, const std::function<void(T&)>& prepare = {})
        : FluentThemeWindow(dark)
    {
        if (prepare)
            prepare(*control);
        control->SetHorizontalAlignment(HorizontalAlignment::Left);
        control->SetVerticalAlignment(VerticalAlignment::Top);
        Show(control);
    }

    // A part of the control's applied template.
    template <class P>
    std::shared_ptr<P> Part(const std::string& name) const
    {
        auto part = std::dynamic_pointer_cast<P>(control->FindTemplateElement(name));
        if (part == nullptr)
            throw std::logic_error(name + " is missing or of another type");
        return part;
    }

    // Where an element of the template lies in the control, render transform included.
    Rect BoundsInControl(const Visual& element) const
    {
        return element.TransformRectToVisual(*control, element.GetLocalBounds());
    }

    std::shared_ptr<T> control = std::make_shared<T>();
};

} // namespace Tovalin::Testing
