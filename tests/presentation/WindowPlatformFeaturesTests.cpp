/*
 * Drives a Window against fake backends and checks both directions of traffic: settings pushed
 * down to the backend's features, and backend reports turned into window properties and events.
 * The fixture attaches a fake to the window's session without an application; tests then read the
 * fake's call log and fields, or fire its Send methods and read the window. A bare fake shows what
 * remains when the features are missing. Two tests cover the services reached through the window,
 * without and with an application, and the last ones check which calls are bound to the window's
 * thread.
 */
#include "tovalin/presentation/Window.h"

#include "tests/support/ExceptionMessage.h"
#include "tests/support/FakeDisplayService.h"
#include "tests/support/FakePlatformBackend.h"
#include "tests/support/FakeWindowBackend.h"
#include "tovalin/platform/ILauncher.h"
#include "tovalin/presentation/NativePointerCaptureTracker.h"
#include "tovalin/presentation/Overlay.h"
#include "tovalin/controls/Popup.h"
#include "tovalin/controls/PopupPlacement.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/rendering/Bitmap.h"
#include "tovalin/runtime/ApplicationBase.h"
#include "tovalin/runtime/DesktopIcon.h"
#include "tovalin/platform/PlatformServiceFallbacks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Tovalin {
namespace {

using Testing::BareFakeWindowBackend;
using Testing::FakeTextInputMethodBackend;
using Testing::FakeWindowBackend;

// Input capability changes are raised for subclasses only.
class CapabilityWatchingWindow : public Window {
public:
    // Gives tests a way to connect to an event they could not reach from outside the class. The
    // tests keep the returned Subscription in a local for as long as they expect reports.
    Subscription WatchInputCapabilities(std::function<void(Window&, const InputCapabilities&)> callback)
    {
        return m_inputCapabilitiesChanged.Connect(std::move(callback));
    }
};

// A window realized on a fake backend the test keeps reading, without an
// application: the window's session takes the backend directly.
class FeaturesWindowTest : public ::testing::Test {
protected:
    // Takes the session through attach, commit and publish, in that order, before a test uses it.
    // Backend is deduced when an object is passed, as with BareFakeWindowBackend; with no argument
    // the full fake is built. The backend is moved into the window, so the returned reference is
    // good only while the window's session keeps it alive.
    template <class Backend = FakeWindowBackend>
    Backend& Realize(std::unique_ptr<Backend> made = std::make_unique<Backend>())
    {
        // This reference and the text input pointer must be taken before the moves below, which
        // leave both unique_ptrs empty.
        Backend& backend = *made;
        auto textInput = std::make_unique<FakeTextInputMethodBackend>();
        m_textInput = textInput.get();
        // EXPECT and not ASSERT, because a failing ASSERT returns without a value and this
        // function has to return a reference. A failed attach is therefore reported, but the steps
        // after it still run.
        EXPECT_TRUE(window->AttachBackend(std::move(made), std::move(textInput), m_device, 0));
        window->CommitBackendSession();
        window->PublishBackendSession();
        return backend;
    }

    // The names of the calls the backend received after the mark.
    static std::vector<std::string> CallsSince(const BareFakeWindowBackend& backend, std::size_t mark)
    {
        // The mark is the log's size at an earlier moment: with a mark of 3 and five entries now,
        // the result is entries 3 and 4. It relies on the log only growing, since a mark beyond
        // the end would make an invalid range.
        return std::vector<std::string>(backend.calls->begin() + static_cast<std::ptrdiff_t>(mark), backend.calls->end());
    }

    // Valid only after Realize; until then the pointer is null.
    FakeTextInputMethodBackend& TextInput() { return *m_textInput; }

    // Declared before the window so that it is destroyed after the fixture's hold on the window is
    // released, as members go in reverse order and the session was attached with this device.
    Testing::FakeWindowRenderDevice m_device;
    std::shared_ptr<CapabilityWatchingWindow> window = std::make_shared<CapabilityWatchingWindow>();

private:
    // Not owned here: the object was handed to the window in Realize.
    FakeTextInputMethodBackend* m_textInput = nullptr;
};

// Makes an icon of one opaque white bitmap, 16 * 16 * 4 = 1024 bytes of 0xFF. Tests compare the
// shared pointer and not the pixels, so the icon must come back as the very same object.
std::shared_ptr<DesktopIcon> FeaturesTestIcon()
{
    const std::int32_t side = 16;
    auto bitmap = std::make_shared<Bitmap>(PixelSize {side, side}, Bitmap::FormatBgra8888,
        std::vector<std::uint8_t>(static_cast<std::size_t>(side) * side * 4, 0xFF), 0);
    return std::make_shared<DesktopIcon>(std::vector<std::shared_ptr<Bitmap>> {bitmap});
}

// The support tests loop over this list, so a feature added to the enumeration is not checked
// until it is added here as well.
constexpr WindowPlatformFeature AllWindowFeatures[] = {
    WindowPlatformFeature::Positioning, WindowPlatformFeature::Taskbar, WindowPlatformFeature::Topmost,
    WindowPlatformFeature::Raise, WindowPlatformFeature::DesktopOverlay, WindowPlatformFeature::InputPassthrough,
    WindowPlatformFeature::Icon, WindowPlatformFeature::NativeMenu, WindowPlatformFeature::Transparency,
    WindowPlatformFeature::DecorationNegotiation, WindowPlatformFeature::NonClientHitTest,
    WindowPlatformFeature::NonClientPointerPress, WindowPlatformFeature::SystemMenu,
    WindowPlatformFeature::FrameTheme, WindowPlatformFeature::Exposure, WindowPlatformFeature::DisplayAssociation,
    WindowPlatformFeature::Activation, WindowPlatformFeature::PointerActivationObserver,
    WindowPlatformFeature::NativeControlHost, WindowPlatformFeature::PointerCapture,
    WindowPlatformFeature::FrameClock, WindowPlatformFeature::GpuOptions, WindowPlatformFeature::Automation,
    WindowPlatformFeature::DragDrop, WindowPlatformFeature::OutsidePointerPress,
    WindowPlatformFeature::HiddenPresentation, WindowPlatformFeature::PopupSurface,
    WindowPlatformFeature::PopupPositioner, WindowPlatformFeature::EmbeddedSurface,
};

// Without a backend the queries must answer with nothing, and not throw: no feature, no position,
// no mapping and no display.
TEST_F(FeaturesWindowTest, AWindowNeverShownSupportsNothing)
{
    for (WindowPlatformFeature feature : AllWindowFeatures)
        EXPECT_FALSE(window->SupportsFeature(feature)) << static_cast<int>(feature);
    EXPECT_EQ(window->GetPlatformCapabilities(), WindowPlatformCapabilities {});
    EXPECT_FALSE(window->GetActualPosition());
    EXPECT_FALSE(window->ClientToScreen(Point {1, 2}));
    EXPECT_FALSE(window->ShowSystemMenu(Point {}));
    EXPECT_FALSE(window->TryPositionPopup(PopupPlacementRequest {}));
    EXPECT_EQ(window->GetNativeHandleString(), "");
    EXPECT_FALSE(window->GetCurrentDisplay());
}

TEST_F(FeaturesWindowTest, FeaturesAreThoseTheBackendImplements)
{
    FakeWindowBackend& backend = Realize();
    for (WindowPlatformFeature feature : AllWindowFeatures) {
        // The fake's embedded surface flag is off at first, so this is the one listed feature
        // expected to be missing.
        const bool expected = feature != WindowPlatformFeature::EmbeddedSurface;
        EXPECT_EQ(window->SupportsFeature(feature), expected) << static_cast<int>(feature);
    }
    // The embedded surface counts only when the feature says it works here.
    backend.embeddedSurfaceSupported = true;
    // The flag was set after the window was realized, so the answer must follow the backend's
    // present state and not a result fixed at attachment.
    EXPECT_TRUE(window->SupportsFeature(WindowPlatformFeature::EmbeddedSurface));
    // The list above has 29 entries; a number cast to the enumeration that names no supported
    // feature must give false, even with everything switched on.
    EXPECT_FALSE(window->SupportsFeature(static_cast<WindowPlatformFeature>(29)));

    WindowPlatformCapabilities everything {true, true, true, true, true, true, true, true, true, true, true, true,
        true, true, true, true};
    EXPECT_EQ(window->GetPlatformCapabilities(), everything);
    EXPECT_EQ(window->GetNativeHandleString(), "fake-window");
}

// With no feature to receive them, the setters must neither throw nor call the backend. Getters
// for requested values return what was stored, while those for actual values stay at their empty
// answers.
TEST_F(FeaturesWindowTest, ABackendWithoutFeaturesKeepsEverySettingStored)
{
    BareFakeWindowBackend& backend = Realize(std::make_unique<BareFakeWindowBackend>());
    // Taken after Realize, so calls made while the session was being set up are not counted.
    const std::size_t mark = backend.calls->size();
    auto icon = FeaturesTestIcon();

    window->SetShowInTaskbar(false);
    window->SetDesktopOverlay(true);
    window->SetInputPassthrough(true);
    window->SetActivatable(false);
    window->SetIcon(icon);
    window->SetPosition(ScreenPoint {"display-2", 5, 6});
    window->SetOutsidePointerPressHandler([] {});
    window->SetTransparencyLevels({static_cast<WindowTransparencyLevel>(2)});
    window->Raise();

    EXPECT_EQ(CallsSince(backend, mark), std::vector<std::string> {});
    EXPECT_FALSE(window->GetShowInTaskbar());
    // Nothing here sets this flag directly; turning the desktop overlay on turns top-most on too,
    // and that coupling holds without backend support.
    EXPECT_TRUE(window->GetTopmost());
    EXPECT_TRUE(window->GetDesktopOverlay());
    EXPECT_TRUE(window->GetInputPassthrough());
    EXPECT_FALSE(window->GetActivatable());
    EXPECT_EQ(window->GetIcon(), icon);
    EXPECT_EQ(window->GetPosition(), (ScreenPoint {"display-2", 5, 6}));
    // The wanted level is only a request. Nothing granted it, so the level in force stays None.
    EXPECT_EQ(window->GetActualTransparencyLevel(), WindowTransparencyLevel::None);
    EXPECT_EQ(window->GetPlatformCapabilities(), WindowPlatformCapabilities {});
    EXPECT_FALSE(window->GetActualPosition());
    EXPECT_FALSE(window->ShowSystemMenu(Point {}));
    EXPECT_FALSE(window->TryPositionPopup(PopupPlacementRequest {}));
}

// Each setting of a realized window goes at once to its feature; the
// top-most and desktop-overlay flags move together.
TEST_F(FeaturesWindowTest, EachSettingReachesItsFeature)
{
    FakeWindowBackend& backend = Realize();
    // Each case makes one change, gives the exact ordered list of backend calls it must cause, and
    // then checks the resulting state.
    struct Case {
        const char* name;
        std::function<void()> change;
        std::vector<std::string> calls;
        std::function<bool()> applied;
    };
    auto icon = FeaturesTestIcon();
    // The cases share one window, and each starts from the state the last one left, so their order
    // matters. Turning the overlay on raises both flags and turning top-most off drops both, with
    // two calls each. Top-most on leaves the overlay off, and overlay off leaves top-most on, with
    // one call each; that last call is made even though the overlay was already off. Clearing the
    // position calls nothing, so the fake keeps its old place. The popup positioner answers false,
    // yet the request must still have reached it.
    const Case cases[] = {
        {"taskbar", [&] { window->SetShowInTaskbar(false); }, {"SetShowInTaskbar"},
            [&] { return backend.showInTaskbar == false && !window->GetShowInTaskbar(); }},
        {"overlay on", [&] { window->SetDesktopOverlay(true); }, {"SetTopmost", "SetDesktopOverlay"},
            [&] { return backend.topmost == true && backend.desktopOverlay == true && window->GetTopmost(); }},
        {"topmost off", [&] { window->SetTopmost(false); }, {"SetTopmost", "SetDesktopOverlay"},
            [&] { return backend.topmost == false && backend.desktopOverlay == false && !window->GetDesktopOverlay(); }},
        {"topmost on", [&] { window->SetTopmost(true); }, {"SetTopmost"},
            [&] { return backend.topmost == true && !window->GetDesktopOverlay(); }},
        {"overlay off", [&] { window->SetDesktopOverlay(false); }, {"SetDesktopOverlay"},
            [&] { return backend.desktopOverlay == false && window->GetTopmost(); }},
        {"passthrough", [&] { window->SetInputPassthrough(true); }, {"SetInputPassthrough"},
            [&] { return backend.inputPassthrough == true; }},
        {"activatable", [&] { window->SetActivatable(false); }, {"SetActivatable"},
            [&] { return backend.activatable == false; }},
        {"icon", [&] { window->SetIcon(icon); }, {"SetIcon"}, [&] { return backend.icon == icon; }},
        {"position", [&] { window->SetPosition(ScreenPoint {"display-1", 40, 30}); }, {"SetPosition"},
            [&] { return window->GetActualPosition() == ScreenPoint {"display-1", 40, 30}; }},
        {"clearing the position", [&] { window->SetPosition(std::nullopt); }, {},
            [&] { return !window->GetPosition() && backend.position.has_value(); }},
        {"raise", [&] { window->Raise(); }, {"Raise"}, [&] { return backend.raises == 1; }},
        {"move drag", [&] { window->BeginMoveDrag(); }, {"BeginMoveDrag"}, [&] { return backend.moveDrags == 1; }},
        {"system menu", [&] { EXPECT_TRUE(window->ShowSystemMenu(Point {3, 4})); }, {"ShowSystemMenu"},
            [&] { return backend.systemMenuPoints == std::vector<Point> {Point {3, 4}}; }},
        {"popup positioner", [&] { EXPECT_FALSE(window->TryPositionPopup(PopupPlacementRequest {})); },
            {"PositionPopup"}, [&] { return backend.popupPlacements.size() == 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Marked anew for each case, so that calls of earlier cases do not appear in the
        // comparison.
        const std::size_t mark = backend.calls->size();
        c.change();
        EXPECT_EQ(CallsSince(backend, mark), c.calls);
        EXPECT_TRUE(c.applied());
    }
}

// The setters run while there is no backend, so the window has to keep the values and replay them
// during attachment. The checks read the fake's final fields and not its log, which leaves the
// order of the replay open.
TEST_F(FeaturesWindowTest, SettingsMadeBeforeRealizationReachTheNewBackend)
{
    auto icon = FeaturesTestIcon();
    window->SetShowInTaskbar(false);
    window->SetDesktopOverlay(true);
    window->SetInputPassthrough(true);
    window->SetActivatable(false);
    window->SetIcon(icon);
    window->SetPosition(ScreenPoint {"display-1", 100, 50});
    int outsidePresses = 0;
    window->SetOutsidePointerPressHandler([&outsidePresses] { ++outsidePresses; });

    FakeWindowBackend& backend = Realize();

    EXPECT_EQ(backend.showInTaskbar, false);
    EXPECT_EQ(backend.topmost, true);
    EXPECT_EQ(backend.desktopOverlay, true);
    EXPECT_EQ(backend.inputPassthrough, true);
    EXPECT_EQ(backend.activatable, false);
    EXPECT_EQ(backend.icon, icon);
    EXPECT_EQ(backend.position, (ScreenPoint {"display-1", 100, 50}));
    // Firing a press is what shows that the handler stored before realization was connected to the
    // new backend.
    backend.SendOutsidePointerPress();
    EXPECT_EQ(outsidePresses, 1);
}

// A position set on a realized window is merely stored if the backend cannot place it, as an
// earlier test shows. One set beforehand is stricter: attaching such a backend must throw.
TEST_F(FeaturesWindowTest, AnExplicitPositionNeedsABackendThatCanPlaceTheWindow)
{
    window->SetPosition(ScreenPoint {"display-1", 100, 50});
    auto textInput = std::make_unique<FakeTextInputMethodBackend>();
    // The attach is called directly instead of through Realize, so that the exception is caught
    // around that call and its full text can be compared.
    EXPECT_EQ(Testing::ExceptionMessageOf<std::logic_error>([&] {
        window->AttachBackend(std::make_unique<BareFakeWindowBackend>(), std::move(textInput), m_device, 0);
    }),
        "The active window backend does not support explicit positioning.");
}

TEST_F(FeaturesWindowTest, TheOutsidePressHandlerCanBeReplacedAndCleared)
{
    FakeWindowBackend& backend = Realize();
    std::vector<int> presses;
    window->SetOutsidePointerPressHandler([&presses] { presses.push_back(1); });
    backend.SendOutsidePointerPress();
    // Setting a handler replaces the earlier one and does not add to it, so the second press
    // records 2 alone and the list ends as 1, 2.
    window->SetOutsidePointerPressHandler([&presses] { presses.push_back(2); });
    backend.SendOutsidePointerPress();
    // An empty function clears the handler. The third press must add nothing, and the backend sees
    // a separate clear call as the last entry in its log.
    window->SetOutsidePointerPressHandler({});
    backend.SendOutsidePointerPress();

    EXPECT_EQ(presses, (std::vector<int> {1, 2}));
    EXPECT_EQ(backend.calls->back(), "SetOutsidePointerPressHandler:clear");
}

// The switch filters what is offered, not what is stored. While it is off the backend gets an
// empty list, and the window still returns the levels that were asked for.
TEST_F(FeaturesWindowTest, TransparencyEffectsSwitchDecidesWhatTheBackendIsOffered)
{
    FakeWindowBackend& backend = Realize();
    const std::vector<WindowTransparencyLevel> wanted {
        static_cast<WindowTransparencyLevel>(3), static_cast<WindowTransparencyLevel>(1)};
    std::vector<WindowTransparencyLevel> raised;
    Subscription subscription = window->SubscribeTransparencyLevelChanged(
        [&raised](Window&, WindowTransparencyLevel level) { raised.push_back(level); });

    window->SetTransparencyEffectsEnabled(false);
    // Sets the level the fake holds as granted; the window's actual level is compared with it
    // below.
    backend.transparencyLevel = static_cast<WindowTransparencyLevel>(3);
    window->SetTransparencyLevels(wanted);
    EXPECT_EQ(backend.transparencyHints, std::vector<WindowTransparencyLevel> {});
    EXPECT_EQ(window->GetTransparencyLevels(), wanted);

    // Turning the switch on must offer the stored levels again by itself, with no new call to
    // SetTransparencyLevels.
    window->SetTransparencyEffectsEnabled(true);
    EXPECT_EQ(backend.transparencyHints, wanted);
    EXPECT_EQ(window->GetActualTransparencyLevel(), static_cast<WindowTransparencyLevel>(3));

    // The same level again, from the setter or a report, is no change.
    window->SetTransparencyLevels(wanted);
    backend.SendTransparencyChanged(static_cast<WindowTransparencyLevel>(3));
    // Only this report differs from the level in force, so subscribers hear of two changes in all:
    // the granted level once, then None.
    backend.SendTransparencyChanged(WindowTransparencyLevel::None);
    EXPECT_EQ(raised, (std::vector<WindowTransparencyLevel> {static_cast<WindowTransparencyLevel>(3),
                          WindowTransparencyLevel::None}));
}

TEST_F(FeaturesWindowTest, WindowStateRequestsAndReports)
{
    FakeWindowBackend& backend = Realize();
    std::vector<WindowState> changes;
    std::vector<WindowStateRequestFailure> failures;
    Subscription changed = window->SubscribeWindowStateChanged(
        [&changes](Window&, WindowState state) { changes.push_back(state); });

    // The return value is the state in force, not the one asked for. The backend already has the
    // request for Maximized, but the window stays Normal until the backend reports the change.
    EXPECT_EQ(window->SetWindowState(WindowState::Maximized), WindowState::Normal);
    EXPECT_EQ(backend.windowState, WindowState::Maximized);
    backend.SendWindowState(WindowState::Maximized);
    // The second identical report must not reach subscribers, so the list of changes holds
    // Maximized once.
    backend.SendWindowState(WindowState::Maximized);
    EXPECT_EQ(window->GetWindowState(), WindowState::Maximized);

    // Asking again for what is asked and in force changes nothing below.
    const std::size_t mark = backend.calls->size();
    EXPECT_EQ(window->SetWindowState(WindowState::Maximized), WindowState::Maximized);
    EXPECT_EQ(CallsSince(backend, mark), std::vector<std::string> {});

    // A refused request reports the state the platform kept.
    EXPECT_EQ(window->SetWindowState(WindowState::FullScreen), WindowState::Maximized);
    // The first state is the refused request and the second is what the platform kept. The window
    // goes from Maximized to Normal and raises that as an ordinary state change.
    backend.SendWindowStateRequestFailed({WindowState::FullScreen, WindowState::Normal});
    EXPECT_EQ(window->GetWindowState(), WindowState::Normal);
    // A refusal does not roll the request back: the requested state and the state in force may
    // differ from here on.
    EXPECT_EQ(window->GetRequestedWindowState(), WindowState::FullScreen);
    EXPECT_EQ(changes, (std::vector<WindowState> {WindowState::Maximized, WindowState::Normal}));
}

TEST_F(FeaturesWindowTest, DpiReportsAreSanitisedAndPublishedOnlyWhenTheyChange)
{
    FakeWindowBackend& backend = Realize();
    std::vector<std::pair<DpiScale, DpiScale>> changes;
    Subscription subscription = window->SubscribePropertyChanged(
        Window::DpiScaleProperty(), [&changes](const PropertyChangedEventArgs& args) {
            changes.emplace_back(args.oldValue.Unbox<DpiScale>(), args.newValue.Unbox<DpiScale>());
        });
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // Of four reports only two are changes. The first moves the scale from 1, 1 to 2, 1.5 and the
    // second repeats it. In the third, zero and NaN each become 1, which gives 1, 1. The fourth,
    // negative and infinite, also becomes 1, 1 and so equals the scale already in force.
    backend.SendDpiChanged({2.0, 1.5});
    backend.SendDpiChanged({2.0, 1.5});
    backend.SendDpiChanged({0.0, nan});
    backend.SendDpiChanged({-1.0, std::numeric_limits<double>::infinity()});

    // ASSERT, because the lines below index the list and must not run if it is shorter.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0], (std::pair<DpiScale, DpiScale> {{1.0, 1.0}, {2.0, 1.5}}));
    EXPECT_EQ(changes[1], (std::pair<DpiScale, DpiScale> {{2.0, 1.5}, {1.0, 1.0}}));
    EXPECT_EQ(window->GetDpiScale(), (DpiScale {1.0, 1.0}));
}

TEST_F(FeaturesWindowTest, ExposureDisplayPositionAndCapabilityReportsReachTheWindow)
{
    FakeWindowBackend& backend = Realize();
    std::vector<bool> exposures;
    Subscription exposure = window->SubscribePropertyChanged(
        Window::IsPlatformExposedProperty(),
        [&exposures](const PropertyChangedEventArgs& args) { exposures.push_back(args.newValue.Unbox<bool>()); });
    int displayChanges = 0;
    Subscription display = window->SubscribeDisplayChanged([&displayChanges](Window&) { ++displayChanges; });
    std::vector<ScreenPoint> moves;
    Subscription moved
        = window->SubscribePositionChanged([&moves](Window&, const ScreenPoint& point) { moves.push_back(point); });
    std::vector<InputCapabilities> capabilities;
    Subscription inputs = window->WatchInputCapabilities(
        [&capabilities](Window&, const InputCapabilities& value) { capabilities.push_back(value); });

    // The starting value is read and not assumed. Reporting the same value must publish nothing,
    // and the opposite value must publish exactly once.
    const bool exposedAtStart = window->GetIsPlatformExposed();
    backend.SendExposureChanged(exposedAtStart);
    backend.SendExposureChanged(!exposedAtStart);
    EXPECT_EQ(exposures, std::vector<bool> {!exposedAtStart});

    // The display's arrival and its loss each count once, and the repeat of each is dropped, which
    // gives two changes.
    backend.SendDisplayChanged(std::string("display-2"));
    backend.SendDisplayChanged(std::string("display-2"));
    backend.SendDisplayChanged(std::nullopt);
    backend.SendDisplayChanged(std::nullopt);
    EXPECT_EQ(displayChanges, 2);
    EXPECT_FALSE(window->GetDisplayId());

    // The request raises no event of its own: only the reported 9, 8 appears among the moves. The
    // report in turn leaves the requested 1, 2 untouched.
    window->SetPosition(ScreenPoint {"display-1", 1, 2});
    backend.SendPositionChanged(ScreenPoint {"display-1", 9, 8});
    EXPECT_EQ(moves, std::vector<ScreenPoint> {(ScreenPoint {"display-1", 9, 8})});
    EXPECT_EQ(window->GetPosition(), (ScreenPoint {"display-1", 1, 2})) << "the request stays";

    // The device report carries no values, so the fakes must be changed before it is sent. The
    // window then reads the pointer kinds from the window backend and the text input value from
    // the text input backend, and raises both in a single event.
    backend.inputCapabilities.pointerKinds = 5;
    TextInput().capabilities = 0x21;
    backend.SendInputDevicesChanged();
    ASSERT_EQ(capabilities.size(), 1u);
    EXPECT_EQ(capabilities[0].pointerKinds, 5);
    EXPECT_EQ(capabilities[0].textInput, 0x21);
}

// The fake maps coordinates one to one, so 3, 4 comes back unchanged; what matters is which
// display is named and who is asked.
TEST_F(FeaturesWindowTest, ScreenMappingGoesThroughThePositioningFeature)
{
    FakeWindowBackend& backend = Realize();
    backend.displayId = "display-1";
    EXPECT_EQ(window->ClientToScreen(Point {3, 4}), (ScreenPoint {"display-1", 3, 4}));
    EXPECT_EQ(window->ScreenToClient(ScreenPoint {"display-1", 3, 4}), (Point {3, 4}));
    // The backend knows every display's origin and scale, the window only its own.
    EXPECT_EQ(window->ScreenToClient(ScreenPoint {"display-2", 3, 4}), (Point {3, 4})) << "another display";
    // Both conversions must reach the backend, the one for the window's own display as well as the
    // one for the other display.
    EXPECT_EQ(std::count(backend.calls->begin(), backend.calls->end(), std::string("DisplayToClient")), 2);
}

TEST_F(FeaturesWindowTest, TheElementCursorReachesTheBackendOncePerChange)
{
    FakeWindowBackend& backend = Realize();
    const Cursor hand = Cursor::FromStandard(5);
    const auto cursorCalls = [&backend] {
        return std::count(backend.calls->begin(), backend.calls->end(), std::string("SetCursor"));
    };
    // Realization may already have set a cursor, so the counts below are relative to this one.
    const auto before = cursorCalls();

    window->SetCursor(hand);
    window->SetCursor(hand);
    // The second call passes the same cursor and must be swallowed before it reaches the backend.
    EXPECT_EQ(cursorCalls(), before + 1);
    EXPECT_EQ(backend.cursor, hand);

    // Closing and deactivation put the default arrow back.
    window->ResetInputCursor();
    EXPECT_EQ(backend.cursor, Cursor {});
    window->SetCursor(hand);
    // Hand, reset and hand again make three calls. The reset must also replace the remembered
    // cursor, or the last request would look like a repeat and the arrow would stay.
    EXPECT_EQ(cursorCalls(), before + 3);
}

TEST_F(FeaturesWindowTest, StaleNativeCaptureLossesAreDropped)
{
    FakeWindowBackend& backend = Realize();
    // Only an identity for the device; there is no object behind the address.
    auto* device = reinterpret_cast<InputDeviceHandle>(0x10);
    window->SetPlatformPointerCapture(device, 7, PointerType::Pen, true, 1);
    ASSERT_EQ(backend.captureRequests.size(), 1u);
    NativePointerCaptureTracker& tracker = window->GetPointerCaptureTracker();
    const std::uint64_t token = tracker.GetPublishedToken();
    // Zero is what the tracker publishes when nothing is captured, as the last check shows, so a
    // live capture must have another value.
    ASSERT_NE(token, 0u);

    // Sends a capture loss as a frame of one point. The frame only points at the local variable,
    // so it has to be consumed before SendPointerFrame returns.
    const auto sendLoss = [&](std::uint64_t lossToken, std::int32_t pointerId) {
        PointerInputPoint loss;
        loss.action = PointerAction::CaptureLost;
        loss.pointerId = pointerId;
        loss.pointerType = PointerType::Pen;
        loss.captureToken = lossToken;
        PointerInputFrame frame;
        frame.header.deviceHandle = device;
        frame.points = &loss;
        frame.count = 1;
        backend.SendPointerFrame(frame);
    };
    // Each of these two has one wrong part: the first a token that was not issued, the second
    // another pointer's id. Neither may end the capture; only the loss with both right does.
    sendLoss(token + 1, 7);
    sendLoss(token, 8);
    EXPECT_TRUE(tracker.IsCaptured()) << "losses of other captures change nothing";
    sendLoss(token, 7);
    EXPECT_FALSE(tracker.IsCaptured());
    EXPECT_EQ(tracker.GetPublishedToken(), 0u);
}

// Raw input names the default device with a null handle and id 0, and the
// pointer's capture request with the ids pointers store (1): they match.
TEST_F(FeaturesWindowTest, ACaptureLossOfTheDefaultDeviceMatchesItsCapture)
{
    FakeWindowBackend& backend = Realize();
    // The capture uses handle 1 and pointer id 1. The loss below leaves the frame's handle at its
    // default and uses id 0, so the two match only if the window brings both to the same form
    // before comparing.
    auto* defaultHandle = reinterpret_cast<InputDeviceHandle>(std::uintptr_t {1});
    window->SetPlatformPointerCapture(defaultHandle, 1, PointerType::Mouse, true, 1);
    NativePointerCaptureTracker& tracker = window->GetPointerCaptureTracker();
    ASSERT_TRUE(tracker.IsCaptured());

    PointerInputPoint loss;
    loss.action = PointerAction::CaptureLost;
    loss.pointerId = 0;
    // The token still has to be the current one; only the device and the pointer are written
    // differently.
    loss.captureToken = tracker.GetPublishedToken();
    PointerInputFrame frame;
    frame.points = &loss;
    frame.count = 1;
    backend.SendPointerFrame(frame);
    EXPECT_FALSE(tracker.IsCaptured());
}

TEST_F(FeaturesWindowTest, OverlaysOpenAndCloseThroughTheWindow)
{
    Realize();
    auto overlay = std::make_shared<Overlay>();
    int closingAsked = 0;
    Subscription closing = overlay->SubscribeClosing([&closingAsked](Overlay&, bool& cancel) {
        ++closingAsked;
        // Refuses the first request only, when the count is 1, and would let a second one through.
        cancel = closingAsked == 1;
    });

    // A copy of the shared pointer is passed, so the test keeps its own hold on the overlay after
    // it closes.
    ASSERT_TRUE(window->OpenOverlay(std::shared_ptr<Overlay>(overlay), nullptr));
    EXPECT_TRUE(overlay->GetIsOpen());
    window->DismissOverlay(*overlay);
    EXPECT_TRUE(overlay->GetIsOpen()) << "dismissal asks, and the first answer refuses";
    // This close must not ask. Since a second request would have been allowed anyway, the closed
    // state alone does not prove it; the count staying at 1 does.
    window->CloseOverlay(*overlay, false);
    EXPECT_FALSE(overlay->GetIsOpen());
    EXPECT_EQ(closingAsked, 1);
}

TEST_F(FeaturesWindowTest, PopupsOpenAndCloseThroughTheWindow)
{
    Realize();
    auto popup = std::make_shared<Popup>();
    popup->SetHostKind(PopupHostKind::PopupLayerOnly);
    int closingAsked = 0;
    Subscription closing = popup->SubscribeCloseRequested([&closingAsked](Popup&, PopupCloseRequestedEventArgs& args) {
        ++closingAsked;
        // As with overlays, only the first request is refused, so the count at the end tells
        // whether ClosePopup asked again.
        args.Cancel = closingAsked == 1;
    });

    ASSERT_TRUE(window->OpenPopup(std::shared_ptr<Popup>(popup), nullptr));
    EXPECT_TRUE(popup->GetIsOpen());
    window->DismissPopup(*popup);
    EXPECT_TRUE(popup->GetIsOpen()) << "dismissal asks, and the first answer refuses";
    window->ClosePopup(*popup, false);
    EXPECT_FALSE(popup->GetIsOpen());
    EXPECT_EQ(closingAsked, 1);
}

// A press on the window's frame is outside its content: it light-dismisses
// the window's topmost popup, as any outside press does.
TEST_F(FeaturesWindowTest, APressOnTheFrameLightDismissesTheTopmostPopup)
{
    FakeWindowBackend& backend = Realize();
    auto sticky = std::make_shared<Popup>();
    sticky->SetHostKind(PopupHostKind::PopupLayerOnly);
    sticky->SetIsLightDismissEnabled(false);
    ASSERT_TRUE(window->OpenPopup(std::shared_ptr<Popup>(sticky), nullptr));
    backend.SendNonClientPointerPress();
    EXPECT_TRUE(sticky->GetIsOpen()) << "light dismissal is off";

    // Light dismissal is left at its default here, and the popup is opened last, which puts it
    // above the sticky one. One press closes it and must leave the popup beneath open.
    auto dismissable = std::make_shared<Popup>();
    dismissable->SetHostKind(PopupHostKind::PopupLayerOnly);
    ASSERT_TRUE(window->OpenPopup(std::shared_ptr<Popup>(dismissable), nullptr));
    backend.SendNonClientPointerPress();
    EXPECT_FALSE(dismissable->GetIsOpen());
    EXPECT_TRUE(sticky->GetIsOpen());
    // No press can close this popup, so it is closed by hand before the fixture goes away.
    window->ClosePopup(*sticky, false);
}

// The window is realized so that the application is the only thing missing. Each host must then
// give its fallback: a status, the shared empty clipboard, or null.
TEST_F(FeaturesWindowTest, WithoutAnApplicationTheHostsAnswerTheirFallbacks)
{
    Realize();
    EXPECT_EQ(window->Launch("https://example.com/"), 1);
    EXPECT_EQ(window->GetClipboard(), EmptyClipboard::Instance());
    EXPECT_EQ(window->GetPlatformSettings(), nullptr);
    EXPECT_EQ(window->GetStorageProvider(), nullptr);
    EXPECT_FALSE(window->GetCurrentDisplay());
}

// Records what it is asked to open and answers a fixed status.
class FeaturesTestLauncher final : public ILauncher {
public:
    std::vector<std::string> opened;
    // Differs from the 1 that Launch gives without an application, so a 7 shows that the answer
    // came from this launcher.
    std::int32_t status = 7;

    std::int32_t GetAvailability() override { return 0; }
    std::int32_t OpenUri(const std::string& uri) override
    {
        opened.push_back(uri);
        return status;
    }
    std::int32_t OpenFile(const std::string&) override { return status; }
    std::int32_t RevealInFileManager(const std::string&) override { return status; }
};

// The fixture is not used, as it creates its window before the test body runs. Here the
// application comes first and, being an earlier local, is destroyed after this function lets go of
// the window.
TEST(WindowPlatformHosts, TheActiveApplicationsServicesServeTheWindow)
{
    auto platform = std::make_unique<Testing::FakePlatformBackend>();
    auto displays = std::make_shared<Testing::FakeDisplayService>();
    displays->displays.push_back(
        Testing::FakeDisplayService::MakeDisplay("display-2", {1280, 720}, {0, 0, 1280, 680}));
    auto launcher = std::make_shared<FeaturesTestLauncher>();
    auto windowClipboard = std::make_shared<EmptyClipboard>();
    // The services have to be in place before the platform backend is moved into the options and
    // handed to the application.
    platform->displayService = displays;
    platform->launcher = launcher;
    platform->windowClipboard = windowClipboard;
    ApplicationOptions options;
    options.identity = {"com.example.features", "", "", ""};
    options.platformBackend = std::move(platform);
    options.platformColorsWaitMs = 50;
    ApplicationBase application(std::move(options));

    Testing::FakeWindowRenderDevice device;
    auto window = std::make_shared<Window>();
    auto backend = std::make_unique<FakeWindowBackend>();
    // Taken before the backend is moved into the window, so that the test can go on sending
    // reports through it.
    FakeWindowBackend& held = *backend;
    ASSERT_TRUE(window->AttachBackend(std::move(backend), std::make_unique<FakeTextInputMethodBackend>(), device, 0));
    window->CommitBackendSession();
    window->PublishBackendSession();

    held.SendDisplayChanged(std::string("display-2"));
    ASSERT_TRUE(window->GetCurrentDisplay());
    EXPECT_EQ(window->GetCurrentDisplay()->Id, "display-2");
    // An id the display service cannot resolve must give no display, and not leave the previous
    // one in place.
    held.SendDisplayChanged(std::string("display-9"));
    EXPECT_FALSE(window->GetCurrentDisplay()) << "a display the service does not know";

    EXPECT_EQ(window->GetClipboard(), windowClipboard);
    // The launcher's status must come back unchanged, and the address must reach it unaltered.
    EXPECT_EQ(window->Launch("https://example.com/help"), 7);
    EXPECT_EQ(launcher->opened, std::vector<std::string> {"https://example.com/help"});
}

TEST_F(FeaturesWindowTest, FeatureOperationsRefuseOtherThreads)
{
    Realize();
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"SupportsFeature", [&] { (void)window->SupportsFeature(WindowPlatformFeature::Topmost); }},
        {"GetPlatformCapabilities", [&] { (void)window->GetPlatformCapabilities(); }},
        {"SetTopmost", [&] { window->SetTopmost(true); }},
        {"SetPosition", [&] { window->SetPosition(ScreenPoint {}); }},
        {"SetWindowState", [&] { (void)window->SetWindowState(WindowState::Minimized); }},
        {"SetCursor", [&] { window->SetCursor(Cursor {}); }},
        {"OpenOverlay", [&] { (void)window->OpenOverlay(std::make_shared<Overlay>(), nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string message;
        // The exception has to be caught on the worker itself, since one that leaves a thread's
        // function ends the process. Joining before the comparison makes the write to the message
        // visible here without a lock.
        std::thread worker([&] { message = Testing::ExceptionMessageOf<std::runtime_error>(c.call); });
        worker.join();
        EXPECT_EQ(message, "Tovalin UI object was accessed from a non-owner thread.");
    }
    // The thread check must come before any change: the refused calls asked for top-most and
    // Minimized, and neither may have left a trace.
    EXPECT_FALSE(window->GetTopmost());
    EXPECT_EQ(window->GetRequestedWindowState(), WindowState::Normal);
}

// A frame asked for on another thread is posted to the window's dispatcher
// and served there, never on the asking thread.
TEST_F(FeaturesWindowTest, AFrameRequestFromAnotherThreadIsServedOnTheWindowThread)
{
    Realize();
    Dispatcher& dispatcher = window->GetDispatcher();
    // Runs whatever realization has queued, so that flags seen later belong to the request made
    // below.
    dispatcher.ProcessQueue();
    // A reference to the live state, so each later GetFlags call sees the current value.
    const InvalidationQueueState& requests = window->GetOwnedPresentationServices()->GetInvalidationState();
    ASSERT_EQ(requests.GetFlags(), 0);

    // Unlike the operations in the previous test, RequestFrame may be called from a foreign
    // thread. After the join the request is surely posted, and this thread has not yet run its
    // queue.
    std::thread worker([this] { window->RequestFrame(0); });
    worker.join();
    EXPECT_NE(requests.GetFlags() & InvalidationQueueState::PostedBit, 0) << "waits for the window's thread";

    // Processing the queue here, on the window's thread, serves the request and brings the flags
    // back to zero.
    dispatcher.ProcessQueue();
    EXPECT_EQ(requests.GetFlags(), 0);
}

} // namespace
} // namespace Tovalin
