/*
 * Checks the Fluent scroll bar: where its cells lie, how short its thumb may get, which brushes
 * each state shows and how clicks on its parts change the value. All tests but the last go through
 * ScrollBarView, which shows one bar in a themed window and finds its template parts by name. A
 * test changes a property or sends pointer input, lets the window settle where needed, and then
 * reads the parts. The bar lies along the window's left or top edge and is 12 thick, so the points
 * used for input can be read as positions on the bar.
 */
#include "tovalin/themes/fluent/FluentScrollBarTheme.h"

#include "tests/support/FluentThemeWindow.h"
#include "tovalin/controls/Border.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/library/buttons/RepeatButton.h"
#include "tovalin/library/ranges/Thumb.h"
#include "tovalin/library/ranges/Track.h"
#include "tovalin/library/scrolling/ScrollBar.h"
#include "tovalin/rendering/PathGeometry.h"
#include "tovalin/rendering/Shape.h"
#include "tovalin/styling/ThemePackage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Tovalin {
namespace {

using Testing::DescribeBrush;
using Testing::DescribeColor;

// A bar along the whole window's height (vertical) or width (horizontal),
// with a range far longer than its viewport so that the thumb would be tiny
// without its minimum length.
struct ScrollBarView {
    // Both members are already built when the body runs, so the bar is fully set up before it is
    // shown and its first layout sees the final orientation and range.
    explicit ScrollBarView(bool dark, Orientation orientation,
        ScrollBarIndicatorMode mode = ScrollBarIndicatorMode::MouseIndicator)
        : view(dark)
    {
        bar->SetOrientation(orientation);
        bar->SetIndicatorMode(mode);
        // One unit of viewport against a range of 10000 would give a proportional thumb far below
        // one unit long on a 456 track, so the length seen is the minimum.
        bar->SetValue(RangeBase::MaximumProperty(), 10000.0);
        bar->SetViewportSize(1.0);
        const bool vertical = orientation == Orientation::Vertical;
        // Along its orientation the bar stretches over the window; across it, it is pinned to the
        // near edge and keeps its own thickness instead of being stretched.
        bar->SetHorizontalAlignment(vertical ? HorizontalAlignment::Left : HorizontalAlignment::Stretch);
        bar->SetVerticalAlignment(vertical ? VerticalAlignment::Stretch : VerticalAlignment::Top);
        view.Show(bar);
    }

    // Finds a template part and casts it. The result is null when the name is missing or the part
    // has another type, so callers assert before they dereference.
    template <class P>
    std::shared_ptr<P> Part(const char* name) const
    {
        return std::dynamic_pointer_cast<P>(bar->FindTemplateElement(name));
    }
    std::shared_ptr<Border> Root() const { return std::dynamic_pointer_cast<Border>(bar->GetTemplateRoot()); }
    std::shared_ptr<Border> TrackBorder() const
    {
        // The border around the track is reached as the track's visual parent, not by a name of
        // its own. The track must exist, since it is dereferenced here; a parent that is not a
        // Border gives null.
        return std::dynamic_pointer_cast<Border>(Part<Track>("PART_Track")->GetVisualParent()->shared_from_this());
    }
    std::shared_ptr<Path> Glyph(const char* button) const
    {
        // The triangle is the content of the line button, so the button must exist and still hold
        // its original content. After other content is set, the cast gives null unless that is a
        // Path too.
        return std::dynamic_pointer_cast<Path>(Part<RepeatButton>(button)->GetContent().GetElement());
    }
    // Maps an element's own bounds into the bar's coordinates, so that parts nested at different
    // depths can be compared with one set of expected rectangles.
    Rect Bounds(const Visual& element) const { return element.TransformRectToVisual(*bar, element.GetLocalBounds()); }

    // Declared before the bar, so the window is built first and destroyed last.
    Testing::FluentThemeWindow view;
    std::shared_ptr<ScrollBar> bar = std::make_shared<ScrollBar>();
};

// The three cells run along the bar: rows for a vertical bar, columns for a
// horizontal one, with triangles pointing along it.
TEST(FluentScrollBarTheme, LaysItsCellsAlongTheOrientation)
{
    struct Case {
        const char* name;
        Orientation orientation;
        Rect lineUp;
        Rect track;
        Rect lineDown;
        Size glyphBox;
        const char* thumbClass;
    };
    // The cells add up to the window's size: 12 + 456 + 12 = 480 down and 12 + 616 + 12 = 640
    // across. The second line button therefore starts at 480 - 12 = 468 or 640 - 12 = 628. The
    // glyph box is turned with the bar, from 8 x 6 to 6 x 8.
    const Case cases[] = {
        { "vertical", Orientation::Vertical, { 0, 0, 12, 12 }, { 0, 12, 12, 456 }, { 0, 468, 12, 12 }, { 8, 6 },
            "fluent-scrollbar-vertical-thumb" },
        { "horizontal", Orientation::Horizontal, { 0, 0, 12, 12 }, { 12, 0, 616, 12 }, { 628, 0, 12, 12 }, { 6, 8 },
            "fluent-scrollbar-horizontal-thumb" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollBarView bar(false, c.orientation);
        const bool vertical = c.orientation == Orientation::Vertical;
        auto root = bar.Root();
        ASSERT_NE(root, nullptr);
        EXPECT_TRUE(root->HasClass("fluent-scrollbar-root"));
        auto grid = std::dynamic_pointer_cast<Grid>(root->GetChild());
        ASSERT_NE(grid, nullptr);
        // The axis across the bar has no definitions at all, which is why the other count is 0 and
        // not 1.
        EXPECT_EQ(grid->GetRowDefinitionCount(), vertical ? 3u : 0u);
        EXPECT_EQ(grid->GetColumnDefinitions().size(), vertical ? 0u : 3u);

        auto lineUp = bar.Part<RepeatButton>("PART_LineUpButton");
        auto lineDown = bar.Part<RepeatButton>("PART_LineDownButton");
        auto track = bar.Part<Track>("PART_Track");
        auto thumb = bar.Part<Thumb>("PART_Thumb");
        ASSERT_NE(lineUp, nullptr);
        ASSERT_NE(lineDown, nullptr);
        ASSERT_NE(track, nullptr);
        ASSERT_NE(thumb, nullptr);
        // The part found by name and the thumb the track lays out must be one object; otherwise
        // the later checks would look at a thumb that the track does not move.
        EXPECT_EQ(track->GetThumb(), thumb);
        EXPECT_TRUE(bar.TrackBorder()->HasClass("fluent-scrollbar-track"));
        EXPECT_EQ(bar.Bounds(*lineUp), c.lineUp);
        EXPECT_EQ(bar.Bounds(*bar.TrackBorder()), c.track);
        EXPECT_EQ(bar.Bounds(*lineDown), c.lineDown);
        EXPECT_TRUE(thumb->HasClass(c.thumbClass));
        EXPECT_EQ(track->GetOrientation(), c.orientation);

        for (const char* name : { "PART_LineUpButton", "PART_LineDownButton" }) {
            SCOPED_TRACE(name);
            auto glyph = bar.Glyph(name);
            ASSERT_NE(glyph, nullptr);
            EXPECT_TRUE(glyph->HasClass("fluent-scrollbar-linebutton-glyph"));
            const auto& viewport = std::dynamic_pointer_cast<const PathGeometry>(glyph->GetData())->Viewport();
            ASSERT_TRUE(viewport.has_value());
            // The viewport is smaller than the 8 x 8 element in one direction. With uniform
            // stretch an 8 x 6 box is scaled by the smaller of 8/8 and 8/6, which is 1, so the
            // triangle keeps its proportions.
            EXPECT_EQ(viewport->width, c.glyphBox.width);
            EXPECT_EQ(viewport->height, c.glyphBox.height);
            EXPECT_EQ(glyph->GetLocalBounds().width, 8.0);
            EXPECT_EQ(glyph->GetLocalBounds().height, 8.0);
            EXPECT_EQ(glyph->GetStretch(), Stretch::Uniform);
        }
        // Each triangle points away from the track: its tip is the middle point.
        const auto up = std::dynamic_pointer_cast<const PathGeometry>(bar.Glyph("PART_LineUpButton")->GetData())->Points();
        const auto down = std::dynamic_pointer_cast<const PathGeometry>(bar.Glyph("PART_LineDownButton")->GetData())->Points();
        // Point 1 is read below, so the outline needs its three corners first.
        ASSERT_GE(up.size(), 3u);
        ASSERT_GE(down.size(), 3u);
        // Coordinates grow downwards and to the right, so a tip pointing up or left has the
        // smaller value.
        if (vertical) {
            EXPECT_LT(up[1].y, up[0].y);
            EXPECT_GT(down[1].y, down[0].y);
        } else {
            EXPECT_LT(up[1].x, up[0].x);
            EXPECT_GT(down[1].x, down[0].x);
        }

        // The page areas draw nothing and never take focus.
        for (const auto& page : { track->GetDecreaseButton(), track->GetIncreaseButton() }) {
            ASSERT_NE(page, nullptr);
            EXPECT_TRUE(page->HasClass("fluent-scrollbar-pagebutton"));
            EXPECT_FALSE(page->GetIsFocusable());
            auto face = std::dynamic_pointer_cast<Border>(page->FindTemplateElement("PART_Root"));
            ASSERT_NE(face, nullptr);
            EXPECT_EQ(DescribeBrush(face->GetBackground()), "#00000000");
            EXPECT_EQ(face->GetBorderThickness(), (Thickness { 0 }));
        }
    }
}

// The thumb never gets shorter than its minimum, and a nearer resource of
// the same name moves the minimum.
TEST(FluentScrollBarTheme, ThumbKeepsItsMinimumLength)
{
    for (const Orientation orientation : { Orientation::Vertical, Orientation::Horizontal }) {
        const bool vertical = orientation == Orientation::Vertical;
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        ScrollBarView bar(false, orientation);
        auto thumb = bar.Part<Thumb>("PART_Thumb");
        ASSERT_NE(thumb, nullptr);
        // Reads the bounds anew at each call, so the same lambda serves before and after the
        // resource changes.
        const auto length = [&] { return vertical ? thumb->GetLocalBounds().height : thumb->GetLocalBounds().width; };
        EXPECT_EQ(length(), 24.0);
        // The window is nearer to the bar than the theme is, so its entry is found first. The bar
        // is not rebuilt: the thumb already on show has to grow from 24 to 40 once the window has
        // settled.
        bar.view.window->GetOrCreateResources().Add(
            ResourceKey<double>(vertical ? "ScrollBarVerticalThumbMinHeight" : "ScrollBarHorizontalThumbMinWidth"), 40.0);
        bar.view.Settle();
        EXPECT_EQ(length(), 40.0);
    }
}

// Expanded is reached by pointing at the bar and Disabled through the enabled flag. A disabled bar
// here is still in its expanded form, as the pseudo-class check in the test shows.
enum class BarInput { Compact, Expanded, Disabled };

// Root, track and glyphs per state, reached through the pointer where the
// bar reacts to it: a touch-indicator bar is compact until pointed at.
TEST(FluentScrollBarTheme, RootTrackAndGlyphsFollowTheBarState)
{
    struct Case {
        const char* name;
        bool dark;
        BarInput input;
        std::uint32_t root;
        std::uint32_t trackFill;
        std::uint32_t trackStroke;
        std::uint32_t glyph;
    };
    // Fully transparent colours still differ in their colour digits: 0x00FFFFFF on the root and
    // 0x00000000 on the compact track are both invisible but are distinct brushes, and the
    // comparison tells them apart.
    const Case cases[] = {
        { "compact", false, BarInput::Compact, 0x00FFFFFF, 0x00000000, 0x00000000, 0x00000000 },
        { "expanded", false, BarInput::Expanded, 0xB3F3F3F3, 0x80F3F3F3, 0x00000000, 0xB3000000 },
        { "disabled", false, BarInput::Disabled, 0x00FFFFFF, 0x80F3F3F3, 0x00000000, 0x00000000 },
        { "dark compact", true, BarInput::Compact, 0x00FFFFFF, 0x00000000, 0x00000000, 0x00000000 },
        { "dark expanded", true, BarInput::Expanded, 0xCC2C2C2C, 0xCC2C2C2C, 0xCC2C2C2C, 0xCCFFFFFF },
        { "dark disabled", true, BarInput::Disabled, 0x00FFFFFF, 0xCC2C2C2C, 0xCC2C2C2C, 0x00000000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A mouse-indicator bar is expanded without a pointer over it, so the disabled rows need
        // no input. The other rows use the touch indicator, where the pointer decides between
        // compact and expanded.
        ScrollBarView bar(c.dark, Orientation::Vertical,
            c.input == BarInput::Disabled ? ScrollBarIndicatorMode::MouseIndicator : ScrollBarIndicatorMode::TouchIndicator);
        switch (c.input) {
        case BarInput::Compact: bar.view.MoveAway(); break;
        // The middle of a bar 12 wide and 480 high. At value 0 the thumb lies near the top, so
        // this point is over the track.
        case BarInput::Expanded: bar.view.Move(Point { 6, 240 }); break;
        case BarInput::Disabled:
            bar.bar->SetIsEnabled(false);
            bar.view.Settle();
            break;
        }
        // Expansion and enablement are separate: the disabled bar counts as expanded too, and so
        // keeps its track fill while its root is clear.
        EXPECT_EQ(bar.bar->HasPseudoClass("expanded"), c.input != BarInput::Compact);
        auto root = bar.Root();
        EXPECT_EQ(DescribeBrush(root->GetBackground()), DescribeColor(c.root));
        EXPECT_EQ(DescribeBrush(root->GetBorderBrush()), "#00FFFFFF");
        EXPECT_EQ(root->GetValue<CornerRadius>(Border::CornerRadiusProperty()), CornerRadius { 8 });
        auto track = bar.TrackBorder();
        EXPECT_EQ(DescribeBrush(track->GetBackground()), DescribeColor(c.trackFill));
        EXPECT_EQ(DescribeBrush(track->GetBorderBrush()), DescribeColor(c.trackStroke));
        for (const char* name : { "PART_LineUpButton", "PART_LineDownButton" }) {
            SCOPED_TRACE(name);
            auto button = bar.Part<RepeatButton>(name);
            // Unlike the expanded class, this one is also set on a disabled bar, so its line
            // buttons are hidden although the track is shown.
            EXPECT_EQ(button->HasPseudoClass("hidden"), c.input != BarInput::Expanded);
            EXPECT_EQ(DescribeBrush(bar.Glyph(name)->GetFill()), DescribeColor(c.glyph));
            // Hidden buttons keep their 12 x 12 cells, so the track does not shift or change
            // length when the bar expands.
            EXPECT_EQ(button->GetLocalBounds().width, 12.0);
            EXPECT_EQ(button->GetLocalBounds().height, 12.0);
        }
    }
}

// A new variant gives the expanded bar that variant's brushes.
TEST(FluentScrollBarTheme, FollowsASwitchOfVariant)
{
    // The default mouse indicator has the bar expanded from the start, so the first two checks are
    // the light expanded values and no pointer input is needed.
    ScrollBarView bar(false, Orientation::Horizontal);
    EXPECT_EQ(DescribeBrush(bar.Root()->GetBackground()), "#B3F3F3F3");
    EXPECT_EQ(DescribeBrush(bar.Glyph("PART_LineUpButton")->GetFill()), "#B3000000");
    // The bar stays the same object across the switch; its parts are looked up again afterwards,
    // so the checks hold whether or not the template was rebuilt.
    bar.view.UseVariant(true);
    EXPECT_EQ(DescribeBrush(bar.Root()->GetBackground()), "#CC2C2C2C");
    EXPECT_EQ(DescribeBrush(bar.TrackBorder()->GetBorderBrush()), "#CC2C2C2C");
    EXPECT_EQ(DescribeBrush(bar.Glyph("PART_LineUpButton")->GetFill()), "#CCFFFFFF");
}

// The thumb chrome's fills: a Border of the thumb class, whatever draws it,
// per pseudo-class the bar copies onto it.
TEST(FluentScrollBarTheme, ThumbFillFollowsItsState)
{
    struct Case {
        const char* pseudoClass;
        std::uint32_t light;
        std::uint32_t dark;
    };
    // A null pseudo-class stands for the thumb at rest. The other rows set one class alone, so no
    // row depends on which of two matching rules wins.
    const Case cases[] = {
        { nullptr, 0x71000000, 0x96FFFFFF },
        { "pointerover", 0x99000000, 0xB3FFFFFF },
        { "pressed", 0xB3000000, 0xCCFFFFFF },
        { "disabled", 0x29000000, 0x42FFFFFF },
        { "noindicator", 0x00000000, 0x00000000 },
    };
    for (const bool dark : { false, true }) {
        // Showing a bar first brings the scroll bar's resources into the theme, as the last test
        // in this file checks; the chrome then takes the bar's place as the window's content.
        ScrollBarView bar(dark, Orientation::Vertical);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(Testing::FluentVariantName(dark)) + " " + (c.pseudoClass ? c.pseudoClass : "rest"));
            // A new border for each row, so no pseudo-class is left over from the row before.
            auto chrome = std::make_shared<Border>();
            chrome->AddClass("fluent-scrollbar-thumb");
            if (c.pseudoClass != nullptr)
                chrome->SetPseudoClass(c.pseudoClass, true);
            bar.view.window->SetContent(ContentValue(std::static_pointer_cast<Visual>(chrome)));
            bar.view.Settle();
            EXPECT_EQ(DescribeBrush(chrome->GetBackground()), DescribeColor(dark ? c.dark : c.light));
            // The null test has to come first, because a std::string must not be built from a null
            // pointer. Both expected borders are invisible and differ in their colour digits.
            EXPECT_EQ(DescribeBrush(chrome->GetBorderBrush()), c.pseudoClass && std::string(c.pseudoClass) == "noindicator"
                    ? "#00000000"
                    : "#00FFFFFF");
            EXPECT_EQ(chrome->GetValue<CornerRadius>(Border::CornerRadiusProperty()), CornerRadius { 8 });
        }
    }
}

// A standard button face put directly in a line button loses its chrome;
// the same face in another repeat button keeps the button look.
TEST(FluentScrollBarTheme, LineButtonStripsAButtonFaceItHolds)
{
    ScrollBarView bar(false, Orientation::Vertical);
    // Makes a bare border that has the button face's class and a fixed size, with no brush of its
    // own, so what it shows comes from the styles that match it where it is placed.
    const auto makeFace = [] {
        auto face = std::make_shared<Border>();
        face->AddClass("fluent-button-root");
        face->SetWidth(8);
        face->SetHeight(8);
        return face;
    };
    auto inLineButton = makeFace();
    // Replaces the triangle, making the face the direct content of the line button, which is the
    // place the stripping rule applies to.
    bar.Part<RepeatButton>("PART_LineUpButton")->SetContent(ContentValue(std::static_pointer_cast<Visual>(inLineButton)));
    bar.view.Settle();
    EXPECT_EQ(DescribeBrush(inLineButton->GetBackground()), "#00000000");
    EXPECT_EQ(DescribeBrush(inLineButton->GetBorderBrush()), "#00000000");
    EXPECT_EQ(inLineButton->GetBorderThickness(), (Thickness { 0 }));
    EXPECT_EQ(inLineButton->GetValue<CornerRadius>(Border::CornerRadiusProperty()), CornerRadius { 0 });

    // The counterpart: an equal face inside an ordinary repeat button. It keeps the light resting
    // fill and the border of 1, so the result above comes from the line button and not from the
    // face.
    auto other = std::make_shared<RepeatButton>();
    auto elsewhere = makeFace();
    other->SetContent(ContentValue(std::static_pointer_cast<Visual>(elsewhere)));
    bar.view.Show(other);
    EXPECT_EQ(DescribeBrush(elsewhere->GetBackground()), "#B3FFFFFF");
    EXPECT_EQ(elsewhere->GetBorderThickness(), (Thickness { 1 }));
}

// The bar works through its Fluent parts: a click on a line button steps a
// line, a click in the page area beyond the thumb steps a page.
TEST(FluentScrollBarTheme, StepsThroughItsLineAndPageButtons)
{
    ScrollBarView bar(false, Orientation::Vertical);
    // A range of 100 with a viewport of 10 leaves page areas large enough to click and room for
    // both steps below the maximum.
    bar.bar->SetValue(RangeBase::MaximumProperty(), 100.0);
    bar.bar->SetViewportSize(10.0);
    bar.view.Settle();
    const double line = bar.bar->GetSmallChange();
    const double page = bar.bar->GetLargeChange();
    // With a line of 0, or a page equal to a line, clicks that did nothing or went to the wrong
    // part could still give the expected values.
    ASSERT_GT(line, 0.0);
    ASSERT_GT(page, line);

    // The line-down button covers 468 to 480, so 474 is its middle. The next click, at 460, is
    // near the far end of the track, beyond a thumb that has moved just one line from the top. The
    // last, at 6, is in the line-up button and takes the line off again: line + page - line =
    // page.
    bar.view.Click(Point { 6, 474 });
    EXPECT_EQ(bar.bar->GetValue(), line);
    bar.view.Click(Point { 6, 460 });
    EXPECT_EQ(bar.bar->GetValue(), line + page);
    bar.view.Click(Point { 6, 6 });
    EXPECT_EQ(bar.bar->GetValue(), page);
}

// Asking for the bar's theme builds the Button family first, so that the
// line buttons' rule on button faces has faces to restyle.
TEST(FluentScrollBarTheme, BuildsTheButtonFamilyFirst)
{
    // Uses a plain themed window, because ScrollBarView would have shown a bar before the
    // resources could be looked at.
    Testing::FluentThemeWindow view(false);
    // A reference to the live dictionary, so the checks after the bar is shown see the entries it
    // added.
    const ResourceDictionary& resources
        = FrameworkApplicationScope::CurrentOnThisThread()->GetThemePackage().GetResources();
    // Without this check the button resources might have been there from the start, and the later
    // check would prove nothing about the bar.
    EXPECT_FALSE(resources.Contains(ResourceKey<>("ButtonPadding")));
    view.Show(std::make_shared<ScrollBar>());
    EXPECT_TRUE(resources.Contains(ResourceKey<>("ButtonPadding")));
    EXPECT_TRUE(resources.Contains(ResourceKey<>("ScrollBarThumbFill")));
}

} // namespace
} // namespace Tovalin
