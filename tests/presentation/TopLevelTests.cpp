/*
 * Checks a top level joined to real presentation services but without a native window. The test
 * class is both the top level and the presentation window its services talk to, and it answers
 * them with fixed values or with fields that a test sets. MakeConnected creates and attaches the
 * services, which brings in the layer manager; Dispose takes it away again. Tests on a top level
 * that was never connected pin which calls fail, with which message, and which still have an
 * answer.
 */
#include "tests/support/ExceptionMessage.h"
#include "tests/support/ManualSteadyClock.h"
#include "tests/support/RecordingDrawingContext.h"
#include "tests/tree/VisualLayoutTestSupport.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/presentation/IPresentationWindow.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/presentation/TopLevel.h"
#include "tovalin/presentation/VisualLayerManager.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/styling/ControlTemplate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

// A top level that is its own presentation window, as a Window will be,
// placed on a pretend screen at `screenOrigin` when one is given.
class TestTopLevel final : public TopLevel, public IPresentationWindow {
public:
    // Keeps the dispatcher by pointer, so the dispatcher must outlive the top level.
    explicit TestTopLevel(Dispatcher& dispatcher)
        : m_dispatcher(&dispatcher)
        , m_handle(dispatcher.GetHandle())
    {
    }

    // The services hold a reference to this object as their window, so they are disposed here,
    // while its overrides still work. The check is needed because a test may have disposed them
    // already.
    ~TestTopLevel() override
    {
        if (services != nullptr && !services->IsDisposed())
            services->Dispose();
    }

    // Creating and attaching are two steps, and `services` is set before Attach runs. The clock is
    // passed by reference and belongs to the test fixture.
    void Connect(const SteadyClock& clock)
    {
        services = std::make_unique<PresentationServices>(*this, nullptr, clock);
        services->Attach();
    }

    Visual& GetPresentationRoot() override { return *this; }
    ContentControl* GetPresentationContentControl() override { return this; }
    IVisualRoot& GetPresentationVisualRoot() override { return *this; }
    Dispatcher& GetWindowDispatcher() const override { return *m_dispatcher; }
    DispatcherHandle GetWindowDispatcherHandle() const override { return m_handle; }
    // With no native window the frame requests below have nothing to do, and backend values come
    // back empty unless a test sets them.
    bool HasNativeWindow() const override { return false; }
    void RequestBackendFrame() override {}
    int RequestFrameTick() override { return 1; }
    void StopFrameClock() override {}
    std::optional<DpiScale> GetBackendDpiScale() const override { return backendScale; }
    std::optional<PixelSize> GetBackendClientPixelSize() const override { return std::nullopt; }
    // The same size that the rendering test lays the top level out with.
    Size GetRequestedClientSize() const override { return Size { 200, 100 }; }
    Thickness GetDecorationInsets() const override { return Thickness {}; }
    void ApplyFitToContent(Size) override {}

    std::unique_ptr<PresentationServices> services;
    // Read again on each request, so a test can change the scale without attaching again.
    std::optional<DpiScale> backendScale;
    // While this is unset, both conversions below answer nullopt, as for a top level without a
    // platform window.
    std::optional<Point> screenOrigin;

protected:
    std::optional<ScreenPoint> ClientToScreen(Point point) const override
    {
        if (!screenOrigin)
            return std::nullopt;
        // Adds the origin: with the origin (100, 50), the client point (3, 4) becomes (103, 54).
        // The display name is the same for each instance, so they share one pretend screen.
        return ScreenPoint { "display", point.x + screenOrigin->x, point.y + screenOrigin->y };
    }
    std::optional<Point> ScreenToClient(const ScreenPoint& point) const override
    {
        if (!screenOrigin)
            return std::nullopt;
        // The reverse step subtracts the origin and does not look at the display name.
        return Point { point.x - screenOrigin->x, point.y - screenOrigin->y };
    }

private:
    Dispatcher* m_dispatcher;
    DispatcherHandle m_handle;
};

class TopLevelTest : public ::testing::Test {
protected:
    // Makes a top level with attached services. It refers to the fixture's dispatcher and clock,
    // so it must not outlive the test.
    std::shared_ptr<TestTopLevel> MakeConnected()
    {
        auto topLevel = std::make_shared<TestTopLevel>(dispatcher);
        topLevel->Connect(clock);
        return topLevel;
    }

    // As fixture members, the dispatcher and the clock are destroyed after the local top levels of
    // a test body.
    Dispatcher dispatcher;
    Testing::ManualSteadyClock clock;
};

// The one message expected wherever the services are needed and missing.
constexpr const char* NotAttachedMessage = "TopLevel presentation services are not attached.";

TEST_F(TopLevelTest, ServicesPutTheLayersUnderTheTopLevelWithThePresenterAsTheirContent)
{
    auto topLevel = MakeConnected();
    // A shared pointer of the test's own keeps the layers alive after Dispose, so that their
    // cleared parents can be checked.
    const std::shared_ptr<VisualLayerManager> layers = topLevel->GetLayers();
    ASSERT_NE(layers, nullptr);
    EXPECT_EQ(&topLevel->services->GetLayerManager(), layers.get());
    EXPECT_EQ(layers->GetVisualParent(), topLevel.get());
    EXPECT_EQ(layers->GetInheritanceParent(), topLevel.get());
    EXPECT_EQ(topLevel->GetPresentedRoot(), topLevel->GetPresenter());
    EXPECT_EQ(topLevel->GetPresentationServices(), topLevel->services.get());
    // No content is set, so the focus scope falls back to the presenter.
    EXPECT_EQ(topLevel->GetFocusScopeRoot(), topLevel->GetPresenter().get());

    // Disposing must undo both parent links and empty what the top level reports, not just stop
    // the services.
    topLevel->services->Dispose();
    EXPECT_EQ(topLevel->GetLayers(), nullptr);
    EXPECT_EQ(layers->GetVisualParent(), nullptr);
    EXPECT_EQ(layers->GetInheritanceParent(), nullptr);
    EXPECT_EQ(topLevel->GetPresentationServices(), nullptr);
    EXPECT_EQ(topLevel->GetPresentedRoot(), nullptr);
    // The presenter stays the top level's for its whole life.
    EXPECT_EQ(topLevel->GetPresenter()->GetLogicalParent(), topLevel.get());
}

TEST_F(TopLevelTest, ForwardingWithoutServicesFailsWithOneSentence)
{
    TestTopLevel topLevel(dispatcher);
    auto element = Testing::MakeProbe();
    // Each call is wrapped so that one loop can run it and read its exception message. Results are
    // cast to void because the throw is what matters.
    const std::vector<std::function<void()>> calls {
        [&] { topLevel.BeginStyleUpdateBatch(); },
        [&] { topLevel.NotifyVisualInvalidated(*element, VisualInvalidationKind::Measure); },
        [&] { topLevel.OnVisualDetached(*element); },
        [&] { topLevel.RevalidateFocus(*element); },
        [&] { static_cast<void>(topLevel.GetFocusManager()); },
        [&] { static_cast<void>(topLevel.GetAccessKeyManager()); },
        [&] { static_cast<void>(topLevel.GetKeyboardTarget()); },
        [&] { static_cast<void>(topLevel.GetFocusScopeRoot()); },
        [&] { static_cast<void>(topLevel.HitTest(Point { 1, 1 })); },
        [&] { static_cast<void>(topLevel.GetAdornerLayerFor(*element)); },
    };
    for (std::size_t index = 0; index < calls.size(); ++index)
        EXPECT_EQ(Testing::ExceptionMessageOf(calls[index]), NotAttachedMessage) << "call " << index;

    // Questions that have an answer without a window.
    EXPECT_NO_THROW(topLevel.OnVisualDetachedNoThrow(*element));
    // These answer null or a scale of 1 instead of throwing, so callers may ask them at any time.
    EXPECT_EQ(topLevel.GetDispatcher(), nullptr);
    EXPECT_EQ(topLevel.GetRootControl(), nullptr);
    const DpiScale scale = topLevel.GetRenderScaling();
    EXPECT_EQ(scale.x, 1.0);
    EXPECT_EQ(scale.y, 1.0);
    // Replacing the presented root needs the layers rather than the services, hence a different
    // message.
    EXPECT_EQ(Testing::ExceptionMessageOf([&] { topLevel.SetPresentedRoot(element); }),
        "TopLevel visual layers are not attached.");
}

TEST_F(TopLevelTest, AttachingLayersChecksThemFirstAndSameLayersAgainIsAccepted)
{
    auto topLevel = MakeConnected();
    PresentationServices* services = topLevel->services.get();
    // Attaching the same pair again is accepted and is not treated as a second attachment.
    EXPECT_NO_THROW(topLevel->AttachPresentationServices(services, topLevel->GetLayers()));

    // These layers already have a visual parent, which makes them unusable for a top level.
    auto parented = std::make_shared<VisualLayerManager>();
    auto holder = Testing::MakeProbe();
    holder->AddChild(parented);
    struct Case {
        const char* name;
        std::shared_ptr<VisualLayerManager> layers;
        // When true, the case runs on a new top level that was never attached. The parented layers
        // need that, because on the connected one the complaint about layers already attached
        // could come first.
        bool detachFirst;
        std::string message;
    };
    const std::vector<Case> cases {
        { "null layers", nullptr, false, "TopLevel visual layers cannot be null." },
        { "other layers while attached", std::make_shared<VisualLayerManager>(), false,
            "TopLevel visual layers are already attached." },
        { "layers inside another tree", parented, true, "TopLevel visual layers must be detached." },
    };
    for (const Case& c : cases) {
        auto fresh = std::make_shared<TestTopLevel>(dispatcher);
        TestTopLevel& target = c.detachFirst ? *fresh : *topLevel;
        EXPECT_EQ(Testing::ExceptionMessageOf([&] { target.AttachPresentationServices(services, c.layers); }),
            c.message)
            << c.name;
        // A refused attachment must leave nothing half set: the new top level has neither services
        // nor layers after any case, whether or not it was the target.
        EXPECT_EQ(fresh->GetPresentationServices(), nullptr) << c.name;
        EXPECT_EQ(fresh->GetLayers(), nullptr) << c.name;
    }
    EXPECT_EQ(topLevel->GetPresentationServices(), services);
}

TEST_F(TopLevelTest, PresentedRootWithoutParentsInheritsFromTheTopLevelUntilThePresenterReturns)
{
    auto topLevel = MakeConnected();
    auto decoration = Testing::MakeProbe();
    topLevel->SetPresentedRoot(decoration);
    EXPECT_EQ(topLevel->GetPresentedRoot(), decoration);
    // The two parents differ on purpose: the layer manager holds the decoration visually, while
    // inherited values come from the top level.
    EXPECT_EQ(decoration->GetVisualParent(), topLevel->GetLayers().get());
    EXPECT_EQ(decoration->GetInheritanceParent(), topLevel.get());
    // The current content again is accepted.
    EXPECT_NO_THROW(topLevel->SetPresentedRoot(decoration));
    EXPECT_EQ(decoration->GetInheritanceParent(), topLevel.get());

    // Returning to the presenter must clear both links, or the decoration would go on inheriting
    // from a tree it has left.
    topLevel->SetPresentedRoot(topLevel->GetPresenter());
    EXPECT_EQ(decoration->GetVisualParent(), nullptr);
    EXPECT_EQ(decoration->GetInheritanceParent(), nullptr);
    EXPECT_EQ(topLevel->GetPresentedRoot(), topLevel->GetPresenter());

    auto elsewhere = Testing::MakeProbe();
    auto holder = Testing::MakeProbe();
    // With a parent of its own, the probe cannot be presented. The refusal must also leave the
    // current root in place.
    holder->AddChild(elsewhere);
    EXPECT_EQ(Testing::ExceptionMessageOf([&] { topLevel->SetPresentedRoot(elsewhere); }),
        "TopLevel presented root already has a visual parent.");
    EXPECT_EQ(topLevel->GetPresentedRoot(), topLevel->GetPresenter());
}

TEST_F(TopLevelTest, RenderScalingTakesTheBackendScaleAndMendsEachBadDirectionAlone)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::optional<DpiScale> backend;
        double x;
        double y;
    };
    // Zero, negative, NaN and infinite scales become 1 on their own axis, and the other axis is
    // kept: { 1.25, NaN } gives { 1.25, 1 }.
    const std::vector<Case> cases {
        { std::nullopt, 1.0, 1.0 },
        { DpiScale { 1.5, 2.0 }, 1.5, 2.0 },
        { DpiScale { 0.0, 2.0 }, 1.0, 2.0 },
        { DpiScale { 1.25, nan }, 1.25, 1.0 },
        { DpiScale { -1.0, std::numeric_limits<double>::infinity() }, 1.0, 1.0 },
    };
    auto topLevel = MakeConnected();
    for (const Case& c : cases) {
        // Changing the field is enough, because the scale is asked for anew and not remembered
        // from the time of attaching.
        topLevel->backendScale = c.backend;
        const DpiScale scale = topLevel->GetRenderScaling();
        EXPECT_EQ(scale.x, c.x);
        EXPECT_EQ(scale.y, c.y);
    }
}

TEST_F(TopLevelTest, PointsTranslateToOtherTopLevelsThroughTheScreen)
{
    TestTopLevel detached(dispatcher);
    Point result;
    // A root maps into itself even without a window.
    ASSERT_TRUE(detached.TranslatePointToRoot(detached, Point { 3, 4 }, result));
    EXPECT_EQ(result.x, 3.0);
    EXPECT_EQ(result.y, 4.0);

    auto source = MakeConnected();
    auto target = MakeConnected();
    // Attached services without a screen position give false, while missing services give an
    // exception, as the end of this test shows.
    EXPECT_FALSE(source->TranslatePointToRoot(*target, Point { 3, 4 }, result)) << "no platform windows";
    source->screenOrigin = Point { 100, 50 };
    target->screenOrigin = Point { 40, 20 };
    // The path is client to screen to client: 3 + 100 - 40 = 63 and 4 + 50 - 20 = 34.
    ASSERT_TRUE(source->TranslatePointToRoot(*target, Point { 3, 4 }, result));
    EXPECT_EQ(result.x, 63.0);
    EXPECT_EQ(result.y, 34.0);

    // The detached top level gets a screen origin so that the missing services are the one reason
    // left to fail, both as target and as source.
    detached.screenOrigin = Point { 0, 0 };
    EXPECT_EQ(Testing::ExceptionMessageOf([&] { source->TranslatePointToRoot(detached, Point {}, result); }),
        NotAttachedMessage);
    EXPECT_EQ(Testing::ExceptionMessageOf([&] { detached.TranslatePointToRoot(*source, Point {}, result); }),
        NotAttachedMessage);
}

TEST_F(TopLevelTest, RendersItsBackgroundThenItsLayersAndRefusesATemplate)
{
    auto topLevel = MakeConnected();
    topLevel->Measure(Size { 200, 100 });
    topLevel->Arrange(Rect { 0, 0, 200, 100 });
    {
        // Each rendering has a recorder of its own, so the first result does not mix with the
        // second.
        Testing::RecordingDrawingContext context;
        topLevel->Render(context);
        const std::vector<std::string> names = context.Names();
        // Without a background no rectangle is filled at all, not even a transparent one.
        EXPECT_EQ(std::count(names.begin(), names.end(), "FillRectangle"), 0);
    }
    topLevel->SetBackground(Color(0x1E140AFFu));
    {
        Testing::RecordingDrawingContext context;
        topLevel->Render(context);
        ASSERT_FALSE(context.operations.empty());
        // The background has to come first, since anything drawn before it would be covered.
        EXPECT_EQ(context.Names().front(), "FillRectangle");
    }
    // The template's build result plays no part: setting the property is expected to throw, and
    // the stored template stays null.
    const std::shared_ptr<IControlTemplate> anyTemplate = ControlTemplate<TemplatedControl>::Create(
        [](TemplatedControl&, TemplateBuildContext&) { return std::shared_ptr<Visual>(); });
    EXPECT_EQ(Testing::ExceptionMessageOf([&] { topLevel->SetValue(TemplatedControl::TemplateProperty(), anyTemplate); }),
        "TopLevel does not use a control template.");
    EXPECT_EQ(topLevel->GetTemplate(), nullptr);
}

TEST_F(TopLevelTest, InputGoesToTheFocusedElementElseTheContentElseThePresenter)
{
    auto topLevel = MakeConnected();
    // With nothing focused and no content, the presenter is the last fallback for keyboard input.
    EXPECT_EQ(topLevel->GetKeyboardTarget(), topLevel->GetPresenter().get());
    // Only the top level's own parts are under this point, and they are not offered as a hit.
    EXPECT_EQ(topLevel->HitTest(Point { 10, 10 }), nullptr);

    auto content = std::make_shared<Border>();
    topLevel->SetContent(ContentValue(content));
    // One SetContent moves the root control, the keyboard target and the focus scope from the
    // presenter to the content.
    EXPECT_EQ(topLevel->GetRootControl(), content.get());
    EXPECT_EQ(topLevel->GetKeyboardTarget(), content.get());
    EXPECT_EQ(topLevel->GetFocusScopeRoot(), content.get());

    // The top level's own parts take no input.
    EXPECT_EQ(topLevel->FindInputTarget(topLevel->GetPresenter().get()), nullptr);
    EXPECT_EQ(topLevel->FindInputTarget(topLevel->GetLayers().get()), nullptr);
    EXPECT_EQ(topLevel->FindInputTarget(content.get()), content.get());
}

} // namespace
} // namespace Tovalin
