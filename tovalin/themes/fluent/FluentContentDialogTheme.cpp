/*
 * Builds the content dialog's look: a centred card with a scrolling title and content area above a
 * row of three buttons. Registration writes the sizes and brushes as named resources, adds the
 * style rules, then adds the control theme that carries the template. The template sets up
 * structure, sizes and bindings and tags its elements with classes, and the style rules pick up
 * those classes to colour them. The accent look of a default button hangs on a separate class,
 * which the rules follow both on the button and on the text and icons inside it.
 */
#include "tovalin/themes/fluent/FluentContentDialogTheme.h"

#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/Panel.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/content/ContentDialog.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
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
#include "tovalin/text/TextBlock.h"
#include "tovalin/themes/fluent/FluentSolidBrushes.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"

#include <memory>
#include <typeinfo>
#include <utility>

namespace Tovalin::Themes::Fluent {
namespace {

using BrushPtr = std::shared_ptr<Brush>;

// The template puts this class on none of its buttons. A button takes the accent look while it
// carries the class and drops it when the class is removed, so the choice of default button can
// change while the dialog exists.
constexpr const char* AccentButtonClass = "fluent-contentdialog-accent";

void AddContentDialogResources(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    writer.Add<double>("ContentDialogMinWidth", 320.0);
    writer.Add<double>("ContentDialogMaxWidth", 548.0);
    writer.Add<double>("ContentDialogMinHeight", 184.0);
    writer.Add<double>("ContentDialogMaxHeight", 756.0);
    // This is 80 less than the card's maximum of 756, which leaves room for the button row below.
    // Its padding takes 24 above and 24 below, so 32 remain for the buttons, before the card's
    // border. Change these values together, or a long text may crowd the buttons.
    writer.Add<double>("ContentDialogContentMaxHeight", 676.0);
    writer.Add<double>("ContentDialogButtonSpacing", 8.0);
    writer.Add<Thickness>("ContentDialogTitleMargin", Thickness { 0, 0, 0, 12 });
    writer.Add<Thickness>("ContentDialogPadding", Thickness { 24, 24, 24, 24 });
    writer.Add<Thickness>("ContentDialogBorderWidth", Thickness { 1, 1, 1, 1 });
    // Only the bottom edge has a width, which draws a single line between the content and the
    // buttons.
    writer.Add<Thickness>("ContentDialogSeparatorThickness", Thickness { 0, 0, 0, 1 });
    writer.Add<double>("ContentDialogTitleFontSize", 20.0);
    FluentSolidBrushRows brushes(writer, context.palette.Accent);
    // A themed row gives the light colour first, then the dark one. Colours are written with alpha
    // first, so the smoke's 0x4D is 77 of 255, a black of about 30 percent in both themes.
    brushes.Themed("ContentDialogForeground", 0xFF1B1B1B, 0xFFFFFFFF);
    brushes.Themed("ContentDialogBackground", 0xFFF3F3F3, 0xFF202020);
    brushes.Same("ContentDialogSmokeFill", 0x4D000000);
    brushes.Themed("ContentDialogTopOverlay", 0xFFFAFAFA, 0xFF262626);
    brushes.Same("ContentDialogBorderBrush", 0x66757575);
    brushes.Themed("ContentDialogSeparatorBorderBrush", 0x0F000000, 0x12FFFFFF);
    brushes.Accent("ContentDialogAccentButtonBackground");
    // The light theme starts from a darker shade of the accent and the dark theme from a lighter
    // one. Pointer over and pressed share these base colours and differ just in the second
    // argument, 0xE6 against 0xCC.
    const Color light = context.palette.AccentDark1;
    const Color dark = context.palette.AccentLight2;
    writer.AddThemed<BrushPtr>(
        "ContentDialogAccentButtonBackgroundPointerOver", FluentSolidBrush(light, 0xE6), FluentSolidBrush(dark, 0xE6));
    writer.AddThemed<BrushPtr>(
        "ContentDialogAccentButtonBackgroundPressed", FluentSolidBrush(light, 0xCC), FluentSolidBrush(dark, 0xCC));
    brushes.Themed("ContentDialogAccentButtonBackgroundDisabled", 0x37000000, 0x28FFFFFF);
    // One foreground for both themes and for all button states, the disabled one included.
    brushes.Same("ContentDialogAccentButtonForeground", 0xFFFFFFFF);
}

// The nearest button above the element carries the accent class; with no
// button above, the element itself when it is a button.
bool IsInAccentButton(const Control& element)
{
    // The first button found settles the answer, so a plain button nested in an accent button
    // keeps plain text.
    for (const LogicalObject* parent = element.GetLogicalParent(); parent != nullptr; parent = parent->GetLogicalParent()) {
        if (const auto* button = dynamic_cast<const Button*>(parent))
            return button->HasClass(AccentButtonClass);
    }
    // Reached only when no button lies above. A button inside another button is thus judged by the
    // outer one, whatever class it carries itself.
    const auto* self = dynamic_cast<const Button*>(&element);
    return self != nullptr && self->HasClass(AccentButtonClass);
}

// The predicate reads the class from the element itself and from buttons above it, so both places
// are declared as dependencies. With one left out, adding or removing the class there might not
// cause the rule to be tested again.
TrackedStyleCondition InAccentButton()
{
    const StyleDependency dependencies[] = {
        StyleDependency::Class(AccentButtonClass, StyleDependencyScope::Self),
        StyleDependency::Class(AccentButtonClass, StyleDependencyScope::LogicalAncestor),
    };
    return TrackedStyleCondition(&IsInAccentButton, dependencies);
}

// Fill and border take the same brush, so the border doesn't stand out as an edge around the
// accent colour. The move takes the finished rule out of the chain instead of copying it.
StyleRule AccentFillRule(Selector selector, const char* brush)
{
    return std::move(StyleRule(std::move(selector))
            .AddResourceSetter<BrushPtr>(Border::BackgroundProperty(), FluentThemeResource(brush))
            .AddResourceSetter<BrushPtr>(Border::BorderBrushProperty(), FluentThemeResource(brush)));
}

// One row of the accent button's states. A null pseudo-class means the state at rest and adds no
// condition to the selector.
struct AccentState {
    const char* pseudoClass;
    const char* brush;
};

// Ordered from weakest to strongest, since among equally specific rules the later one wins. A
// button held down with the pointer on it matches the first three rows and shows the pressed
// brush; a disabled one shows the last. Both loops below rely on this order.
constexpr AccentState AccentStates[] = {
    { nullptr, "ContentDialogAccentButtonBackground" },
    { "pointerover", "ContentDialogAccentButtonBackgroundPointerOver" },
    { "pressed", "ContentDialogAccentButtonBackgroundPressed" },
    { "disabled", "ContentDialogAccentButtonBackgroundDisabled" },
};

// Adds the rules for the dialog's surfaces first, then those for accent buttons. The accent look
// needs several rules because the fill can come from the template's root or from the button, and
// presenters, text and icons each get their foreground separately.
void AddContentDialogStyles(ThemePackage& target)
{
    StyleSheet& sheet = target.GetStyles();
    sheet.AddRule(StyleRule(Selector::OfType<Border>().Class("fluent-contentdialog-smoke"))
            .AddResourceSetter<BrushPtr>(Border::BackgroundProperty(), FluentThemeResource("ContentDialogSmokeFill")));
    // The corner radius comes from the shared overlay resource and not from a dialog key, so the
    // card changes with the other users of that key.
    sheet.AddRule(StyleRule(Selector::OfType<Border>().Class("fluent-contentdialog-background"))
            .AddResourceSetter<BrushPtr>(Border::BackgroundProperty(), FluentThemeResource("ContentDialogBackground"))
            .AddResourceSetter<BrushPtr>(Border::BorderBrushProperty(), FluentThemeResource("ContentDialogBorderBrush"))
            .AddResourceSetter<Thickness>(Border::BorderThicknessProperty(), FluentThemeResource("ContentDialogBorderWidth"))
            .AddResourceSetter<CornerRadius>(Border::CornerRadiusProperty(), FluentThemeResource("OverlayCornerRadius")));
    sheet.AddRule(StyleRule(Selector::OfType<Border>().Class("fluent-contentdialog-content-host"))
            .AddResourceSetter<BrushPtr>(Border::BackgroundProperty(), FluentThemeResource("ContentDialogTopOverlay"))
            .AddResourceSetter<BrushPtr>(
                Border::BorderBrushProperty(), FluentThemeResource("ContentDialogSeparatorBorderBrush"))
            .AddResourceSetter<Thickness>(
                Border::BorderThicknessProperty(), FluentThemeResource("ContentDialogSeparatorThickness")));
    for (const char* presenterClass : { "fluent-contentdialog-title", "fluent-contentdialog-content" }) {
        sheet.AddRule(StyleRule(Selector::OfType<ContentPresenter>().Class(presenterClass))
                .AddResourceSetter<BrushPtr>(TextElement::ForegroundProperty(), FluentThemeResource("ContentDialogForeground")));
    }
    // The same brush as the card's, so the button area looks like part of the card, and the
    // content area stands apart by its overlay and bottom line.
    sheet.AddRule(StyleRule(Selector::OfType<Border>().Class("fluent-contentdialog-command-space"))
            .AddResourceSetter<BrushPtr>(Border::BackgroundProperty(), FluentThemeResource("ContentDialogBackground")));

    // A button template whose root carries the Button family's class.
    for (const AccentState& state : AccentStates) {
        // Both classes must be on the same border, so an ordinary button root is left alone.
        Selector selector = Selector::OfType<Border>().Class("fluent-button-root").Class("fluent-contentdialog-accent-root");
        if (state.pseudoClass != nullptr)
            selector.PseudoClass(state.pseudoClass);
        sheet.AddRule(AccentFillRule(std::move(selector), state.brush));
    }
    // The Button template's root follows the button's own brushes, which
    // outrank a rule on the root; so the default button itself takes the
    // accent fill, over its own theme's state rules.
    for (const AccentState& state : AccentStates) {
        // Unlike the root rule above, this one also sets the foreground, because all three brushes
        // belong to the button here.
        Selector selector = Selector::OfType<Button>().Class(AccentButtonClass);
        if (state.pseudoClass != nullptr)
            selector.PseudoClass(state.pseudoClass);
        sheet.AddRule(std::move(StyleRule(std::move(selector))
                .AddResourceSetter<BrushPtr>(TemplatedControl::BackgroundProperty(), FluentThemeResource(state.brush))
                .AddResourceSetter<BrushPtr>(TemplatedControl::BorderBrushProperty(), FluentThemeResource(state.brush))
                .AddResourceSetter<BrushPtr>(
                    TemplatedControl::ForegroundProperty(), FluentThemeResource("ContentDialogAccentButtonForeground"))));
    }
    sheet.AddRule(StyleRule(Selector::OfType<ContentPresenter>().When(InAccentButton()))
            .AddResourceSetter<BrushPtr>(
                TextElement::ForegroundProperty(), FluentThemeResource("ContentDialogAccentButtonForeground")));
    // Text and icons take the theme-wide text brush by a rule of their own,
    // which a presenter's foreground does not outrank.
    sheet.AddRule(StyleRule(Selector::OfType<TextBlock>().When(InAccentButton()))
            .AddResourceSetter<BrushPtr>(
                TextElement::ForegroundProperty(), FluentThemeResource("ContentDialogAccentButtonForeground")));
    // Icons have a foreground property of their own, so the text rule above can't reach them.
    sheet.AddRule(StyleRule(Selector::OfType<IconElement>().When(InAccentButton()))
            .AddResourceSetter<BrushPtr>(
                IconElement::ForegroundProperty(), FluentThemeResource("ContentDialogAccentButtonForeground")));
}

// Creates all elements first, then sets them up from the outside in, and joins them into a tree as
// their children become ready. Colours are left to the style rules, which find the elements by
// class; sizes and paddings are resource references set as local values. The dialog argument is
// not needed, because its values arrive through template bindings.
std::shared_ptr<Visual> BuildContentDialogTemplate(ContentDialog&, TemplateBuildContext& context)
{
    auto layoutRoot = std::make_shared<Panel>();
    auto card = std::make_shared<Border>();
    auto cardGrid = std::make_shared<Grid>();
    auto scroller = std::make_shared<ScrollViewer>();
    auto contentHost = std::make_shared<Border>();
    auto contentGrid = std::make_shared<Grid>();
    auto title = std::make_shared<ContentPresenter>();
    auto content = std::make_shared<ContentPresenter>();
    auto commandSpace = std::make_shared<Border>();
    auto commandGrid = std::make_shared<Grid>();
    auto primary = std::make_shared<Button>();
    auto secondary = std::make_shared<Button>();
    auto close = std::make_shared<Button>();

    layoutRoot->AddClass("fluent-contentdialog-layout");
    layoutRoot->SetHorizontalAlignment(HorizontalAlignment::Center);
    layoutRoot->SetVerticalAlignment(VerticalAlignment::Center);
    context.RegisterPart("PART_LayoutRoot", layoutRoot);

    card->AddClass("fluent-contentdialog-background");
    card->SetHorizontalAlignment(HorizontalAlignment::Center);
    card->SetVerticalAlignment(VerticalAlignment::Center);
    // The card's size follows its content between these limits: 320 to 548 wide and 184 to 756
    // high with the values registered above.
    card->SetResourceReference<double>(Control::MinWidthProperty(), FluentThemeResource("ContentDialogMinWidth"), ValueSource::Local);
    card->SetResourceReference<double>(Control::MaxWidthProperty(), FluentThemeResource("ContentDialogMaxWidth"), ValueSource::Local);
    card->SetResourceReference<double>(
        Control::MinHeightProperty(), FluentThemeResource("ContentDialogMinHeight"), ValueSource::Local);
    card->SetResourceReference<double>(
        Control::MaxHeightProperty(), FluentThemeResource("ContentDialogMaxHeight"), ValueSource::Local);
    context.RegisterPart("PART_Background", card);

    // The button row takes its own height first and the scroller gets what is left, so the buttons
    // stay in view however long the content is.
    cardGrid->AddRowDefinition(GridDefinition(GridLength::Star(1)));
    cardGrid->AddRowDefinition(GridDefinition(GridLength::Auto()));

    // The scroller itself is kept out of the focus order, so tabbing goes to the content and the
    // buttons.
    scroller->SetIsTabStop(false);
    scroller->SetIsFocusable(false);
    // With sideways scrolling off, the content is held to the card's width, which is what makes
    // the wrapping of title and content take effect.
    scroller->SetHorizontalScrollBarVisibility(ScrollBarVisibility::Disabled);
    scroller->SetVerticalScrollBarVisibility(ScrollBarVisibility::Auto);
    scroller->SetResourceReference<double>(
        Control::MaxHeightProperty(), FluentThemeResource("ContentDialogContentMaxHeight"), ValueSource::Local);
    Grid::SetRow(*scroller, 0);

    contentHost->AddClass("fluent-contentdialog-content-host");
    contentHost->SetResourceReference<Thickness>(
        Border::PaddingProperty(), FluentThemeResource("ContentDialogPadding"), ValueSource::Local);
    // Title and content are two rows of one grid inside the scroller, so the title scrolls away
    // together with a long content.
    contentGrid->AddRowDefinition(GridDefinition(GridLength::Auto()));
    contentGrid->AddRowDefinition(GridDefinition(GridLength::Auto()));

    title->AddClass("fluent-contentdialog-title");
    title->SetHorizontalAlignment(HorizontalAlignment::Left);
    title->SetVerticalAlignment(VerticalAlignment::Top);
    title->SetResourceReference<Thickness>(Control::MarginProperty(), FluentThemeResource("ContentDialogTitleMargin"), ValueSource::Local);
    title->SetResourceReference<double>(
        TextElement::FontSizeProperty(), FluentThemeResource("ContentDialogTitleFontSize"), ValueSource::Local);
    title->SetValue(TextElement::FontWeightProperty(), FontWeight { 600 });
    title->SetTextWrapping(TextWrapping::Wrap);
    context.RegisterPart("PART_HeaderPresenter", title);
    // The title is the dialog's header: both the value and its template are bound, so a header
    // that is not plain text can be shown too.
    context.AddTemplateBinding(HeaderedContentControl::HeaderProperty(), title, ContentPresenter::ContentProperty());
    context.AddTemplateBinding(
        HeaderedContentControl::HeaderTemplateProperty(), title, ContentPresenter::ContentTemplateProperty());
    Grid::SetRow(*title, 0);

    content->AddClass("fluent-contentdialog-content");
    content->SetHorizontalAlignment(HorizontalAlignment::Stretch);
    content->SetResourceReference<double>(
        TextElement::FontSizeProperty(), FluentThemeResource("ControlContentThemeFontSize"), ValueSource::Local);
    content->SetTextWrapping(TextWrapping::Wrap);
    context.RegisterPart("PART_ContentPresenter", content);
    context.AddTemplateBinding(ContentControl::ContentProperty(), content, ContentPresenter::ContentProperty());
    context.AddTemplateBinding(ContentControl::ContentTemplateProperty(), content, ContentPresenter::ContentTemplateProperty());
    Grid::SetRow(*content, 1);

    contentGrid->AddChild(title);
    contentGrid->AddChild(content);
    contentHost->SetChild(contentGrid);
    // The scroller accepts a content value and not a child element, so the border is first cast to
    // its visual base and wrapped.
    scroller->SetContent(ContentValue(std::static_pointer_cast<Visual>(contentHost)));

    commandSpace->AddClass("fluent-contentdialog-command-space");
    commandSpace->SetResourceReference<Thickness>(
        Border::PaddingProperty(), FluentThemeResource("ContentDialogPadding"), ValueSource::Local);
    commandSpace->SetHorizontalAlignment(HorizontalAlignment::Stretch);
    commandSpace->SetVerticalAlignment(VerticalAlignment::Bottom);
    Grid::SetRow(*commandSpace, 1);

    // Laid out for a primary and a close button; the dialog moves them to
    // match the buttons it shows.
    commandGrid->AddColumnDefinition(GridDefinition(GridLength::Star(1)));
    // Two columns of no width leave the star columns to share the row. On the narrowest card, 320
    // less 24 and 24 of padding is 272; less the gap of 8 that gives 132 for each button, before
    // the card's border.
    commandGrid->AddColumnDefinition(GridDefinition(GridLength(0.0)));
    commandGrid->AddColumnDefinition(GridDefinition(GridLength(0.0)));
    // This gap is a plain number and does not follow the ContentDialogButtonSpacing resource, so
    // keep the two equal.
    commandGrid->AddColumnDefinition(GridDefinition(GridLength(8.0)));
    commandGrid->AddColumnDefinition(GridDefinition(GridLength::Star(1)));
    commandGrid->SetHorizontalAlignment(HorizontalAlignment::Stretch);
    // The part name goes to the inner grid and not to the border with the command-space class,
    // because the columns to be rearranged belong to the grid.
    context.RegisterPart("PART_CommandSpace", commandGrid);

    // Primary and secondary start in the same column, which is a starting point only: they would
    // overlap if both were shown there. Stretching makes a button fill whatever column it is moved
    // to.
    const std::pair<std::shared_ptr<Button>, int> buttons[] = { { primary, 0 }, { secondary, 0 }, { close, 4 } };
    for (const auto& [button, column] : buttons) {
        button->SetHorizontalAlignment(HorizontalAlignment::Stretch);
        Grid::SetColumn(*button, column);
    }
    context.RegisterPart("PART_PrimaryButton", primary);
    context.RegisterPart("PART_SecondaryButton", secondary);
    context.RegisterPart("PART_CloseButton", close);
    commandGrid->AddChild(primary);
    commandGrid->AddChild(secondary);
    commandGrid->AddChild(close);

    commandSpace->SetChild(commandGrid);
    cardGrid->AddChild(scroller);
    cardGrid->AddChild(commandSpace);
    card->SetChild(cardGrid);
    layoutRoot->AddChild(card);
    return layoutRoot;
}

// The theme holds the dialog's defaults and its template. Centring is set here for the dialog as
// well as in the template for the layout root and the card, so each level sits in the middle of
// the space it is given.
std::shared_ptr<ControlTheme> MakeContentDialogTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(ContentDialog));
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const ContentDialog*>(&control) != nullptr; });
    // The dialog itself takes no focus, which leaves it to the elements inside.
    theme->AddSetter<bool>(Control::IsFocusableProperty(), false);
    theme->AddSetter<bool>(Control::IsTabStopProperty(), false);
    theme->AddSetter<HorizontalAlignment>(Control::HorizontalAlignmentProperty(), HorizontalAlignment::Center);
    theme->AddSetter<VerticalAlignment>(Control::VerticalAlignmentProperty(), VerticalAlignment::Center);
    theme->AddSetter<HorizontalContentAlignment>(
        ContentControl::HorizontalContentAlignmentProperty(), HorizontalContentAlignment::Stretch);
    theme->AddSetter<VerticalContentAlignment>(
        ContentControl::VerticalContentAlignmentProperty(), VerticalContentAlignment::Stretch);
    theme->AddResourceSetter<BrushPtr>(TemplatedControl::ForegroundProperty(), FluentThemeResource("ContentDialogForeground"));
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<ContentDialog>::Create(&BuildContentDialogTemplate));
    return theme;
}

} // namespace

// The style rules and the template name their resources by string, so a key renamed in the first
// step must be renamed in the other two as well.
void RegisterContentDialogThemes(const FluentThemeBuildContext& context)
{
    AddContentDialogResources(context);
    AddContentDialogStyles(context.target);
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(ContentDialog)), MakeContentDialogTheme());
}

} // namespace Tovalin::Themes::Fluent
