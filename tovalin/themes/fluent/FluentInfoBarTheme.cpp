/*
 * Gives InfoBar its Fluent look: a rounded bar with a severity disc at the left, a title above a
 * message in the middle and a close button at the right. The template builds this tree and binds
 * the bar's header and content to the two text presenters. Colours come from style rules, and
 * those for the bar and its disc read the severity from the nearest InfoBar above them. The close
 * button is a normal Button with a template of its own, so it has separate classes and rules. Most
 * sizes are resources that have to add up, as noted beside them.
 */
#include "tovalin/themes/fluent/FluentInfoBarTheme.h"

#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/content/InfoBar.h"
#include "tovalin/rendering/PathGeometry.h"
#include "tovalin/rendering/PathIcon.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleDependency.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/StyleSheet.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/styling/TrackedStyleCondition.h"
#include "tovalin/themes/fluent/FluentSolidBrushes.h"
#include "tovalin/themes/fluent/FluentTemplateBinding.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"

#include <memory>
#include <typeinfo>

namespace Tovalin::Themes::Fluent {
namespace {

using BrushPtr = std::shared_ptr<Brush>;

// An X with squared ends on a 16-unit grid.
constexpr const char* InfoBarCloseGlyphData = "M 4.25 3.5 L 8 7.25 L 11.75 3.5 L 12.5 4.25 L 8.75 8 L 12.5 11.75 "
                                              "L 11.75 12.5 L 8 8.75 L 4.25 12.5 L 3.5 11.75 L 7.25 8 L 3.5 4.25 Z";

void AddInfoBarResources(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    // The minimum height is matched by the parts: the icon takes 16 + 16 + 16 = 48 with its
    // margins, and the close button 5 + 38 + 5 = 48. Changing one of these alone makes a
    // single-line bar grow or sit off centre.
    writer.Add<double>("InfoBarMinHeight", 48.0);
    writer.Add<Thickness>("InfoBarContentRootPadding", Thickness { 16, 0, 0, 0 });
    writer.Add<Thickness>("InfoBarIconMargin", Thickness { 0, 16, 14, 16 });
    writer.Add<double>("InfoBarIconSize", 16.0);
    // Half of InfoBarIconSize, which turns the square border into a disc; the two must change
    // together.
    writer.Add<CornerRadius>("InfoBarIconCornerRadius", CornerRadius { 8 });
    // Centred in the 16-unit disc, a glyph of 12 leaves 2 on each side.
    writer.Add<double>("InfoBarGlyphSize", 12.0);
    writer.Add<double>("InfoBarCloseButtonSize", 38.0);
    writer.Add<double>("InfoBarCloseButtonGlyphSize", 16.0);
    writer.Add<Thickness>("InfoBarCloseButtonMargin", Thickness { 5, 5, 5, 5 });
    writer.Add<Thickness>("InfoBarContentMargin", Thickness { 0, 12, 0, 12 });
    FluentSolidBrushRows brushes(writer, context.palette.Accent);
    // Informational is translucent, about 50% in light and 3% in dark, so the surface behind the
    // bar tints it. The other three severities are opaque.
    brushes.Themed("InfoBarBackgroundInformational", 0x80F6F6F6, 0x08FFFFFF);
    brushes.Themed("InfoBarBackgroundSuccess", 0xFFDFF6DD, 0xFF393D1B);
    brushes.Themed("InfoBarBackgroundWarning", 0xFFFFF4CE, 0xFF433519);
    brushes.Themed("InfoBarBackgroundError", 0xFFFDE7E9, 0xFF442726);
    brushes.Themed("InfoBarBorderBrush", 0x0F000000, 0x12FFFFFF);
    // Written through the writer directly because its two colours come from the palette: the plain
    // accent for light and a lighter shade for dark.
    writer.AddThemed<BrushPtr>("InfoBarIconBackgroundInformational", SolidColorBrush::Create(context.palette.Accent),
        SolidColorBrush::Create(context.palette.AccentLight2));
    brushes.Themed("InfoBarIconBackgroundSuccess", 0xFF0F7B0F, 0xFF6CCB5F);
    brushes.Themed("InfoBarIconBackgroundWarning", 0xFF9D5D00, 0xFFFCE100);
    brushes.Themed("InfoBarIconBackgroundError", 0xFFC42B1C, 0xFFFF99A4);
    // The glyph's colour turns with the theme as the discs do: white on the deep light-theme
    // discs, about 89% black on the bright dark-theme ones.
    brushes.Themed("InfoBarIconForeground", 0xFFFFFFFF, 0xE4000000);
    brushes.Same("InfoBarCloseButtonBackground", 0x00FFFFFF);
    // Pressed has less alpha than pointer over, 0x06 against 0x09 in light and 0x0A against 0x0F
    // in dark, so the fill fades a little when the button goes down.
    brushes.Themed("InfoBarCloseButtonBackgroundPointerOver", 0x09000000, 0x0FFFFFFF);
    brushes.Themed("InfoBarCloseButtonBackgroundPressed", 0x06000000, 0x0AFFFFFF);
    brushes.Same("InfoBarCloseButtonBorderBrush", 0x00FFFFFF);
}

// The first bar above the element, the element itself not asked.
const InfoBar* EnclosingInfoBar(const Control& element)
{
    // Returns the nearest bar, so a bar placed inside another one's content is coloured by its own
    // severity. Null means that no bar encloses the element.
    for (const LogicalObject* parent = element.GetLogicalParent(); parent != nullptr; parent = parent->GetLogicalParent()) {
        if (const auto* bar = dynamic_cast<const InfoBar*>(parent))
            return bar;
    }
    return nullptr;
}

TrackedStyleCondition BarSeverityIs(InfoBarSeverity severity)
{
    // False for elements outside any bar, so the null result never reaches GetSeverity. The
    // dependency names Severity on logical ancestors because the bar's property, not one of the
    // element's own, decides the match.
    return TrackedStyleCondition::Make(
        [severity](const Control& element) {
            const InfoBar* bar = EnclosingInfoBar(element);
            return bar != nullptr && bar->GetSeverity() == severity;
        },
        StyleDependency::Property(&InfoBar::SeverityProperty(), StyleDependencyScope::LogicalAncestor));
}

// One row of a severity table: the value to test for and the resource key of the fill to use.
struct SeverityBackground {
    InfoBarSeverity severity;
    // A resource key, not a colour, so each theme's brush is found under the same name.
    const char* background;
};

// A severity rule for each value past Informational, after the base rule it overrides.
void AddSeverityRules(StyleSheet& sheet, const char* rootClass, const SeverityBackground (&severities)[3])
{
    // The array bound is part of the parameter, so a list of four rows does not compile. A list of
    // two would, leaving a row with a null key, so every caller must fill all three.
    for (const SeverityBackground& row : severities) {
        // The same condition serves the bar's border and the disc's border, since both find the
        // same InfoBar above them; only the class and the keys differ.
        sheet.AddRule(StyleRule(Selector::OfType<Border>().Class(rootClass).When(BarSeverityIs(row.severity)))
                .AddResourceSetter<BrushPtr>(Border::BackgroundProperty(), FluentThemeResource(row.background)));
    }
}

void AddInfoBarStyles(ThemePackage& target)
{
    StyleSheet& sheet = target.GetStyles();
    // Informational is the base look and has no row of its own, so a severity that matches none of
    // the three rows also shows this fill. The border brush, thickness and radius are set here
    // once for all severities.
    sheet.AddRule(StyleRule(Selector::OfType<Border>().Class("fluent-infobar-root"))
            .AddResourceSetter<BrushPtr>(Border::BackgroundProperty(), FluentThemeResource("InfoBarBackgroundInformational"))
            .AddResourceSetter<BrushPtr>(Border::BorderBrushProperty(), FluentThemeResource("InfoBarBorderBrush"))
            .AddSetter<Thickness>(Border::BorderThicknessProperty(), Thickness { 1, 1, 1, 1 })
            .AddResourceSetter<CornerRadius>(Border::CornerRadiusProperty(), FluentThemeResource("ControlCornerRadius")));
    AddSeverityRules(sheet, "fluent-infobar-root",
        { { InfoBarSeverity::Success, "InfoBarBackgroundSuccess" }, { InfoBarSeverity::Warning, "InfoBarBackgroundWarning" },
            { InfoBarSeverity::Error, "InfoBarBackgroundError" } });
    // The disc follows the same pattern as the bar: the Informational fill first, then the
    // overriding rows.
    sheet.AddRule(StyleRule(Selector::OfType<Border>().Class("fluent-infobar-icon-root"))
            .AddResourceSetter<BrushPtr>(
                Border::BackgroundProperty(), FluentThemeResource("InfoBarIconBackgroundInformational")));
    AddSeverityRules(sheet, "fluent-infobar-icon-root",
        { { InfoBarSeverity::Success, "InfoBarIconBackgroundSuccess" },
            { InfoBarSeverity::Warning, "InfoBarIconBackgroundWarning" },
            { InfoBarSeverity::Error, "InfoBarIconBackgroundError" } });
    // One foreground serves every severity, so each disc colour must contrast with it in both
    // themes.
    sheet.AddRule(StyleRule(Selector::OfType<PathIcon>().Class("fluent-infobar-icon-glyph"))
            .AddResourceSetter<BrushPtr>(IconElement::ForegroundProperty(), FluentThemeResource("InfoBarIconForeground")));

    // A function rather than a shared selector, because each pseudo-class is added to the selector
    // it is called on and must not reach the other rules.
    const auto closeRoot = [] { return Selector::OfType<Border>().Class("fluent-infobar-close-button-root"); };
    // With zero thickness the border brush paints nothing; the button shows only its fill.
    sheet.AddRule(StyleRule(closeRoot())
            .AddResourceSetter<BrushPtr>(Border::BackgroundProperty(), FluentThemeResource("InfoBarCloseButtonBackground"))
            .AddResourceSetter<BrushPtr>(Border::BorderBrushProperty(), FluentThemeResource("InfoBarCloseButtonBorderBrush"))
            .AddSetter<Thickness>(Border::BorderThicknessProperty(), Thickness { 0, 0, 0, 0 })
            .AddResourceSetter<CornerRadius>(Border::CornerRadiusProperty(), FluentThemeResource("ControlCornerRadius")));
    sheet.AddRule(StyleRule(closeRoot().PseudoClass("pointerover"))
            .AddResourceSetter<BrushPtr>(
                Border::BackgroundProperty(), FluentThemeResource("InfoBarCloseButtonBackgroundPointerOver")));
    // Stays after the pointerover rule: a button pressed with the mouse is normally under the
    // pointer too, and the later rule decides the fill.
    sheet.AddRule(StyleRule(closeRoot().PseudoClass("pressed"))
            .AddResourceSetter<BrushPtr>(
                Border::BackgroundProperty(), FluentThemeResource("InfoBarCloseButtonBackgroundPressed")));
}

// The close button's own chrome: a flat border the button mirrors its states onto.
std::shared_ptr<Visual> BuildInfoBarCloseButtonTemplate(Button&, TemplateBuildContext& context)
{
    auto root = std::make_shared<Border>();
    auto presenter = std::make_shared<ContentPresenter>();
    // This class is the only link between the button's border and its rules; without it the button
    // would have no fill in any state.
    root->AddClass("fluent-infobar-close-button-root");
    context.RegisterPart("PART_Root", root);
    context.RegisterPart("PART_ContentPresenter", presenter);
    BindPresenterToContent(context, presenter);
    root->SetChild(presenter);
    return root;
}

std::shared_ptr<Visual> BuildInfoBarTemplate(InfoBar&, TemplateBuildContext& context)
{
    auto root = std::make_shared<Border>();
    auto layout = std::make_shared<Grid>();
    auto iconRoot = std::make_shared<Border>();
    auto iconGlyph = std::make_shared<PathIcon>();
    auto contentStack = std::make_shared<StackPanel>();
    auto title = std::make_shared<ContentPresenter>();
    auto message = std::make_shared<ContentPresenter>();
    auto closeButton = std::make_shared<Button>();
    auto closeGlyph = std::make_shared<PathIcon>();

    root->AddClass("fluent-infobar-root");
    root->SetResourceReference<Thickness>(
        Border::PaddingProperty(), FluentThemeResource("InfoBarContentRootPadding"), ValueSource::Local);
    // The outer columns take the width of the icon and the button, and the star column gives the
    // text whatever is left. That limit on the text's width is what makes a long message wrap.
    layout->AddColumnDefinition(GridDefinition(GridLength::Auto()));
    layout->AddColumnDefinition(GridDefinition(GridLength::Star(1)));
    layout->AddColumnDefinition(GridDefinition(GridLength::Auto()));

    iconRoot->AddClass("fluent-infobar-icon-root");
    SetSizeResource(*iconRoot, "InfoBarIconSize");
    iconRoot->SetResourceReference<Thickness>(Control::MarginProperty(), FluentThemeResource("InfoBarIconMargin"), ValueSource::Local);
    iconRoot->SetResourceReference<CornerRadius>(
        Border::CornerRadiusProperty(), FluentThemeResource("InfoBarIconCornerRadius"), ValueSource::Local);
    // Keeps the disc level with the first line when a wrapped message makes the bar taller. The
    // close button is aligned to the top for the same reason.
    iconRoot->SetVerticalAlignment(VerticalAlignment::Top);
    Grid::SetColumn(*iconRoot, 0);
    // No geometry: whoever wants a severity icon sets the glyph's data.
    iconGlyph->AddClass("fluent-infobar-icon-glyph");
    SetSizeResource(*iconGlyph, "InfoBarGlyphSize");
    iconGlyph->SetHorizontalAlignment(HorizontalAlignment::Center);
    iconGlyph->SetVerticalAlignment(VerticalAlignment::Center);

    contentStack->SetResourceReference<Thickness>(
        Control::MarginProperty(), FluentThemeResource("InfoBarContentMargin"), ValueSource::Local);
    // The gap between title and message, in addition to the margin around the stack.
    contentStack->SetSpacing(2);
    Grid::SetColumn(*contentStack, 1);
    // Title and message share one setup. Stretching gives each the column's full width to wrap in,
    // and both use the same font size, so only the weight set below tells them apart.
    for (ContentPresenter* presenter : { title.get(), message.get() }) {
        presenter->SetHorizontalAlignment(HorizontalAlignment::Stretch);
        presenter->SetResourceReference<double>(
            TextElement::FontSizeProperty(), FluentThemeResource("ControlContentThemeFontSize"), ValueSource::Local);
        presenter->SetTextWrapping(TextWrapping::Wrap);
    }
    // 600 is semi-bold, applied to the title alone.
    title->SetValue(TextElement::FontWeightProperty(), FontWeight { 600 });

    // The cast picks the content form that holds a Visual. The button shares the glyph object, so
    // the geometry and size set on it further down still take effect.
    closeButton->SetContent(ContentValue(std::static_pointer_cast<Visual>(closeGlyph)));
    SetSizeResource(*closeButton, "InfoBarCloseButtonSize");
    closeButton->SetResourceReference<Thickness>(
        Control::MarginProperty(), FluentThemeResource("InfoBarCloseButtonMargin"), ValueSource::Local);
    closeButton->SetPadding(Thickness { 0, 0, 0, 0 });
    closeButton->SetVerticalAlignment(VerticalAlignment::Top);
    // Replacing the button's template gives its border the close button's class, so the rules for
    // that class style it. The button remains a full Button in its behaviour.
    closeButton->SetTemplate(ControlTemplate<Button>::Create(&BuildInfoBarCloseButtonTemplate));
    Grid::SetColumn(*closeButton, 2);
    // The outline covers only 3.5 to 12.5 of its grid, 9 units out of 16. The rectangle passes the
    // whole grid along, so the empty space around the X is known as well.
    closeGlyph->SetData(std::make_shared<PathGeometry>(PathGeometry::ParseSvg(InfoBarCloseGlyphData, Rect { 0, 0, 16, 16 })));
    SetSizeResource(*closeGlyph, "InfoBarCloseButtonGlyphSize");
    // The X takes the general text colour and ignores the severity, unlike the fills of the bar
    // and the disc.
    closeGlyph->SetResourceReference<BrushPtr>(
        PathIcon::ForegroundProperty(), FluentThemeResource("TextFillColorPrimary"), ValueSource::Local);

    // Part names are plain strings, so code that looks a part up has to use the same spelling. The
    // title is registered as the header presenter and the message as the content presenter.
    context.RegisterPart("PART_Root", root);
    context.RegisterPart("PART_IconRoot", iconRoot);
    context.RegisterPart("PART_IconGlyph", iconGlyph);
    context.RegisterPart("PART_HeaderPresenter", title);
    context.RegisterPart("PART_ContentPresenter", message);
    context.RegisterPart("PART_CloseButton", closeButton);
    // The bar's Header becomes the title and its Content the message. Each binding is paired with
    // one for the matching template, so templated content works in both places.
    context.AddTemplateBinding(HeaderedContentControl::HeaderProperty(), title, ContentPresenter::ContentProperty());
    context.AddTemplateBinding(
        HeaderedContentControl::HeaderTemplateProperty(), title, ContentPresenter::ContentTemplateProperty());
    context.AddTemplateBinding(ContentControl::ContentProperty(), message, ContentPresenter::ContentProperty());
    context.AddTemplateBinding(ContentControl::ContentTemplateProperty(), message, ContentPresenter::ContentTemplateProperty());

    iconRoot->SetChild(iconGlyph);
    contentStack->AddChild(title);
    contentStack->AddChild(message);
    // The column numbers set above place these three, so their order here does not decide where
    // they appear; it would matter only for parts that overlap.
    layout->AddChild(iconRoot);
    layout->AddChild(contentStack);
    layout->AddChild(closeButton);
    root->SetChild(layout);
    return root;
}

std::shared_ptr<ControlTheme> MakeInfoBarTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(InfoBar));
    // Accepts subclasses of InfoBar too, which the exact type given above does not name.
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const InfoBar*>(&control) != nullptr; });
    theme->AddSetter<HorizontalContentAlignment>(
        ContentControl::HorizontalContentAlignmentProperty(), HorizontalContentAlignment::Stretch);
    // A minimum rather than a fixed height, so a wrapped message can make the bar taller.
    theme->AddResourceSetter<double>(Control::MinHeightProperty(), FluentThemeResource("InfoBarMinHeight"));
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<InfoBar>::Create(&BuildInfoBarTemplate));
    return theme;
}

} // namespace

// All three steps write to the same package, and the control theme is stored under InfoBar's type.
// Leaving out the resources would leave the rules and the template with keys that this group never
// defines.
void RegisterInfoBarThemes(const FluentThemeBuildContext& context)
{
    AddInfoBarResources(context);
    AddInfoBarStyles(context.target);
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(InfoBar)), MakeInfoBarTheme());
}

} // namespace Tovalin::Themes::Fluent
