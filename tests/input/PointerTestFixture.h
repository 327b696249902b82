/*
 * Supports pointer input tests with a window, a focus manager and an input manager that are handed
 * one shared log, so a test can check the order of steps across them. PointerFixture owns the log
 * and joins the parts: a test adds elements, watches them, sends points and compares the log.
 * Points go from Send through MakePointerPoint into a frame for the input manager, and the
 * handlers set by Watch record the events that come back. The std::function hooks let a test act
 * in the middle of a step; all but nameOf may stay empty.
 */
#pragma once

#include "tests/support/FakeInputRoot.h"
#include "tovalin/controls/Control.h"
#include "tovalin/input/InputManager.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/input/PointerInputFilterEvent.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/tree/Visual.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tovalin::Testing {

// A focus manager that lets every control take focus and logs each move.
class LoggingFocusManager final : public FocusManager {
public:
    explicit LoggingFocusManager(std::vector<std::string>& log) : m_log(log) {}

    // Must be set before the first Focus call, since calling an empty std::function throws.
    // PointerFixture sets it in its constructor.
    std::function<std::string(const Visual*)> nameOf;

    bool Focus(Control* element, std::int32_t, KeyModifiers) override
    {
        m_focused = element;
        // Counts each call, so focusing the element that already has focus raises the generation
        // too.
        ++m_generation;
        m_log.push_back("focus " + nameOf(element));
        return true;
    }
    Control* GetFocusedElement() const override { return m_focused; }
    using FocusManager::CanFocus;
    bool CanFocus(const LogicalObject*) const override { return true; }
    std::uint64_t GetFocusChangeGeneration() const override { return m_generation; }

private:
    std::vector<std::string>& m_log;
    Control* m_focused = nullptr;
    std::uint64_t m_generation = 0;
};

// A top level whose pointer filter, press preview and hit tests a test
// scripts; it counts full hit tests.
class PointerTestRoot : public FakeInputRoot {
public:
    static std::shared_ptr<PointerTestRoot> Create(std::string name, std::vector<std::string>* log, Rect bounds,
        IVisualRoot* host = nullptr)
    {
        auto root = std::make_shared<PointerTestRoot>();
        root->name = std::move(name);
        root->log = log;
        root->host = host;
        root->AttachToVisualRoot(root.get());
        root->Arrange(bounds);
        return root;
    }

    FocusManager* GetFocusManager() const override { return focusManager; }
    bool FilterPointerInput(const PointerInputFilterEvent& event) override
    {
        return filter ? filter(event) : false;
    }
    std::int32_t PreviewPointerPress(PointerButton button, Point point) override
    {
        return preview ? preview(button, point) : 0;
    }
    Visual* HitTest(Point point) override
    {
        // Counted before the search, so hit tests that find nothing count as well. The qualified
        // call below skips virtual dispatch, which would come back to this method.
        ++hitTests;
        return IInputRoot::HitTest(point);
    }

    FocusManager* focusManager = nullptr;
    std::function<bool(const PointerInputFilterEvent&)> filter;
    std::function<std::int32_t(PointerButton, Point)> preview;
    int hitTests = 0;
};

// An input manager whose pointer-over and gesture steps log and may run a
// scripted step, and that opens its pointer device to tests.
class PointerTestInputManager final : public InputManager {
public:
    explicit PointerTestInputManager(std::vector<std::string>& log) : m_log(log) {}

    using InputManager::GetPointerDevices;
    bool logSteps = false;
    std::function<void(Pointer&, Visual*)> onPointerOver;
    std::function<void(const PointerInputContext&)> onTouchPoint;
    std::function<void()> onLeave;

protected:
    // Does not call the base step, so only the hook sees the target.
    void UpdatePointerOver(IInputRoot*, Pointer& pointer, Visual* target, Point) override
    {
        if (onPointerOver)
            onPointerOver(pointer, target);
    }
    void LeavePointerOver(IInputRoot*, Pointer& pointer, Point) override
    {
        // Logged before the hook runs, so entries the hook causes come after this one.
        Log("leave " + std::to_string(pointer.GetPointerId()));
        if (onLeave)
            onLeave();
    }
    void ForgetPointerOver(Pointer& pointer, Point end) override
    {
        // The cast drops the fraction: an end x of 12.9 is logged as 12.
        Log("removed " + std::to_string(pointer.GetPointerId()) + " at " + std::to_string(static_cast<int>(end.x)));
    }
    void ProcessGestureTouchPoint(std::uint64_t, const PointerInputContext& context) override
    {
        if (onTouchPoint)
            onTouchPoint(context);
    }

private:
    void Log(std::string entry)
    {
        if (logSteps)
            m_log.push_back(std::move(entry));
    }

    std::vector<std::string>& m_log;
};

struct TestPointerPoint {
    PointerAction action = PointerAction::Move;
    double x = 0;
    double y = 0;
    PointerButton button = PointerButton::None;
    PointerType type = PointerType::Mouse;
    std::int32_t pointerId = 1;
};

inline PointerInputPoint MakePointerPoint(const TestPointerPoint& wanted)
{
    PointerInputPoint point;
    point.action = wanted.action;
    point.position = { wanted.x, wanted.y };
    point.changedButton = wanted.button;
    point.pointerType = wanted.type;
    point.pointerId = wanted.pointerId;
    // True for each point, whatever its pointer id; a test that needs a non-primary pointer has to
    // build its own point.
    point.isPrimary = true;
    point.clickCount = wanted.action == PointerAction::Press ? 1 : 0;
    return point;
}

// A 200x200 window with named elements, handlers that log the pointer
// events they see, and an input manager to feed.
struct PointerFixture {
    // Declared first because members below keep references to it; they are built after it and
    // destroyed before it.
    std::vector<std::string> log;
    LoggingFocusManager focus { log };
    std::shared_ptr<PointerTestRoot> window = PointerTestRoot::Create("window", &log, Rect { 0, 0, 200, 200 });
    PointerTestInputManager input { log };
    // NameOf compares these pointers and never follows them. Entries stay for the life of the
    // fixture and the first match wins, so keep an element alive as long as its name matters.
    std::vector<std::pair<const Visual*, std::string>> names { { window.get(), "window" } };

    PointerFixture()
    {
        window->focusManager = &focus;
        // This lambda and the handlers of Watch hold this, so the fixture must not be copied or
        // moved.
        focus.nameOf = [this](const Visual* visual) { return NameOf(visual); };
    }

    template <class Element = Visual>
    std::shared_ptr<Element> Add(const std::string& name, Rect slot, Visual* parent = nullptr)
    {
        auto element = std::make_shared<Element>();
        (parent != nullptr ? parent : static_cast<Visual*>(window.get()))->AddChild(element);
        element->Arrange(slot);
        names.emplace_back(element.get(), name);
        return element;
    }

    std::string NameOf(const Visual* visual) const
    {
        for (const auto& [element, name] : names) {
            if (element == visual)
                return name;
        }
        return visual == nullptr ? "none" : "?";
    }

    // Logs "<name> <event> <phase>" for the pointer events an element sees
    // as their source or on their route.
    void Watch(Visual& element, std::function<void(const char*, PointerEventArgs&)> also = {})
    {
        // Read once, so the element must have been named by Add before; otherwise its entries
        // start with "?".
        const std::string name = NameOf(&element);
        // This lambda runs only inside Watch and may capture by reference. The handler it adds
        // lives on, so that one copies name and also; what points to a string literal.
        auto watch = [&, name, also](RoutedEventBase* event, const char* what, RoutingStrategies phases) {
            element.AddHandler(
                event,
                [this, name, what, also](LogicalObject&, RoutedEventArgs& args) {
                    auto& pointerArgs = static_cast<PointerEventArgs&>(args);
                    log.push_back(name + " " + what);
                    if (also)
                        also(what, pointerArgs);
                },
                nullptr, phases);
        };
        watch(Visual::PointerPressedEvent(), "pressed tunnel", RoutingStrategies::Tunnel);
        watch(Visual::PointerPressedEvent(), "pressed", RoutingStrategies::Bubble);
        watch(Visual::PointerMovedEvent(), "moved", RoutingStrategies::Bubble);
        watch(Visual::PointerReleasedEvent(), "released", RoutingStrategies::Bubble);
        watch(Visual::PointerCaptureLostEvent(), "lost", RoutingStrategies::Direct);
    }

    void Send(IInputRoot* root, const std::vector<TestPointerPoint>& wanted)
    {
        std::vector<PointerInputPoint> points;
        // The range is evaluated before the loop variable comes into scope, so the second wanted
        // is the parameter.
        for (const TestPointerPoint& wanted : wanted)
            points.push_back(MakePointerPoint(wanted));
        PointerInputFrame frame;
        // The frame only points into the vector, which must stay unchanged until
        // ProcessPointerFrame returns.
        frame.points = points.data();
        frame.count = points.size();
        input.ProcessPointerFrame(root, frame);
    }
    void Send(const TestPointerPoint& wanted) { Send(window.get(), { wanted }); }

    Pointer* FindPointer(PointerType type, std::int32_t id = 1)
    {
        // The first two key parts are the same for each lookup, so only type and id tell pointers
        // apart.
        return input.GetPointerDevices().FindPointerByKey(
            PointerKey { 1, reinterpret_cast<InputDeviceHandle>(std::uintptr_t { 1 }), type, id });
    }
    std::string CapturedName(PointerType type = PointerType::Mouse, std::int32_t id = 1)
    {
        Pointer* pointer = FindPointer(type, id);
        // "none" means the pointer exists but has no capture; "no pointer" means the device has no
        // such pointer.
        return pointer != nullptr ? NameOf(pointer->GetCaptured()) : "no pointer";
    }
};

} // namespace Tovalin::Testing
