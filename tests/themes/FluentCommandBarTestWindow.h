#pragma once

#include "tests/support/WindowCpuFrames.h"
#include "tests/support/WindowTestApplication.h"
#include "tovalin/controls/Border.h"
#include "tovalin/controls/ContentPresenter.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/input/RawInputRecords.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/presentation/Window.h"
#include "tovalin/rendering/PathIcon.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/themes/fluent/FluentTheme.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <cstdint>
#include <ostream>
#include <memory>
#include <utility>

namespace Tovalin::Testing {

inline constexpr Color CommandBarTestArgb(std::uint32_t argb)
{
    return Color::FromArgb(static_cast<std::uint8_t>(argb >> 24), static_cast<std::uint8_t>(argb >> 16),
        static_cast<std::uint8_t>(argb >> 8), static_cast<std::uint8_t>(argb));
}

// The colour of a solid brush; fully transparent for none or another kind.
inline Color CommandBarTestColorOf(const std::shared_ptr<Brush>& brush)
{
    const auto* solid = dynamic_cast<const SolidColorBrush*>(brush.get());
    return solid != nullptr ? solid->GetColor() : Color {};
}

// What a command-bar tile shows: its root border's fill and the foregrounds
// of its icon presenter, of the icon element given as its Icon and of its label.
struct CommandBarTileLook {
    Color background;
    Color iconPresenter;
    Color icon;
    Color label;

    bool operator==(const CommandBarTileLook&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const CommandBarTileLook& look)
{
    const auto hex = [&](Color c) {
        out << std::hex << std::uppercase << '#' << (std::uint32_t(c.a) << 24 | std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b)
            << std::dec << ' ';
    };
    out << "fill ";
    hex(look.background);
    out << "presenter ";
    hex(look.iconPresenter);
    out << "icon ";
    hex(look.icon);
    out << "label ";
    hex(look.label);
    return out;
}

// The parts of a command-bar tile's template.
struct CommandBarTileParts {
    std::shared_ptr<Border> root;
    std::shared_ptr<ContentPresenter> iconPresenter;
    std::shared_ptr<TextBlock> label;

    static CommandBarTileParts Of(const TemplatedControl& tile)
    {
        return { std::dynamic_pointer_cast<Border>(tile.FindTemplateElement("PART_Root")),
            std::dynamic_pointer_cast<ContentPresenter>(tile.FindTemplateElement("PART_IconPresenter")),
            std::dynamic_pointer_cast<TextBlock>(tile.FindTemplateElement("PART_LabelTextBlock")) };
    }

    bool Complete() const { return root != nullptr && iconPresenter != nullptr && label != nullptr; }

    CommandBarTileLook Look(const PathIcon& icon) const
    {
        return { CommandBarTestColorOf(root->GetBackground()),
            CommandBarTestColorOf(TextElement::GetForeground(*iconPresenter)), CommandBarTestColorOf(icon.GetForeground()),
            CommandBarTestColorOf(TextElement::GetForeground(*label)) };
    }
};

// Controls shown in a window of an application that runs the Fluent theme,
// drawn in frames of the fake backend's client size, with a mouse that moves,
// presses and releases through the window's backend as a user's would.
class FluentCommandBarTestWindow {
public:
    explicit FluentCommandBarTestWindow(Themes::Fluent::FluentThemeOptions options = {})
    {
        UseTheme(options);
    }

    ~FluentCommandBarTestWindow()
    {
        if (m_shown)
            window->CloseNow(WindowCloseReason::Programmatic);
        app.RunPosted();
    }

    // Rebuilds the application's package, as a change of the theme settings does.
    void UseTheme(Themes::Fluent::FluentThemeOptions options)
    {
        app.application->SetTheme(std::make_unique<Themes::Fluent::FluentTheme>(options));
        if (m_shown)
            Settle();
    }

    void Show(std::shared_ptr<Visual> content)
    {
        window->SetContent(ContentValue(std::move(content)));
        window->Show(true);
        m_shown = true;
        WindowTestApplication::BackendOf(*window).SendInputState({ 1, WindowInputState::FocusInWindow });
        m_frames = std::make_unique<WindowCpuFrames>(*window);
        Settle();
    }

    // Draws a frame as the platform would: pending styles (and with them
    // templates), layout, then the pixels.
    void Settle()
    {
        if (m_frames != nullptr)
            m_frames->Render();
    }

    // A pixel of the last frame, unpremultiplied only where opaque.
    Color PixelAt(Point at) const
    {
        const std::uint8_t* bgra = m_frames->PixelAt(static_cast<std::int32_t>(at.x), static_cast<std::int32_t>(at.y));
        return Color::FromArgb(bgra[3], bgra[2], bgra[1], bgra[0]);
    }

    // The visual's arranged box, and its centre, in window coordinates.
    static Rect BoxOf(const Visual& visual) { return visual.TransformRectToRoot(visual.GetLocalBounds()); }

    static Point CentreOf(const Visual& visual)
    {
        const Rect box = visual.TransformRectToRoot(visual.GetLocalBounds());
        return Point { box.x + box.width / 2, box.y + box.height / 2 };
    }

    void MoveTo(Point at) { Send(PointerAction::Move, at, PointerButton::None); }
    void Press(Point at) { Send(PointerAction::Press, at, PointerButton::Left); }
    void Release(Point at) { Send(PointerAction::Release, at, PointerButton::Left); }

    // First, so that it outlives the window.
    WindowTestApplication app;
    std::shared_ptr<Window> window = std::make_shared<Window>();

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
        WindowTestApplication::BackendOf(*window).SendPointerFrame(frame);
        Settle();
    }

    std::unique_ptr<WindowCpuFrames> m_frames;
    bool m_shown = false;
    std::uint64_t m_timestamp = 0;
};

} // namespace Tovalin::Testing
