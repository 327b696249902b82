#include "tovalin/themes/fluent/FluentThumbTheme.h"

#include "tests/support/FluentThemeWindow.h"
#include "tests/support/RecordingDrawingContext.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/ReferenceScene.h"
#include "tovalin/library/ranges/Thumb.h"
#include "tovalin/library/ranges/Track.h"
#include "tovalin/library/scrolling/ScrollBar.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/styling/ThemeBuilder.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/DeferredFluentThemeState.h"
#include "tovalin/themes/fluent/FluentSolidBrushes.h"
#include "tovalin/themes/fluent/FluentTheme.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ScrollBarThumbChrome.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

namespace Tovalin {
namespace {

using Themes::Fluent::FluentSolidBrush;
using Themes::Fluent::FluentThemeBuildContext;
using Themes::Fluent::FluentThemeResource;
using Themes::Fluent::ScrollBarThumbChrome;
using BrushPointer = std::shared_ptr<Brush>;

// Stands in for the ScrollBar family: the thumb's brushes and rules as that
// family writes them, and a bar that is only a track with its thumb.
void ThumbThemeTestScrollBars(const FluentThemeBuildContext& context)
{
    Themes::Fluent::ThemeResourceWriter writer(context);
    writer.Add<CornerRadius>("ScrollBarCornerRadius", CornerRadius { 8 });
    // In each themed pair the first brush is for the light variant and the second for the dark
    // one. At rest the fill is therefore 0x71000000 in light and 0x96FFFFFF in dark, the numbers
    // FillFollowsTheThumbStateInEachVariant repeats; change both places together.
    writer.AddThemed<BrushPointer>("ScrollBarThumbFill", FluentSolidBrush(0x71000000), FluentSolidBrush(0x96FFFFFF));
    writer.AddThemed<BrushPointer>(
        "ScrollBarThumbFillPointerOver", FluentSolidBrush(0x99000000), FluentSolidBrush(0xB3FFFFFF));
    writer.AddThemed<BrushPointer>(
        "ScrollBarThumbFillPressed", FluentSolidBrush(0xB3000000), FluentSolidBrush(0xCCFFFFFF));
    writer.AddThemed<BrushPointer>(
        "ScrollBarThumbFillDisabled", FluentSolidBrush(0x29000000), FluentSolidBrush(0x42FFFFFF));
    // Alpha is 0, so the border shows nothing until a test sets a brush of its own on the chrome.
    writer.Add<BrushPointer>("ScrollBarThumbBorderBrush", FluentSolidBrush(0x00FFFFFF));

    StyleSheet& sheet = context.target.GetStyles();
    // Gives a fresh selector on each call, so that every rule below can add its own pseudo-class
    // without touching the others.
    const auto thumb = [] { return Selector::OfType<Border>().Class("fluent-scrollbar-thumb"); };
    sheet.AddRule(StyleRule(thumb())
            .AddResourceSetter<BrushPointer>(Border::BackgroundProperty(), FluentThemeResource("ScrollBarThumbFill"))
            .AddResourceSetter<BrushPointer>(
                Border::BorderBrushProperty(), FluentThemeResource("ScrollBarThumbBorderBrush"))
            .AddResourceSetter<CornerRadius>(Border::CornerRadiusProperty(), FluentThemeResource("ScrollBarCornerRadius")));
    // Order matters here: a pressed thumb usually lies under the pointer too and matches both
    // rules, and the later one wins. With the first two rows swapped, pressing would go on showing
    // the pointer-over fill.
    const std::pair<const char*, const char*> states[] = {
        { "pointerover", "ScrollBarThumbFillPointerOver" },
        { "pressed", "ScrollBarThumbFillPressed" },
        { "disabled", "ScrollBarThumbFillDisabled" },
    };
    for (const auto& [state, key] : states)
        sheet.AddRule(StyleRule(thumb().PseudoClass(state))
                .AddResourceSetter<BrushPointer>(Border::BackgroundProperty(), FluentThemeResource(key)));
    // Comes after the state rules so that a hidden thumb stays transparent even while it is
    // hovered or pressed. The brushes are fixed rather than themed because both variants want the
    // same transparent result.
    sheet.AddRule(StyleRule(thumb().PseudoClass("noindicator"))
            .AddSetter<BrushPointer>(Border::BackgroundProperty(), FluentSolidBrush(0x00000000))
            .AddSetter<BrushPointer>(Border::BorderBrushProperty(), FluentSolidBrush(0x00000000)));

    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(ScrollBar));
    // The cast accepts classes derived from ScrollBar as well, which a comparison of the exact
    // type would turn away.
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const ScrollBar*>(&control) != nullptr; });
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(TemplatedControl::TemplateProperty(),
        ControlTemplate<ScrollBar>::Create([](ScrollBar& bar, TemplateBuildContext& build) -> std::shared_ptr<Visual> {
            auto track = std::make_shared<Track>();
            auto part = std::make_shared<Thumb>();
            // The class is picked while the template is being built, from the orientation the bar
            // has at that moment. ShowBar therefore sets the orientation before it shows the bar.
            part->AddClass(bar.GetOrientation() == Orientation::Horizontal ? "fluent-scrollbar-horizontal-thumb"
                                                                            : "fluent-scrollbar-vertical-thumb");
            track->SetThumb(part);
            // Registered names are what FindTemplateElement looks up; ThumbOf depends on
            // "PART_Thumb".
            build.RegisterPart("PART_Track", track);
            build.RegisterPart("PART_Thumb", part);
            return track;
        }));
    // The key must be the same one that the theme builders below declare for this group, since a
    // lookup of the bar's theme goes by that key.
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(ScrollBar)), theme);
}

// The Thumb family as the registry declares it, over the stand-in bar.
class ThumbThemeTestTheme final : public ThemeBuilder {
public:
    explicit ThumbThemeTestTheme(bool dark)
        : m_dark(dark)
    {
    }

    void Build(const std::optional<PlatformColorValues>&, ThemePackage& package) override
    {
        using Themes::Fluent::DeferredFluentThemeState;
        package.SetThemeVariant(m_dark ? ThemeVariant::Dark() : ThemeVariant::Light());
        // One state object, with the palette and the variant, serves both groups, so the bar's
        // brushes and the thumb's chrome cannot end up in different variants.
        const auto state = std::make_shared<const DeferredFluentThemeState>(Themes::Fluent::DefaultFluentPalette(), m_dark);
        DeferredFluentThemeState::AddGroup(
            state, package, ThumbThemeTestScrollBars, { ResourceKey<>::ForType(typeid(ScrollBar)) }, { "ScrollBar" }, 0);
        // The last argument declares that this group needs the scroll bar group. A lone thumb has
        // no bar to ask for that family, so without the flag its chrome would find neither the
        // rules nor the brushes; the first test checks this.
        DeferredFluentThemeState::AddGroup(state, package, Themes::Fluent::RegisterThumbTheme,
            { ResourceKey<>::ForType(typeid(Thumb)) }, { "Thumb" }, Themes::Fluent::FluentGroupNeedsScrollBar);
    }

private:
    bool m_dark;
};

// The Fluent theme, with the stand-in bar family while the theme has none of its own.
class ThumbReferenceTheme final : public ThemeBuilder {
public:
    void Build(const std::optional<PlatformColorValues>& platformColors, ThemePackage& package) override
    {
        // The wrapped theme goes first, because the code below asks the package what it already
        // holds and which variant it was given.
        m_fluent.Build(platformColors, package);
        const ResourceKey<> barKey = ResourceKey<>::ForType(typeid(ScrollBar));
        if (package.IsDeferredKey(barKey) || package.GetResources().Contains(barKey))
            return;
        using Themes::Fluent::DeferredFluentThemeState;
        const auto state = std::make_shared<const DeferredFluentThemeState>(
            Themes::Fluent::DefaultFluentPalette(), package.GetThemeVariant() == ThemeVariant::Dark());
        DeferredFluentThemeState::AddGroup(state, package, ThumbThemeTestScrollBars, { barKey }, { "ScrollBar" }, 0);
    }

    bool DependsOnPlatformColors(const PlatformColorValues& values) const override
    {
        return m_fluent.DependsOnPlatformColors(values);
    }

private:
    Themes::Fluent::FluentTheme m_fluent;
};

// A window whose theme is the Thumb family over the stand-in bar.
class FluentThumbThemeTest : public ::testing::Test {
protected:
    // The window is a member with an initializer and exists before this body runs, so its theme
    // can be replaced here.
    FluentThumbThemeTest() { UseVariant(false); }

    void UseVariant(bool dark)
    {
        // Replaces the whole theme and settles, so that what a test shows or reads next is already
        // styled by the new variant.
        view.app.application->SetTheme(std::make_unique<ThumbThemeTestTheme>(dark));
        view.Settle();
    }

    // A bar of that orientation alone in the window, its thumb a fifth of its length.
    std::shared_ptr<ScrollBar> ShowBar(Orientation orientation, ScrollBarIndicatorMode mode)
    {
        auto bar = std::make_shared<ScrollBar>();
        bar->SetOrientation(orientation);
        bar->SetIndicatorMode(mode);
        // The thumb's share is the viewport over range plus viewport: 100 / (400 + 100) = 0.2.
        bar->SetMaximum(400);
        bar->SetViewportSize(100);
        // The bar stretches along its length but not across it. Stretched both ways it would lose
        // its own thickness of 12, on which the expected insets are based.
        bar->SetHorizontalAlignment(orientation == Orientation::Horizontal ? HorizontalAlignment::Stretch : HorizontalAlignment::Left);
        bar->SetVerticalAlignment(orientation == Orientation::Horizontal ? VerticalAlignment::Top : VerticalAlignment::Stretch);
        view.Show(bar);
        return bar;
    }

    static std::shared_ptr<Thumb> ThumbOf(ScrollBar& bar)
    {
        // The cast gives null when the template has no such part or the part is of another type.
        return std::dynamic_pointer_cast<Thumb>(bar.FindTemplateElement("PART_Thumb"));
    }

    static std::shared_ptr<ScrollBarThumbChrome> ChromeOf(Thumb& thumb)
    {
        // Null when the thumb has no template yet or its root is not this chrome, which is why the
        // tests assert the result before using it.
        return std::dynamic_pointer_cast<ScrollBarThumbChrome>(thumb.GetTemplateRoot());
    }

    static std::vector<Testing::RecordingDrawingContext::Operation> Drawn(ScrollBarThumbChrome& chrome)
    {
        // Calls Render straight on the chrome with a recorder in place of a real target, so the
        // result lists the chrome's drawing calls in order and no window frame is involved. The
        // list is returned by value because the recorder ends with this function.
        Testing::RecordingDrawingContext recording;
        chrome.Render(recording);
        return recording.operations;
    }

    // The variant given here lasts only until the constructor installs the test theme.
    Testing::FluentThemeWindow view { false };
};

void ExpectRect(const Rect& actual, const Rect& expected)
{
    // Compares side by side with a tolerance of a few rounding steps, so that a failure names the
    // side that is off.
    EXPECT_DOUBLE_EQ(actual.x, expected.x);
    EXPECT_DOUBLE_EQ(actual.y, expected.y);
    EXPECT_DOUBLE_EQ(actual.width, expected.width);
    EXPECT_DOUBLE_EQ(actual.height, expected.height);
}

// Every Thumb gets one chrome as "PART_Root", classed for the rules and
// filling the thumb; the family builds the bar's family first.
TEST_F(FluentThumbThemeTest, TemplateIsOneClassedChromeFillingTheThumb)
{
    // Fixed size and top-left alignment keep the window from stretching the thumb, so the chrome's
    // bounds can be compared with exactly 40 by 30.
    auto thumb = std::make_shared<Thumb>();
    thumb->SetWidth(40);
    thumb->SetHeight(30);
    thumb->SetHorizontalAlignment(HorizontalAlignment::Left);
    thumb->SetVerticalAlignment(VerticalAlignment::Top);
    view.Show(thumb);

    const auto chrome = ChromeOf(*thumb);
    ASSERT_NE(chrome, nullptr);
    EXPECT_EQ(thumb->FindTemplateElement("PART_Root"), chrome);
    EXPECT_TRUE(chrome->HasClass("fluent-scrollbar-thumb"));
    ExpectRect(chrome->GetLocalBounds(), Rect { 0, 0, 40, 30 });
    // The bar's rule reached the chrome, so the bar's family was built first.
    EXPECT_EQ(Testing::DescribeBrush(chrome->GetBackground()), "#71000000");
}

// The drawn bar inside a 12-thick scroll bar: thick and centred while
// expanded with 2 free at its ends, a 2-thick line 2 from the outer edge
// running the thumb's whole length while compact.
TEST_F(FluentThumbThemeTest, DrawsTheBarInsetByOrientationAndCompactness)
{
    struct Case {
        const char* name;
        Orientation orientation;
        ScrollBarIndicatorMode mode;
        double across;    // offset of the bar across the thumb
        double thickness; // of the bar across the thumb
        double endGap;    // free at each end along the thumb
    };
    // Across a thumb of 12 the expanded bar takes 3 + 6 and leaves 3, so it is centred; the
    // compact line takes 8 + 2 and leaves 2. The mouse indicator mode gives the expanded shape and
    // the touch indicator mode the compact one.
    const Case cases[] = {
        { "vertical expanded", Orientation::Vertical, ScrollBarIndicatorMode::MouseIndicator, 3, 6, 2 },
        { "vertical compact", Orientation::Vertical, ScrollBarIndicatorMode::TouchIndicator, 8, 2, 0 },
        { "horizontal expanded", Orientation::Horizontal, ScrollBarIndicatorMode::MouseIndicator, 3, 6, 2 },
        { "horizontal compact", Orientation::Horizontal, ScrollBarIndicatorMode::TouchIndicator, 8, 2, 0 },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const auto bar = ShowBar(row.orientation, row.mode);
        const auto chrome = ChromeOf(*ThumbOf(*bar));
        ASSERT_NE(chrome, nullptr);
        const Rect bounds = chrome->GetLocalBounds();
        const bool horizontal = row.orientation == Orientation::Horizontal;
        // The offsets in the table hold for a thickness of 12 only, so any other value ends the
        // test before it can give misleading failures.
        ASSERT_DOUBLE_EQ(horizontal ? bounds.height : bounds.width, 12.0);
        const double length = horizontal ? bounds.width : bounds.height;
        // The thumb must be clearly longer than its two end gaps, because a bar with no length
        // left is not filled at all.
        ASSERT_GT(length, 24.0);

        const auto drawn = Drawn(*chrome);
        ASSERT_EQ(drawn.size(), 1u); // the border brush is transparent, its thickness 0
        EXPECT_EQ(drawn[0].Name, "FillRoundedRectangle");
        // For a thumb of length 60, vertical expanded gives { 3, 2, 6, 56 } and horizontal compact
        // gives { 0, 8, 60, 2 }.
        const Rect expected = horizontal
            ? Rect { row.endGap, row.across, length - 2 * row.endGap, row.thickness }
            : Rect { row.across, row.endGap, row.thickness, length - 2 * row.endGap };
        ExpectRect(drawn[0].Bounds, expected);
        // Compared with the radius the chrome reports for clipping, so the drawn corner and the
        // clipped corner have to agree.
        EXPECT_EQ(drawn[0].Radii.topLeft, chrome->GetClipCornerRadius().topLeft);
    }
}

// A thumb outside any bar is drawn upright. Bounds smaller than the insets
// leave no fill, but a border set on the chrome is still drawn.
TEST_F(FluentThumbThemeTest, LoneThumbUsesUprightInsetsAndTinyBoundsKeepOnlyTheBorder)
{
    struct Case {
        Size size;
        std::vector<std::string> drawn;
        Rect bar;
    };
    // The upright insets take 3 from the left and right and 2 from the top and bottom: 40 x 30
    // leaves 34 x 26. For 5 x 3 both results would be -1 and are held at 0. In the last row 6 - 6
    // = 0 across is enough to drop the fill, although 16 remain along the thumb.
    const Case cases[] = {
        { Size { 40, 30 }, { "FillRoundedRectangle", "DrawRoundedBorder" }, Rect { 3, 2, 34, 26 } },
        { Size { 5, 3 }, { "DrawRoundedBorder" }, Rect { 3, 2, 0, 0 } },
        { Size { 6, 20 }, { "DrawRoundedBorder" }, Rect { 3, 2, 0, 16 } },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.size.width);
        auto thumb = std::make_shared<Thumb>();
        thumb->SetWidth(row.size.width);
        thumb->SetHeight(row.size.height);
        thumb->SetHorizontalAlignment(HorizontalAlignment::Left);
        thumb->SetVerticalAlignment(VerticalAlignment::Top);
        view.Show(thumb);
        const auto chrome = ChromeOf(*thumb);
        ASSERT_NE(chrome, nullptr);
        // Set on the chrome itself, these values take the place of the transparent border brush
        // from the rule.
        chrome->SetBorderBrush(Color::FromArgb(0xFF, 0x10, 0x20, 0x30));
        chrome->SetBorderThickness(Thickness { 1 });
        view.Settle();

        const auto drawn = Drawn(*chrome);
        std::vector<std::string> names;
        for (const auto& operation : drawn)
            names.push_back(operation.Name);
        // Compares order as well as content: the fill comes first, so the border is drawn over it.
        EXPECT_EQ(names, row.drawn);
        // Fill and border share the inset rectangle; the border runs around the bar and not around
        // the thumb's bounds.
        for (const auto& operation : drawn)
            ExpectRect(operation.Bounds, row.bar);
    }
}

// Without an indicator nothing is drawn, whatever brushes the chrome holds.
TEST_F(FluentThumbThemeTest, DrawsNothingWithoutIndicator)
{
    const auto bar = ShowBar(Orientation::Vertical, ScrollBarIndicatorMode::None);
    const auto chrome = ChromeOf(*ThumbOf(*bar));
    ASSERT_NE(chrome, nullptr);
    EXPECT_TRUE(chrome->HasPseudoClass("noindicator"));
    // Opaque brushes and a real thickness make sure that the empty recording comes from the
    // missing indicator and not from transparent colours.
    chrome->SetBackground(Color::FromArgb(0xFF, 0xFF, 0, 0));
    chrome->SetBorderBrush(Color::FromArgb(0xFF, 0, 0xFF, 0));
    chrome->SetBorderThickness(Thickness { 2 });
    EXPECT_TRUE(Drawn(*chrome).empty());
}

// The fill follows the thumb's state, reached by pointing, pressing and
// disabling, in each variant; a bar without an indicator is transparent.
TEST_F(FluentThumbThemeTest, FillFollowsTheThumbStateInEachVariant)
{
    struct Case {
        bool dark;
        std::uint32_t rest, pointerOver, pressed, disabled;
    };
    const Case cases[] = {
        { false, 0x71000000, 0x99000000, 0xB3000000, 0x29000000 },
        { true, 0x96FFFFFF, 0xB3FFFFFF, 0xCCFFFFFF, 0x42FFFFFF },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(Testing::FluentVariantName(row.dark));
        // The variant is switched before the bar is made, so the bar and its chrome are built
        // under the theme the row describes.
        UseVariant(row.dark);
        const auto bar = ShowBar(Orientation::Vertical, ScrollBarIndicatorMode::MouseIndicator);
        const auto thumb = ThumbOf(*bar);
        const auto chrome = ChromeOf(*thumb);
        ASSERT_NE(chrome, nullptr);
        // Reads the background anew on each call, because a change of state can put another brush
        // in its place.
        const auto fill = [&] { return Testing::DescribeBrush(chrome->GetBackground()); };

        view.MoveAway();
        EXPECT_EQ(fill(), Testing::DescribeColor(row.rest));
        view.MoveOver(*thumb);
        EXPECT_EQ(fill(), Testing::DescribeColor(row.pointerOver));
        view.Press(*thumb);
        EXPECT_EQ(fill(), Testing::DescribeColor(row.pressed));
        view.Release(*thumb);
        // After the release the pointer is still over the thumb, which would show the pointer-over
        // fill; it has to leave before the rest fill can return.
        view.MoveAway();
        EXPECT_EQ(fill(), Testing::DescribeColor(row.rest));
        // The bar is disabled, not the thumb, so this also checks that the state reaches the thumb
        // inside it.
        bar->SetIsEnabled(false);
        view.Settle();
        EXPECT_EQ(fill(), Testing::DescribeColor(row.disabled));
        // Enabled again first, so that the last check meets the indicator rule without the
        // disabled state.
        bar->SetIsEnabled(true);
        bar->SetIndicatorMode(ScrollBarIndicatorMode::None);
        view.Settle();
        EXPECT_EQ(fill(), "#00000000");
        EXPECT_EQ(Testing::DescribeBrush(chrome->GetBorderBrush()), "#00000000");
    }
}

// Turning compact or losing the indicator changes no brush, yet the next
// frame shows the new shape.
TEST_F(FluentThumbThemeTest, CompactAndIndicatorChangesRepaintAtOnce)
{
    const auto bar = ShowBar(Orientation::Vertical, ScrollBarIndicatorMode::MouseIndicator);
    const auto chrome = ChromeOf(*ThumbOf(*bar));
    ASSERT_NE(chrome, nullptr);
    const Rect slot = chrome->TransformRectToVisual(*bar, chrome->GetLocalBounds());
    // Inside the expanded bar, outside the compact line.
    const auto x = static_cast<std::int32_t>(slot.x + 4);
    const auto y = static_cast<std::int32_t>(slot.y + slot.height / 2);
    const auto alpha = [&] { return view.frames->PixelAt(x, y)[3]; };
    const std::uint8_t expanded = alpha();
    // If nothing were painted here to begin with, the later checks for 0 would prove nothing.
    ASSERT_GT(expanded, 0);

    // The pseudo-class is set straight on the chrome, so a repaint has to come from the chrome
    // noticing it and not from a change of the bar's mode.
    chrome->SetPseudoClass("compact", true);
    view.Settle();
    EXPECT_EQ(alpha(), 0);
    chrome->SetPseudoClass("compact", false);
    view.Settle();
    EXPECT_EQ(alpha(), expanded);
    chrome->SetPseudoClass("noindicator", true);
    view.Settle();
    EXPECT_EQ(alpha(), 0);
}

// A lone thumb, at rest and compact. The scene's own theme has no bar family
// yet when it first draws, so the thumb joins the scene after the switch.
TEST(FluentThumbTheme, MatchesItsReferencePictures)
{
    // Two themes and two shapes make four pictures, each from a new scene, so no state carries
    // over from one to the next.
    for (const Testing::ReferenceTheme theme : { Testing::ReferenceTheme::Light, Testing::ReferenceTheme::Dark }) {
        for (const bool compact : { false, true }) {
            auto holder = std::make_shared<Border>();
            holder->SetWidth(12);
            holder->SetHeight(60);
            Testing::ReferenceScene scene(holder, { theme, 1.0 });
            scene.GetApplication().SetTheme(std::make_unique<ThumbReferenceTheme>());
            auto thumb = std::make_shared<Thumb>();
            holder->SetChild(thumb);
            // The first capture gives the thumb its template; before that there is no chrome to
            // find or to turn compact.
            scene.Capture();
            const auto chrome = std::dynamic_pointer_cast<ScrollBarThumbChrome>(thumb->GetTemplateRoot());
            ASSERT_NE(chrome, nullptr);
            chrome->SetPseudoClass("compact", compact);
            Testing::ExpectMatchesReference(scene, "thumb", compact ? "compact" : "rest");
        }
    }
}

} // namespace
} // namespace Tovalin
