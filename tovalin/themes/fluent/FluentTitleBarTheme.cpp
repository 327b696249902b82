/*
 * Gives the title bar two looks, Fluent and Adwaita, each with its own template, colours and
 * caption buttons. Registration writes the resources, adds class-based rules to the package's
 * style sheet, and then files the button themes and the two bar themes. A template marks its
 * elements with classes and points its buttons at a theme by key; the style sheet recolours those
 * elements, looking up the logical tree for the state of the button or bar around them. The class
 * and key constants are therefore shared by templates, rules and registration, and must agree in
 * all three.
 */
#include "tovalin/themes/fluent/FluentTitleBarTheme.h"

#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/presentation/TitleBar.h"
#include "tovalin/rendering/PathGeometry.h"
#include "tovalin/rendering/Shape.h"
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
#include "tovalin/themes/fluent/FluentTheme.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/SubtleButtonThemeOptions.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"

#include <functional>
#include <limits>
#include <memory>
#include <typeinfo>
#include <utility>

namespace Tovalin::Themes::Fluent {
namespace {

using BrushPtr = std::shared_ptr<Brush>;

// The keys under which registration files the button themes and by which the templates ask for
// them.
constexpr const char* CaptionButtonThemeKey = "Tovalin.TitleBar.CaptionButton";
constexpr const char* CloseButtonThemeKey = "Tovalin.TitleBar.CloseButton";
constexpr const char* AdwaitaCaptionButtonThemeKey = "Tovalin.TitleBar.Adwaita.CaptionButton";
// Classes set on the buttons themselves. The conditions below look for them on the button that
// encloses a glyph or a button's root border.
constexpr const char* CaptionButtonClass = "fluent-titlebar-caption-button";
constexpr const char* CloseButtonClass = "fluent-titlebar-close-button";
constexpr const char* AdwaitaCaptionButtonClass = "adwaita-titlebar-caption-button";

// The glyphs of one look, drawn in the same order by both builders.
struct CaptionGlyphData {
    const char* minimize;
    const char* maximize;
    const char* restore;
    const char* close;
};

// Drawn for the 10 by 10 viewport of MakeTitleBarCaptionGlyph. The restore glyph is a full square
// from 1,3 to 7,9 plus open strokes for the window behind it, which leave out the edges that the
// front square would cover.
constexpr CaptionGlyphData FluentGlyphs { "M 0.5 5.5 L 9.5 5.5", "M 1 1 L 9 1 L 9 9 L 1 9 Z",
    "M 1 3 L 7 3 L 7 9 L 1 9 Z M 3 1 L 9 1 L 9 7 L 8 7 M 3 2 L 3 1", "M 1 1 L 9 9 M 9 1 L 1 9" };
// Drawn for a 12 by 12 viewport. The cross runs from 3 to 9, so a quarter of the box stays free on
// each side, while the Fluent cross runs from 1 to 9 out of 10.
constexpr CaptionGlyphData AdwaitaGlyphs { "M 2 6 L 10 6", "M 3 3 L 9 3 L 9 9 L 3 9 Z",
    "M 2.5 4.5 L 7.5 4.5 L 7.5 9.5 L 2.5 9.5 Z M 4.5 3 L 9 3 L 9 7.5", "M 3 3 L 9 9 M 9 3 L 3 9" };

// Supplies the sizes and brushes that the rules, templates and button themes below ask for by key.
// In the themed rows the first colours put a dark glyph on a light bar and the second ones a light
// glyph on a dark bar.
void AddTitleBarResources(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    writer.Add<double>("TitleBarHeight", 40.0);
    writer.Add<double>("TitleBarCaptionButtonWidth", 46.0);
    writer.Add<Thickness>("TitleBarIconMargin", Thickness { 12, 0, 8, 0 });
    writer.Add<Thickness>("TitleBarTitleMargin", Thickness { 12, 0, 12, 0 });
    writer.Add<Thickness>("TitleBarContentMargin", Thickness { 0, 0, 8, 0 });
    writer.Add<double>("TitleBarCaptionGlyphSize", 11.0);
    FluentSolidBrushRows brushes(writer, context.palette.Accent);
    brushes.Themed("TitleBarBackground", 0xFFF3F3F3, 0xFF202020);
    // The top byte is the opacity. Zero makes the resting button fully transparent, so the bar
    // shows through.
    brushes.Same("TitleBarCaptionButtonBackground", 0x00FFFFFF);
    // A thin veil over the bar instead of a colour of its own: 0x0F is 15 of 255, about 6 percent
    // black, and 0x15 is 21 of 255, about 8 percent white. The pressed pair below is fainter, at
    // about 4 and 5 percent.
    brushes.Themed("TitleBarCaptionButtonBackgroundPointerOver", 0x0F000000, 0x15FFFFFF);
    brushes.Themed("TitleBarCaptionButtonBackgroundPressed", 0x0A000000, 0x0DFFFFFF);
    brushes.Same("TitleBarCloseButtonBackgroundPointerOver", 0xFFC42B1C);
    brushes.Same("TitleBarCloseButtonBackgroundPressed", 0xFFA4262C);
    brushes.Themed("TitleBarCaptionGlyphForeground", 0xFF1B1B1B, 0xFFFFFFFF);
    brushes.Same("TitleBarCloseButtonForegroundPointerOver", 0xFFFFFFFF);

    // These colours are fully opaque, so each state replaces the one before it instead of tinting
    // the bar. The inactive bar has separate entries for its background, title and buttons.
    brushes.Themed("AdwaitaTitleBarBackground", 0xFFFFFFFF, 0xFF2E2E32);
    brushes.Themed("AdwaitaTitleBarBackgroundInactive", 0xFFFAFAFB, 0xFF222226);
    brushes.Themed("AdwaitaTitleBarForeground", 0xFF333338, 0xFFFFFFFF);
    brushes.Themed("AdwaitaTitleBarForegroundInactive", 0xFF969699, 0xFF919193);
    brushes.Themed("AdwaitaCaptionButtonBackground", 0xFFEBEBEB, 0xFF434347);
    brushes.Themed("AdwaitaCaptionButtonBackgroundInactive", 0xFFF0F0F1, 0xFF2D2D31);
    brushes.Themed("AdwaitaCaptionButtonBackgroundPointerOver", 0xFFE0E0E1, 0xFF4D4D51);
    brushes.Themed("AdwaitaCaptionButtonBackgroundPressed", 0xFFC2C2C3, 0xFF6C6C6F);
}

// The first ancestor of type T, starting at the element's logical parent.
template <class T>
const T* NearestAncestor(const Control& element)
{
    // The element itself is not tested. The walk passes over other types, such as the grid that
    // holds the maximise and restore glyphs, and ends at the first T, even if that one lacks the
    // class a caller wants.
    for (const LogicalObject* parent = element.GetLogicalParent(); parent != nullptr; parent = parent->GetLogicalParent()) {
        if (const auto* found = dynamic_cast<const T*>(parent))
            return found;
    }
    return nullptr;
}

// Asked for a glyph, answers for the button around it. The minimise and maximise buttons carry the
// caption class but not the close class, so they give false even when hovered.
bool IsCloseButtonHot(const Control& element)
{
    const Button* button = NearestAncestor<Button>(element);
    return button != nullptr && button->HasClass(CaptionButtonClass) && button->HasClass(CloseButtonClass)
        && (button->HasPseudoClass("pointerover") || button->HasPseudoClass("pressed"));
}

// Outside a title bar the search yields null and the answer is false.
bool IsInInactiveTitleBar(const Control& element)
{
    const TitleBar* titleBar = NearestAncestor<TitleBar>(element);
    return titleBar != nullptr && titleBar->HasPseudoClass("inactive");
}

// The nearest button carries the Adwaita caption class and, when asked, the pseudo-class.
bool IsInAdwaitaCaptionButtonWith(const Control& element, const char* pseudoClass)
{
    const Button* button = NearestAncestor<Button>(element);
    // A null pseudo-class skips the state test, so that the class alone decides.
    return button != nullptr && button->HasClass(AdwaitaCaptionButtonClass)
        && (pseudoClass == nullptr || button->HasPseudoClass(pseudoClass));
}

// The ancestor scope matches the upward walk of NearestAncestor. A condition has to list each
// class and pseudo-class its predicate reads, or a change in an unlisted one would leave the old
// style in place.
StyleDependency AncestorClass(const char* name) { return StyleDependency::Class(name, StyleDependencyScope::LogicalAncestor); }
StyleDependency AncestorPseudoClass(const char* name)
{
    return StyleDependency::PseudoClass(name, StyleDependencyScope::LogicalAncestor);
}

TrackedStyleCondition InactiveTitleBarCondition()
{
    return TrackedStyleCondition::Make(&IsInInactiveTitleBar, AncestorPseudoClass("inactive"));
}

// Builds the condition for a caption button in a given state, or in any state when the argument is
// null. The null case is split off because there is no pseudo-class to list as a dependency.
TrackedStyleCondition AdwaitaCaptionButtonCondition(const char* pseudoClass)
{
    if (pseudoClass == nullptr)
        return TrackedStyleCondition::Make(
            [](const Control& element) { return IsInAdwaitaCaptionButtonWith(element, nullptr); },
            AncestorClass(AdwaitaCaptionButtonClass));
    const StyleDependency dependencies[] = { AncestorClass(AdwaitaCaptionButtonClass), AncestorPseudoClass(pseudoClass) };
    // The closure keeps the pointer, not the text. The callers pass string literals, which last
    // for the whole program; a temporary string's buffer would dangle.
    return TrackedStyleCondition(
        [pseudoClass](const Control& element) { return IsInAdwaitaCaptionButtonWith(element, pseudoClass); }, dependencies);
}

// Fills the package's style sheet with rules that find template elements by class. For each look
// the plain rule comes first and its state variants follow, so keep new states after the rule they
// change.
void AddTitleBarStyles(ThemePackage& target)
{
    StyleSheet& sheet = target.GetStyles();
    // The Fluent look.
    sheet.AddRule(StyleRule(Selector::OfType<Panel>().Class("fluent-titlebar-root"))
            .AddResourceSetter<BrushPtr>(Panel::BackgroundProperty(), FluentThemeResource("TitleBarBackground")));
    sheet.AddRule(StyleRule(Selector::OfType<TextBlock>().Class("fluent-titlebar-title"))
            .AddResourceSetter<BrushPtr>(TextElement::ForegroundProperty(), FluentThemeResource("TextFillColorPrimary")));
    // The glyphs are outlines: the fill is fully transparent, so the maximise square stays hollow.
    // Width and height come from one resource, which keeps the box square, and the uniform stretch
    // keeps the drawing's proportions in it.
    sheet.AddRule(StyleRule(Selector::OfType<Path>().Class("fluent-titlebar-caption-glyph"))
            .AddResourceSetter<double>(Control::WidthProperty(), FluentThemeResource("TitleBarCaptionGlyphSize"))
            .AddResourceSetter<double>(Control::HeightProperty(), FluentThemeResource("TitleBarCaptionGlyphSize"))
            .AddResourceSetter<BrushPtr>(Shape::StrokeProperty(), FluentThemeResource("TitleBarCaptionGlyphForeground"))
            .AddSetter<BrushPtr>(Shape::FillProperty(), FluentSolidBrush(0x00000000))
            .AddSetter<double>(Shape::StrokeThicknessProperty(), 1.0)
            .AddSetter<Stretch>(Shape::StretchProperty(), Stretch::Uniform));
    // One entry for each of the four facts that IsCloseButtonHot reads.
    const StyleDependency hotDependencies[] = {
        AncestorClass(CaptionButtonClass),
        AncestorClass(CloseButtonClass),
        AncestorPseudoClass("pointerover"),
        AncestorPseudoClass("pressed"),
    };
    // Turns the close glyph white while its button shows red. Without this rule the dark glyph of
    // the light colours would stay dark on the red background.
    sheet.AddRule(StyleRule(Selector::OfType<Path>()
                                .Class("fluent-titlebar-caption-glyph")
                                .When(TrackedStyleCondition(&IsCloseButtonHot, hotDependencies)))
            .AddResourceSetter<BrushPtr>(
                Shape::StrokeProperty(), FluentThemeResource("TitleBarCloseButtonForegroundPointerOver")));

    // The Adwaita-style look.
    sheet.AddRule(StyleRule(Selector::OfType<Panel>().Class("adwaita-titlebar-root"))
            .AddResourceSetter<BrushPtr>(Panel::BackgroundProperty(), FluentThemeResource("AdwaitaTitleBarBackground")));
    // Same selector as the rule above plus the inactive state, so an inactive bar matches both and
    // this one supplies the changed background.
    sheet.AddRule(StyleRule(Selector::OfType<Panel>().Class("adwaita-titlebar-root").When(InactiveTitleBarCondition()))
            .AddResourceSetter<BrushPtr>(
                Panel::BackgroundProperty(), FluentThemeResource("AdwaitaTitleBarBackgroundInactive")));
    sheet.AddRule(StyleRule(Selector::OfType<TextBlock>().Class("adwaita-titlebar-title"))
            .AddResourceSetter<BrushPtr>(TextElement::ForegroundProperty(), FluentThemeResource("AdwaitaTitleBarForeground")));
    sheet.AddRule(StyleRule(Selector::OfType<TextBlock>().Class("adwaita-titlebar-title").When(InactiveTitleBarCondition()))
            .AddResourceSetter<BrushPtr>(
                TextElement::ForegroundProperty(), FluentThemeResource("AdwaitaTitleBarForegroundInactive")));
    // Returns a fresh selector for each rule, as each adds a different condition. The class is not
    // set by the bar's template: it reaches the button's root border through the rootClass option
    // given in RegisterTitleBarThemes.
    const auto buttonRoot = [] { return Selector::OfType<Border>().Class("adwaita-titlebar-caption-button-root"); };
    // A radius of 12 is half of the 24 by 24 button, which makes the background a full circle.
    sheet.AddRule(StyleRule(buttonRoot().When(AdwaitaCaptionButtonCondition(nullptr)))
            .AddResourceSetter<BrushPtr>(Border::BackgroundProperty(), FluentThemeResource("AdwaitaCaptionButtonBackground"))
            .AddSetter<BrushPtr>(Border::BorderBrushProperty(), FluentSolidBrush(0x00000000))
            .AddSetter<Thickness>(Border::BorderThicknessProperty(), Thickness { 0, 0, 0, 0 })
            .AddSetter<CornerRadius>(Border::CornerRadiusProperty(), CornerRadius { 12 }));
    // The two facts sit on different ancestors: the class on the button, the inactive state on the
    // title bar further up.
    const StyleDependency inactiveDependencies[] = { AncestorClass(AdwaitaCaptionButtonClass), AncestorPseudoClass("inactive") };
    sheet.AddRule(StyleRule(buttonRoot().When(TrackedStyleCondition(
                                [](const Control& element) {
                                    return IsInAdwaitaCaptionButtonWith(element, nullptr) && IsInInactiveTitleBar(element);
                                },
                                inactiveDependencies)))
            .AddResourceSetter<BrushPtr>(
                Border::BackgroundProperty(), FluentThemeResource("AdwaitaCaptionButtonBackgroundInactive")));
    // Stands after the inactive rule because a button can be hovered while its bar is inactive,
    // and both rules set the background.
    sheet.AddRule(StyleRule(buttonRoot().When(AdwaitaCaptionButtonCondition("pointerover")))
            .AddResourceSetter<BrushPtr>(
                Border::BackgroundProperty(), FluentThemeResource("AdwaitaCaptionButtonBackgroundPointerOver")));
    // Comes last, since a pressed button is usually hovered as well.
    sheet.AddRule(StyleRule(buttonRoot().When(AdwaitaCaptionButtonCondition("pressed")))
            .AddResourceSetter<BrushPtr>(
                Border::BackgroundProperty(), FluentThemeResource("AdwaitaCaptionButtonBackgroundPressed")));
    // Sets no size, unlike the Fluent glyph rule; MakeAdwaitaCaptionGlyph fixes it on the element.
    // The stroke is 1.5 where the Fluent glyphs use 1.
    sheet.AddRule(StyleRule(Selector::OfType<Path>().Class("adwaita-titlebar-caption-glyph"))
            .AddResourceSetter<BrushPtr>(Shape::StrokeProperty(), FluentThemeResource("AdwaitaTitleBarForeground"))
            .AddSetter<BrushPtr>(Shape::FillProperty(), FluentSolidBrush(0x00000000))
            .AddSetter<double>(Shape::StrokeThicknessProperty(), 1.5)
            .AddSetter<Stretch>(Shape::StretchProperty(), Stretch::Uniform));
}

// The four colour arguments are resource keys, not colour values, and must match names written by
// AddTitleBarResources. The Fluent callers pass a null root class, because no rule of theirs needs
// to reach the button's root border.
std::shared_ptr<ControlTheme> MakeCaptionButtonTheme(
    const char* background, const char* pointerOver, const char* pressed, const char* disabled, double corner,
    const char* rootClass)
{
    SubtleButtonThemeOptions options;
    options.background = background;
    options.pointerOverBackground = pointerOver;
    options.pressedBackground = pressed;
    options.disabledBackground = disabled;
    options.cornerRadius = CornerRadius { corner };
    // No padding, so the glyph alone decides how the content sits in the button.
    options.padding = Thickness {};
    // Shared by the three caption button themes. For the Fluent buttons it is what marks the
    // disabled state, as their disabled background is the same as the resting one.
    options.disabledOpacity = 0.4;
    options.rootClass = rootClass;
    return FluentTheme::MakeSubtleButtonTheme(options);
}

// A caption glyph: a path fitted to its viewport, centred in its button.
std::shared_ptr<Path> MakeCaptionGlyph(const char* data, const char* glyphClass, double viewport)
{
    auto glyph = std::make_shared<Path>();
    glyph->AddClass(glyphClass);
    glyph->SetHorizontalAlignment(HorizontalAlignment::Center);
    glyph->SetVerticalAlignment(VerticalAlignment::Center);
    // The viewport keeps the empty space around a figure as part of it. The Fluent minimise line,
    // for instance, lies at 5.5 of 10 instead of being fitted to its own bounds, which have no
    // height.
    glyph->SetData(std::make_shared<PathGeometry>(PathGeometry::ParseSvg(data, Rect { 0, 0, viewport, viewport })));
    return glyph;
}

// The 10 has to match the coordinates in FluentGlyphs. The displayed size is left to the style
// sheet, which finds the glyph by its class.
std::shared_ptr<Path> MakeTitleBarCaptionGlyph(const char* data)
{
    return MakeCaptionGlyph(data, "fluent-titlebar-caption-glyph", 10);
}

std::shared_ptr<Path> MakeAdwaitaCaptionGlyph(const char* data)
{
    std::shared_ptr<Path> glyph = MakeCaptionGlyph(data, "adwaita-titlebar-caption-glyph", 12);
    // The shown size equals the viewport of 12, so one unit in AdwaitaGlyphs is one layout unit on
    // screen.
    glyph->SetWidth(12);
    glyph->SetHeight(12);
    return glyph;
}

// What both builders make alike: the three buttons with their glyphs, the
// maximise and restore glyphs sharing one cell.
struct CaptionButtons {
    // The buttons exist as soon as the struct does, so a builder can set them up before the glyphs
    // are made.
    std::shared_ptr<Button> minimize = std::make_shared<Button>();
    std::shared_ptr<Button> maximize = std::make_shared<Button>();
    std::shared_ptr<Button> close = std::make_shared<Button>();
    // These two stay null until SetGlyphs runs, so RegisterParts must come after it. The minimise
    // and close glyphs are not kept, because nothing asks for them later.
    std::shared_ptr<Path> maximizeGlyph;
    std::shared_ptr<Path> restoreGlyph;

    // The glyph data and the factory must belong to the same look, since the factory fixes the
    // viewport in which the coordinates are read.
    void SetGlyphs(const CaptionGlyphData& data, std::shared_ptr<Path> (*makeGlyph)(const char*))
    {
        minimize->SetContent(ContentValue(std::static_pointer_cast<Visual>(makeGlyph(data.minimize))));
        maximizeGlyph = makeGlyph(data.maximize);
        restoreGlyph = makeGlyph(data.restore);
        // A grid without definitions has a single cell, so the two glyphs lie on top of each
        // other. This code does not choose between them; RegisterParts gives both a part name
        // through which they can be reached.
        auto cell = std::make_shared<Grid>();
        cell->AddChild(maximizeGlyph);
        cell->AddChild(restoreGlyph);
        maximize->SetContent(ContentValue(std::static_pointer_cast<Visual>(cell)));
        close->SetContent(ContentValue(std::static_pointer_cast<Visual>(makeGlyph(data.close))));
    }

    // Both templates use these names, so a title bar finds its buttons in the same way whichever
    // look it has.
    void RegisterParts(TemplateBuildContext& context) const
    {
        context.RegisterPart("PART_MinimizeButton", minimize);
        context.RegisterPart("PART_MaximizeButton", maximize);
        context.RegisterPart("PART_MaximizeGlyph", maximizeGlyph);
        context.RegisterPart("PART_RestoreGlyph", restoreGlyph);
        context.RegisterPart("PART_CloseButton", close);
    }
};

// Lays the bar out in four columns: the title area takes the free width and the buttons take what
// they need at the end. The title area is a grid of its own for the icon, the title and the
// content, with the content in its star column.
std::shared_ptr<Visual> BuildTitleBarTemplate(TitleBar&, TemplateBuildContext& context)
{
    auto root = std::make_shared<Grid>();
    auto titleArea = std::make_shared<Grid>();
    auto icon = std::make_shared<ContentPresenter>();
    auto title = std::make_shared<TextBlock>();
    auto content = std::make_shared<ContentPresenter>();
    CaptionButtons buttons;

    root->AddClass("fluent-titlebar-root");
    root->AddColumnDefinition(GridDefinition(GridLength::Star(1)));
    for (int i = 0; i < 3; ++i)
        root->AddColumnDefinition(GridDefinition(GridLength::Auto()));
    Grid::SetColumn(*titleArea, 0);
    titleArea->AddColumnDefinition(GridDefinition(GridLength::Auto()));
    titleArea->AddColumnDefinition(GridDefinition(GridLength::Auto()));
    titleArea->AddColumnDefinition(GridDefinition(GridLength::Star(1)));

    // The three margins are resource references, so they can be changed by key; the Adwaita
    // builder writes its margins as plain numbers.
    icon->SetResourceReference<Thickness>(Control::MarginProperty(), FluentThemeResource("TitleBarIconMargin"), ValueSource::Local);
    icon->SetVerticalAlignment(VerticalAlignment::Center);
    icon->SetHorizontalAlignment(HorizontalAlignment::Center);
    Grid::SetColumn(*icon, 0);
    title->AddClass("fluent-titlebar-title");
    title->SetResourceReference<Thickness>(Control::MarginProperty(), FluentThemeResource("TitleBarTitleMargin"), ValueSource::Local);
    title->SetVerticalAlignment(VerticalAlignment::Center);
    title->SetTextTrimming(TextTrimming::CharacterEllipsis);
    Grid::SetColumn(*title, 1);
    content->AddClass("fluent-titlebar-content");
    content->SetResourceReference<Thickness>(
        Control::MarginProperty(), FluentThemeResource("TitleBarContentMargin"), ValueSource::Local);
    content->SetVerticalAlignment(VerticalAlignment::Stretch);
    Grid::SetColumn(*content, 2);

    for (Button* button : { buttons.minimize.get(), buttons.maximize.get(), buttons.close.get() })
        button->AddClass(CaptionButtonClass);
    // The close button now has both classes, as IsCloseButtonHot requires for its glyph to change
    // colour.
    buttons.close->AddClass(CloseButtonClass);
    buttons.minimize->SetControlThemeKey(Control::ControlThemeKey(CaptionButtonThemeKey));
    buttons.maximize->SetControlThemeKey(Control::ControlThemeKey(CaptionButtonThemeKey));
    // Its own theme gives the close button the red hover and pressed backgrounds; the other two
    // share the neutral one.
    buttons.close->SetControlThemeKey(Control::ControlThemeKey(CloseButtonThemeKey));
    for (Button* button : { buttons.minimize.get(), buttons.maximize.get(), buttons.close.get() }) {
        // Caption buttons never take keyboard focus.
        button->SetIsFocusable(false);
        button->SetPadding(Thickness { 0, 0, 0, 0 });
        button->SetVerticalAlignment(VerticalAlignment::Stretch);
        // Width and minimum width read the same resource, so a minimum from elsewhere cannot keep
        // the button wider than the resource says.
        button->SetResourceReference<double>(
            Control::WidthProperty(), FluentThemeResource("TitleBarCaptionButtonWidth"), ValueSource::Local);
        button->SetResourceReference<double>(
            Control::MinWidthProperty(), FluentThemeResource("TitleBarCaptionButtonWidth"), ValueSource::Local);
        // Automatic, so that the button fills the bar's height.
        button->SetHeight(std::numeric_limits<double>::quiet_NaN());
    }
    // Must precede RegisterParts below, which hands out the glyph pointers made here.
    buttons.SetGlyphs(FluentGlyphs, &MakeTitleBarCaptionGlyph);
    // Column 0 belongs to the title area, so the buttons start at 1.
    Grid::SetColumn(*buttons.minimize, 1);
    Grid::SetColumn(*buttons.maximize, 2);
    Grid::SetColumn(*buttons.close, 3);

    context.RegisterPart("PART_Root", root);
    context.RegisterPart("PART_IconPresenter", icon);
    context.RegisterPart("PART_TitleTextBlock", title);
    context.RegisterPart("PART_ContentPresenter", content);
    buttons.RegisterParts(context);

    titleArea->AddChild(icon);
    titleArea->AddChild(title);
    titleArea->AddChild(content);
    root->AddChild(titleArea);
    root->AddChild(buttons.minimize);
    root->AddChild(buttons.maximize);
    root->AddChild(buttons.close);
    return root;
}

// One cell: children lie over one another, placed by alignment and margin.
std::shared_ptr<Visual> BuildAdwaitaTitleBarTemplate(TitleBar&, TemplateBuildContext& context)
{
    auto root = std::make_shared<Grid>();
    auto title = std::make_shared<TextBlock>();
    auto icon = std::make_shared<ContentPresenter>();
    auto content = std::make_shared<ContentPresenter>();
    auto captionPanel = std::make_shared<StackPanel>();
    CaptionButtons buttons;

    root->AddClass("adwaita-titlebar-root");
    title->AddClass("adwaita-titlebar-title");
    // The caption panel takes 3 x 24 for the buttons, 2 x 12 for the gaps and 12 for its margin,
    // 108 in all. A margin of 120 keeps a long title 12 clear of it, and the equal margin on the
    // left keeps the title centred on the whole bar. More or wider buttons need a larger number on
    // both sides.
    title->SetMargin(Thickness { 120, 0, 120, 0 });
    title->SetHorizontalAlignment(HorizontalAlignment::Center);
    title->SetVerticalAlignment(VerticalAlignment::Center);
    title->SetTextTrimming(TextTrimming::CharacterEllipsis);
    title->SetValue(TextElement::FontSizeProperty(), 14.0);
    title->SetValue(TextElement::FontWeightProperty(), FontWeight { 700 });
    icon->SetMargin(Thickness { 12, 0, 8, 0 });
    icon->SetVerticalAlignment(VerticalAlignment::Center);
    content->SetMargin(Thickness { 12, 0, 8, 0 });
    content->SetVerticalAlignment(VerticalAlignment::Stretch);
    captionPanel->SetOrientation(Orientation::Horizontal);
    captionPanel->SetSpacing(12);
    captionPanel->SetMargin(Thickness { 0, 0, 12, 0 });
    captionPanel->SetHorizontalAlignment(HorizontalAlignment::Right);
    captionPanel->SetVerticalAlignment(VerticalAlignment::Center);

    for (Button* button : { buttons.minimize.get(), buttons.maximize.get(), buttons.close.get() }) {
        button->AddClass(AdwaitaCaptionButtonClass);
        // The three buttons share one theme and one class, so the close button looks like its
        // neighbours apart from the glyph.
        button->SetControlThemeKey(Control::ControlThemeKey(AdwaitaCaptionButtonThemeKey));
        button->SetWidth(24);
        button->SetHeight(24);
        button->SetPadding(Thickness { 0, 0, 0, 0 });
        // As in the Fluent builder, the buttons stay out of keyboard focus.
        button->SetIsFocusable(false);
    }
    buttons.SetGlyphs(AdwaitaGlyphs, &MakeAdwaitaCaptionGlyph);
    captionPanel->AddChild(buttons.minimize);
    captionPanel->AddChild(buttons.maximize);
    captionPanel->AddChild(buttons.close);

    context.RegisterPart("PART_Root", root);
    context.RegisterPart("PART_IconPresenter", icon);
    context.RegisterPart("PART_TitleTextBlock", title);
    context.RegisterPart("PART_ContentPresenter", content);
    buttons.RegisterParts(context);

    // Later children lie over earlier ones, so the caption panel goes in last and wide content
    // cannot cover the buttons.
    root->AddChild(icon);
    root->AddChild(title);
    root->AddChild(content);
    root->AddChild(captionPanel);
    return root;
}

// The common start of both bar themes. They target the same type and differ in height and
// template, which the callers add.
std::shared_ptr<ControlTheme> NewTitleBarControlTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(TitleBar));
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const TitleBar*>(&control) != nullptr; });
    return theme;
}

// Taking a std::function lets both builders pass in as plain function pointers and leaves the
// conversion to one place.
std::shared_ptr<IControlTemplate> MakeTitleBarTemplate(std::function<std::shared_ptr<Visual>(TitleBar&, TemplateBuildContext&)> builder)
{
    return ControlTemplate<TitleBar>::Create(std::move(builder));
}

std::shared_ptr<ControlTheme> MakeTitleBarTheme()
{
    std::shared_ptr<ControlTheme> theme = NewTitleBarControlTheme();
    // The height is read by key, so it can be overridden; the resource starts at 40.
    theme->AddResourceSetter<double>(Control::HeightProperty(), FluentThemeResource("TitleBarHeight"));
    theme->AddSetter<VerticalContentAlignment>(ContentControl::VerticalContentAlignmentProperty(), VerticalContentAlignment::Center);
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), MakeTitleBarTemplate(&BuildTitleBarTemplate));
    return theme;
}

std::shared_ptr<ControlTheme> MakeAdwaitaTitleBarTheme()
{
    std::shared_ptr<ControlTheme> theme = NewTitleBarControlTheme();
    // A fixed 38, with no resource behind it. The 24-high buttons are centred in it, with 7 left
    // above and below.
    theme->AddSetter<double>(Control::HeightProperty(), 38.0);
    theme->AddSetter<VerticalContentAlignment>(ContentControl::VerticalContentAlignmentProperty(), VerticalContentAlignment::Center);
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), MakeTitleBarTemplate(&BuildAdwaitaTitleBarTemplate));
    return theme;
}

} // namespace

// Adds the supporting resources and styles, then the button themes, then the bar themes that refer
// to them by key.
void RegisterTitleBarThemes(const FluentThemeBuildContext& context)
{
    AddTitleBarResources(context);
    AddTitleBarStyles(context.target);
    ResourceDictionary& resources = context.target.GetResources();
    // Disabled reuses the transparent resting brush, and the zero corner radius keeps the buttons
    // square so that they can fill the bar's edge.
    resources.AddControlTheme(ResourceKey<>(CaptionButtonThemeKey),
        MakeCaptionButtonTheme("TitleBarCaptionButtonBackground", "TitleBarCaptionButtonBackgroundPointerOver",
            "TitleBarCaptionButtonBackgroundPressed", "TitleBarCaptionButtonBackground", 0, nullptr));
    resources.AddControlTheme(ResourceKey<>(CloseButtonThemeKey),
        MakeCaptionButtonTheme("TitleBarCaptionButtonBackground", "TitleBarCloseButtonBackgroundPointerOver",
            "TitleBarCloseButtonBackgroundPressed", "TitleBarCaptionButtonBackground", 0, nullptr));
    // Radius 12 repeats the value in the style sheet. The root class is the one that buttonRoot
    // selects, and without it none of the Adwaita button rules would match.
    resources.AddControlTheme(ResourceKey<>(AdwaitaCaptionButtonThemeKey),
        MakeCaptionButtonTheme("AdwaitaCaptionButtonBackground", "AdwaitaCaptionButtonBackgroundPointerOver",
            "AdwaitaCaptionButtonBackgroundPressed", "AdwaitaCaptionButtonBackgroundInactive", 12,
            "adwaita-titlebar-caption-button-root"));
    // Filed under the type, the Fluent look is the one a title bar gets by default. The Adwaita
    // look has a named key, so a bar has to ask for it.
    resources.AddControlTheme(ResourceKey<>::ForType(typeid(TitleBar)), MakeTitleBarTheme());
    resources.AddControlTheme(ResourceKey<>(TitleBar::AdwaitaThemeKey), MakeAdwaitaTitleBarTheme());
}

} // namespace Tovalin::Themes::Fluent
