/*
 * Gives a test a shown and once-rendered window before its body starts. Press, Move, Release and
 * Drag all end in Send, which packs one pointer step into a one-point frame and hands it to the
 * fake backend. The members are public, so a test can inspect the document, advance the clock or
 * render again after sending input. Frame timestamps come from a counter of their own, so sending
 * input does not advance the manual clock.
 */
#pragma once

#include "app/ink/InkDocument.h"
#include "app/canvas/InkSurface.h"
#include "tests/support/ManualSteadyClock.h"
#include "tests/support/WindowCpuFrames.h"
#include "tests/support/WindowTestApplication.h"
#include "tovalin/properties/ContentValue.h"
#include "tovalin/input/RawInputRecords.h"
#include "tovalin/presentation/Window.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Scrivlet::Testing {

// An InkSurface filling a window on the fake backend, with a document on a
// manual clock, pointer input sent as the platform sends it and frames drawn
// into a CPU buffer.
class InkSurfaceTestWindow {
public:
    // The size is in units; at a scale the window's pixels are that many times more.
    explicit InkSurfaceTestWindow(std::int32_t width = 240, std::int32_t height = 160, Tovalin::DpiScale scale = {})
    {
        window->SetContent(Tovalin::ContentValue(std::static_pointer_cast<Tovalin::Visual>(surface)));
        window->SetWidth(width);
        window->SetHeight(height);
        window->Show(false);
        // Size and scale are both in place on the backend before the DPI change is sent, so
        // whatever handles the change reads the new values. The cast drops fractions: 240 units at
        // 1.5 give 360 pixels.
        Backend().clientPixelSize = { std::int32_t(width * scale.x), std::int32_t(height * scale.y) };
        Backend().dpiScale = scale;
        Backend().SendDpiChanged(scale);
        frames = std::make_unique<Tovalin::Testing::WindowCpuFrames>(*window);
        surface->SetDocument(document);
        frames->Render();
    }

    ~InkSurfaceTestWindow()
    {
        // The frame renderer was built on the window, so it goes before the window closes.
        // RunPosted then runs the work that closing may have queued while the members still exist.
        frames.reset();
        window->CloseNow(Tovalin::WindowCloseReason::Programmatic);
        app.RunPosted();
    }

    Tovalin::Testing::FakeWindowBackend& Backend() const { return Tovalin::Testing::WindowTestApplication::BackendOf(*window); }

    void Send(Tovalin::PointerAction action, Tovalin::Point position,
        Tovalin::PointerButton button = Tovalin::PointerButton::None, Tovalin::KeyModifiers modifiers = 0,
        std::int32_t clickCount = 1, std::int32_t pointerId = 1)
    {
        Tovalin::PointerInputPoint point;
        point.action = action;
        point.position = position;
        point.changedButton = button;
        // A click count belongs to presses only; moves and releases carry 0 whatever the caller
        // passed.
        point.clickCount = action == Tovalin::PointerAction::Press ? clickCount : 0;
        point.pointerId = pointerId;
        // Pointer id 1 is the primary mouse, and any other id becomes a non-primary touch contact.
        point.pointerType = pointerId == 1 ? Tovalin::PointerType::Mouse : Tovalin::PointerType::Touch;
        point.isPrimary = pointerId == 1;
        point.modifiers = modifiers;
        Tovalin::PointerInputFrame frame;
        frame.header.deviceHandle = reinterpret_cast<void*>(std::uintptr_t(pointerId));
        frame.header.deviceId = std::uint32_t(pointerId);
        // Each frame gets a later time than the one before: the first is stamped 2000, the second
        // 3000.
        m_timestamp += 1000;
        frame.header.timestamp = m_timestamp;
        // The frame points at a local variable, so it is valid only until Send returns.
        frame.points = &point;
        frame.count = 1;
        Backend().SendPointerFrame(frame);
    }

    void Press(Tovalin::Point at, Tovalin::PointerButton button = Tovalin::PointerButton::Left,
        Tovalin::KeyModifiers modifiers = 0, std::int32_t clickCount = 1)
    {
        Send(Tovalin::PointerAction::Press, at, button, modifiers, clickCount);
    }
    void Move(Tovalin::Point to, Tovalin::KeyModifiers modifiers = 0) { Send(Tovalin::PointerAction::Move, to, {}, modifiers); }
    void Release(Tovalin::Point at, Tovalin::PointerButton button = Tovalin::PointerButton::Left)
    {
        Send(Tovalin::PointerAction::Release, at, button);
    }
    // Press at the first point, move through the rest, release at the last.
    void Drag(const std::vector<Tovalin::Point>& path, Tovalin::PointerButton button = Tovalin::PointerButton::Left,
        Tovalin::KeyModifiers modifiers = 0)
    {
        // The path must hold at least one point. With exactly one, the press and release happen
        // there with no move between.
        Press(path.front(), button, modifiers);
        for (std::size_t i = 1; i < path.size(); ++i)
            Move(path[i], modifiers);
        Release(path.back(), button);
    }

    // First, so that it outlives the window.
    Tovalin::Testing::WindowTestApplication app;
    Tovalin::Testing::ManualSteadyClock clock;
    std::shared_ptr<InkDocument> document = std::make_shared<InkDocument>(clock);
    std::shared_ptr<InkSurface> surface = std::make_shared<InkSurface>();
    std::shared_ptr<Tovalin::Window> window = std::make_shared<Tovalin::Window>();
    std::unique_ptr<Tovalin::Testing::WindowCpuFrames> frames;

private:
    std::uint64_t m_timestamp = 1000;
};

} // namespace Scrivlet::Testing
