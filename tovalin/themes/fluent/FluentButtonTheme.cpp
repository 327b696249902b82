/*
 * Gives Button its Fluent look in a plain, an accent and an icon form. RegisterButtonThemes first
 * writes brushes and measures under string keys, then adds rules to the package's style sheet,
 * then files the three control themes. In the plain and accent forms a colour travels from its key
 * through a theme setter or state rule to a property of the button, and from there through the
 * template's bindings to the border and the presenter. Both forms come from MakeButtonTheme, which
 * joins key names from a prefix, a property and a state, so the resource names must keep to that
 * pattern.
 */
#include "tovalin/themes/fluent/FluentButtonTheme.h"

#include "tovalin/controls/Alignment.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Panel.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleSheet.h"
#include "tovalin/styling/TemplateBindingExpression.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/FluentResourceLookup.h"
#include "tovalin/themes/fluent/FluentSolidBrushes.h"
#include "tovalin/themes/fluent/FluentTemplateBinding.h"
#include "tovalin/themes/fluent/FluentTheme.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

namespace Tovalin::Themes::Fluent {
namespace {

using ButtonThemeBrushPtr = std::shared_ptr<Brush>;

void AddButtonResources(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    const Thickness border { 1, 1, 1, 1 };
    const Thickness padding { 11, 5, 11, 6 };
    writer.AddThemed<Thickness>("ButtonBorderThemeThickness", border, border);
    writer.AddThemed<Thickness>("ButtonPadding", padding, padding);
    // The first brush of a pair is for the light variant and the second for the dark one. The
    // leading byte is alpha: 0xB3 is 179 of 255, about 70 percent, and 0x0F is 15, about 6
    // percent, so the surface behind tints the button.
    writer.AddThemed("ButtonBackground", FluentSolidBrush(0xB3FFFFFF), FluentSolidBrush(0x0FFFFFFF));
    writer.AddThemed("ButtonBackgroundPointerOver", FluentSolidBrush(0x80F9F9F9), FluentSolidBrush(0x15FFFFFF));
    writer.AddThemed("ButtonBackgroundPressed", FluentSolidBrush(0x4DF9F9F9), FluentSolidBrush(0x0DFFFFFF));
    writer.AddThemed("ButtonBackgroundDisabled", FluentSolidBrush(0x4DF9F9F9), FluentSolidBrush(0x0BFFFFFF));

    // The very brushes of the common elevation border, one per variant, so
    // that buttons share them rather than copies.
    ResourceDictionary& resources = context.target.GetResources();
    const ResourceKey<> elevation("ControlElevationBorderBrush");
    // Fetched at this point, once for each variant, so the dictionary must be able to supply
    // ControlElevationBorderBrush by the time this function runs.
    const ButtonThemeBrushPtr elevationLight = GetBrushResourceForVariant(resources, elevation, ThemeVariant::Light());
    const ButtonThemeBrushPtr elevationDark = GetBrushResourceForVariant(resources, elevation, ThemeVariant::Dark());

    writer.AddThemed("ButtonBorderBrush", elevationLight, elevationDark);
    writer.AddThemed("ButtonBorderBrushPointerOver", elevationLight, elevationDark);
    writer.AddThemed("ButtonBorderBrushPressed", FluentSolidBrush(0x0F000000), FluentSolidBrush(0x12FFFFFF));
    writer.AddThemed("ButtonBorderBrushDisabled", FluentSolidBrush(0x0F000000), FluentSolidBrush(0x0DFFFFFF));
    writer.AddThemed("ButtonForeground", FluentSolidBrush(0xFF1B1B1B), FluentSolidBrush(0xFFFFFFFF));
    writer.AddThemed("ButtonForegroundPointerOver", FluentSolidBrush(0xFF1B1B1B), FluentSolidBrush(0xFFFFFFFF));
    writer.AddThemed("ButtonForegroundPressed", FluentSolidBrush(0xFF1B1B1B), FluentSolidBrush(0xFFFFFFFF));
    writer.AddThemed("ButtonForegroundDisabled", FluentSolidBrush(0x5C000000), FluentSolidBrush(0x5CFFFFFF));
    writer.Add<double>("IconButtonSize", 32.0);

    // The light variant takes a darker accent shade under white text, and the dark variant a
    // lighter one under black text. The colours are copied from the palette here, so a new palette
    // needs these resources written again.
    const Color light = context.palette.AccentDark1;
    const Color dark = context.palette.AccentLight2;
    writer.AddThemed("AccentButtonBackground", FluentSolidBrush(light, 0xFF), FluentSolidBrush(dark, 0xFF));
    // Rest, pointer-over and pressed share one colour and differ in alpha: 0xE6 is 230 of 255,
    // about 90 percent, and 0xCC is 204, exactly 80 percent. The disabled brushes leave the accent
    // colour out.
    writer.AddThemed("AccentButtonBackgroundPointerOver", FluentSolidBrush(light, 0xE6), FluentSolidBrush(dark, 0xE6));
    writer.AddThemed("AccentButtonBackgroundPressed", FluentSolidBrush(light, 0xCC), FluentSolidBrush(dark, 0xCC));
    writer.AddThemed("AccentButtonBackgroundDisabled", FluentSolidBrush(0x37000000), FluentSolidBrush(0x28FFFFFF));
    writer.AddThemed("AccentButtonForeground", FluentSolidBrush(0xFFFFFFFF), FluentSolidBrush(0xFF000000));
    writer.AddThemed("AccentButtonForegroundPointerOver", FluentSolidBrush(0xFFFFFFFF), FluentSolidBrush(0xFF000000));
    writer.AddThemed("AccentButtonForegroundPressed", FluentSolidBrush(0xB3FFFFFF), FluentSolidBrush(0x80000000));
    writer.AddThemed("AccentButtonForegroundDisabled", FluentSolidBrush(0xFFFFFFFF), FluentSolidBrush(0x87FFFFFF));
    writer.AddThemed("AccentButtonBorderBrush", elevationLight, elevationDark);
    writer.AddThemed("AccentButtonBorderBrushPointerOver", elevationLight, elevationDark);
    // The border vanishes in colour only. Its thickness is not touched by the state rules, so a
    // press does not change the button's measurements.
    writer.Add<ButtonThemeBrushPtr>("AccentButtonBorderBrushPressed", FluentSolidBrush(0x00000000));
    writer.Add<ButtonThemeBrushPtr>("AccentButtonBorderBrushDisabled", FluentSolidBrush(0x00000000));
}

// Makes one rule for borders that carry the class "fluent-button-root". The state is tested on the
// border itself, not on a button around it, and a null pseudoClass leaves that test out, which
// gives the resting rule.
StyleRule ButtonRootRule(const char* pseudoClass, const char* background, const char* borderBrush)
{
    Selector selector = Selector::OfType<Border>().Class("fluent-button-root");
    if (pseudoClass != nullptr)
        selector.PseudoClass(pseudoClass);
    StyleRule rule(std::move(selector));
    rule.AddResourceSetter<ButtonThemeBrushPtr>(Border::BackgroundProperty(), FluentThemeResource(background));
    rule.AddResourceSetter<ButtonThemeBrushPtr>(Border::BorderBrushProperty(), FluentThemeResource(borderBrush));
    return rule;
}

void AddButtonStyles(ThemePackage& package)
{
    StyleSheet& styles = package.GetStyles();
    StyleRule rest = ButtonRootRule(nullptr, "ButtonBackground", "ButtonBorderBrush");
    rest.AddResourceSetter<Thickness>(Border::BorderThicknessProperty(), FluentThemeResource("ButtonBorderThemeThickness"));
    rest.AddResourceSetter<CornerRadius>(Border::CornerRadiusProperty(), FluentThemeResource("ControlCornerRadius"));
    styles.AddRule(std::move(rest));
    styles.AddRule(ButtonRootRule("pointerover", "ButtonBackgroundPointerOver", "ButtonBorderBrushPointerOver"));
    styles.AddRule(ButtonRootRule("pressed", "ButtonBackgroundPressed", "ButtonBorderBrushPressed"));
    // An open drop-down has no brushes of its own and borrows the pressed ones, so the surface
    // looks held down as long as the drop-down is open.
    styles.AddRule(ButtonRootRule("dropdownopen", "ButtonBackgroundPressed", "ButtonBorderBrushPressed"));
    styles.AddRule(ButtonRootRule("disabled", "ButtonBackgroundDisabled", "ButtonBorderBrushDisabled"));
}

// Border and presenter are siblings in a panel rather than parent and child, so the border does
// not lay out the content. The accent flag decides one thing only, the extra foreground rules on
// the presenter.
std::shared_ptr<Visual> BuildButtonTemplate(Button& button, TemplateBuildContext& context, bool accent)
{
    auto root = std::make_shared<Panel>();
    auto border = std::make_shared<Border>();
    // The part called PART_Root is the border, not the panel held in root, so code that looks up
    // the part gets the element with the background.
    context.RegisterPart("PART_Root", border);
    auto presenter = std::make_shared<ContentPresenter>();
    if (accent)
        AddPresenterForegroundRules(*presenter);
    context.RegisterPart("PART_ContentPresenter", presenter);

    BindContentPresenter(context, presenter);
    context.AddTemplateBinding(TemplatedControl::ForegroundProperty(), presenter, TextElement::ForegroundProperty());

    context.AddTemplateBinding(TemplatedControl::BackgroundProperty(), border, Border::BackgroundProperty());
    context.AddTemplateBinding(TemplatedControl::BorderBrushProperty(), border, Border::BorderBrushProperty());
    // This binding and the next are expressions made from the button itself, which is why the
    // builder needs its Button argument; the ones above name only a pair of properties.
    context.Bind(border, Border::BorderThicknessProperty(),
        TemplateBindingExpression::Create(button, TemplatedControl::BorderThicknessProperty()));
    context.Bind(border, Border::CornerRadiusProperty(),
        TemplateBindingExpression::Create(button, TemplatedControl::CornerRadiusProperty()));

    root->AddChild(border);
    root->AddChild(presenter);
    return root;
}

StyleRule ButtonStateRule(std::string_view prefix, const char* pseudoClass, std::string_view suffix)
{
    // Copied to a string because a string_view cannot be joined to a literal with +. With the
    // prefix "AccentButton" and the suffix "Pressed" the keys become
    // AccentButtonBackgroundPressed, AccentButtonForegroundPressed and
    // AccentButtonBorderBrushPressed, which AddButtonResources has to write.
    const std::string p(prefix);
    StyleRule rule(Selector::OfType<Button>().PseudoClass(pseudoClass));
    rule.AddResourceSetter<ButtonThemeBrushPtr>(
        TemplatedControl::BackgroundProperty(), FluentThemeResource(p + "Background" + std::string(suffix)));
    rule.AddResourceSetter<ButtonThemeBrushPtr>(
        TemplatedControl::ForegroundProperty(), FluentThemeResource(p + "Foreground" + std::string(suffix)));
    rule.AddResourceSetter<ButtonThemeBrushPtr>(
        TemplatedControl::BorderBrushProperty(), FluentThemeResource(p + "BorderBrush" + std::string(suffix)));
    return rule;
}

std::shared_ptr<ControlTheme> MakeButtonTheme(std::string_view prefix)
{
    const std::string p(prefix);
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(Button));
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const Button*>(&control) != nullptr; });
    // The height is a fixed 32 here, while padding, thickness and corners are read by key and are
    // the same for both prefixes.
    theme->AddSetter(Control::HeightProperty(), 32.0);
    theme->AddResourceSetter<Thickness>(TemplatedControl::PaddingProperty(), FluentThemeResource("ButtonPadding"));
    theme->AddSetter(Control::HorizontalContentAlignmentProperty(), HorizontalContentAlignment::Center);
    theme->AddSetter(Control::VerticalContentAlignmentProperty(), VerticalContentAlignment::Center);
    theme->AddResourceSetter<ButtonThemeBrushPtr>(TemplatedControl::BackgroundProperty(), FluentThemeResource(p + "Background"));
    theme->AddResourceSetter<ButtonThemeBrushPtr>(TemplatedControl::ForegroundProperty(), FluentThemeResource(p + "Foreground"));
    theme->AddResourceSetter<ButtonThemeBrushPtr>(
        TemplatedControl::BorderBrushProperty(), FluentThemeResource(p + "BorderBrush"));
    theme->AddResourceSetter<Thickness>(
        TemplatedControl::BorderThicknessProperty(), FluentThemeResource("ButtonBorderThemeThickness"));
    theme->AddResourceSetter<CornerRadius>(TemplatedControl::CornerRadiusProperty(), FluentThemeResource("ControlCornerRadius"));

    // Several states can hold at once, for instance pointerover together with pressed, and their
    // rules set the same three properties. Keep this order, with disabled last, when a state is
    // added.
    theme->AddRule(ButtonStateRule(prefix, "pointerover", "PointerOver"));
    theme->AddRule(ButtonStateRule(prefix, "pressed", "Pressed"));
    theme->AddRule(ButtonStateRule(prefix, "dropdownopen", "Pressed"));
    theme->AddRule(ButtonStateRule(prefix, "disabled", "Disabled"));

    // Builders capturing nothing, so that the template of a theme built
    // again builds like this one.
    std::shared_ptr<IControlTemplate> buttonTemplate;
    // The match is exact, and any other prefix gets the plain template. The accent choice is
    // written into the body of each lambda instead of being captured.
    if (prefix == "AccentButton") {
        buttonTemplate = ControlTemplate<Button>::Create(
            [](Button& button, TemplateBuildContext& context) { return BuildButtonTemplate(button, context, true); });
    } else {
        buttonTemplate = ControlTemplate<Button>::Create(
            [](Button& button, TemplateBuildContext& context) { return BuildButtonTemplate(button, context, false); });
    }
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(TemplatedControl::TemplateProperty(), std::move(buttonTemplate));
    return theme;
}

std::shared_ptr<ControlTheme> MakeIconButtonTheme()
{
    SubtleButtonThemeOptions options;
    options.background = "SubtleFillColorTransparent";
    options.pointerOverBackground = "SubtleFillColorSecondary";
    options.pressedBackground = "SubtleFillColorTertiary";
    options.disabledBackground = "SubtleFillColorTransparent";
    options.cornerRadiusKey = "ControlCornerRadius";
    // No padding, so the content has the whole 32 by 32 square given by IconButtonSize below.
    options.padding = Thickness {};
    options.disabledOpacity = 0.4;
    std::shared_ptr<ControlTheme> theme = FluentTheme::MakeSubtleButtonTheme(options);
    // Width and height read the one key, which keeps the button square. The setters are added to
    // the very theme that MakeSubtleButtonTheme returned, so that call has to hand back a theme
    // that is not shared with other users.
    theme->AddResourceSetter<double>(Control::WidthProperty(), FluentThemeResource("IconButtonSize"));
    theme->AddResourceSetter<double>(Control::HeightProperty(), FluentThemeResource("IconButtonSize"));
    return theme;
}

} // namespace

void RegisterButtonThemes(const FluentThemeBuildContext& context)
{
    AddButtonResources(context);
    AddButtonStyles(context.target);
    ResourceDictionary& resources = context.target.GetResources();
    // The type key makes this the theme a Button gets without asking. The accent and icon themes
    // have string keys and apply when a button names them.
    resources.AddControlTheme(ResourceKey<>::ForType(typeid(Button)), MakeButtonTheme("Button"));
    resources.AddControlTheme(ResourceKey<>("Tovalin.Button.Accent"), MakeButtonTheme("AccentButton"));
    resources.AddControlTheme(ResourceKey<>("Tovalin.Button.Icon"), MakeIconButtonTheme());
}

} // namespace Tovalin::Themes::Fluent
