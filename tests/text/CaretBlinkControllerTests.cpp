/*
 * Checks when the caret blink controller flips its visibility flag and calls back, using a clock
 * moved by hand. A window that is its own visual root supplies the dispatcher and the platform
 * settings, and the owner control sits below it. Each test starts the controller through the
 * fixture, advances the clock and compares the recorded flags. Changing the settings object or the
 * dispatcher flag changes what the controller finds at its next start or settings signal.
 */
#include "tovalin/text/CaretBlinkController.h"

#include "tovalin/controls/Control.h"
#include "tovalin/platform/IPlatformSettings.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/runtime/Signal.h"
#include "tovalin/text/ITextInputHost.h"

#include "tests/support/InertVisualRoot.h"
#include "tests/support/ManualDelayedCallbacks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace Tovalin {
namespace {

class BlinkTestSettings final : public IPlatformSettings {
public:
    PlatformColorValues GetColorValues() override { return {}; }
    Subscription ConnectColorValuesChanged(std::function<void(const PlatformColorValues&)>) override { return {}; }
    PlatformTextSettings GetTextSettings() override { return text; }
    Subscription ConnectTextSettingsChanged(std::function<void()> callback) override
    {
        return changed.Connect(std::move(callback));
    }

    // Tests write here directly. A write alone raises no signal, so a running controller hears of
    // it only when the test also emits the change.
    PlatformTextSettings text;
    Signal<> changed;
};

// A window with a dispatcher that hosts text input and hands out its settings.
class BlinkTestWindow final : public Control, public Testing::InertVisualRoot, public ITextInputHost {
public:
    static std::shared_ptr<BlinkTestWindow> Create()
    {
        auto window = std::make_shared<BlinkTestWindow>();
        // Attached after construction because the window passes itself as the root; the destructor
        // undoes this if it is still attached.
        window->AttachToVisualRoot(window.get());
        return window;
    }
    ~BlinkTestWindow() override
    {
        if (IsAttachedToVisualTree())
            DetachFromVisualRoot(this);
    }

    const DispatcherHandle* GetDispatcher() const override { return hasDispatcher ? &handle : nullptr; }
    std::shared_ptr<IClipboard> GetClipboard() override { return nullptr; }
    std::shared_ptr<IPlatformSettings> GetPlatformSettings() override { return settings; }
    void SetFocusedTextInputClient(TextInputClient*) override {}
    TextInputClient* GetFocusedTextInputClient() const override { return nullptr; }
    bool ShowTextContextMenu(TextInputClient&, Point) override { return false; }

    Dispatcher dispatcher;
    DispatcherHandle handle = dispatcher.GetHandle();
    bool hasDispatcher = true;
    std::shared_ptr<BlinkTestSettings> settings = std::make_shared<BlinkTestSettings>();
};

class CaretBlinkControllerTest : public ::testing::Test {
protected:
    // The owner reaches the window's dispatcher and settings only through this tree link.
    CaretBlinkControllerTest() { window->AddVisualChild(owner); }

    void Start(bool enabled, std::int32_t intervalMs, bool usePlatformInterval)
    {
        // The callback reads the flag at the moment it is called, so the list also proves that the
        // flag is changed before the callback runs.
        controller.Start(owner.get(), enabled, intervalMs, usePlatformInterval, ElementReference(owner.get()),
            [this] { shown.push_back(controller.IsCaretVisible()); });
    }

    Testing::ManualDelayedCallbacks clock;
    std::shared_ptr<BlinkTestWindow> window = BlinkTestWindow::Create();
    std::shared_ptr<Control> owner = std::make_shared<Control>();
    CaretBlinkController controller { clock.Scheduler() };
    // The flag at each callback, in order.
    std::vector<bool> shown;
};

TEST_F(CaretBlinkControllerTest, BlinksAtThePlatformIntervalShowingTheCaretFirst)
{
    // The own interval of 0 would mean a steady caret, but the platform interval is used instead.
    // Its default in these settings acts as 500 ms, as the 499 + 1 steps show.
    Start(true, 0, true);
    EXPECT_EQ(shown, (std::vector<bool> { true }));

    clock.AdvanceMilliseconds(499);
    EXPECT_EQ(shown, (std::vector<bool> { true }));
    clock.AdvanceMilliseconds(1);
    EXPECT_EQ(shown, (std::vector<bool> { true, false }));
    EXPECT_FALSE(controller.IsCaretVisible());
    // Two more flips, at 1000 ms to visible and at 1500 ms to hidden.
    clock.AdvanceMilliseconds(1000);
    EXPECT_EQ(shown, (std::vector<bool> { true, false, true, false }));
}

TEST_F(CaretBlinkControllerTest, AStartRestartsThePhaseVisibleOnTheSameTimer)
{
    Start(true, 300, false);
    clock.AdvanceMilliseconds(300);
    EXPECT_FALSE(controller.IsCaretVisible());
    const DispatcherTimer* timer = controller.GetTimer();
    ASSERT_NE(timer, nullptr);

    // 200 ms into a hidden phase of 300 ms. Without a new phase the next flip would come after 100
    // ms, well inside the 299 ms waited below.
    clock.AdvanceMilliseconds(200);
    Start(true, 300, false);
    EXPECT_TRUE(controller.IsCaretVisible());
    EXPECT_EQ(controller.GetTimer(), timer);
    clock.AdvanceMilliseconds(299);
    EXPECT_TRUE(controller.IsCaretVisible()) << "the phase starts again at the restart";
    clock.AdvanceMilliseconds(1);
    EXPECT_FALSE(controller.IsCaretVisible());
}

TEST_F(CaretBlinkControllerTest, SteadyCaretCasesCallBackOnceAndMakeNoTimer)
{
    struct Case {
        const char* name;
        bool enabled;
        std::int32_t interval;
        bool usePlatform;
        std::int64_t platformInterval;
        bool hasDispatcher;
    };
    const Case cases[] = {
        { "disabled", false, 500, false, 500, true },
        { "own interval of 0", true, 0, false, 500, true },
        { "negative platform interval", true, 500, true, -1, true },
        { "no dispatcher", true, 500, false, 500, false },
    };
    // One controller serves all the cases without a stop between them, so the record is cleared
    // before each start.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        window->settings->text.CaretBlinkInterval = c.platformInterval;
        window->hasDispatcher = c.hasDispatcher;
        Start(c.enabled, c.interval, c.usePlatform);
        // Ten intervals of 500 ms, enough to reveal a timer that should not exist.
        clock.AdvanceMilliseconds(5000);
        EXPECT_EQ(shown, (std::vector<bool> { true }));
        EXPECT_EQ(controller.GetTimer(), nullptr);
        EXPECT_EQ(clock.PendingCount(), 0u);
    }
}

TEST_F(CaretBlinkControllerTest, ClampsAHugePlatformIntervalTo32Bits)
{
    // A 64-bit value cut down to its low 32 bits would become -1 and stop the blinking. Clamping
    // gives 2147483647 ms instead, and the flip comes exactly then.
    window->settings->text.CaretBlinkInterval = std::numeric_limits<std::int64_t>::max();
    Start(true, 0, true);
    constexpr std::int64_t largest = std::numeric_limits<std::int32_t>::max();
    clock.AdvanceMilliseconds(largest - 1);
    EXPECT_TRUE(controller.IsCaretVisible());
    clock.AdvanceMilliseconds(1);
    EXPECT_FALSE(controller.IsCaretVisible());
}

TEST_F(CaretBlinkControllerTest, StopShowsTheCaretOnceAndLaterTicksDoNothing)
{
    Start(true, 100, false);
    clock.AdvanceMilliseconds(100);
    // The caret is hidden at this point, so stopping has to show it again, which adds the third
    // entry.
    controller.Stop();
    EXPECT_EQ(shown, (std::vector<bool> { true, false, true }));
    EXPECT_TRUE(controller.IsCaretVisible());
    EXPECT_EQ(controller.GetTimer(), nullptr);
    clock.AdvanceMilliseconds(1000);
    controller.Stop();
    EXPECT_EQ(shown.size(), 3u) << "the owner and callback are forgotten";
}

TEST_F(CaretBlinkControllerTest, AnOwnerOutsideATreeKeepsTheCaretVisible)
{
    auto detached = std::make_shared<Control>();
    controller.Start(detached.get(), true, 100, false, ElementReference(detached.get()),
        [this] { shown.push_back(controller.IsCaretVisible()); });
    clock.AdvanceMilliseconds(1000);
    EXPECT_EQ(shown, (std::vector<bool> { true }));
    EXPECT_EQ(controller.GetTimer(), nullptr);
}

TEST_F(CaretBlinkControllerTest, ADeadOwnerIsNeverCalledBack)
{
    Start(true, 100, false);
    // The window holds a reference to its child as well, so the owner dies only once both this
    // link and the fixture's pointer are gone.
    window->RemoveVisualChild(owner);
    owner.reset();
    clock.AdvanceMilliseconds(1000);
    EXPECT_EQ(clock.PendingCount(), 0u) << "the first tick after its death ends the blinking";
    // Stopping would normally call back to show the caret, but with the owner dead the record
    // keeps its single entry.
    controller.Stop();
    EXPECT_EQ(shown, (std::vector<bool> { true }));
}

TEST_F(CaretBlinkControllerTest, APlatformChangeShowsTheCaretAndTakesTheNewInterval)
{
    Start(true, 0, true);
    clock.AdvanceMilliseconds(500);
    EXPECT_FALSE(controller.IsCaretVisible());

    window->settings->text.CaretBlinkInterval = 200;
    // The signal carries no values, so the controller has to read the settings again. The new
    // interval must therefore be stored before the signal is emitted.
    window->settings->changed.Emit();
    EXPECT_TRUE(controller.IsCaretVisible());
    EXPECT_EQ(shown.back(), true);
    // The new phase of 200 ms counts from the signal, not from the last flip.
    clock.AdvanceMilliseconds(200);
    EXPECT_FALSE(controller.IsCaretVisible());

    window->settings->text.CaretBlinkInterval = 0;
    window->settings->changed.Emit();
    EXPECT_TRUE(controller.IsCaretVisible());
    EXPECT_EQ(controller.GetTimer(), nullptr) << "0 turns blinking off";

    controller.Stop();
    window->settings->text.CaretBlinkInterval = 100;
    window->settings->changed.Emit();
    EXPECT_EQ(controller.GetTimer(), nullptr) << "a stopped controller no longer follows the platform";
}

} // namespace
} // namespace Tovalin
