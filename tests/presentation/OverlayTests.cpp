/*
 * Exercises Overlay against a fake host, from its defaults through layout, Escape, events and
 * drawing. An overlay does not close itself on Escape: it asks its host through DismissOverlay,
 * and the host decides. Closing then takes three calls in order: RaiseClosing lets subscribers
 * cancel, SetOpenState changes the state and reports whether anything changed, and
 * RaiseOpenStateChanged tells the handlers. The layout tests give the presenter a fixed size and
 * call the overlay's measure and arrange overrides directly.
 */
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/presentation/Overlay.h"
#include "tovalin/controls/Popup.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/tree/SolidColorBrush.h"

#include "tests/support/ExceptionMessage.h"
#include "tests/support/FakeOverlayHost.h"
#include "tests/support/RecordingDrawingContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

// Dismissing asks the closing subscribers and closes unless one cancels.
class ClosingOverlayHost final : public Testing::FakeOverlayHost {
public:
    // The base class goes first, so the request is on record in calls even when a subscriber
    // cancels. The condition stops at the first false: a cancelled closing never reaches
    // SetOpenState, and a close that changes nothing raises no event.
    void DismissOverlay(Overlay& overlay) override
    {
        FakeOverlayHost::DismissOverlay(overlay);
        if (overlay.RaiseClosing() && overlay.SetOpenState(nullptr, false))
            overlay.RaiseOpenStateChanged();
    }
};

// Raises the event on the overlay itself, so no window or focus is needed, and returns whether a
// handler marked it handled.
bool PressKeyOn(Overlay& overlay, Key key)
{
    KeyboardEventArgs args(key, PhysicalKey::None, KeyModifiers {});
    overlay.RaiseEvent(Control::KeyDownEvent(), args);
    return args.IsHandled();
}

// The presenter does not build elements from content yet, so it is sized
// directly as the content would size it.
void SizePresenter(Overlay& overlay, double width, double height)
{
    overlay.GetPresenter()->SetWidth(width);
    overlay.GetPresenter()->SetHeight(height);
}

TEST(Overlay, StartsClosedAsABarrierThatTakesFocus)
{
    auto overlay = std::make_shared<Overlay>();
    EXPECT_FALSE(overlay->GetIsOpen());
    EXPECT_EQ(overlay->GetHost(), nullptr);
    EXPECT_EQ(overlay->GetFocusPolicy(), Overlay::FocusPolicyTakesFocus);
    EXPECT_EQ(overlay->GetContentPlacement(), Overlay::ContentPlacementFill);
    EXPECT_EQ(overlay->GetBackdrop(), nullptr);
    EXPECT_FALSE(overlay->AcceptsCustomTemplate());
    // The barrier catches points outside the overlay's own bounds too.
    EXPECT_TRUE(overlay->HitTestCore(Point { -5.0, -5.0 }));
    // The same outside point stops hitting once this option is off, so the barrier's reach depends
    // on it.
    overlay->SetVisualOption(false);
    EXPECT_FALSE(overlay->HitTestCore(Point { -5.0, -5.0 }));
    // The presenter is the overlay's only visual child and one of its logical children.
    ASSERT_NE(overlay->GetPresenter(), nullptr);
    EXPECT_EQ(overlay->GetPresenter()->GetVisualParent(), overlay.get());
    EXPECT_EQ(overlay->GetPresenter()->GetLogicalParent(), overlay.get());
}

TEST(Overlay, OpenStateKeepsTheHostOnlyWhileOpenAndReportsChanges)
{
    Testing::FakeOverlayHost host;
    auto overlay = std::make_shared<Overlay>();
    struct Step {
        bool open;
        bool changed;
        IOverlayHost* storedHost;
    };
    // A host given with "closed" is dropped, so the first step changes nothing.
    const Step steps[] = { { false, false, nullptr }, { true, true, &host }, { true, false, &host },
        { false, true, nullptr }, { false, false, nullptr } };
    // The steps share one overlay, so each starts from the state the last one left. The third
    // opens an open overlay and reports no change; the fourth closes it and drops the host
    // although the same pointer is passed again.
    for (const Step& step : steps) {
        EXPECT_EQ(overlay->SetOpenState(&host, step.open), step.changed);
        EXPECT_EQ(overlay->GetHost(), step.storedHost);
        EXPECT_EQ(overlay->GetIsOpen(), step.open);
    }
}

TEST(Overlay, FocusPolicyIsFixedWhileOpen)
{
    Testing::FakeOverlayHost host;
    auto overlay = std::make_shared<Overlay>();
    overlay->SetOpenState(&host, true);
    // Setting the policy it already has is allowed while open; only a real change throws, and the
    // old value then stays.
    overlay->SetFocusPolicy(Overlay::FocusPolicyTakesFocus);
    EXPECT_EQ(Testing::ExceptionMessageOf<std::logic_error>([&] { overlay->SetFocusPolicy(Overlay::FocusPolicyNone); }),
        "Overlay focus policy cannot change while the overlay is open.");
    EXPECT_EQ(overlay->GetFocusPolicy(), Overlay::FocusPolicyTakesFocus);

    overlay->SetOpenState(nullptr, false);
    overlay->SetFocusPolicy(Overlay::FocusPolicyNone);
    EXPECT_EQ(overlay->GetFocusPolicy(), Overlay::FocusPolicyNone);
}

// The available size is taken only when both axes are finite and above zero. Otherwise both axes
// fall back to the content: 800 by infinity gives 300 by 200, not 800 by 200.
TEST(Overlay, MeasureTakesAFiniteAvailableSizeWhole)
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        Size available;
        Size expected;
    };
    const Case cases[] = {
        { { infinity, infinity }, { 300, 200 } },
        { { 800, 600 }, { 800, 600 } },
        { { 800, infinity }, { 300, 200 } },
        { { 0, 600 }, { 300, 200 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.available.width << " x " << c.available.height);
        auto overlay = std::make_shared<Overlay>();
        SizePresenter(*overlay, 300, 200);
        EXPECT_EQ(overlay->MeasureOverride(c.available), c.expected);
    }
}

TEST(Overlay, ArrangeFillsOrCentresTheContent)
{
    struct Case {
        const char* name;
        std::uint32_t placement;
        Size content;
        Rect expected;
    };
    // Centring splits the space left over: (800 - 300) / 2 = 250 and (600 - 200) / 2 = 200.
    // Content 1000 wide is cut to the 800 there is and starts at 0, not at a negative offset,
    // while its height is still centred.
    const Case cases[] = {
        { "fill", Overlay::ContentPlacementFill, { 300, 200 }, { 0, 0, 800, 600 } },
        { "centred", Overlay::ContentPlacementCenter, { 300, 200 }, { 250, 200, 300, 200 } },
        { "centred, too wide", Overlay::ContentPlacementCenter, { 1000, 200 }, { 0, 200, 800, 200 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto overlay = std::make_shared<Overlay>();
        overlay->SetContentPlacement(c.placement);
        SizePresenter(*overlay, c.content.width, c.content.height);
        // Both overrides are called by hand in layout order, measure before arrange.
        overlay->MeasureOverride(Size { 800, 600 });
        overlay->ArrangeOverride(Rect { 0, 0, 800, 600 });
        EXPECT_EQ(overlay->GetPresenter()->GetLastArrangeSlot(), c.expected);
    }
}

// Handled means that the host was asked, not that the overlay closed, so a cancelled Escape is
// handled too and goes no further as an unused key.
TEST(Overlay, EscapeAsksTheHostOnlyWhileOpen)
{
    struct Case {
        const char* name;
        bool open;
        Key key;
        bool cancel;
        bool handled;
        bool openAfter;
    };
    const Case cases[] = {
        { "escape closes", true, Key::Escape, false, true, false },
        { "cancelled escape is still handled", true, Key::Escape, true, true, true },
        { "other key", true, Key::Enter, false, false, true },
        { "closed overlay", false, Key::Escape, false, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The overlay stores a plain pointer to this host and is still open at the end of some
        // cases, so the host is declared first and destroyed last.
        ClosingOverlayHost host;
        auto overlay = std::make_shared<Overlay>();
        const Subscription closing = overlay->SubscribeClosing([&](Overlay&, bool& cancel) { cancel = c.cancel; });
        // For the closed case the host is dropped here, which leaves Escape nobody to ask and
        // calls empty.
        overlay->SetOpenState(&host, c.open);

        EXPECT_EQ(PressKeyOn(*overlay, c.key), c.handled);
        EXPECT_EQ(overlay->GetIsOpen(), c.openAfter);
        EXPECT_EQ(host.calls.size(), c.handled ? 1u : 0u);
    }
}

TEST(Overlay, OpenedAndClosedHandlersSeeTheNewStateAndBubble)
{
    Testing::FakeOverlayHost host;
    auto owner = std::make_shared<Control>();
    auto overlay = std::make_shared<Overlay>();
    // The handlers sit on the owner and not on the overlay, so an entry in seen also proves that
    // the event bubbled up.
    owner->AddLogicalChild(overlay);
    owner->AddVisualChild(overlay);
    std::vector<std::string> seen;
    std::vector<Subscription> subscriptions;
    for (const RoutedEventBase* event : { Overlay::OpenedEvent(), Overlay::ClosedEvent() }) {
        // The event pointer is captured by value because the loop variable is gone when the
        // handler runs; the rest outlives the subscriptions' use and is captured by reference.
        subscriptions.push_back(owner->SubscribeHandler(event, [&, event](LogicalObject&, RoutedEventArgs&) {
            seen.push_back(event->GetName() + (overlay->GetIsOpen() ? " open" : " closed")
                + (overlay->GetHost() != nullptr ? " hosted" : ""));
        }));
    }

    overlay->SetOpenState(&host, true);
    overlay->RaiseOpenStateChanged();
    // The host is cleared together with the open state, before the event is raised, which is why
    // the Closed entry lacks "hosted".
    overlay->SetOpenState(nullptr, false);
    overlay->RaiseOpenStateChanged();

    EXPECT_EQ(seen, (std::vector<std::string> { "Overlay.Opened open hosted", "Overlay.Closed closed" }));
    // With no closing subscriber there is nobody to cancel, so the answer is to go ahead.
    EXPECT_TRUE(overlay->RaiseClosing());
}

TEST(Overlay, DrawsItsBackdropBeneathTheContent)
{
    auto overlay = std::make_shared<Overlay>();
    // Layout comes first so that the overlay has an area to fill when it renders.
    overlay->Measure(Size { 800, 600 });
    overlay->Arrange(Rect { 0, 0, 800, 600 });
    {
        Testing::RecordingDrawingContext context;
        overlay->Render(context);
        const std::vector<std::string> names = context.Names();
        EXPECT_EQ(std::count(names.begin(), names.end(), "FillRectangle"), 0);
    }
    overlay->SetBackdrop(SolidColorBrush::Create(Color(0x80000000u)));
    Testing::RecordingDrawingContext context;
    overlay->Render(context);
    ASSERT_FALSE(context.operations.empty());
    // Being the first operation puts the backdrop under whatever is drawn after it.
    EXPECT_EQ(context.Names().front(), "FillRectangle");
}

TEST(Overlay, OverlaysAndPopupsRefuseCustomTemplates)
{
    // The builder's null result does not matter here, since the template is refused when it is set
    // and the property stays null.
    const std::shared_ptr<IControlTemplate> anyTemplate = ControlTemplate<TemplatedControl>::Create(
        [](TemplatedControl&, TemplateBuildContext&) { return std::shared_ptr<Visual>(); });
    const std::shared_ptr<TemplatedControl> controls[] = { std::make_shared<Overlay>(), std::make_shared<Popup>() };
    for (const auto& control : controls) {
        EXPECT_EQ(Testing::ExceptionMessageOf<std::invalid_argument>(
                      [&] { control->SetValue(TemplatedControl::TemplateProperty(), anyTemplate); }),
            "This control does not accept a custom template.");
        EXPECT_EQ(control->GetTemplate(), nullptr);
    }
}

} // namespace
} // namespace Tovalin
