#include "tovalin/themes/fluent/FluentTextBoxTheme.h"

#include "tovalin/automation/AutomationProperties.h"
#include "tovalin/controls/Alignment.h"
#include "tovalin/controls/ContentPresenter.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/buttons/Button.h"
#include "tovalin/controls/content/Viewbox.h"
#include "tovalin/controls/scrolling/ScrollViewer.h"
#include "tovalin/rendering/PathGeometry.h"
#include "tovalin/rendering/Shape.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/text/PasswordBox.h"
#include "tovalin/text/PlainTextEditor.h"
#include "tovalin/text/PlainTextPresenter.h"
#include "tovalin/text/TextBox.h"
#include "tovalin/text/TextPresenter.h"
#include "tovalin/themes/fluent/FluentSolidBrushes.h"
#include "tovalin/themes/fluent/FluentTextControlThemes.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/TextBoxChrome.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"
#include "tovalin/tree/NameScope.h"

#include <memory>
#include <string>
#include <typeinfo>

namespace Tovalin::Themes::Fluent {
namespace {

using TextControlBrush = std::shared_ptr<Brush>;

void AddTextBoxResources(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    FluentSolidBrushRows brushes(writer, context.palette.Accent);
    brushes.Themed("TextControlBackground", 0xB3FFFFFF, 0x0FFFFFFF);
    brushes.Themed("TextControlBackgroundPointerOver", 0xDEFFFFFF, 0x15FFFFFF);
    brushes.Themed("TextControlBackgroundFocused", 0xFFFFFFFF, 0xFF1E1E1E);
    brushes.Themed("TextControlBackgroundDisabled", 0x4DF9F9F9, 0x0BFFFFFF);
    brushes.Themed("TextControlBorderBrush", 0x0F000000, 0x12FFFFFF);
    brushes.Themed("TextControlBorderBrushPointerOver", 0x29000000, 0x1AFFFFFF);
    brushes.Accent("TextControlBorderBrushFocused");
    brushes.Themed("TextControlBorderBrushDisabled", 0x0F000000, 0x0DFFFFFF);
    brushes.Themed("TextControlForeground", 0xFF1B1B1B, 0xFFFFFFFF);
    brushes.Themed("TextControlForegroundPointerOver", 0xFF1B1B1B, 0xFFFFFFFF);
    brushes.Themed("TextControlForegroundFocused", 0xFF1B1B1B, 0xFFFFFFFF);
    brushes.Themed("TextControlForegroundDisabled", 0x5C000000, 0x5CFFFFFF);
    writer.AddThemed<TextControlBrush>("TextControlSelectionHighlightColor",
        FluentSolidBrush(context.palette.Accent, 0x6E), FluentSolidBrush(context.palette.Accent, 0x82));
    brushes.Same("TextControlButtonBackground", 0x00FFFFFF);
    brushes.Themed("TextControlButtonBackgroundPointerOver", 0x09000000, 0x0FFFFFFF);
    brushes.Themed("TextControlButtonBackgroundPressed", 0x06000000, 0x0AFFFFFF);
    brushes.Same("TextControlButtonBorderBrush", 0x00FFFFFF);
    brushes.Same("TextControlButtonBorderBrushPointerOver", 0x00FFFFFF);
    brushes.Same("TextControlButtonBorderBrushPressed", 0x00FFFFFF);
    brushes.Themed("TextControlButtonForeground", 0xFF5B5B5B, 0xFFC6C6C6);
    brushes.Themed("TextControlButtonForegroundPointerOver", 0xFF5B5B5B, 0xFFC6C6C6);
    brushes.Themed("TextControlButtonForegroundPressed", 0xFF606060, 0xFFB4B4B4);
    writer.Add<double>("TextControlThemeMinHeight", 32.0);
    writer.Add<Thickness>("TextControlPadding", Thickness { 8, 5, 8, 6 });
    writer.Add<Thickness>("TextControlInnerRightContentMargin", Thickness { 0, 0, 4, 0 });
    writer.AddThemed<std::string>("PasswordBoxRevealButtonLabel", "Show password", "Show password");
}

// A state rule of the three themes: the control itself in that state.
template <class T>
StyleRule TextControlStateRule(const char* pseudoClass, const std::string& suffix)
{
    StyleRule rule(Selector::OfType<T>().PseudoClass(pseudoClass));
    rule.AddResourceSetter<TextControlBrush>(
        TemplatedControl::BackgroundProperty(), FluentThemeResource("TextControlBackground" + suffix));
    rule.AddResourceSetter<TextControlBrush>(
        TemplatedControl::BorderBrushProperty(), FluentThemeResource("TextControlBorderBrush" + suffix));
    rule.AddResourceSetter<TextControlBrush>(
        TemplatedControl::ForegroundProperty(), FluentThemeResource("TextControlForeground" + suffix));
    return rule;
}

// What the three themes share: the frame's resources and the state rules. A
// later rule wins, so a focused box under the pointer looks focused and a
// disabled one disabled, whatever else holds.
template <class T>
void AddTextControlBaseTheme(ControlTheme& theme)
{
    theme.AddResourceSetter<TextControlBrush>(TemplatedControl::BackgroundProperty(), FluentThemeResource("TextControlBackground"));
    theme.AddResourceSetter<TextControlBrush>(TemplatedControl::BorderBrushProperty(), FluentThemeResource("TextControlBorderBrush"));
    theme.AddResourceSetter<Thickness>(TemplatedControl::BorderThicknessProperty(), FluentThemeResource("ButtonBorderThemeThickness"));
    theme.AddResourceSetter<CornerRadius>(TemplatedControl::CornerRadiusProperty(), FluentThemeResource("ControlCornerRadius"));
    theme.AddRule(TextControlStateRule<T>("pointerover", "PointerOver"));
    theme.AddRule(TextControlStateRule<T>("focus", "Focused"));
    theme.AddRule(TextControlStateRule<T>("disabled", "Disabled"));
}

template <class T>
std::shared_ptr<ControlTheme> MakeTextControlTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(T));
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const T*>(&control) != nullptr; });
    AddTextControlBaseTheme<T>(*theme);
    return theme;
}

std::shared_ptr<ControlTheme> MakeTextBoxTheme()
{
    std::shared_ptr<ControlTheme> theme = MakeTextControlTheme<TextBox>();
    theme->AddResourceSetter<double>(Control::MinHeightProperty(), FluentThemeResource("TextControlThemeMinHeight"));
    theme->AddSetter(Control::VerticalContentAlignmentProperty(), VerticalContentAlignment::Center);
    theme->AddResourceSetter<Thickness>(TemplatedControl::PaddingProperty(), FluentThemeResource("TextControlPadding"));
    theme->AddResourceSetter<TextControlBrush>(TemplatedControl::ForegroundProperty(), FluentThemeResource("TextControlForeground"));
    theme->AddResourceSetter<TextControlBrush>(TextBox::CaretBrushProperty(), FluentThemeResource("TextControlForeground"));
    theme->AddResourceSetter<TextControlBrush>(
        TextBox::SelectionBackgroundProperty(), FluentThemeResource("TextControlSelectionHighlightColor"));
    theme->AddRule(std::move(StyleRule(Selector::OfType<TextBox>().PseudoClass("acceptsreturn"))
            .AddSetter(Control::VerticalContentAlignmentProperty(), VerticalContentAlignment::Top)
            .AddSetter(TextBox::HorizontalScrollBarVisibilityProperty(), ScrollBarVisibility::Auto)));
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(TemplatedControl::TemplateProperty(), CreateTextBoxTemplate());
    return theme;
}

std::shared_ptr<ControlTheme> MakePasswordBoxTheme()
{
    std::shared_ptr<ControlTheme> theme = MakeTextControlTheme<PasswordBox>();
    theme->AddResourceSetter<double>(Control::MinHeightProperty(), FluentThemeResource("TextControlThemeMinHeight"));
    theme->AddSetter(Control::VerticalContentAlignmentProperty(), VerticalContentAlignment::Center);
    theme->AddResourceSetter<Thickness>(TemplatedControl::PaddingProperty(), FluentThemeResource("TextControlPadding"));
    theme->AddResourceSetter<TextControlBrush>(TemplatedControl::ForegroundProperty(), FluentThemeResource("TextControlForeground"));
    theme->AddResourceSetter<TextControlBrush>(PasswordBox::CaretBrushProperty(), FluentThemeResource("TextControlForeground"));
    theme->AddResourceSetter<TextControlBrush>(
        PasswordBox::SelectionBackgroundProperty(), FluentThemeResource("TextControlSelectionHighlightColor"));
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(TemplatedControl::TemplateProperty(), CreatePasswordBoxTemplate());
    return theme;
}

std::shared_ptr<ControlTheme> MakePlainTextEditorTheme()
{
    std::shared_ptr<ControlTheme> theme = MakeTextControlTheme<PlainTextEditor>();
    theme->AddSetter(Control::MinHeightProperty(), 96.0);
    theme->AddResourceSetter<Thickness>(TemplatedControl::PaddingProperty(), FluentThemeResource("TextControlPadding"));
    theme->AddResourceSetter<TextControlBrush>(TemplatedControl::ForegroundProperty(), FluentThemeResource("TextControlForeground"));
    theme->AddResourceSetter<TextControlBrush>(PlainTextEditor::CaretBrushProperty(), FluentThemeResource("TextControlForeground"));
    theme->AddResourceSetter<TextControlBrush>(
        PlainTextEditor::SelectionBackgroundProperty(), FluentThemeResource("TextControlSelectionHighlightColor"));
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(TemplatedControl::TemplateProperty(), CreatePlainTextEditorTemplate());
    return theme;
}

} // namespace

void RegisterTextBoxThemes(const FluentThemeBuildContext& context)
{
    AddTextBoxResources(context);
    ResourceDictionary& resources = context.target.GetResources();
    resources.AddControlTheme(ResourceKey<>::ForType(typeid(TextBox)), MakeTextBoxTheme());
    resources.AddControlTheme(ResourceKey<>::ForType(typeid(PasswordBox)), MakePasswordBoxTheme());
    resources.AddControlTheme(ResourceKey<>::ForType(typeid(PlainTextEditor)), MakePlainTextEditorTheme());
}

} // namespace Tovalin::Themes::Fluent
