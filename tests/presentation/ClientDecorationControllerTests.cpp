/*
 * Checks when a ClientDecorationController wraps the window content in a surface with a title bar,
 * how it answers hit tests, and what it asks of the window. A fake window stands in for the host:
 * tests change its plain fields, call the controller, then look at the presented root, the
 * recorded backend requests and the count of requested frames. Two hooks on the fake call back
 * into the controller in the middle of an update, which exercises re-entrancy. The fake keeps the
 * rule that a root must have no visual parent when it is presented, so the controller has to
 * release content before handing it over.
 */
#include "tests/support/ExceptionMessage.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/presentation/ClientDecorationController.h"
#include "tovalin/presentation/ClientDecorationSurface.h"
#include "tovalin/presentation/IClientDecorationHost.h"
#include "tovalin/presentation/TitleBar.h"
#include "tovalin/presentation/WindowChrome.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;

// A window for the decoration controller: presenting a root makes it the
// only visual child of a layer host, as a top level does.
class FakeDecorationWindow final : public IClientDecorationHost {
public:
    std::string GetTitle() const override { return title; }
    bool GetCanResize() const override { return canResize; }
    bool GetCanMinimize() const override { return canMinimize; }
    bool GetCanMaximize() const override { return canMaximize; }
    WindowState GetWindowState() const override { return state; }
    bool HasBackend() const override { return hasBackend; }
    void SetBackendDecorationState(const WindowDecorationRequest& request) override { requests.push_back(request); }
    bool HasPresentationServices() const override { return hasServices; }
    Size GetClientSize() const override { return clientSize; }
    // Counts before calling the hook, so a nested update triggered by the hook already sees this
    // request counted. The tests use the count as the sign that an update took place.
    void RequestMeasureFrame() override
    {
        ++measureFrames;
        if (onMeasureFrame)
            onMeasureFrame();
    }
    Visual* HitTestForDecoration(Point) override { return hitElement; }
    std::shared_ptr<Visual> GetRootContent() const override { return content; }
    std::shared_ptr<Visual> GetPresentedRoot() const override { return presented; }
    // Swaps the single child of the layer host. The parent check comes first, so a refused root
    // leaves the old one in place. The hook runs last, when the new root is already presented and
    // attached, so an update started from it meets a consistent window.
    void SetPresentedRoot(std::shared_ptr<Visual> root) override
    {
        if (root != nullptr && root->GetVisualParent() != nullptr)
            throw std::invalid_argument("TopLevel presented root already has a visual parent.");
        if (presented != nullptr)
            layers->RemoveVisualChild(presented);
        presented = std::move(root);
        if (presented != nullptr)
            layers->AddVisualChild(presented);
        if (onPresent)
            onPresent();
    }

    std::string title = "Notes";
    bool canResize = true;
    bool canMinimize = true;
    // Differs from canMinimize on purpose of the title bar checks: one button must show and the
    // other must not.
    bool canMaximize = false;
    WindowState state = WindowState::Normal;
    bool hasBackend = true;
    bool hasServices = true;
    Size clientSize { 200, 100 };
    Visual* hitElement = nullptr;
    std::shared_ptr<Visual> content = std::make_shared<Visual>();
    std::shared_ptr<Visual> presented;
    std::shared_ptr<Visual> layers = std::make_shared<Visual>();
    std::vector<WindowDecorationRequest> requests;
    int measureFrames = 0;
    // Empty by default; a test sets one of these hooks to re-enter the controller from inside its
    // own call to the window.
    std::function<void()> onPresent;
    std::function<void()> onMeasureFrame;
};

// A state in which the client draws the frame, with square corners; style and insets are all that
// the tests vary.
PlatformWindowDecorationState ClientDrawn(std::int32_t style = 0, Thickness insets = {})
{
    return PlatformWindowDecorationState { PlatformWindowDecorationState::ClientDrawnKind, style, insets, CornerRadius {} };
}

class ClientDecorationControllerTest : public ::testing::Test {
protected:
    // Must stay above the controller: members are built in order and destroyed in reverse, so the
    // window outlives the controller that is constructed with it.
    FakeDecorationWindow window;
    ClientDecorationController controller { window };
};

// The first case meets all the conditions, and each of the others breaks a single one, so a
// failure names the condition that is no longer honoured.
TEST_F(ClientDecorationControllerTest, BuildsTheFrameOnlyForClientDrawnFullDecorationWithContent)
{
    struct Case {
        const char* name;
        // Kept as a raw integer so that a case can pass a kind directly: 1 is client-drawn, 2 is
        // not.
        std::int32_t kind;
        WindowDecorations mode;
        bool extends;
        bool withContent;
        bool expected;
    };
    const Case cases[] = {
        { "client-drawn", 1, WindowDecorations::Full, false, true, true },
        { "backend draws the frame", 2, WindowDecorations::Full, false, true, false },
        { "border only", 1, WindowDecorations::BorderOnly, false, true, false },
        { "content extends into the title bar", 1, WindowDecorations::Full, true, true, false },
        { "no content", 1, WindowDecorations::Full, false, false, false },
    };
    for (const Case& item : cases) {
        // A new window and controller for each case, so no frame built by an earlier case can
        // influence the next one.
        FakeDecorationWindow host;
        if (!item.withContent)
            host.content = nullptr;
        ClientDecorationController decoration(host);
        decoration.SetDecorations(item.mode);
        decoration.SetExtendsContentIntoTitleBar(item.extends);
        // Comes after the mode and the extend flag, so the frame decision is made with all the
        // inputs of the case in place.
        decoration.ApplyPlatformDecorationState(
            PlatformWindowDecorationState { item.kind, 0, Thickness {}, CornerRadius {} });

        EXPECT_EQ(decoration.UsesClientDecoration(), item.expected) << item.name;
        EXPECT_EQ(decoration.GetSurface() != nullptr, item.expected) << item.name;
        if (item.expected) {
            EXPECT_EQ(host.presented, decoration.GetSurface()) << item.name;
        } else {
            // Without a frame the content is the root itself. In the "no content" case both sides
            // are null, so nothing may be presented there.
            EXPECT_EQ(host.presented, host.content) << item.name;
        }
    }
}

TEST_F(ClientDecorationControllerTest, FramePutsTheTitleBarAboveTheContent)
{
    // Gives the content a logical parent before it is wrapped. Moving it into the grid changes its
    // visual parent, and the logical one must survive that move.
    auto logicalParent = std::make_shared<LogicalObject>();
    logicalParent->AddLogicalChild(window.content);
    controller.ApplyPlatformDecorationState(ClientDrawn());

    const auto& surface = controller.GetSurface();
    ASSERT_NE(surface, nullptr);
    auto* grid = dynamic_cast<Grid*>(surface->GetChild().get());
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->GetRowDefinitionCount(), 2u);
    const auto& titleBar = controller.GetDefaultTitleBar();
    EXPECT_EQ(titleBar->GetVisualParent(), grid);
    EXPECT_EQ(window.content->GetVisualParent(), grid);
    // Row indexes start at 0, so 1 is the second of the two rows, below the title bar.
    EXPECT_EQ(window.content->GetValue<int>(Grid::RowProperty()), 1);
    EXPECT_EQ(window.content->GetLogicalParent(), logicalParent.get());
    EXPECT_EQ(titleBar->GetTitle(), "Notes");
    EXPECT_TRUE(titleBar->GetIsMinimizeButtonVisible());
    EXPECT_FALSE(titleBar->GetIsMaximizeButtonVisible());
    EXPECT_GT(window.measureFrames, 0);

    // The backend draws the frame again: the content is presented itself.
    controller.ApplyPlatformDecorationState(PlatformWindowDecorationState {});
    EXPECT_EQ(controller.GetSurface(), nullptr);
    EXPECT_EQ(window.presented, window.content);
    // The content has left the grid and hangs directly under the layer host, which the fake would
    // have refused had the grid still been its parent.
    EXPECT_EQ(window.content->GetVisualParent(), window.layers.get());
}

TEST_F(ClientDecorationControllerTest, CustomTitleBarReplacesTheFrameAndTakesTheCaption)
{
    controller.ApplyPlatformDecorationState(ClientDrawn());
    ASSERT_NE(controller.GetSurface(), nullptr);

    auto custom = std::make_shared<Visual>();
    auto button = std::make_shared<Visual>();
    // The button sits inside the custom bar, so a hit on it has to be traced up through its
    // ancestors to be known as part of the title bar.
    custom->AddChild(button);
    controller.SetTitleBar(custom);
    // The platform state is still client-drawn here; the custom title bar alone is what turns the
    // frame off.
    EXPECT_FALSE(controller.UsesClientDecoration());
    EXPECT_EQ(controller.GetSurface(), nullptr);
    EXPECT_EQ(window.presented, window.content);
    window.hitElement = button.get();
    // The point is well away from the resize bands, so the answer depends on the hit element: it
    // has no role of its own and lies in the title bar, which makes it caption.
    EXPECT_EQ(controller.HitTest(Point { 100, 50 }), WindowChromeHitTest::Caption);
    // A role on the element itself wins over the caption that it would get from lying in the title
    // bar.
    WindowChrome::SetRole(*button, WindowChromeRole::CloseButton);
    EXPECT_EQ(controller.HitTest(Point { 100, 50 }), WindowChromeHitTest::CloseButton);

    // Clearing the custom bar brings the frame back without a new platform state, so the
    // controller must have kept the last one.
    controller.SetTitleBar(nullptr);
    EXPECT_NE(controller.GetSurface(), nullptr);
    EXPECT_EQ(window.presented, controller.GetSurface());
}

// Bands are half-open. On the left x < inset + 6 resizes, so with an inset of 10 the point 15.9 is
// inside and 16 is not. On the right the band starts at width - inset - 6: 200 - 10 - 6 = 184.
// Where a horizontal and a vertical band meet, the corner result is given instead of an edge.
TEST_F(ClientDecorationControllerTest, ResizeBandsLieInsideTheInsetsAndSixUnitsBeyond)
{
    struct Case {
        const char* name;
        Thickness insets;
        Point point;
        WindowChromeHitTest expected;
    };
    // A 200 × 100 client area; nothing under the points answers a role.
    const Case cases[] = {
        { "top-left corner", Thickness {}, { 2, 2 }, WindowChromeHitTest::ResizeTopLeft },
        { "top-right corner", Thickness {}, { 197, 2 }, WindowChromeHitTest::ResizeTopRight },
        { "bottom-left corner", Thickness {}, { 2, 97 }, WindowChromeHitTest::ResizeBottomLeft },
        { "bottom-right corner", Thickness {}, { 197, 97 }, WindowChromeHitTest::ResizeBottomRight },
        { "left edge", Thickness {}, { 5.9, 50 }, WindowChromeHitTest::ResizeLeft },
        { "left band ends at six", Thickness {}, { 6, 50 }, WindowChromeHitTest::Client },
        { "right band starts at width - 6", Thickness {}, { 194, 50 }, WindowChromeHitTest::ResizeRight },
        { "just before the right band", Thickness {}, { 193.9, 50 }, WindowChromeHitTest::Client },
        { "top edge", Thickness {}, { 100, 3 }, WindowChromeHitTest::ResizeTop },
        { "bottom edge", Thickness {}, { 100, 94 }, WindowChromeHitTest::ResizeBottom },
        { "inset left band", Thickness { 10 }, { 15.9, 50 }, WindowChromeHitTest::ResizeLeft },
        { "past the inset left band", Thickness { 10 }, { 16, 50 }, WindowChromeHitTest::Client },
        { "inset right band", Thickness { 10 }, { 184, 50 }, WindowChromeHitTest::ResizeRight },
        { "outside the client area", Thickness {}, { -1, 50 }, WindowChromeHitTest::Client },
        { "at the client width", Thickness {}, { 200, 50 }, WindowChromeHitTest::Client },
    };
    for (const Case& item : cases) {
        // The insets are replaced before each hit test, so the shared controller never answers
        // with those of the previous case.
        controller.ApplyPlatformDecorationState(ClientDrawn(0, item.insets));
        EXPECT_EQ(controller.HitTest(item.point), item.expected) << item.name;
    }
}

TEST_F(ClientDecorationControllerTest, ResizeBandsNeedAResizableNormalClientDrawnWindow)
{
    struct Case {
        const char* name;
        bool clientDrawn;
        bool canResize;
        WindowState state;
    };
    const Case cases[] = {
        { "backend draws the frame", false, true, WindowState::Normal },
        { "not resizable", true, false, WindowState::Normal },
        { "maximized", true, true, WindowState::Maximized },
    };
    for (const Case& item : cases) {
        FakeDecorationWindow host;
        // With no content there is no frame to build, which leaves the window state and flags as
        // the inputs to the hit test.
        host.content = nullptr;
        host.canResize = item.canResize;
        host.state = item.state;
        ClientDecorationController decoration(host);
        decoration.ApplyPlatformDecorationState(item.clientDrawn ? ClientDrawn() : PlatformWindowDecorationState {});
        // The same point answers ResizeTopLeft in the bands test above, so Client here shows that
        // the missing condition switched the bands off.
        EXPECT_EQ(decoration.HitTest(Point { 2, 2 }), WindowChromeHitTest::Client) << item.name;
    }
}

TEST_F(ClientDecorationControllerTest, ContentInTheTitleBarIsCaptionAboveTheLearntHeight)
{
    auto custom = std::make_shared<TitleBar>();
    // The height is set before the bar is handed over, because the controller takes it from the
    // bar and passes it to the backend.
    custom->SetHeight(32);
    controller.SetTitleBar(custom);
    ASSERT_FALSE(window.requests.empty());
    EXPECT_EQ(window.requests.back().titleBarHeight, 32.0);

    controller.SetExtendsContentIntoTitleBar(true);
    EXPECT_EQ(window.requests.back().extendsContentIntoTitleBar, 1);
    // Switches the resize bands off, so the caption strip is tested by itself. The strip covers 0
    // <= y < 32: 31.9 is caption, while 32 and -1 are client.
    window.canResize = false;
    EXPECT_EQ(controller.HitTest(Point { 100, 31.9 }), WindowChromeHitTest::Caption);
    EXPECT_EQ(controller.HitTest(Point { 100, 32 }), WindowChromeHitTest::Client);
    EXPECT_EQ(controller.HitTest(Point { 100, -1 }), WindowChromeHitTest::Client);

    // Learnt once: a later height is not taken.
    custom->SetHeight(40);
    controller.RefreshTitleBar();
    EXPECT_EQ(controller.GetRequest().titleBarHeight, 32.0);
}

TEST_F(ClientDecorationControllerTest, RequestsReachOnlyABackend)
{
    // With no backend the change is not sent, and it is not queued either: once a backend exists,
    // the next change yields one request that carries the newest mode.
    window.hasBackend = false;
    controller.SetDecorations(WindowDecorations::BorderOnly);
    EXPECT_TRUE(window.requests.empty());
    window.hasBackend = true;
    controller.SetDecorations(WindowDecorations::None);
    ASSERT_EQ(window.requests.size(), 1u);
    // The 0 says that the content does not extend into the title bar, and -1.0 is the height
    // reported while none has been learnt.
    EXPECT_EQ(window.requests[0], (WindowDecorationRequest { WindowDecorations::None, 0, -1.0 }));
}

TEST_F(ClientDecorationControllerTest, OnlyAChangedPlatformStateUpdates)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    controller.ApplyPlatformDecorationState(ClientDrawn(1, Thickness { 4 }));
    // Baseline after the first apply. An equal state must leave the frame count alone, which shows
    // that no update ran.
    const int frames = window.measureFrames;
    controller.ApplyPlatformDecorationState(ClientDrawn(1, Thickness { 4 }));
    EXPECT_EQ(window.measureFrames, frames);
    // Any kind other than 1 is the same "backend draws" state.
    controller.ApplyPlatformDecorationState(PlatformWindowDecorationState { 0, 1, Thickness { 4 }, CornerRadius {} });
    const int afterKind = window.measureFrames;
    EXPECT_GT(afterKind, frames);
    controller.ApplyPlatformDecorationState(PlatformWindowDecorationState { 5, 1, Thickness { 4 }, CornerRadius {} });
    EXPECT_EQ(window.measureFrames, afterKind);

    // NaN compares unequal even to itself, so a state holding NaN counts as changed each time and
    // applying it twice updates twice.
    controller.ApplyPlatformDecorationState(ClientDrawn(1, Thickness { nan }));
    // Sampled after the first NaN state, so the growth measured below belongs to the second,
    // seemingly identical one.
    const int afterNaN = window.measureFrames;
    controller.ApplyPlatformDecorationState(ClientDrawn(1, Thickness { nan }));
    EXPECT_GT(window.measureFrames, afterNaN);
}

// Style 1 selects the Adwaita theme key and style 0 goes back to the key of the TitleBar type
// itself. The insets must reach the surface on both changes, including the one made while a frame
// already exists.
TEST_F(ClientDecorationControllerTest, FrameStyleChoosesTheTitleBarThemeAndTheSurfaceMetrics)
{
    controller.ApplyPlatformDecorationState(ClientDrawn(1, Thickness { 8 }));
    const auto& titleBar = controller.GetDefaultTitleBar();
    ASSERT_NE(titleBar, nullptr);
    EXPECT_TRUE(titleBar->GetControlThemeKey() == Control::ControlThemeKey(TitleBar::AdwaitaThemeKey));
    EXPECT_EQ(controller.GetSurface()->GetInsets(), Thickness { 8 });

    controller.ApplyPlatformDecorationState(ClientDrawn(0, Thickness { 2 }));
    EXPECT_TRUE(titleBar->GetControlThemeKey() == Control::ControlThemeKey::ForType(typeid(TitleBar)));
    EXPECT_EQ(controller.GetSurface()->GetInsets(), Thickness { 2 });
}

// Presenting a root happens in the middle of an update, and the hook calls Update again from
// there. The controller must not nest the work or lose the request, but end with the frame
// presented and the content inside it.
TEST_F(ClientDecorationControllerTest, ReentrantUpdatesRunAnotherPassUntilStable)
{
    int reentries = 0;
    window.onPresent = [&] {
        // The post-increment lets the first three presentations re-enter and stops after that, so
        // the update is able to settle.
        if (reentries++ < 3)
            controller.Update();
    };
    controller.ApplyPlatformDecorationState(ClientDrawn());
    EXPECT_EQ(window.presented, controller.GetSurface());
    EXPECT_EQ(window.content->GetVisualParent(), controller.GetSurface()->GetChild().get());
}

// Covers the limit on repeated passes: an update that is asked for again in each pass must end in
// an exception instead of looping for ever.
TEST_F(ClientDecorationControllerTest, UpdateThatNeverSettlesFailsAndCanRunAgain)
{
    bool keepChanging = true;
    // Every pass ends by requesting a frame, which here asks for another update.
    window.onMeasureFrame = [&] {
        if (keepChanging)
            controller.Update();
    };
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { controller.ApplyPlatformDecorationState(ClientDrawn()); }),
        "Window root content did not reach a stable decoration mode.");
    keepChanging = false;
    // The hook is now idle. This call succeeds only if the failed update has cleared its own
    // "running" state; otherwise it would be taken for a nested call and the frame might not be
    // presented.
    controller.Update();
    EXPECT_EQ(window.presented, controller.GetSurface());
}

TEST_F(ClientDecorationControllerTest, DetachRemovesTheFrameAndKeepsTheContent)
{
    controller.ApplyPlatformDecorationState(ClientDrawn());
    // A copy of the pointer rather than a reference: it keeps the surface alive after the
    // controller lets go of it, so its child can still be checked.
    auto surface = controller.GetSurface();
    ASSERT_NE(surface, nullptr);
    // The window lets go of the root first, so the surface no longer has a visual parent when the
    // controller takes the frame apart.
    window.SetPresentedRoot(nullptr);

    controller.DetachClientDecoration();
    EXPECT_EQ(controller.GetSurface(), nullptr);
    EXPECT_EQ(controller.GetDefaultTitleBar(), nullptr);
    // The content must be free of any visual parent, since a window refuses to present a root that
    // still has one.
    EXPECT_EQ(window.content->GetVisualParent(), nullptr);
    EXPECT_EQ(surface->GetChild(), nullptr);
}

} // namespace
} // namespace Tovalin
