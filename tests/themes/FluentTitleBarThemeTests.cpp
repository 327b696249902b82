/*
 * Builds a test window whose backend reports client-drawn decorations, takes the title bar the
 * window makes in answer, and checks its layout, colours, hit testing and pictures.
 * DecoratedWindow sets that up; the tests then drive it through its backend and pointer and read
 * the results from named template parts. Decoration style 0 selects the Fluent look and style 1
 * the Adwaita one. Input has to be followed by a settle before sizes or brushes are read. The
 * reference pictures work differently: they build bare bars without a window of this kind.
 */
#include "tests/support/FluentThemeWindow.h"
#include "tests/support/ReferenceSheet.h"
#include "tovalin/controls/Border.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/platform/WindowChromeHitTest.h"
#include "tovalin/platform/WindowDecorations.h"
#include "tovalin/platform/WindowPlatformTypes.h"
#include "tovalin/presentation/ClientDecorationController.h"
#include "tovalin/presentation/TitleBar.h"
#include "tovalin/rendering/Shape.h"
#include "tovalin/text/TextBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Tovalin {
namespace {

using Testing::DescribeBrush;
using Testing::DescribeColor;

// A themed 640-wide window whose backend asks for a client-drawn frame of
// the style, so the window makes its own title bar.
class DecoratedWindow {
public:
    // The decoration state goes out before the content is set and the view settles, so the bar is
    // looked up only once the window has processed both. A missing bar throws because GoogleTest's
    // fatal assertions cannot be used in a constructor; the exception fails the test before any
    // member function can dereference a null titleBar.
    DecoratedWindow(bool dark, std::int32_t style)
        : view(dark)
    {
        PlatformWindowDecorationState state;
        state.kind = PlatformWindowDecorationState::ClientDrawnKind;
        state.style = style;
        view.Backend().SendDecorationState(state);
        view.window->SetContent(ContentValue(std::static_pointer_cast<Visual>(std::make_shared<Border>())));
        view.Settle();
        titleBar = view.window->GetDecorationController().GetDefaultTitleBar();
        if (titleBar == nullptr)
            throw std::logic_error("the window made no title bar");
    }

    // The cast gives null both for an absent name and for a part of another type, so the one
    // exception covers both. Callers can therefore use the result without a check of their own.
    template <class T>
    std::shared_ptr<T> Part(const char* name) const
    {
        auto part = std::dynamic_pointer_cast<T>(titleBar->FindTemplateElement(name));
        if (part == nullptr)
            throw std::logic_error(std::string(name) + " is missing");
        return part;
    }

    // Maps the element's own bounds into window coordinates, so parts nested at different depths
    // can be compared with one set of numbers.
    Rect InWindow(const Visual& element) const { return element.TransformRectToVisual(*view.window, element.GetLocalBounds()); }
    // The result is in window coordinates, the same space the pointer and hit-test calls are
    // given. The Fluent minimise button at x 502, 46 wide and 40 high, gives (525, 20).
    Point CentreOf(const Visual& element) const
    {
        const Rect box = InWindow(element);
        return Point { box.x + box.width / 2, box.y + box.height / 2 };
    }

    // Settles before returning, so a caller can read brushes and pseudo-classes straight away.
    void Activate(bool active)
    {
        view.Backend().SendInputState(active ? WindowInputState { 1, WindowInputState::FocusInWindow }
                                             : WindowInputState { 0, WindowInputState::FocusElsewhere });
        view.Settle();
    }

    Testing::FluentThemeWindow view;
    // Assigned in the constructor body once view has settled. Declared after view, so this
    // reference is released before the window is destroyed.
    std::shared_ptr<TitleBar> titleBar;
};

// The root border carries the button's background and corner radius, which is why the tests read
// those here and not from the button.
std::shared_ptr<Border> RootOf(const Button& button)
{
    auto root = std::dynamic_pointer_cast<Border>(button.FindTemplateElement("PART_Root"));
    if (root == nullptr)
        throw std::logic_error("the button has no root border");
    return root;
}

// The button's glyph; the maximise button's square, which shares its cell with the restore glyph.
Path& GlyphOf(const Button& button)
{
    // A raw pointer is enough, as the button's content keeps the element alive. The reference
    // returned at the end is good only while the button keeps that content.
    Visual* content = button.GetContent().GetElement().get();
    // Content that is not a grid is taken as the glyph itself. Of a grid only the first child is
    // looked at, so for the maximise button this finds the square even when it is hidden; a test
    // that cares which glyph shows must look up the two by name.
    if (auto* cell = dynamic_cast<Grid*>(content); cell != nullptr && !cell->GetChildren().empty())
        content = cell->GetChildren().front().get();
    // Null content also ends up here as null, since dynamic_cast passes null through, and takes
    // the throw below.
    auto* glyph = dynamic_cast<Path*>(content);
    if (glyph == nullptr)
        throw std::logic_error("the button shows no glyph");
    return *glyph;
}

// 40 high across the window, three 46-wide caption buttons flush right in
// the order minimise, maximise, close; the bar's colour follows the variant.
TEST(FluentTitleBarTheme, TheFluentBarIsFortyHighWithItsButtonsFlushRight)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(Testing::FluentVariantName(dark));
        DecoratedWindow w(dark, 0);
        EXPECT_EQ(w.InWindow(*w.titleBar), (Rect { 0, 0, 640, 40 }));
        const auto root = w.Part<Grid>("PART_Root");
        EXPECT_EQ(DescribeBrush(root->GetValue<std::shared_ptr<Brush>>(Panel::BackgroundProperty())), dark ? "#FF202020" : "#FFF3F3F3");
        const char* names[] = { "PART_MinimizeButton", "PART_MaximizeButton", "PART_CloseButton" };
        for (int i = 0; i < 3; ++i) {
            const auto button = w.Part<Button>(names[i]);
            // Counting back from the right edge, the left sides are 640 - 138 = 502, then 548,
            // then 594, and the last button ends exactly at 640. The buttons touch and fill the
            // bar's height.
            EXPECT_EQ(w.InWindow(*button), (Rect { 640 - 46.0 * (3 - i), 0, 46, 40 })) << names[i];
            EXPECT_FALSE(button->GetIsFocusable()) << names[i];
            // Alpha 00 makes the resting background fully transparent, so the bar's own colour
            // shows through.
            EXPECT_EQ(DescribeBrush(RootOf(*button)->GetBackground()), "#00FFFFFF") << names[i];
            EXPECT_EQ(DescribeBrush(GlyphOf(*button).GetStroke()), dark ? "#FFFFFFFF" : "#FF1B1B1B") << names[i];
        }
        const auto title = w.Part<TextBlock>("PART_TitleTextBlock");
        EXPECT_EQ(title->GetTextTrimming(), TextTrimming::CharacterEllipsis);
        EXPECT_EQ(DescribeBrush(title->GetValue<std::shared_ptr<Brush>>(TextElement::ForegroundProperty())),
            dark ? "#FFFFFFFF" : "#FF1B1B1B");
    }
}

// Hovering and pressing tint the caption buttons; only the close button
// turns red, and only its glyph turns white.
TEST(FluentTitleBarTheme, CaptionButtonsTintUnderThePointerAndCloseTurnsRed)
{
    // Each colour pair is indexed by the bool dark: entry 0 is the light variant, entry 1 the dark
    // one.
    struct Case {
        const char* name;
        const char* button;
        bool press;
        std::uint32_t background[2];
        std::uint32_t glyph[2];
    };
    // The minimise and maximise tints are mostly transparent, black over the light bar and white
    // over the dark one, while both close reds are opaque and the same in either variant.
    const Case cases[] = {
        { "minimise under the pointer", "PART_MinimizeButton", false, { 0x0F000000, 0x15FFFFFF }, { 0xFF1B1B1B, 0xFFFFFFFF } },
        { "maximise pressed", "PART_MaximizeButton", true, { 0x0A000000, 0x0DFFFFFF }, { 0xFF1B1B1B, 0xFFFFFFFF } },
        { "close under the pointer", "PART_CloseButton", false, { 0xFFC42B1C, 0xFFC42B1C }, { 0xFFFFFFFF, 0xFFFFFFFF } },
        { "close pressed", "PART_CloseButton", true, { 0xFFA4262C, 0xFFA4262C }, { 0xFFFFFFFF, 0xFFFFFFFF } },
    };
    for (const bool dark : { false, true }) {
        for (const Case& row : cases) {
            SCOPED_TRACE(std::string(row.name) + " in " + Testing::FluentVariantName(dark));
            // A new window for each row, because a pressed row never releases the pointer and
            // would otherwise pass its state on to the next.
            DecoratedWindow w(dark, 0);
            const auto button = w.Part<Button>(row.button);
            // The move comes first in every row, so a pressed button is also under the pointer.
            // The pressed rows thus show that the pressed colour wins over the hover colour, as
            // with close: FFA4262C and not FFC42B1C.
            w.view.Move(w.CentreOf(*button));
            if (row.press)
                w.view.Press(w.CentreOf(*button));
            EXPECT_EQ(DescribeBrush(RootOf(*button)->GetBackground()), DescribeColor(row.background[dark]));
            EXPECT_EQ(DescribeBrush(GlyphOf(*button).GetStroke()), DescribeColor(row.glyph[dark]));
        }
    }
}

// The window's non-client hit test finds the caption and each caption
// button through the roles the bar gives its parts, before and after the
// window maximises; maximised, the restore glyph replaces the square.
TEST(FluentTitleBarTheme, TheLayerAnswersCaptionAndButtonRoles)
{
    for (const std::int32_t style : { 0, 1 }) {
        SCOPED_TRACE(style == 0 ? "Fluent" : "Adwaita");
        DecoratedWindow w(false, style);
        const auto minimize = w.Part<Button>("PART_MinimizeButton");
        const auto maximize = w.Part<Button>("PART_MaximizeButton");
        const auto close = w.Part<Button>("PART_CloseButton");
        // Both glyphs are fetched by name, as GlyphOf would return only the square.
        const auto maximizeGlyph = w.Part<Path>("PART_MaximizeGlyph");
        const auto restoreGlyph = w.Part<Path>("PART_RestoreGlyph");
        // Captures by reference and works out the centres anew on each call, so the second round
        // uses wherever the buttons lie after maximising.
        const auto check = [&](const char* when) {
            SCOPED_TRACE(when);
            // (200, 19) lies inside both bars, which are 40 and 38 high, and left of the first
            // button, which starts at 502 in Fluent and 532 in Adwaita.
            EXPECT_EQ(w.view.Backend().SendNonClientHitTest(Point { 200, 19 }), WindowChromeHitTest::Caption);
            EXPECT_EQ(w.view.Backend().SendNonClientHitTest(w.CentreOf(*minimize)), WindowChromeHitTest::MinimizeButton);
            EXPECT_EQ(w.view.Backend().SendNonClientHitTest(w.CentreOf(*maximize)), WindowChromeHitTest::MaximizeButton);
            EXPECT_EQ(w.view.Backend().SendNonClientHitTest(w.CentreOf(*close)), WindowChromeHitTest::CloseButton);
            // Well below either bar, so the point belongs to the content.
            EXPECT_EQ(w.view.Backend().SendNonClientHitTest(Point { 200, 200 }), WindowChromeHitTest::Client);
        };
        check("normal");
        EXPECT_TRUE(maximizeGlyph->GetIsVisible());
        EXPECT_FALSE(restoreGlyph->GetIsVisible());

        w.view.Backend().SendWindowState(WindowState::Maximized);
        w.view.Settle();
        // Fatal, since the second round proves nothing if the bar never learned of the new state.
        // It leaves the whole test, so a failure in the first style skips the second.
        ASSERT_TRUE(w.titleBar->HasPseudoClass("maximized"));
        check("maximised");
        EXPECT_FALSE(maximizeGlyph->GetIsVisible());
        EXPECT_TRUE(restoreGlyph->GetIsVisible());
    }
}

// Decoration style 1 gives the Adwaita look: 38 high, a bold centred title
// and three round 24 x 24 buttons 12 apart and 12 from the right edge.
TEST(FluentTitleBarTheme, StyleOneGivesTheAdwaitaBar)
{
    DecoratedWindow w(false, 1);
    EXPECT_EQ(w.InWindow(*w.titleBar), (Rect { 0, 0, 640, 38 }));
    const char* names[] = { "PART_MinimizeButton", "PART_MaximizeButton", "PART_CloseButton" };
    for (int i = 0; i < 3; ++i) {
        const auto button = w.Part<Button>(names[i]);
        // Each step is 36, a 24 button plus a 12 gap. The left sides are 532, 568 and 604, and 604
        // + 24 = 628 leaves 12 at the right. The top of 7 centres 24 in a height of 38.
        EXPECT_EQ(w.InWindow(*button), (Rect { 640 - 12 - 24 - 36.0 * (2 - i), 7, 24, 24 })) << names[i];
        // A radius of 12 is half the button's side, which turns the square into a circle.
        EXPECT_EQ(RootOf(*button)->GetValue<CornerRadius>(Border::CornerRadiusProperty()), CornerRadius { 12 }) << names[i];
        EXPECT_FALSE(button->GetIsFocusable()) << names[i];
        EXPECT_EQ(GlyphOf(*button).GetStrokeThickness(), 1.5) << names[i];
    }
    const auto title = w.Part<TextBlock>("PART_TitleTextBlock");
    EXPECT_EQ(title->GetValue<FontWeight>(TextElement::FontWeightProperty()).Value, 700);
    EXPECT_EQ(title->GetValue<double>(TextElement::FontSizeProperty()), 14.0);
    // Equal margins keep the title centred on the window and not on the space left of the buttons.
    // The buttons take 640 - 532 = 108 from the right edge, so 120 also keeps the text 12 clear of
    // them.
    EXPECT_EQ(title->GetMargin(), (Thickness { 120, 0, 120, 0 }));
}

// The Adwaita bar dims while its window is inactive; a hovered button of an
// inactive window takes the hover colour, the later rule; glyphs never change.
TEST(FluentTitleBarTheme, TheAdwaitaBarDimsWhileTheWindowIsInactive)
{
    struct Look {
        std::uint32_t bar;
        std::uint32_t title;
        std::uint32_t button;
    };
    // look[0] is the light variant and look[1] the dark one.
    struct Case {
        const char* name;
        bool active;
        bool hover;
        Look look[2];
    };
    // The order of the rows matters, as they run in one window: the last row repeats the first
    // row's colours to show that both the dimming and the hover tint are undone.
    const Case cases[] = {
        { "active", true, false, { { 0xFFFFFFFF, 0xFF333338, 0xFFEBEBEB }, { 0xFF2E2E32, 0xFFFFFFFF, 0xFF434347 } } },
        { "inactive", false, false, { { 0xFFFAFAFB, 0xFF969699, 0xFFF0F0F1 }, { 0xFF222226, 0xFF919193, 0xFF2D2D31 } } },
        { "inactive, hovered", false, true, { { 0xFFFAFAFB, 0xFF969699, 0xFFE0E0E1 }, { 0xFF222226, 0xFF919193, 0xFF4D4D51 } } },
        { "active again", true, false, { { 0xFFFFFFFF, 0xFF333338, 0xFFEBEBEB }, { 0xFF2E2E32, 0xFFFFFFFF, 0xFF434347 } } },
    };
    for (const bool dark : { false, true }) {
        // One window serves all rows of a variant, so each row sets both activity and pointer
        // position instead of relying on what the row before left.
        DecoratedWindow w(dark, 1);
        const auto root = w.Part<Grid>("PART_Root");
        const auto title = w.Part<TextBlock>("PART_TitleTextBlock");
        const auto close = w.Part<Button>("PART_CloseButton");
        for (const Case& row : cases) {
            SCOPED_TRACE(std::string(row.name) + " in " + Testing::FluentVariantName(dark));
            w.Activate(row.active);
            if (row.hover)
                w.view.Move(w.CentreOf(*close));
            else
                w.view.MoveAway();
            const Look& look = row.look[dark];
            EXPECT_EQ(w.titleBar->HasPseudoClass("inactive"), !row.active);
            EXPECT_EQ(DescribeBrush(root->GetValue<std::shared_ptr<Brush>>(Panel::BackgroundProperty())), DescribeColor(look.bar));
            EXPECT_EQ(DescribeBrush(title->GetValue<std::shared_ptr<Brush>>(TextElement::ForegroundProperty())),
                DescribeColor(look.title));
            // Only the button's colour separates the hovered row from the plain inactive one, in
            // light FFE0E0E1 against FFF0F0F1; bar and title stay dimmed.
            EXPECT_EQ(DescribeBrush(RootOf(*close)->GetBackground()), DescribeColor(look.button));
            EXPECT_EQ(DescribeBrush(GlyphOf(*close).GetStroke()), dark ? "#FFFFFFFF" : "#FF333338");
        }
    }
}

// A lookup of a caption button's theme before any title bar exists builds
// the whole group, both bar themes included.
TEST(FluentTitleBarTheme, ACaptionButtonThemeBuildsTheWholeGroup)
{
    Testing::FluentThemeWindow view(false);
    ResourceDictionary& resources = FrameworkApplicationScope::CurrentOnThisThread()->GetThemePackage().GetResources();
    // The button's key is asked for first. Were the title bar's own key first, the test would no
    // longer start from a caption button.
    EXPECT_NE(Themes::Fluent::GetControlThemeResource(resources, ResourceKey<>("Tovalin.TitleBar.CloseButton")), nullptr);
    EXPECT_NE(Themes::Fluent::GetControlThemeResource(resources, ResourceKey<>::ForType(typeid(TitleBar))), nullptr);
    EXPECT_NE(Themes::Fluent::GetControlThemeResource(resources, ResourceKey<>(TitleBar::AdwaitaThemeKey)), nullptr);
}

Testing::ReferenceFamily TitleBarReferenceFamily()
{
    // The inner lambda copies the flag because it outlives this call, and it makes a new bar each
    // time it runs, so scenes share no control.
    const auto make = [](bool adwaita) {
        return [adwaita] {
            auto bar = std::make_shared<TitleBar>();
            bar->SetTitle("Scrivlet settings");
            bar->SetWidth(360);
            if (adwaita)
                bar->SetControlThemeKey(TitleBar::ThemeKeyForStyle(1));
            return std::static_pointer_cast<Control>(bar);
        };
    };
    // The hover scene aims at the close button's centre: in a bar 360 wide it spans 314 to 360, so
    // x is 337, and 20 is half the height of 40. Empty braces add no pointer steps.
    return { "titlebar",
        {
            { "fluent", make(false), {} },
            { "fluent-close-pointerover", make(false),
                [](Testing::ReferenceScene& scene) { scene.MovePointer(Point { 337, 20 }); } },
            { "adwaita", make(true), {} },
        } };
}

// Initialising this constant registers the family as a side effect, without any test having to
// run.
const bool kTitleBarReferencesRegistered = Testing::RegisterReferenceFamily(TitleBarReferenceFamily);

TEST(FluentTitleBarTheme, MatchesItsReferencePictures)
{
    // Stops here if registration failed, before any picture is compared.
    ASSERT_TRUE(kTitleBarReferencesRegistered);
    Testing::ExpectFamilyMatchesReferences(TitleBarReferenceFamily());
}

} // namespace
} // namespace Tovalin
