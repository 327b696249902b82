#pragma once

#include "tests/support/WindowCpuFrames.h"
#include "tests/support/WindowTestApplication.h"
#include "tovalin/controls/ContentValue.h"
#include "tovalin/input/RawInputRecords.h"
#include "tovalin/presentation/Window.h"
#include "tovalin/properties/Rect.h"
#include "tovalin/rendering/Shape.h"
#include "tovalin/themes/fluent/FluentTheme.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <cstdint>
#include <functional>
#include <iomanip>
#include <ostream>
#include <memory>
#include <stdexcept>
#include <string>

namespace Tovalin::Testing {

// The Light and Dark choices of the theme's mode option.
enum class FluentTestVariant : std::int32_t { Light = 1, Dark = 2 };

inline const char* FluentTestVariantName(FluentTestVariant variant)
{
    return variant == FluentTestVariant::Dark ? "Dark" : "Light";
}

// A colour as 0xAARRGGBB, printed that way when a check fails.
struct FluentTestColor {
    FluentTestColor(std::uint32_t value) : argb(value) {}

    friend bool operator==(FluentTestColor, FluentTestColor) = default;
    friend void PrintTo(FluentTestColor color, std::ostream* out)
    {
        *out << "#" << std::hex << std::uppercase << std::setw(8) << std::setfill('0') << color.argb;
    }

    std::uint32_t argb;
};

// The colour a solid brush paints; a transparent black, which no theme value
// is, when there is no solid brush.
inline FluentTestColor FluentTestArgb(const std::shared_ptr<Brush>& brush)
{
    const auto* solid = dynamic_cast<const SolidColorBrush*>(brush.get());
    if (solid == nullptr)
        return 0x00000000;
    const Color color = solid->GetColor();
    return std::uint32_t { color.a } << 24 | std::uint32_t { color.r } << 16 | std::uint32_t { color.g } << 8
        | std::uint32_t { color.b };
}

// One control of type T alone at the top left of a shown window on the fake
// backend, under the application's Fluent theme built for the variant; the
// control's theme is found under its type key, so the first frame builds its
// deferred group. Pointer input goes through the window as the platform sends
// it; every input is followed by a frame, which applies styles and layout.
template <class T>
class FluentToggleTestWindow {
public:
    // The preparation runs before the window shows.
    explicit FluentToggleTestWindow(FluentTestVariant variant, const std::function<void(T&)>& prepare = {})
    {
        if (prepare)
            prepare(*control);
        app.application->SetTheme(std::make_unique<Themes::Fluent::FluentTheme>(
            Themes::Fluent::FluentThemeOptions { static_cast<std::int32_t>(variant), {}, false }));
        control->SetHorizontalAlignment(HorizontalAlignment::Left);
        control->SetVerticalAlignment(VerticalAlignment::Top);
        window->SetContent(ContentValue(std::static_pointer_cast<Visual>(control)));
        window->SetWidth(Width);
        window->SetHeight(Height);
        window->Show(true);
        Backend().clientPixelSize = { Width, Height };
        Backend().SendInputState({ 1, WindowInputState::FocusInWindow });
        frames = std::make_unique<WindowCpuFrames>(*window);
        Frame();
    }

    ~FluentToggleTestWindow()
    {
        frames.reset();
        window->CloseNow(WindowCloseReason::Programmatic);
        app.RunPosted();
    }

    FakeWindowBackend& Backend() const { return WindowTestApplication::BackendOf(*window); }

    void Frame()
    {
        app.RunPosted();
        frames->Render();
    }

    void Move(Point to) { Send(PointerAction::Move, to, PointerButton::None); }
    void Press(Point at) { Send(PointerAction::Press, at, PointerButton::Left); }
    void Release(Point at) { Send(PointerAction::Release, at, PointerButton::Left); }
    // Onto the point, pressed and released there: the pointer stays over it.
    void Click(Point at)
    {
        Move(at);
        Press(at);
        Release(at);
    }
    // Into a corner of the window the control does not reach.
    void MoveAway() { Move(Point { Width - 1.0, Height - 1.0 }); }

    // A part of the control's applied template.
    template <class P>
    std::shared_ptr<P> Part(const std::string& name) const
    {
        auto part = std::dynamic_pointer_cast<P>(control->FindTemplateElement(name));
        if (part == nullptr)
            throw std::logic_error(name + " is missing or of another type");
        return part;
    }

    // Where an element of the template lies in the control.
    Rect BoundsInControl(const Visual& element) const
    {
        return element.TransformRectToVisual(*control, element.GetLocalBounds());
    }

    static constexpr std::int32_t Width = 300;
    static constexpr std::int32_t Height = 100;

    // First, so that it outlives the window.
    WindowTestApplication app;
    std::shared_ptr<T> control = std::make_shared<T>();
    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::unique_ptr<WindowCpuFrames> frames;

private:
    void Send(PointerAction action, Point at, PointerButton button)
    {
        PointerInputPoint point;
        point.action = action;
        point.position = at;
        point.changedButton = button;
        point.clickCount = action == PointerAction::Press ? 1 : 0;
        point.pointerId = 1;
        point.pointerType = PointerType::Mouse;
        point.isPrimary = true;
        PointerInputFrame frame;
        frame.header.deviceHandle = reinterpret_cast<void*>(std::uintptr_t(1));
        frame.header.deviceId = 1;
        frame.header.timestamp = m_timestamp += 1000;
        frame.points = &point;
        frame.count = 1;
        Backend().SendPointerFrame(frame);
        Frame();
    }

    std::uint64_t m_timestamp = 1000;
};

} // namespace Tovalin::Testing
