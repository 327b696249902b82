/*
 * Checks the standard, accent, icon and subtle button looks of the Fluent theme in light and dark,
 * from single brushes and sizes up to whole pictures. The state tests put a button in a window,
 * bring it into a state with EnterButtonState, then read the root border and the text that the
 * template produced. Colours are written as 0xAARRGGBB numbers and compared as text through
 * DescribeColor and DescribeBrush. Further tests cover content moved inside a button, a variant
 * switch on live buttons, and themes and resources built without a window. The reference families
 * are registered while static data is initialised and compared in the last test.
 */
#include "tovalin/themes/fluent/FluentButtonTheme.h"

#include "tests/support/FluentThemeWindow.h"
#include "tests/support/ReferenceScene.h"
#include "tests/support/ReferenceSheet.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Flyout.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/rendering/PathIcon.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/themes/fluent/FluentResourceLookup.h"
#include "tovalin/themes/fluent/FluentTheme.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Themes::Fluent::FluentTheme;
using Themes::Fluent::FluentThemeOptions;

using Testing::DescribeBrush;
using Testing::DescribeColor;
using FluentButtonWindow = Testing::FluentThemeWindow;

// Null when the template has not been applied or its PART_Root is not a border, so callers that go
// on to several checks assert on it first.
std::shared_ptr<Border> ButtonRootOf(const Button& button)
{
    return std::dynamic_pointer_cast<Border>(button.FindTemplateElement("PART_Root"));
}

// Finds the text block that the presenter shows for string content. The result is null when there
// is no presenter or when the button presents something else, such as a panel.
std::shared_ptr<TextBlock> ButtonTextOf(const Button& button)
{
    auto presenter = std::dynamic_pointer_cast<ContentPresenter>(button.FindTemplateElement("PART_ContentPresenter"));
    return presenter == nullptr ? nullptr : std::dynamic_pointer_cast<TextBlock>(presenter->GetPresentedChild());
}

enum class ButtonState { Rest, PointerOver, Pressed, DropDownOpen, Disabled };

// Names the state for failure traces. The switch has no default, so a compiler can warn when an
// enumerator is added without a name; the final return covers values outside the enumeration.
const char* ButtonStateName(ButtonState state)
{
    switch (state) {
    case ButtonState::Rest: return "rest";
    case ButtonState::PointerOver: return "pointer over";
    case ButtonState::Pressed: return "pressed";
    case ButtonState::DropDownOpen: return "drop-down open";
    case ButtonState::Disabled: return "disabled";
    }
    return "?";
}

// Brings the button into the state as a user would, with the pointer
// parked away from it for the states that do not need it.
void EnterButtonState(FluentButtonWindow& view, Button& button, ButtonState state)
{
    // Nothing here undoes an earlier state: a disabled button stays disabled and an opened flyout
    // stays open. The state tables therefore build a new window and button for each row.
    switch (state) {
    case ButtonState::Rest:
        view.MoveAway();
        break;
    case ButtonState::PointerOver:
        view.MoveOver(button);
        break;
    case ButtonState::Pressed:
        view.Press(button);
        break;
    // The button gets a flyout with a bare control as content, and a click opens it. The pointer
    // is moved away first, so the look that follows comes from the open flyout and not from
    // hovering. The braces are needed because a case cannot jump past the flyout variable's
    // initialisation.
    case ButtonState::DropDownOpen: {
        view.MoveAway();
        auto flyout = std::make_shared<Flyout>();
        flyout->SetContent(std::make_shared<Control>());
        button.SetFlyout(flyout);
        button.PerformClick();
        view.Settle();
        break;
    }
    // Parking the pointer first keeps hover out of the disabled look, and Settle lets the change
    // reach the template before the caller reads it.
    case ButtonState::Disabled:
        view.MoveAway();
        button.SetIsEnabled(false);
        view.Settle();
        break;
    }
}

// One row of a state table: the state to enter and the colours expected in it. The top byte is the
// alpha, so 0x0F000000 is black at 15/255, about 6 %.
struct ButtonLook {
    ButtonState state;
    std::uint32_t background;
    // None: the variant's elevation gradient.
    std::optional<std::uint32_t> border;
    // Compared with the foreground found on the text block itself, so it covers what the text
    // really uses and not just what the button declares.
    std::uint32_t text;
};

// Checks one look, the standard one when the key is empty, state by state. A failed ASSERT returns
// from this helper, which skips the remaining rows but not the rest of the calling test.
void ExpectButtonLooks(bool dark, const std::optional<Control::ControlThemeKey>& key, std::initializer_list<ButtonLook> looks)
{
    for (const ButtonLook& look : looks) {
        SCOPED_TRACE(std::string(dark ? "dark, " : "light, ") + ButtonStateName(look.state));
        // A new window for each row keeps the pointer, flyout and enabled state of one row from
        // reaching the next.
        FluentButtonWindow view(dark);
        auto button = view.Add<Button>("Save", key);
        EnterButtonState(view, *button, look.state);
        const std::shared_ptr<Border> root = ButtonRootOf(*button);
        const std::shared_ptr<TextBlock> text = ButtonTextOf(*button);
        ASSERT_NE(root, nullptr);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(DescribeBrush(root->GetBackground()), DescribeColor((look.background)));
        // A gradient has no single colour to compare, so a row without a border colour asks for
        // the theme's own brush object instead; an equal-looking copy would fail.
        if (look.border)
            EXPECT_EQ(DescribeBrush(root->GetBorderBrush()), DescribeColor((*look.border)));
        else
            EXPECT_EQ(root->GetBorderBrush(), view.ThemeBrush("ControlElevationBorderBrush", dark));
        EXPECT_EQ(DescribeBrush(TextElement::GetForeground(*text)), DescribeColor((look.text)));
        // These measures are the same in all states, so a button must not shift its content or
        // neighbours when its state changes. Border and padding take 1 + 5 + 6 + 1 = 13 of the 32
        // units of height, which leaves 19 for the content.
        EXPECT_EQ(root->GetBorderThickness(), (Thickness { 1, 1, 1, 1 }));
        EXPECT_EQ(root->GetValue<CornerRadius>(Border::CornerRadiusProperty()), (CornerRadius { 4, 4, 4, 4 }));
        EXPECT_EQ(button->GetPadding(), (Thickness { 11, 5, 11, 6 }));
        EXPECT_EQ(button->GetLocalBounds().height, 32.0);
    }
}

// The standard button's text keeps the theme-wide text rules: the same
// values as the button's own foreground in light and dark.
TEST(FluentButtonTheme, StandardButtonShowsEachStateInLight)
{
    // Pressed, open and disabled share a background and a flat border here, so the text alone
    // tells disabled apart: black at 0x5C, about 36 %, in place of the opaque 0xFF1B1B1B.
    ExpectButtonLooks(false, std::nullopt,
        {
            { ButtonState::Rest, 0xB3FFFFFF, std::nullopt, 0xFF1B1B1B },
            { ButtonState::PointerOver, 0x80F9F9F9, std::nullopt, 0xFF1B1B1B },
            { ButtonState::Pressed, 0x4DF9F9F9, 0x0F000000, 0xFF1B1B1B },
            { ButtonState::DropDownOpen, 0x4DF9F9F9, 0x0F000000, 0xFF1B1B1B },
            { ButtonState::Disabled, 0x4DF9F9F9, 0x0F000000, 0x5C000000 },
        });
}

TEST(FluentButtonTheme, StandardButtonShowsEachStateInDark)
{
    // Dark fills are white at low alpha, and pressed is fainter than both rest and hover: 0x0D
    // against 0x0F and 0x15. Disabled differs from pressed in all three colours here, unlike in
    // light.
    ExpectButtonLooks(true, std::nullopt,
        {
            { ButtonState::Rest, 0x0FFFFFFF, std::nullopt, 0xFFFFFFFF },
            { ButtonState::PointerOver, 0x15FFFFFF, std::nullopt, 0xFFFFFFFF },
            { ButtonState::Pressed, 0x0DFFFFFF, 0x12FFFFFF, 0xFFFFFFFF },
            { ButtonState::DropDownOpen, 0x0DFFFFFF, 0x12FFFFFF, 0xFFFFFFFF },
            { ButtonState::Disabled, 0x0BFFFFFF, 0x0DFFFFFF, 0x5CFFFFFF },
        });
}

// The accent's text follows the button's foreground, not the theme-wide text
// brushes: white even when disabled in light.
TEST(FluentButtonTheme, AccentButtonShowsEachStateWithTheDefaultAccent)
{
    // Hover and pressed keep the accent's colour and lower its alpha: 0xE6 is 90 % and 0xCC is 80
    // %. The pressed border turns fully transparent but stays 1 wide, so the size holds. Disabled
    // drops the accent for a grey made from black at 0x37.
    ExpectButtonLooks(false, Button::AccentThemeKey(),
        {
            { ButtonState::Rest, 0xFF005A9E, std::nullopt, 0xFFFFFFFF },
            { ButtonState::PointerOver, 0xE6005A9E, std::nullopt, 0xFFFFFFFF },
            { ButtonState::Pressed, 0xCC005A9E, 0x00000000, 0xB3FFFFFF },
            { ButtonState::DropDownOpen, 0xCC005A9E, 0x00000000, 0xB3FFFFFF },
            { ButtonState::Disabled, 0x37000000, 0x00000000, 0xFFFFFFFF },
        });
    // Dark takes a lighter shade of the accent and puts black text on it, so the pressed text
    // fades as black at 0x80 where light uses white at 0xB3.
    ExpectButtonLooks(true, Button::AccentThemeKey(),
        {
            { ButtonState::Rest, 0xFF76B9ED, std::nullopt, 0xFF000000 },
            { ButtonState::PointerOver, 0xE676B9ED, std::nullopt, 0xFF000000 },
            { ButtonState::Pressed, 0xCC76B9ED, 0x00000000, 0x80000000 },
            { ButtonState::Disabled, 0x28FFFFFF, 0x00000000, 0x87FFFFFF },
        });
}

// Text and an icon in one accent button through press and release: each
// change shows at once.
TEST(FluentButtonTheme, AccentTextAndIconsFollowPressAndReleaseAtOnce)
{
    FluentButtonWindow view(false);
    auto button = view.Add<Button>("", Button::AccentThemeKey());
    // The panel replaces the button's text, so the text block and the icon are deeper descendants
    // that must pick up the accent foreground through the tree.
    auto content = std::make_shared<StackPanel>();
    auto text = std::make_shared<TextBlock>();
    text->SetText("Go");
    auto icon = std::make_shared<PathIcon>();
    content->AddChild(text);
    content->AddChild(icon);
    button->SetContent(ContentValue(std::static_pointer_cast<Visual>(content)));
    view.Settle();
    // Joins both foregrounds into one string, so a single comparison fails if either lags behind.
    // The text and the icon are read through different properties, and both have to follow the
    // button.
    const auto shown = [&] {
        return DescribeBrush(TextElement::GetForeground(*text)) + " "
            + DescribeBrush(icon->GetValue<std::shared_ptr<Brush>>(IconElement::ForegroundProperty()));
    };

    // The test makes no Settle call of its own between an input step and the read after it, so the
    // colours must be current as soon as the input call returns.
    view.MoveOver(*button);
    EXPECT_EQ(shown(), "#FFFFFFFF #FFFFFFFF");
    view.Press(*button);
    EXPECT_EQ(shown(), "#B3FFFFFF #B3FFFFFF");
    view.Release(*button);
    EXPECT_EQ(shown(), "#FFFFFFFF #FFFFFFFF");
}

// Content of its own: a text block under an inner presenter takes that
// presenter's foreground; moved out of it, the button's, at once.
TEST(FluentButtonTheme, AccentTextSearchesItsPresenterAgainWhenMoved)
{
    FluentButtonWindow view(false);
    auto button = view.Add<Button>("", Button::AccentThemeKey());
    auto content = std::make_shared<StackPanel>();
    auto inner = std::make_shared<ContentPresenter>();
    auto text = std::make_shared<TextBlock>();
    text->SetText("moved");
    // Sets a foreground on the presenter nearest to the text, in a colour that the accent button
    // does not use, so the result shows which ancestor supplied it.
    TextElement::SetForeground(*inner, SolidColorBrush::Create(Color::FromArgb(0xFF, 0x11, 0x22, 0x33)));
    inner->SetContent(ContentValue(std::static_pointer_cast<Visual>(text)));
    content->AddChild(inner);
    button->SetContent(ContentValue(std::static_pointer_cast<Visual>(content)));
    view.Settle();
    EXPECT_EQ(DescribeBrush(TextElement::GetForeground(*text)), "#FF112233");

    // The inner presenter gives up the text before the panel takes it, since an element can have
    // only one visual parent at a time.
    inner->SetContent(ContentValue {});
    content->AddChild(text);
    view.Settle();
    EXPECT_EQ(DescribeBrush(TextElement::GetForeground(*text)), "#FFFFFFFF");
    // Pressing after the move shows that the text is tied to the button's changing foreground and
    // did not just pick up its white once.
    view.Press(*button);
    EXPECT_EQ(DescribeBrush(TextElement::GetForeground(*text)), "#B3FFFFFF");
}

// The icon button: a 32 x 32 square without padding or border, transparent
// until the pointer comes, 40 % opaque when disabled.
TEST(FluentButtonTheme, IconButtonIsASubtleSquare)
{
    // One row for each variant and state. The opacity has its own column because disabling leaves
    // the background at its rest value and fades the whole button instead.
    struct Case {
        bool dark;
        ButtonState state;
        std::uint32_t background;
        double opacity;
    };
    // The comparison is on text, so the colour under a zero alpha counts: the rest fill has to
    // read #00FFFFFF, while the transparent border checked below reads #00000000.
    const Case cases[] = {
        { false, ButtonState::Rest, 0x00FFFFFF, 1.0 },
        { false, ButtonState::PointerOver, 0x09000000, 1.0 },
        { false, ButtonState::Pressed, 0x06000000, 1.0 },
        { false, ButtonState::Disabled, 0x00FFFFFF, 0.4 },
        { true, ButtonState::PointerOver, 0x0FFFFFFF, 1.0 },
        { true, ButtonState::Pressed, 0x0AFFFFFF, 1.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dark ? "dark, " : "light, ") + ButtonStateName(c.state));
        FluentButtonWindow view(c.dark);
        auto button = view.Add<Button>("X", Button::IconThemeKey());
        EnterButtonState(view, *button, c.state);
        const std::shared_ptr<Border> root = ButtonRootOf(*button);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(button->GetLocalBounds().width, 32.0);
        EXPECT_EQ(button->GetLocalBounds().height, 32.0);
        EXPECT_EQ(button->GetPadding(), Thickness {});
        EXPECT_EQ(DescribeBrush(root->GetBackground()), DescribeColor((c.background)));
        EXPECT_EQ(DescribeBrush(root->GetBorderBrush()), "#00000000");
        EXPECT_EQ(root->GetBorderThickness(), Thickness {});
        EXPECT_EQ(root->GetValue<CornerRadius>(Border::CornerRadiusProperty()), (CornerRadius { 4, 4, 4, 4 }));
        EXPECT_EQ(button->GetValue<double>(Visual::OpacityProperty()), c.opacity);
    }
}

// A variant switch of the application re-resolves what a shown button
// shows, in the template instances the buttons already have.
TEST(FluentButtonTheme, VariantSwitchRepaintsShownButtons)
{
    FluentButtonWindow view(false);
    auto standard = view.Add<Button>("Save");
    auto accent = view.Add<Button>("Go", Button::AccentThemeKey());
    // Asserts the light starting colour first; without it, a button that was dark from the start
    // would pass the checks after the switch.
    ASSERT_EQ(DescribeBrush(ButtonRootOf(*standard)->GetBackground()), "#B3FFFFFF");
    // Holding the old roots keeps them alive over the switch, so a rebuilt root could not reuse
    // the same address and pass for the old one.
    const std::shared_ptr<Border> standardRoot = ButtonRootOf(*standard);
    const std::shared_ptr<Border> accentRoot = ButtonRootOf(*accent);

    // After this call the checks cover both halves of the rule: the template roots are the same
    // objects, and the brushes they show are the dark ones.
    view.UseVariant(true);

    // The new theme's templates build like the old: the buttons keep theirs.
    EXPECT_EQ(ButtonRootOf(*standard), standardRoot);
    EXPECT_EQ(ButtonRootOf(*accent), accentRoot);
    EXPECT_EQ(DescribeBrush(ButtonRootOf(*standard)->GetBackground()), "#0FFFFFFF");
    EXPECT_EQ(DescribeBrush(TextElement::GetForeground(*ButtonTextOf(*standard))), "#FFFFFFFF");
    EXPECT_EQ(ButtonRootOf(*standard)->GetBorderBrush(), view.ThemeBrush("ControlElevationBorderBrush", true));
    EXPECT_EQ(DescribeBrush(ButtonRootOf(*accent)->GetBackground()), "#FF76B9ED");
    EXPECT_EQ(DescribeBrush(TextElement::GetForeground(*ButtonTextOf(*accent))), "#FF000000");
}

// The subtle look's fixed parts hold whatever the caller's resources: a
// transparent zero-wide border, its own corner radius without a key, its
// root class, and 40 % opacity when disabled, over the rest background when
// no disabled background is named.
TEST(FluentButtonTheme, SubtleButtonKeepsItsFixedPartsWhateverTheOptions)
{
    // The two option sets take different routes to a corner radius: this one names a resource,
    // which resolves to 4, and the caption set gives 12 directly with no key. The caption set also
    // leaves out the hover and pressed fills and adds a root class.
    Themes::Fluent::SubtleButtonThemeOptions calendar;
    calendar.background = "SubtleFillColorTransparent";
    calendar.pointerOverBackground = "SubtleFillColorSecondary";
    calendar.pressedBackground = "SubtleFillColorTertiary";
    calendar.cornerRadiusKey = "ControlCornerRadius";
    Themes::Fluent::SubtleButtonThemeOptions caption;
    caption.background = "SubtleFillColorSecondary";
    caption.cornerRadius = CornerRadius { 12, 12, 12, 12 };
    caption.rootClass = "adwaita-titlebar-caption-button-root";
    // Holds the options by reference, so the option objects have to outlive the table; both are
    // locals declared before it. A null rootClass means that there is no class to look for.
    struct Case {
        const char* name;
        const Themes::Fluent::SubtleButtonThemeOptions& options;
        CornerRadius radius;
        const char* rootClass;
    };
    const Case cases[] = {
        { "calendar", calendar, CornerRadius { 4, 4, 4, 4 }, nullptr },
        { "caption", caption, CornerRadius { 12, 12, 12, 12 }, "adwaita-titlebar-caption-button-root" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FluentButtonWindow view(false);
        auto button = view.Add<Button>("<");
        const std::shared_ptr<ControlTheme> theme = FluentTheme::MakeSubtleButtonTheme(c.options);
        // The theme is set on the button directly instead of being found by key. Settle has to
        // come before the root is fetched, so that the template of this theme is the one in place.
        button->SetValue<std::shared_ptr<ControlTheme>>(Control::ControlThemeProperty(), theme);
        view.Settle();
        const std::shared_ptr<Border> root = ButtonRootOf(*button);
        ASSERT_NE(root, nullptr);
        // Remembered before disabling, because the expected disabled background is whatever this
        // option set shows at rest and differs between the two cases.
        const std::string rest = DescribeBrush(root->GetBackground());
        EXPECT_EQ(DescribeBrush(root->GetBorderBrush()), "#00000000");
        EXPECT_EQ(root->GetBorderThickness(), Thickness {});
        EXPECT_EQ(root->GetValue<CornerRadius>(Border::CornerRadiusProperty()), c.radius);
        if (c.rootClass != nullptr) {
            EXPECT_TRUE(root->HasClass(c.rootClass));
        }

        EnterButtonState(view, *button, ButtonState::Disabled);
        EXPECT_EQ(button->GetValue<double>(Visual::OpacityProperty()), 0.4);
        EXPECT_EQ(DescribeBrush(root->GetBackground()), rest);
    }

    // Two calls with equal options must give separate themes with separate templates, so callers
    // cannot count on getting a shared instance back.
    const std::shared_ptr<ControlTheme> first = FluentTheme::MakeSubtleButtonTheme(calendar);
    const std::shared_ptr<ControlTheme> second = FluentTheme::MakeSubtleButtonTheme(calendar);
    EXPECT_NE(first, second);
    // Finds the template among the theme's effective setters and unboxes it, or returns null if
    // there is none. Properties are matched by address, since a property is identified by its one
    // object and not by its value.
    const auto templateOf = [](const std::shared_ptr<ControlTheme>& theme) {
        for (const StyleSetter& setter : theme->GetEffectiveSetters())
            if (&setter.GetProperty() == &TemplatedControl::TemplateProperty())
                return setter.GetConstantValue().Unbox<std::shared_ptr<IControlTemplate>>();
        return std::shared_ptr<IControlTemplate>();
    };
    EXPECT_NE(templateOf(first), nullptr);
    EXPECT_NE(templateOf(first), templateOf(second));

    Themes::Fluent::SubtleButtonThemeOptions empty = calendar;
    empty.pressedBackground = "";
    // A written-out try block lets the test compare the message as well as the exception type.
    // ADD_FAILURE marks the path on which nothing was thrown, and an exception of another type
    // escapes and fails the test.
    try {
        FluentTheme::MakeSubtleButtonTheme(empty);
        ADD_FAILURE() << "an empty resource name was accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "A named resource key cannot be empty.");
    }
}

// The family's three themes are distinct and each found only under its own
// key; its resources are found by their prefixes.
TEST(FluentButtonTheme, FamilyBuildsItsThemesUnderTheirKeysOnFirstLookup)
{
    using namespace Themes::Fluent;
    ThemePackage package;
    // Builds straight into a package of its own, so the lookups below depend on no window and no
    // running application theme.
    FluentTheme(FluentThemeOptions { 2, {}, false }).Build(std::nullopt, package);
    ResourceDictionary& resources = package.GetResources();

    EXPECT_EQ(GetThemeResourceForVariant<double>(resources, ResourceKey<>("IconButtonSize"), ThemeVariant::Light()), 32.0);
    EXPECT_EQ(GetThemeResourceForVariant<Thickness>(resources, ResourceKey<>("ButtonPadding"), ThemeVariant::Dark()),
        (Thickness { 11, 5, 11, 6 }));
    // The standard theme is filed under the button's type, while accent and icon go by name. Three
    // comparisons cover all pairs, so no two keys can lead to the same theme.
    const std::shared_ptr<ControlTheme> standard = GetControlThemeResource(resources, ResourceKey<>::ForType(typeid(Button)));
    const std::shared_ptr<ControlTheme> accent = GetControlThemeResource(resources, ResourceKey<>("Tovalin.Button.Accent"));
    const std::shared_ptr<ControlTheme> icon = GetControlThemeResource(resources, ResourceKey<>("Tovalin.Button.Icon"));
    EXPECT_NE(standard, nullptr);
    EXPECT_NE(standard, accent);
    EXPECT_NE(accent, icon);
    EXPECT_NE(standard, icon);
    // Brushes of the accent take the palette's shades with their own alphas.
    EXPECT_EQ(DescribeBrush(GetBrushResourceForVariant(resources, ResourceKey<>("AccentButtonBackgroundPressed"), ThemeVariant::Light())),
        "#CC005A9E");
    // A variant-less lookup answers the built variant, dark here.
    EXPECT_EQ(DescribeBrush(GetBrushResourceForVariant(resources, ResourceKey<>("AccentButtonForegroundPressed"), ThemeVariant())),
        "#80000000");
    // No theme under a name the group does not own.
    EXPECT_EQ(TryGetControlThemeResource(resources, ResourceKey<>("Tovalin.Button.Subtle")).status, ResourceLookupStatus::NotFound);
}

// Pictures of the three looks at rest, under the pointer, pressed and
// disabled, each button alone in its window.
std::vector<Testing::ReferenceCase> ButtonReferenceCases(const char* text, std::optional<Control::ControlThemeKey> key)
{
    // A factory rather than a finished button, so a state left by one picture cannot show up in
    // another. It captures by value because the cases outlive this call; the text is kept as a
    // pointer, so callers must pass a string that lives on, such as a literal.
    const auto make = [text, key] {
        auto button = std::make_shared<Button>();
        if (key)
            button->SetControlThemeKey(*key);
        button->SetContent(ContentValue::FromData(std::string(text)));
        return std::static_pointer_cast<Control>(button);
    };
    // Each case holds a name, the factory and an action that brings the scene into its state; the
    // rest case needs no action.
    return {
        { "rest", make, {} },
        { "pointerover", make, [](Testing::ReferenceScene& scene) { scene.MovePointer(); } },
        { "pressed", make,
            [](Testing::ReferenceScene& scene) {
                // The pointer has to be over the button before it is pressed, or the press would
                // not land on it.
                scene.MovePointer();
                scene.PressPointer();
            } },
        { "disabled", make, [](Testing::ReferenceScene& scene) { scene.GetControl().SetIsEnabled(false); } },
    };
}

// The standard look also at scale 2, where its 1-unit border is 2 pixels.
Testing::ReferenceFamily ButtonReferenceFamily()
{
    // The scale 2 entry is appended, so any variants that the family starts with are kept.
    Testing::ReferenceFamily family { "button", ButtonReferenceCases("Save", std::nullopt) };
    family.variants.push_back({ Testing::ReferenceTheme::Light, 2.0 });
    return family;
}
Testing::ReferenceFamily AccentButtonReferenceFamily()
{
    return { "accentbutton", ButtonReferenceCases("Save", Button::AccentThemeKey()) };
}
// Uses a single character, as the 32-unit square has no room for a word such as "Save".
Testing::ReferenceFamily IconButtonReferenceFamily()
{
    return { "iconbutton", ButtonReferenceCases("+", Button::IconThemeKey()) };
}

// Runs during static initialisation, before the tests start, and passes the functions themselves,
// not built families. The && chain stops at the first refusal, so false means that at least one
// family is not registered.
const bool kButtonReferencesRegistered = Testing::RegisterReferenceFamily(ButtonReferenceFamily)
    && Testing::RegisterReferenceFamily(AccentButtonReferenceFamily)
    && Testing::RegisterReferenceFamily(IconButtonReferenceFamily);

TEST(FluentButtonTheme, LooksMatchTheirReferencePictures)
{
    // A failed registration ends the test here, before any pictures are compared.
    ASSERT_TRUE(kButtonReferencesRegistered);
    Testing::ExpectFamilyMatchesReferences(ButtonReferenceFamily());
    Testing::ExpectFamilyMatchesReferences(AccentButtonReferenceFamily());
    Testing::ExpectFamilyMatchesReferences(IconButtonReferenceFamily());
}

} // namespace
} // namespace Tovalin
