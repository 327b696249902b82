/*
 * Builds the look of the KeyGestureBox and stores it as a control theme under that type.
 * Registration adds the clear button's label text, makes the button theme and the cross glyph
 * once, and captures both in the template factory, which passes them to the builder on each call.
 * Colours come from theme resources named by string key. The box's own properties carry its
 * colours to the template's border through bindings, and two pseudo-class rules change them.
 */
#include "tovalin/themes/fluent/FluentKeyGestureBoxTheme.h"

#include "tovalin/controls/AutomationProperties.h"
#include "tovalin/controls/Border.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/pickers/KeyGestureBox.h"
#include "tovalin/rendering/PathGeometry.h"
#include "tovalin/rendering/PathIcon.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/themes/fluent/FluentTheme.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/SubtleButtonThemeOptions.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"

#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

namespace Tovalin::Themes::Fluent {
namespace {

// A 24 x 24 subtle button on the text box's button fills; the template sets
// it on its clear button directly, so it is not in the dictionary.
std::shared_ptr<ControlTheme> MakeKeyGestureBoxClearButtonTheme()
{
    SubtleButtonThemeOptions options;
    options.background = "TextControlButtonBackground";
    options.pointerOverBackground = "TextControlButtonBackgroundPointerOver";
    options.pressedBackground = "TextControlButtonBackgroundPressed";
    // The disabled fill uses the same key as the rest fill, so a disabled button differs through
    // its opacity of 0.4, not its background.
    options.disabledBackground = "TextControlButtonBackground";
    options.cornerRadiusKey = "ControlCornerRadius";
    options.padding = Thickness { 0 };
    options.disabledOpacity = 0.4;
    std::shared_ptr<ControlTheme> theme = FluentTheme::MakeSubtleButtonTheme(options);
    theme->AddSetter<double>(Control::WidthProperty(), 24.0);
    theme->AddSetter<double>(Control::HeightProperty(), 24.0);
    return theme;
}

// A cross of two bars in a 10 x 10 square.
std::shared_ptr<const PathGeometry> MakeKeyGestureBoxClearGlyph()
{
    // One closed outline of twelve points rather than two overlapping bars. One bar lies between
    // the lines y = x + 1.2 and y = x - 1.2 and the other mirrors it, so each is 2.4 / sqrt(2),
    // about 1.7, wide, and the four inner corners sit 1.2 from the centre at (5, 5). The rectangle
    // states the full 10 x 10 box.
    return std::make_shared<const PathGeometry>(PathGeometry::ParseSvg(
        "M 0 1.2 L 1.2 0 L 5 3.8 L 8.8 0 L 10 1.2 L 6.2 5 L 10 8.8 L 8.8 10 L 5 6.2 L 1.2 10 L 0 8.8 L 3.8 5 Z",
        Rect { 0, 0, 10, 10 }));
}

// The control writes the text and shows the clear button only while clearing
// is possible; the template leaves both alone.
std::shared_ptr<Visual> BuildKeyGestureBoxTemplate(const std::shared_ptr<ControlTheme>& clearButtonTheme,
    const std::shared_ptr<const PathGeometry>& clearGlyph, TemplateBuildContext& context)
{
    auto root = std::make_shared<Border>();
    context.AddTemplateBinding(TemplatedControl::BackgroundProperty(), root, Border::BackgroundProperty());
    context.AddTemplateBinding(TemplatedControl::BorderBrushProperty(), root, Border::BorderBrushProperty());
    context.AddTemplateBinding(TemplatedControl::BorderThicknessProperty(), root, Border::BorderThicknessProperty());
    context.AddTemplateBinding(TemplatedControl::CornerRadiusProperty(), root, Border::CornerRadiusProperty());
    context.AddTemplateBinding(TemplatedControl::PaddingProperty(), root, Border::PaddingProperty());

    auto grid = std::make_shared<Grid>();
    // The text gets the space the button leaves. The star column also limits the text's width,
    // which the ellipsis trimming below needs; an Auto column would size to the whole text.
    grid->AddColumnDefinition(GridDefinition(GridLength::Star(1)));
    grid->AddColumnDefinition(GridDefinition(GridLength::Auto()));

    auto text = std::make_shared<TextBlock>();
    text->SetVerticalAlignment(VerticalAlignment::Center);
    text->SetTextTrimming(TextTrimming::CharacterEllipsis);
    context.RegisterPart("PART_Text", text);

    auto clear = std::make_shared<Button>();
    clear->SetControlTheme(clearButtonTheme);

    // The glyph lets clicks through to the button.
    auto icon = std::make_shared<PathIcon>();
    icon->SetData(clearGlyph);
    icon->SetWidth(10);
    icon->SetHeight(10);
    icon->SetIsHitTestVisible(false);
    // Looked up by key, so the glyph takes its colour from the theme's resources rather than from
    // a brush fixed here.
    icon->SetResourceReference(
        IconElement::ForegroundProperty(), FluentThemeResource("TextControlButtonForeground"), ValueSource::Local);

    clear->SetContent(ContentValue(std::static_pointer_cast<Visual>(icon)));
    // Keeps keyboard focus off the button: Tab passes it by, and pressing it does not make it the
    // focused control.
    clear->SetIsFocusable(false);
    clear->SetIsTabStop(false);
    clear->SetVerticalAlignment(VerticalAlignment::Center);
    // The button's content is a drawing with no text, so this resource gives assistive technology
    // a name to read.
    clear->SetResourceReference(
        AutomationProperties::NameProperty(), FluentThemeResource("KeyGestureBoxClearLabel"), ValueSource::Local);
    Grid::SetColumn(*clear, 1);
    context.RegisterPart("PART_ClearButton", clear);

    grid->AddChild(text);
    grid->AddChild(clear);
    root->SetChild(grid);
    return root;
}

} // namespace

void RegisterKeyGestureBoxThemes(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    writer.AddThemed<std::string>("KeyGestureBoxClearLabel", "Clear shortcut", "Clear shortcut");

    // Shared by every box built from this theme.
    std::shared_ptr<ControlTheme> clearButtonTheme = MakeKeyGestureBoxClearButtonTheme();
    std::shared_ptr<const PathGeometry> clearGlyph = MakeKeyGestureBoxClearGlyph();

    using BrushPtr = std::shared_ptr<Brush>;
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(KeyGestureBox));
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const KeyGestureBox*>(&control) != nullptr; });
    theme->AddSetter<double>(Control::MinWidthProperty(), 140.0);
    theme->AddSetter<double>(Control::MinHeightProperty(), 32.0);
    // With the border of 1 and the vertical padding of 3, the minimum height of 32 leaves 32 - 2 -
    // 6 = 24, exactly the clear button's height. Raising the border or the vertical padding makes
    // the box taller than 32 while the button shows.
    theme->AddSetter<Thickness>(TemplatedControl::PaddingProperty(), Thickness { 10, 3, 4, 3 });
    theme->AddResourceSetter<BrushPtr>(TemplatedControl::BackgroundProperty(), FluentThemeResource("TextControlBackground"));
    theme->AddResourceSetter<BrushPtr>(
        TemplatedControl::BorderBrushProperty(), FluentThemeResource("TextControlBorderBrush"));
    theme->AddSetter<Thickness>(TemplatedControl::BorderThicknessProperty(), Thickness { 1 });
    theme->AddResourceSetter<CornerRadius>(TemplatedControl::CornerRadiusProperty(), FluentThemeResource("ControlCornerRadius"));
    // The two rules set different properties, so a box that is both recording and disabled shows
    // the accent border and the disabled background together.
    theme->AddRule(StyleRule(Selector::OfType<KeyGestureBox>().PseudoClass("recording"))
            .AddResourceSetter<BrushPtr>(
                TemplatedControl::BorderBrushProperty(), FluentThemeResource("AccentFillColorDefaultBrush")));
    theme->AddRule(StyleRule(Selector::OfType<KeyGestureBox>().PseudoClass("disabled"))
            .AddResourceSetter<BrushPtr>(
                TemplatedControl::BackgroundProperty(), FluentThemeResource("TextControlBackgroundDisabled")));
    // The closure takes over both shared pointers, so they live as long as the template holds it;
    // the two locals are empty from here on.
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(TemplatedControl::TemplateProperty(),
        ControlTemplate<KeyGestureBox>::Create(
            [clearButtonTheme = std::move(clearButtonTheme), clearGlyph = std::move(clearGlyph)](
                KeyGestureBox&, TemplateBuildContext& context) {
                return BuildKeyGestureBoxTemplate(clearButtonTheme, clearGlyph, context);
            }));
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(KeyGestureBox)), theme);
}

} // namespace Tovalin::Themes::Fluent
