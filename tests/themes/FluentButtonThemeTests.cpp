#include "tovalin/themes/fluent/FluentButtonTheme.h"

#include "tests/support/WindowCpuFrames.h"
#include "tests/support/WindowTestApplication.h"
#include "tovalin/controls/Border.h"
#include "tovalin/controls/ContentPresenter.h"
#include "tovalin/controls/Flyout.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/controls/buttons/Button.h"
#include "tovalin/input/RawInputRecords.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/presentation/Window.h"
#include "tovalin/runtime/FrameworkScopes.h"
#include "tovalin/runtime/IFrameworkApplicationScope.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/themes/fluent/FluentResourceLookup.h"
#include "tovalin/themes/fluent/FluentTheme.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace Tovalin {
namespace {

using Themes::Fluent::FluentTheme;
using Themes::Fluent::FluentThemeOptions;

constexpr Color Argb(std::uint32_t argb)
{
    return Color::FromArgb(static_cast<std::uint8_t>(argb >> 24), static_cast<std::uint8_t>(argb >> 16),
        static_cast<std::uint8_t>(argb >> 8), static_cast<std::uint8_t>(argb));
}

// A solid brush's colour as #AARRGGBB; what another brush is, by name.
std::string Describe(const std::shared_ptr<Brush>& brush)
{
    if (brush == nullptr)
        return "null";
    const auto* solid = dynamic_cast<const SolidColorBrush*>(brush.get());
    if (solid == nullptr)
        return "a non-solid brush";
    char text[10];
    std::snprintf(text, sizeof text, "#%08X",
        static_cast<unsigned>(solid->GetColor().a) << 24 | static_cast<unsigned>(solid->GetColor().r) << 16
            | static_cast<unsigned>(solid->GetColor().g) << 8 | static_cast<unsigned>(solid->GetColor().b));
    return text;
}

std::string Describe(Color color) { return Describe(SolidColorBrush::Create(color)); }

// Buttons in a 640 x 480 window on the fake backend, of an application
// running the Fluent theme, light or dark; states come from pointer frames
// sent as the platform sends them, and frames are drawn on the CPU.
class FluentButtonWindow {
public:
    explicit FluentButtonWindow(bool dark)
    {
        app.application->SetTheme(std::make_unique<FluentTheme>(FluentThemeOptions { dark ? 2 : 1, {}, false }));
        window->SetContent(ContentValue(std::static_pointer_cast<Visual>(panel)));
        window->SetWidth(640);
        window->SetHeight(480);
        window->Show(false);
        Testing::WindowTestApplication::BackendOf(*window).clientPixelSize = { 640, 480 };
        frames = std::make_unique<Testing::WindowCpuFrames>(*window);
        Settle();
    }

    ~FluentButtonWindow()
    {
        frames.reset();
        window->CloseNow(WindowCloseReason::Programmatic);
        app.RunPosted();
    }

    void UseVariant(bool dark)
    {
        app.application->SetTheme(std::make_unique<FluentTheme>(FluentThemeOptions { dark ? 2 : 1, {}, false }));
        Settle();
    }

    template <class T = Button>
    std::shared_ptr<T> Add(const char* text, std::optional<Control::ControlThemeKey> themeKey = std::nullopt)
    {
        auto button = std::make_shared<T>();
        if (themeKey)
            button->SetControlThemeKey(*themeKey);
        button->SetContent(ContentValue::FromData(std::string(text)));
        button->SetHorizontalAlignment(HorizontalAlignment::Left);
        panel->AddChild(button);
        Settle();
        return button;
    }

    // Runs what was posted and draws a frame, which applies styles and layout.
    void Settle()
    {
        app.RunPosted();
        window->GetPresentationServices()->ApplyPendingStyles();
        frames->Render();
    }

    void Pointer(PointerAction action, Point at)
    {
        PointerInputPoint point;
        point.action = action;
        point.position = at;
        point.changedButton = action == PointerAction::Move ? PointerButton::None : PointerButton::Left;
        point.clickCount = action == PointerAction::Press ? 1 : 0;
        point.pointerId = 1;
        point.pointerType = PointerType::Mouse;
        point.isPrimary = true;
        PointerInputFrame frame;
        frame.points = &point;
        frame.count = 1;
        Testing::WindowTestApplication::BackendOf(*window).SendPointerFrame(frame);
        Settle();
    }

    // The point 5, 5 inside the control, in window coordinates.
    static Point Inside(const Control& control)
    {
        const Rect slot = control.GetLastArrangeSlot();
        return Point { slot.x + 5, slot.y + 5 };
    }

    std::shared_ptr<Brush> ThemeBrush(const char* name, bool dark)
    {
        return Themes::Fluent::GetBrushResourceForVariant(
            FrameworkApplicationScope::CurrentOnThisThread()->GetThemePackage().GetResources(),
            ResourceKey<>(name), dark ? ThemeVariant::Dark() : ThemeVariant::Light());
    }

    // First, so that it outlives the window.
    Testing::WindowTestApplication app;
    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<StackPanel> panel = std::make_shared<StackPanel>();
    std::unique_ptr<Testing::WindowCpuFrames> frames;
};

std::shared_ptr<Border> RootOf(const Button& button)
{
    return std::dynamic_pointer_cast<Border>(button.FindTemplateElement("PART_Root"));
}

std::shared_ptr<TextBlock> TextOf(const Button& button)
{
    auto presenter = std::dynamic_pointer_cast<ContentPresenter>(button.FindTemplateElement("PART_ContentPresenter"));
    return presenter == nullptr ? nullptr : std::dynamic_pointer_cast<TextBlock>(presenter->GetPresentedChild());
}

enum class ButtonState { Rest, PointerOver, Pressed, DropDownOpen, Disabled };

const char* Name(ButtonState state)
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
// parked outside it for the states that do not need it.
void Enter(FluentButtonWindow& view, Button& button, ButtonState state)
{
    const Point inside = FluentButtonWindow::Inside(button);
    const Point outside { 600, 460 };
    switch (state) {
    case ButtonState::Rest:
        view.Pointer(PointerAction::Move, outside);
        break;
    case ButtonState::PointerOver:
        view.Pointer(PointerAction::Move, inside);
        break;
    case ButtonState::Pressed:
        view.Pointer(PointerAction::Move, inside);
        view.Pointer(PointerAction::Press, inside);
        break;
    case ButtonState::DropDownOpen: {
        view.Pointer(PointerAction::Move, outside);
        auto flyout = std::make_shared<Flyout>();
        flyout->SetContent(std::make_shared<Control>());
        button.SetFlyout(flyout);
        button.PerformClick();
        view.Settle();
        break;
    }
    case ButtonState::Disabled:
        view.Pointer(PointerAction::Move, outside);
        button.SetIsEnabled(false);
        view.Settle();
        break;
    }
}

struct ButtonLook {
    ButtonState state;
    std::uint32_t background;
    // None: the variant's elevation gradient.
    std::optional<std::uint32_t> border;
    std::uint32_t text;
};

void ExpectLooks(bool dark, const std::optional<Control::ControlThemeKey>& key, std::initializer_list<ButtonLook> looks)
{
    for (const ButtonLook& look : looks) {
        SCOPED_TRACE(std::string(dark ? "dark, " : "light, ") + Name(look.state));
        FluentButtonWindow view(dark);
        auto button = view.Add("Save", key);
        Enter(view, *button, look.state);
        const std::shared_ptr<Border> root = RootOf(*button);
        const std::shared_ptr<TextBlock> text = TextOf(*button);
        ASSERT_NE(root, nullptr);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(Describe(root->GetBackground()), Describe(Argb(look.background)));
        if (look.border)
            EXPECT_EQ(Describe(root->GetBorderBrush()), Describe(Argb(*look.border)));
        else
            EXPECT_EQ(root->GetBorderBrush(), view.ThemeBrush("ControlElevationBorderBrush", dark));
        EXPECT_EQ(Describe(TextElement::GetForeground(*text)), Describe(Argb(look.text)));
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
    ExpectLooks(false, std::nullopt,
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
    ExpectLooks(true, std::nullopt,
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
    ExpectLooks(false, Button::AccentThemeKey(),
        {
            { ButtonState::Rest, 0xFF005A9E, std::nullopt, 0xFFFFFFFF },
            { ButtonState::PointerOver, 0xE6005A9E, std::nullopt, 0xFFFFFFFF },
            { ButtonState::Pressed, 0xCC005A9E, 0x00000000, 0xB3FFFFFF },
            { ButtonState::DropDownOpen, 0xCC005A9E, 0x00000000, 0xB3FFFFFF },
            { ButtonState::Disabled, 0x37000000, 0x00000000, 0xFFFFFFFF },
        });
    ExpectLooks(true, Button::AccentThemeKey(),
        {
            { ButtonState::Rest, 0xFF76B9ED, std::nullopt, 0xFF000000 },
            { ButtonState::PointerOver, 0xE676B9ED, std::nullopt, 0xFF000000 },
            { ButtonState::Pressed, 0xCC76B9ED, 0x00000000, 0x80000000 },
            { ButtonState::Disabled, 0x28FFFFFF, 0x00000000, 0x87FFFFFF },
        });
}

// One button through press and release: each change shows at once.
TEST(FluentButtonTheme, AccentTextFollowsPressAndReleaseAtOnce)
{
    FluentButtonWindow view(false);
    auto button = view.Add("Go", Button::AccentThemeKey());
    const std::shared_ptr<TextBlock> text = TextOf(*button);
    ASSERT_NE(text, nullptr);
    const Point inside = FluentButtonWindow::Inside(*button);

    view.Pointer(PointerAction::Move, inside);
    EXPECT_EQ(Describe(TextElement::GetForeground(*text)), "#FFFFFFFF");
    view.Pointer(PointerAction::Press, inside);
    EXPECT_EQ(Describe(TextElement::GetForeground(*text)), "#B3FFFFFF");
    view.Pointer(PointerAction::Release, inside);
    EXPECT_EQ(Describe(TextElement::GetForeground(*text)), "#FFFFFFFF");
}

// Content of its own: a text block under an inner presenter takes that
// presenter's foreground; moved out of it, the button's, at once.
TEST(FluentButtonTheme, AccentTextSearchesItsPresenterAgainWhenMoved)
{
    FluentButtonWindow view(false);
    auto button = view.Add("", Button::AccentThemeKey());
    auto content = std::make_shared<StackPanel>();
    auto inner = std::make_shared<ContentPresenter>();
    auto text = std::make_shared<TextBlock>();
    text->SetText("moved");
    TextElement::SetForeground(*inner, SolidColorBrush::Create(Argb(0xFF112233)));
    inner->SetContent(ContentValue(std::static_pointer_cast<Visual>(text)));
    content->AddChild(inner);
    button->SetContent(ContentValue(std::static_pointer_cast<Visual>(content)));
    view.Settle();
    EXPECT_EQ(Describe(TextElement::GetForeground(*text)), "#FF112233");

    inner->SetContent(ContentValue {});
    content->AddChild(text);
    view.Settle();
    EXPECT_EQ(Describe(TextElement::GetForeground(*text)), "#FFFFFFFF");
    view.Pointer(PointerAction::Move, FluentButtonWindow::Inside(*button));
    view.Pointer(PointerAction::Press, FluentButtonWindow::Inside(*button));
    EXPECT_EQ(Describe(TextElement::GetForeground(*text)), "#B3FFFFFF");
}

// The icon button: a 32 x 32 square without padding or border, transparent
// until the pointer comes, 40 % opaque when disabled.
TEST(FluentButtonTheme, IconButtonIsASubtleSquare)
{
    struct Case {
        bool dark;
        ButtonState state;
        std::uint32_t background;
        double opacity;
    };
    const Case cases[] = {
        { false, ButtonState::Rest, 0x00FFFFFF, 1.0 },
        { false, ButtonState::PointerOver, 0x09000000, 1.0 },
        { false, ButtonState::Pressed, 0x06000000, 1.0 },
        { false, ButtonState::Disabled, 0x00FFFFFF, 0.4 },
        { true, ButtonState::PointerOver, 0x0FFFFFFF, 1.0 },
        { true, ButtonState::Pressed, 0x0AFFFFFF, 1.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dark ? "dark, " : "light, ") + Name(c.state));
        FluentButtonWindow view(c.dark);
        auto button = view.Add("X", Button::IconThemeKey());
        Enter(view, *button, c.state);
        const std::shared_ptr<Border> root = RootOf(*button);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(button->GetLocalBounds().width, 32.0);
        EXPECT_EQ(button->GetLocalBounds().height, 32.0);
        EXPECT_EQ(button->GetPadding(), Thickness {});
        EXPECT_EQ(Describe(root->GetBackground()), Describe(Argb(c.background)));
        EXPECT_EQ(Describe(root->GetBorderBrush()), "#00000000");
        EXPECT_EQ(root->GetBorderThickness(), Thickness {});
        EXPECT_EQ(root->GetValue<CornerRadius>(Border::CornerRadiusProperty()), (CornerRadius { 4, 4, 4, 4 }));
        EXPECT_EQ(button->GetValue<double>(Visual::OpacityProperty()), c.opacity);
    }
}

// A variant switch of the application re-resolves what a shown button shows.
TEST(FluentButtonTheme, VariantSwitchRepaintsShownButtons)
{
    FluentButtonWindow view(false);
    auto standard = view.Add("Save");
    auto accent = view.Add("Go", Button::AccentThemeKey());
    ASSERT_EQ(Describe(RootOf(*standard)->GetBackground()), "#B3FFFFFF");

    view.UseVariant(true);

    EXPECT_EQ(Describe(RootOf(*standard)->GetBackground()), "#0FFFFFFF");
    EXPECT_EQ(Describe(TextElement::GetForeground(*TextOf(*standard))), "#FFFFFFFF");
    EXPECT_EQ(RootOf(*standard)->GetBorderBrush(), view.ThemeBrush("ControlElevationBorderBrush", true));
    EXPECT_EQ(Describe(RootOf(*accent)->GetBackground()), "#FF76B9ED");
    EXPECT_EQ(Describe(TextElement::GetForeground(*TextOf(*accent))), "#FF000000");
}

// The subtle look's fixed parts hold whatever the caller's resources: a
// transparent zero-wide border, its own corner radius without a key, its
// root class, and 40 % opacity when disabled, over the rest background when
// no disabled background is named.
TEST(FluentButtonTheme, SubtleButtonKeepsItsFixedPartsWhateverTheOptions)
{
    Themes::Fluent::SubtleButtonThemeOptions calendar;
    calendar.background = "SubtleFillColorTransparent";
    calendar.pointerOverBackground = "SubtleFillColorSecondary";
    calendar.pressedBackground = "SubtleFillColorTertiary";
    calendar.cornerRadiusKey = "ControlCornerRadius";
    Themes::Fluent::SubtleButtonThemeOptions caption;
    caption.background = "SubtleFillColorSecondary";
    caption.cornerRadius = CornerRadius { 12, 12, 12, 12 };
    caption.rootClass = "adwaita-titlebar-caption-button-root";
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
        auto button = view.Add("<");
        const std::shared_ptr<ControlTheme> theme = FluentTheme::MakeSubtleButtonTheme(c.options);
        button->SetValue<std::shared_ptr<ControlTheme>>(Control::ControlThemeProperty(), theme);
        view.Settle();
        const std::shared_ptr<Border> root = RootOf(*button);
        ASSERT_NE(root, nullptr);
        const std::string rest = Describe(root->GetBackground());
        EXPECT_EQ(Describe(root->GetBorderBrush()), "#00000000");
        EXPECT_EQ(root->GetBorderThickness(), Thickness {});
        EXPECT_EQ(root->GetValue<CornerRadius>(Border::CornerRadiusProperty()), c.radius);
        EXPECT_EQ(c.rootClass != nullptr, c.rootClass != nullptr && root->HasClass(c.rootClass));

        Enter(view, *button, ButtonState::Disabled);
        EXPECT_EQ(button->GetValue<double>(Visual::OpacityProperty()), 0.4);
        EXPECT_EQ(Describe(root->GetBackground()), rest);
    }

    const std::shared_ptr<ControlTheme> first = FluentTheme::MakeSubtleButtonTheme(calendar);
    const std::shared_ptr<ControlTheme> second = FluentTheme::MakeSubtleButtonTheme(calendar);
    EXPECT_NE(first, second);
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
    FluentTheme(FluentThemeOptions { 2, {}, false }).Build(std::nullopt, package);
    ResourceDictionary& resources = package.GetResources();

    EXPECT_EQ(GetThemeResourceForVariant<double>(resources, ResourceKey<>("IconButtonSize"), ThemeVariant::Light()), 32.0);
    EXPECT_EQ(GetThemeResourceForVariant<Thickness>(resources, ResourceKey<>("ButtonPadding"), ThemeVariant::Dark()),
        (Thickness { 11, 5, 11, 6 }));
    const std::shared_ptr<ControlTheme> standard = GetControlThemeResource(resources, ResourceKey<>::ForType(typeid(Button)));
    const std::shared_ptr<ControlTheme> accent = GetControlThemeResource(resources, ResourceKey<>("Tovalin.Button.Accent"));
    const std::shared_ptr<ControlTheme> icon = GetControlThemeResource(resources, ResourceKey<>("Tovalin.Button.Icon"));
    EXPECT_NE(standard, nullptr);
    EXPECT_NE(standard, accent);
    EXPECT_NE(accent, icon);
    EXPECT_NE(standard, icon);
    // Brushes of the accent take the palette's shades with their own alphas.
    EXPECT_EQ(Describe(GetBrushResourceForVariant(resources, ResourceKey<>("AccentButtonBackgroundPressed"), ThemeVariant::Light())),
        "#CC005A9E");
    // A variant-less lookup answers the built variant, dark here.
    EXPECT_EQ(Describe(GetBrushResourceForVariant(resources, ResourceKey<>("AccentButtonForegroundPressed"), ThemeVariant())),
        "#80000000");
    // No theme under a name the group does not own.
    EXPECT_EQ(TryGetControlThemeResource(resources, ResourceKey<>("Tovalin.Button.Subtle")).status, ResourceLookupStatus::NotFound);
}

} // namespace
} // namespace Tovalin
