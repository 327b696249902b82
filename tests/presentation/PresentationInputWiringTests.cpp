/*
 * Sends input through real presentation services into a window and back out through its input
 * root. A pointer frame enters at the services, their input bridge asks the window for a hit test,
 * and the window passes that question back to the same bridge before the event is routed to the
 * content. Cursor changes travel the other way, from the bridge to the window. The last test
 * checks that these entries answer quietly once the services are disposed.
 */
#include "tests/support/InertVisualRoot.h"
#include "tests/support/ManualSteadyClock.h"
#include "tovalin/controls/ContentControl.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/input/IInputRoot.h"
#include "tovalin/presentation/IPresentationWindow.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/presentation/RawInputBridge.h"
#include "tovalin/controls/Cursor.h"
#include "tovalin/runtime/Dispatcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

// A window as its presentation services see it: a content control that is
// its own visual and input root and asks its services' input bridge the
// input-root questions, as a top level does.
class WiredInputWindow final : public ContentControl,
                               public Testing::InertVisualRoot,
                               public IInputRoot,
                               public IPresentationWindow {
public:
    // The dispatcher is held by pointer and must outlive the window.
    explicit WiredInputWindow(Dispatcher& dispatcher)
        : m_dispatcher(&dispatcher)
        , m_handle(dispatcher.GetHandle())
    {
    }

    ~WiredInputWindow() override
    {
        // The services were built with a reference to this window, so they are shut down while it
        // is still whole. A test may have disposed them already, which is why that is checked
        // first.
        if (services != nullptr && !services->IsDisposed())
            services->Dispose();
        // Released here because members are destroyed in reverse order of declaration: left to
        // that, the cursor list and the dispatcher handle would be gone before the services.
        services.reset();
    }

    // IInputRoot, through the bridge.
    Visual* GetRootElement() const override { return const_cast<WiredInputWindow*>(this); }
    Control* GetRootControl() const override { return nullptr; }
    FocusManager* GetFocusManager() const override { return nullptr; }
    AccessKeyManager* GetAccessKeyManager() const override { return nullptr; }
    Visual* HitTest(Point point) override
    {
        RawInputBridge* bridge = services->GetInputBridge();
        // Disposed services have no bridge, so the question is answered with no hit.
        return bridge != nullptr ? bridge->HitTest(point) : nullptr;
    }
    Visual* FindInputTarget(Visual* element) override
    {
        RawInputBridge* bridge = services->GetInputBridge();
        return bridge != nullptr ? bridge->FindInputTarget(element) : nullptr;
    }
    // Records the cursor instead of showing it, so that a test can check both its value and how
    // often it was set.
    void SetCursor(const Cursor& cursor) override { cursors.push_back(cursor); }

    // IPresentationWindow
    Visual& GetPresentationRoot() override { return *this; }
    IVisualRoot& GetPresentationVisualRoot() override { return *this; }
    ContentControl* GetPresentationContentControl() override { return this; }
    Dispatcher& GetWindowDispatcher() const override { return *m_dispatcher; }
    DispatcherHandle GetWindowDispatcherHandle() const override { return m_handle; }
    bool HasNativeWindow() const override { return false; }
    void RequestBackendFrame() override {}
    int RequestFrameTick() override { return 1; }
    void StopFrameClock() override {}
    // Without a scale or pixel size from a backend, the services fall back to scale 1 and to the
    // requested client size.
    std::optional<DpiScale> GetBackendDpiScale() const override { return std::nullopt; }
    std::optional<PixelSize> GetBackendClientPixelSize() const override { return std::nullopt; }
    Size GetRequestedClientSize() const override { return Size { 100, 100 }; }
    Thickness GetDecorationInsets() const override { return {}; }
    void ApplyFitToContent(Size) override {}

    std::unique_ptr<PresentationServices> services;
    std::vector<Cursor> cursors;

private:
    Dispatcher* m_dispatcher;
    DispatcherHandle m_handle;
};

class PresentationInputWiringTest : public ::testing::Test {
protected:
    PresentationInputWiringTest()
    {
        // The services must exist before any input is sent, because the window's hit testing goes
        // through this pointer.
        window->services = std::make_unique<PresentationServices>(*window, nullptr, clock);
        window->services->Attach();
        window->SetPresenter(std::shared_ptr<ContentPresenter>(presenter));
        window->AddChild(presenter);
        window->SetContent(ContentValue(std::static_pointer_cast<Visual>(content)));
        // No frame is run in these tests, so the content is measured and arranged by hand. This
        // gives it the area in which the press at 10, 10 has to land.
        content->Measure(Size { 100, 100 });
        content->Arrange(Rect { 0, 0, 100, 100 });
        // The handler captures the fixture and writes to its log, so events may only be raised
        // while the fixture is alive.
        content->AddHandler(Visual::PointerPressedEvent(),
            [this](LogicalObject&, RoutedEventArgs&) { log.push_back("content pressed"); });
    }

    // Builds a frame with a single left-button press and hands it to the services, the same entry
    // for live and for disposed ones.
    void Press(Point position)
    {
        PointerInputPoint point;
        point.action = PointerAction::Press;
        point.position = position;
        point.changedButton = PointerButton::Left;
        point.clickCount = 1;
        point.pointerId = 1;
        point.isPrimary = true;
        PointerInputFrame frame;
        // The frame only points at the local variable, so it is valid no longer than this call.
        frame.points = &point;
        frame.count = 1;
        window->services->ProcessPointerFrame(frame);
    }

    // The dispatcher and the clock come before the window so that they outlive it; the window's
    // destructor still disposes services that were built on both.
    Dispatcher dispatcher;
    Testing::ManualSteadyClock clock;
    std::shared_ptr<WiredInputWindow> window = std::make_shared<WiredInputWindow>(dispatcher);
    std::shared_ptr<ContentPresenter> presenter = std::make_shared<ContentPresenter>();
    std::shared_ptr<Control> content = std::make_shared<Control>();
    std::vector<std::string> log;
};

TEST_F(PresentationInputWiringTest, APointerPressReachesTheWindowsContentThroughItsServices)
{
    Press(Point { 10, 10 });

    EXPECT_EQ(log, std::vector<std::string> { "content pressed" });
}

TEST_F(PresentationInputWiringTest, TheBridgesCursorReachesTheWindowsInputRoot)
{
    // The cursor is set on the bridge, not on the window, so the recorded entry proves that the
    // bridge forwards it to the input root.
    window->services->GetInputBridge()->SetCursor(Cursor::FromStandard(3));

    ASSERT_EQ(window->cursors.size(), 1U);
    EXPECT_EQ(window->cursors[0], Cursor::FromStandard(3));
}

TEST_F(PresentationInputWiringTest, DisposedServicesIgnoreEveryInputEntry)
{
    // Disposes the services but keeps the object, so the calls below still have a valid target and
    // exercise its disposed state.
    window->services->Dispose();

    Press(Point { 10, 10 });
    KeyboardInputEvent key;
    DragInputEvent drag;
    // Starts with a value other than 0, so that the 0 checked below must have been written by the
    // call.
    drag.effects = 7;
    window->services->ProcessDragInput(drag);

    EXPECT_EQ(window->services->GetInputBridge(), nullptr);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(window->services->ProcessKeyboardInput(key), (InputDispatchResult { false, false }));
    EXPECT_EQ(drag.effects, 0);
}

} // namespace
} // namespace Tovalin
