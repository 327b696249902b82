/*
 * Checks how ColorSpectrum turns pointer and key input into an HSV colour, at two levels. One
 * fixture raises routed events straight on the spectrum with a hand-made Pointer, so a test can
 * read the handled flag, the capture and the colour after an event. The other shows a Window on a
 * fake backend and feeds it raw input, so focus and capture go through the window's routing. Both
 * use one template and add its inset to the points they send. Layout has to come before a press,
 * because the colour is worked out from where the point falls within the arranged surface.
 */
#include "tovalin/library/pickers/ColorSpectrum.h"

#include "tovalin/controls/Border.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/Pointer.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/styling/TemplateBuildContext.h"

#include "tests/support/CodeTemplate.h"
#include "tests/support/ExceptionMessage.h"
#include "tests/support/FakeInputRoot.h"
#include "tests/support/FakeMouse.h"
#include "tests/support/WindowTestApplication.h"
#include "tovalin/properties/ContentValue.h"
#include "tovalin/input/RawInputRecords.h"
#include "tovalin/input/FocusManager.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;

// These sizes make the expected colours easy to work out: x 100 of 200 is half the hue range, 180,
// and y 25 of 100 is a saturation of 0.75, because y runs downwards from full saturation.
constexpr double kSpectrumInset = 10;
constexpr double kSurfaceWidth = 200;
constexpr double kSurfaceHeight = 100;

// The surface is a bare Control, which the spectrum accepts. A plain Visual registered under the
// same name is refused, as a later test shows.
std::shared_ptr<Visual> BuildColorSpectrumTestTemplate(ColorSpectrum&, TemplateBuildContext& context)
{
    auto root = std::make_shared<Border>();
    root->SetPadding(Thickness(kSpectrumInset));
    auto part = std::make_shared<Control>();
    root->SetChild(part);
    context.RegisterPart("PART_Surface", part);
    return root;
}

// A spectrum whose template insets the surface by 10 on every side, so a
// press can land on the spectrum beside its surface. Points are given in
// surface coordinates.
class ColorSpectrumTest : public ::testing::Test {
protected:
    // The order matters: the surface exists once the template is applied, and it gets its size
    // from the layout after that. A failed ASSERT here keeps the test body from running, so the
    // tests can use surface without a null check.
    void SetUp() override
    {
        window->AddChild(spectrum);
        Testing::ApplyCodeTemplate<ColorSpectrum>(*spectrum, BuildColorSpectrumTestTemplate);
        surface = std::dynamic_pointer_cast<Control>(spectrum->FindTemplateElement("PART_Surface"));
        ASSERT_NE(surface, nullptr);
        // The outer size is 220 by 120, which leaves 200 by 100 for the surface once the padding
        // is taken off both sides.
        const Size size { kSurfaceWidth + 2 * kSpectrumInset, kSurfaceHeight + 2 * kSpectrumInset };
        spectrum->Measure(size);
        spectrum->Arrange(Rect { 0, 0, size.width, size.height });
    }

    bool Press(Point at, PointerButton button = PointerButton::Left)
    {
        return RaisePointer(Visual::PointerPressedEvent(), at, button);
    }
    bool Move(Point at) { return RaisePointer(Visual::PointerMovedEvent(), at, PointerButton::None); }
    bool Release(Point at, PointerButton button = PointerButton::Left)
    {
        return RaisePointer(Visual::PointerReleasedEvent(), at, button);
    }
    // Raises the event on the spectrum itself, with no hit testing, so the spectrum has to decide
    // whether the point lies on its surface. The spectrum is arranged at 0,0, so adding the inset
    // is enough to turn a surface point into a spectrum point. The args are new for each call, so
    // the result tells whether this one event was handled.
    bool RaisePointer(const RoutedEventBase* event, Point at, PointerButton button)
    {
        PointerEventArgs args(Point { at.x + kSpectrumInset, at.y + kSpectrumInset }, button, 1, &pointer,
            KeyModifier::None, false, PointerPointProperties {}, 0, WindowsKeyModifierRoles, window.get());
        spectrum->RaiseEvent(event, args);
        return args.IsHandled();
    }
    bool KeyDown(Key key, KeyModifiers modifiers = KeyModifier::None)
    {
        KeyboardEventArgs args(key, PhysicalKey::None, modifiers);
        spectrum->RaiseEvent(Control::KeyDownEvent(), args);
        return args.IsHandled();
    }
    // Compares with the surface itself, so a capture held by the spectrum counts as false.
    bool SurfaceHoldsCapture() const { return pointer.GetCaptured() == surface.get(); }

    void SetColor(float hue, float saturation, float value, float alpha = 1.0f)
    {
        spectrum->SetHsvColor(HsvColor { hue, saturation, value, alpha });
    }
    // The hue gets a wider tolerance than the rest because floats near 360 lie about 0.00003
    // apart, which a tolerance of 1e-6 would not cover.
    void ExpectColor(float hue, float saturation, float value, float alpha = 1.0f) const
    {
        const HsvColor color = spectrum->GetHsvColor();
        EXPECT_NEAR(color.hue, hue, 1e-4);
        EXPECT_NEAR(color.saturation, saturation, 1e-6);
        EXPECT_NEAR(color.value, value, 1e-6);
        EXPECT_NEAR(color.alpha, alpha, 1e-6);
    }

    std::shared_ptr<Testing::FakeInputRoot> window = Testing::FakeInputRoot::Create("window");
    std::shared_ptr<ColorSpectrum> spectrum = std::make_shared<ColorSpectrum>();
    // Null until SetUp finds the part. The shared pointer also keeps the control alive after a
    // test takes the template away.
    std::shared_ptr<Control> surface;
    // One pointer serves the whole test, so a capture taken by a press is still there for the
    // moves and the release that follow.
    Pointer pointer { 1, nullptr, 1, PointerType::Mouse, true };
};

TEST_F(ColorSpectrumTest, StartsOpaqueWhiteAndRefusesInvalidValues)
{
    ExpectColor(0.0f, 0.0f, 1.0f);
    EXPECT_EQ(spectrum->GetComponents(), ColorSpectrumComponents::HueSaturation);
    EXPECT_TRUE(spectrum->GetIsFocusable());
    EXPECT_EQ(ColorSpectrum::HsvColorProperty().Flags().DefaultBindingMode, 1);

    // 361 is just past the top of the range; 360 itself is a valid hue, which other tests reach at
    // the right edge and with the End key.
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { SetColor(361.0f, 0.0f, 1.0f); }),
        "Property value failed validation.");
    // NaN compares false with every number, so a range check that only looks for values too low or
    // too high would let it through. This pins that it is refused.
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>(
                  [&] { SetColor(0.0f, 0.0f, 1.0f, std::numeric_limits<float>::quiet_NaN()); }),
        "Property value failed validation.");
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>(
                  [&] { spectrum->SetComponents(static_cast<ColorSpectrumComponents>(2)); }),
        "Property value failed validation.");
    // A refused write leaves the old value in place, so the colour is still the starting white
    // after the three failures.
    ExpectColor(0.0f, 0.0f, 1.0f);
}

// With hue and saturation shown, x gives the hue as 360 * x / 200 and y gives the saturation as 1
// - y / 100. With saturation and value shown, x gives the saturation and y the value. The
// component that is not shown, and the alpha, keep what they had before the press.
TEST_F(ColorSpectrumTest, APressMapsThePointToTheShownComponents)
{
    // For the right to left row, x 50 is a quarter of the way across and is mirrored to three
    // quarters, so the hue is 270 rather than 90. The saturation stays 0.75 because y is not
    // mirrored.
    struct Case {
        const char* name;
        ColorSpectrumComponents components;
        FlowDirection flow;
        Point at;
        HsvColor expected;
    };
    // Every press starts from hue 100, saturation 0.3, value 0.6, alpha 0.5.
    const Case cases[] = {
        { "middle, hue and saturation", ColorSpectrumComponents::HueSaturation, FlowDirection::LeftToRight, { 100, 50 },
            { 180.0f, 0.5f, 0.6f, 0.5f } },
        { "right edge gives hue 360", ColorSpectrumComponents::HueSaturation, FlowDirection::LeftToRight,
            { kSurfaceWidth, kSurfaceHeight }, { 360.0f, 0.0f, 0.6f, 0.5f } },
        { "top left corner", ColorSpectrumComponents::HueSaturation, FlowDirection::LeftToRight, { 0, 0 },
            { 0.0f, 1.0f, 0.6f, 0.5f } },
        { "right to left mirrors across only", ColorSpectrumComponents::HueSaturation, FlowDirection::RightToLeft,
            { 50, 25 }, { 270.0f, 0.75f, 0.6f, 0.5f } },
        { "saturation and value", ColorSpectrumComponents::SaturationValue, FlowDirection::LeftToRight, { 50, 25 },
            { 100.0f, 0.25f, 0.75f, 0.5f } },
        { "saturation and value, right to left", ColorSpectrumComponents::SaturationValue,
            FlowDirection::RightToLeft, { 50, 25 }, { 100.0f, 0.75f, 0.75f, 0.5f } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        spectrum->SetComponents(c.components);
        spectrum->SetFlowDirection(c.flow);
        // Sets the colour again for each case, since the last press changed it and the expected
        // values rely on the components that the press keeps.
        SetColor(100.0f, 0.3f, 0.6f, 0.5f);
        EXPECT_TRUE(Press(c.at));
        EXPECT_TRUE(SurfaceHoldsCapture());
        ExpectColor(c.expected.hue, c.expected.saturation, c.expected.value, c.expected.alpha);
        // Ends the drag, so the next case starts without a capture left over from this one.
        EXPECT_TRUE(Release(c.at));
        EXPECT_FALSE(SurfaceHoldsCapture());
    }
}

TEST_F(ColorSpectrumTest, PressesThatDoNotStartADragChangeNothing)
{
    // The two points off the surface still lie on the spectrum: x -5 becomes 5 and y 105 becomes
    // 115, both inside the padding of the 220 by 120 area. They show that being on the spectrum is
    // not enough to start a drag.
    struct Case {
        const char* name;
        Point at;
        PointerButton button;
        bool disabled;
    };
    const Case cases[] = {
        { "secondary button", { 100, 50 }, PointerButton::Right, false },
        { "beside the surface", { -5, 50 }, PointerButton::Left, false },
        { "below the surface", { 100, kSurfaceHeight + 5 }, PointerButton::Left, false },
        { "disabled", { 100, 50 }, PointerButton::Left, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set in every round, so a disabled case cannot leak into one added after it.
        spectrum->SetIsEnabled(!c.disabled);
        SetColor(100.0f, 0.3f, 0.6f);
        EXPECT_FALSE(Press(c.at, c.button));
        EXPECT_FALSE(SurfaceHoldsCapture());
        // Without a drag, moves are not the spectrum's.
        EXPECT_FALSE(Move({ 10, 10 }));
        ExpectColor(100.0f, 0.3f, 0.6f);
    }
}

TEST_F(ColorSpectrumTest, ADragPinsToTheEdgesAndEndsOnRelease)
{
    ASSERT_TRUE(Press({ 100, 50 }));
    // x 150 of 200 gives hue 270 and y 25 of 100 gives saturation 0.75. The value stays at the 1
    // of the starting white because it is not shown.
    EXPECT_TRUE(Move({ 150, 25 }));
    ExpectColor(270.0f, 0.75f, 1.0f);
    // Positions outside the surface are clamped on each axis by itself: far right pins the hue to
    // 360 while far above pins the saturation to 1. The next move does the same at the opposite
    // corner.
    EXPECT_TRUE(Move({ 5000, -5000 }));
    ExpectColor(360.0f, 1.0f, 1.0f);
    EXPECT_TRUE(Move({ -5000, 5000 }));
    ExpectColor(0.0f, 0.0f, 1.0f);

    // The release outside ends the drag without moving the colour.
    EXPECT_TRUE(Release({ 5000, 5000 }));
    EXPECT_FALSE(SurfaceHoldsCapture());
    ExpectColor(0.0f, 0.0f, 1.0f);
    // This point would give hue 180 if the drag were still running.
    EXPECT_FALSE(Move({ 100, 50 }));
    ExpectColor(0.0f, 0.0f, 1.0f);
}

TEST_F(ColorSpectrumTest, ADragLostToAnotherElementStops)
{
    ASSERT_TRUE(Press({ 100, 50 }));
    // Moves the capture from the surface to the spectrum. A drag lasts only while the surface
    // holds the capture, so the next move is not handled and the colour stays where the press put
    // it, at hue 180 and saturation 0.5.
    ASSERT_TRUE(pointer.Capture(spectrum.get()));
    EXPECT_FALSE(Move({ 150, 25 }));
    ExpectColor(180.0f, 0.5f, 1.0f);
}

TEST_F(ColorSpectrumTest, NoPointerWorkWithoutALiveVisibleSurface)
{
    // A hidden surface refuses the press even though it was already arranged and the point lies
    // within its bounds.
    surface->SetIsVisible(false);
    EXPECT_FALSE(Press({ 100, 50 }));
    surface->SetIsVisible(true);

    // A template without a surface is refused, so only a template change can
    // take the surface away.
    auto bare = std::make_shared<ColorSpectrum>();
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { Testing::ApplyPartsTemplate(*bare, {}); }),
        "Required template part is missing or has a different type: PART_Surface");
    // A part with the right name but the wrong type fails with the same message as a missing one.
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>(
                  [&] { Testing::ApplyPartsTemplate(*bare, { Testing::MakeCodeTemplatePart<Visual>("PART_Surface") }); }),
        "Required template part is missing or has a different type: PART_Surface");

    // Clearing the template and applying it again drops the surface from the spectrum, although
    // the fixture still holds the control.
    spectrum->SetTemplate(nullptr);
    spectrum->ApplyTemplate();
    EXPECT_FALSE(Press({ 100, 50 }));
    // Calls the update directly, past the press handling, to show that it also leaves the colour
    // alone when there is no surface to measure against.
    spectrum->UpdateFromPoint({ 100, 50 }, false);
    ExpectColor(0.0f, 0.0f, 1.0f);
    // Keys need no surface.
    EXPECT_TRUE(KeyDown(Key::End));
    ExpectColor(360.0f, 0.0f, 1.0f);
}

// Left, Right, Home and End act on the component shown across; Up and Down act on the one shown
// upwards. A plain arrow moves the hue by 1 or a 0 to 1 component by 0.01, and Shift makes the
// step ten times larger. Right to left swaps Left and Right but not Home and End, so End still
// gives hue 360 there.
TEST_F(ColorSpectrumTest, KeysMoveTheShownComponents)
{
    struct Case {
        const char* name;
        ColorSpectrumComponents components;
        FlowDirection flow;
        HsvColor start;
        Key key;
        KeyModifiers modifiers;
        HsvColor expected;
    };
    constexpr auto HS = ColorSpectrumComponents::HueSaturation;
    constexpr auto SV = ColorSpectrumComponents::SaturationValue;
    constexpr auto LTR = FlowDirection::LeftToRight;
    constexpr auto RTL = FlowDirection::RightToLeft;
    constexpr KeyModifiers None = KeyModifier::None;
    constexpr KeyModifiers Shift = KeyModifier::Shift;
    // Steps stop at the ends of the range instead of wrapping: 355 plus 10 gives 360, not 5, and a
    // saturation of 0.005 less 0.01 gives 0.
    const Case cases[] = {
        { "right moves the hue a degree", HS, LTR, { 100, 0.5f, 0.6f, 0.5f }, Key::Right, None, { 101, 0.5f, 0.6f, 0.5f } },
        { "shift+right at 355 stops at 360", HS, LTR, { 355, 0.5f, 0.6f, 1 }, Key::Right, Shift, { 360, 0.5f, 0.6f, 1 } },
        { "right to left mirrors right", HS, RTL, { 100, 0.5f, 0.6f, 1 }, Key::Right, None, { 99, 0.5f, 0.6f, 1 } },
        { "right to left mirrors left", HS, RTL, { 100, 0.5f, 0.6f, 1 }, Key::Left, Shift, { 110, 0.5f, 0.6f, 1 } },
        { "left stops at 0", HS, LTR, { 0.5f, 0.5f, 0.6f, 1 }, Key::Left, None, { 0, 0.5f, 0.6f, 1 } },
        { "up raises saturation", HS, RTL, { 100, 0.5f, 0.6f, 1 }, Key::Up, None, { 100, 0.51f, 0.6f, 1 } },
        { "shift+up stops at 1", HS, LTR, { 100, 0.95f, 0.6f, 1 }, Key::Up, Shift, { 100, 1, 0.6f, 1 } },
        { "home", HS, LTR, { 100, 0.5f, 0.6f, 1 }, Key::Home, None, { 0, 0.5f, 0.6f, 1 } },
        { "end", HS, RTL, { 100, 0.5f, 0.6f, 1 }, Key::End, None, { 360, 0.5f, 0.6f, 1 } },
        { "right at saturation 1 stays", SV, LTR, { 100, 1, 0.6f, 1 }, Key::Right, None, { 100, 1, 0.6f, 1 } },
        { "shift+left lowers saturation by 0.1", SV, LTR, { 100, 0.5f, 0.6f, 1 }, Key::Left, Shift, { 100, 0.4f, 0.6f, 1 } },
        { "down lowers value", SV, LTR, { 100, 0.5f, 0.6f, 1 }, Key::Down, None, { 100, 0.5f, 0.59f, 1 } },
        { "end in saturation and value", SV, LTR, { 100, 0.5f, 0.6f, 1 }, Key::End, None, { 100, 1, 0.6f, 1 } },
        { "down at saturation 0.005 gives 0", HS, LTR, { 100, 0.005f, 0.6f, 1 }, Key::Down, None, { 100, 0, 0.6f, 1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        spectrum->SetComponents(c.components);
        spectrum->SetFlowDirection(c.flow);
        spectrum->SetHsvColor(c.start);
        // The key counts as handled even when the colour cannot move, as in the row that presses
        // Right at saturation 1, so an arrow does not bubble on at an edge.
        EXPECT_TRUE(KeyDown(c.key, c.modifiers));
        ExpectColor(c.expected.hue, c.expected.saturation, c.expected.value, c.expected.alpha);
    }
}

TEST_F(ColorSpectrumTest, OtherKeysBubbleOnAndDisabledSpectrumsIgnoreKeys)
{
    SetColor(100.0f, 0.5f, 0.6f);
    // The spectrum leaves these keys unhandled, so elements further out can still act on them.
    for (const Key key : { Key::PageUp, Key::PageDown, Key::Tab, Key::A, Key::Enter })
        EXPECT_FALSE(KeyDown(key));
    spectrum->SetIsEnabled(false);
    // Right is a key that an enabled spectrum handles, so the false result here comes from the
    // disabled state.
    EXPECT_FALSE(KeyDown(Key::Right));
    ExpectColor(100.0f, 0.5f, 0.6f);
}

TEST_F(ColorSpectrumTest, ChangingComponentsKeepsTheColour)
{
    SetColor(100.0f, 0.5f, 0.6f);
    spectrum->SetComponents(ColorSpectrumComponents::SaturationValue);
    ExpectColor(100.0f, 0.5f, 0.6f);
    // Right now moves the saturation from 0.5 to 0.51 instead of the hue, which proves that the
    // switch took effect even though the colour itself did not change.
    ASSERT_TRUE(KeyDown(Key::Right));
    ExpectColor(100.0f, 0.51f, 0.6f);
}

// A shown, active window whose only content is a spectrum with the inset
// surface template; points are given in surface coordinates.
class ColorSpectrumWindowTest : public ::testing::Test {
protected:
    // The template is only set here, not applied by hand, so the surface gets built while the
    // window is shown and laid out. The measure and arrange come last and give the surface the
    // same 200 by 100 as in the other fixture.
    ColorSpectrumWindowTest()
    {
        spectrum->SetTemplate(ControlTemplate<ColorSpectrum>::Create(BuildColorSpectrumTestTemplate));
        window->SetContent(ContentValue(std::static_pointer_cast<Visual>(spectrum)));
        window->Show(true);
        Backend().SendInputState({ 1, WindowInputState::FocusInWindow });
        window->Measure({ kSurfaceWidth + 2 * kSpectrumInset, kSurfaceHeight + 2 * kSpectrumInset });
        window->Arrange({ 0, 0, kSurfaceWidth + 2 * kSpectrumInset, kSurfaceHeight + 2 * kSpectrumInset });
    }

    // This body runs before the members are destroyed, so work that closing has posted still finds
    // the application and the window alive.
    ~ColorSpectrumWindowTest() override
    {
        window->CloseNow(WindowCloseReason::Programmatic);
        app.RunPosted();
    }

    Testing::FakeWindowBackend& Backend() const { return Testing::WindowTestApplication::BackendOf(*window); }

    // Goes in as raw input through the backend, so there is no handled flag to return and the
    // tests read the result from the spectrum's state.
    void Send(PointerAction action, Point at, PointerButton button)
    {
        mouse.Send(Backend(), action, Point { at.x + kSpectrumInset, at.y + kSpectrumInset }, button);
    }

    // First, so that it outlives the window.
    Testing::WindowTestApplication app;
    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<ColorSpectrum> spectrum = std::make_shared<ColorSpectrum>();
    Testing::FakeMouse mouse;
};

// The press focuses the spectrum and the surface keeps the drag until the release.
TEST_F(ColorSpectrumWindowTest, RawInputFocusesAndDragsThroughTheSurface)
{
    Send(PointerAction::Press, { 100, 50 }, PointerButton::Left);
    EXPECT_TRUE(spectrum->GetIsFocused());
    EXPECT_FLOAT_EQ(spectrum->GetHsvColor().hue, 180.0f);
    // x 5000 is far outside the window, yet the move still reaches the drag because of the
    // capture. The hue pins to 360 and y 25 gives a saturation of 0.75.
    Send(PointerAction::Move, { 5000, 25 }, PointerButton::None);
    EXPECT_FLOAT_EQ(spectrum->GetHsvColor().hue, 360.0f);
    EXPECT_FLOAT_EQ(spectrum->GetHsvColor().saturation, 0.75f);
    Send(PointerAction::Release, { 5000, 25 }, PointerButton::Left);
    // A drag that was still running would take the hue to 0 here.
    Send(PointerAction::Move, { 0, 0 }, PointerButton::None);
    EXPECT_FLOAT_EQ(spectrum->GetHsvColor().hue, 360.0f);
}

// Focusing runs handlers that may disable the spectrum; the press then
// leaves the colour and the capture alone.
TEST_F(ColorSpectrumWindowTest, APressStopsWhenFocusingDisablesTheSpectrum)
{
    int focused = 0;
    // The handler runs in the middle of the press, between the focus change and the point where
    // the spectrum would capture and update. The subscription is kept in a local so that it lasts
    // through the press.
    const Subscription disableOnFocus
        = spectrum->SubscribeHandler(Control::GotFocusEvent(), [this, &focused](LogicalObject&, RoutedEventArgs&) {
              ++focused;
              spectrum->SetIsEnabled(false);
          });
    // A pointer made here, in place of the fake mouse, lets the test read the capture and the
    // handled flag directly.
    Pointer pointer { 1, nullptr, 1, PointerType::Mouse, true };
    PointerEventArgs press(Point { 100 + kSpectrumInset, 50 + kSpectrumInset }, PointerButton::Left, 1, &pointer,
        KeyModifier::None, false, PointerPointProperties {}, 0, WindowsKeyModifierRoles, window.get());
    spectrum->RaiseEvent(Visual::PointerPressedEvent(), press);

    // Proves that the handler did run, so the unchanged colour below is not just a press that
    // failed to focus. An update from this point would have given hue 180 and saturation 0.5.
    EXPECT_EQ(focused, 1);
    EXPECT_FALSE(press.IsHandled());
    EXPECT_EQ(pointer.GetCaptured(), nullptr);
    EXPECT_FLOAT_EQ(spectrum->GetHsvColor().hue, 0.0f);
    EXPECT_FLOAT_EQ(spectrum->GetHsvColor().saturation, 0.0f);
}

} // namespace
} // namespace Tovalin
