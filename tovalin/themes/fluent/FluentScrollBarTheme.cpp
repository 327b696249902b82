/*
 * Builds the whole look of the scroll bar: named sizes and brushes, the style rules that use them,
 * and the control theme with its template. Registration writes the resources, adds the rules, then
 * stores the theme under the ScrollBar type. The template creates bare elements and tags them with
 * style classes, and the rules find line buttons, glyphs, root and track by those same strings, so
 * a class renamed on one side silently loses its styling. Rules that depend on the state of a
 * surrounding bar or button use predicates that climb the logical tree, paired with a declaration
 * of what to watch.
 */
#include "tovalin/themes/fluent/FluentScrollBarTheme.h"

#include "tovalin/controls/Alignment.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/Panel.h"
#include "tovalin/library/buttons/RepeatButton.h"
#include "tovalin/rendering/Stretch.h"
#include "tovalin/library/ranges/Thumb.h"
#include "tovalin/library/ranges/Track.h"
#include "tovalin/library/scrolling/ScrollBar.h"
#include "tovalin/rendering/PathGeometry.h"
#include "tovalin/rendering/Shape.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/StyleSheet.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/styling/TrackedStyleCondition.h"
#include "tovalin/themes/fluent/FluentNumericUpDownTheme.h"
#include "tovalin/themes/fluent/FluentSolidBrushes.h"
#include "tovalin/themes/fluent/FluentTemplateBinding.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <cstdint>
#include <memory>
#include <typeinfo>
#include <utility>

namespace Tovalin::Themes::Fluent {
namespace {

using ScrollBarBrushPtr = std::shared_ptr<Brush>;

void AddScrollBarResources(const FluentThemeBuildContext& context)
{
    // Sizes go in with Add, one value for both variants, while AddThemed takes a value per variant
    // even where the two are equal, as here. The rules and the template fetch these by key, so the
    // strings must match theirs exactly.
    ThemeResourceWriter writer(context);
    writer.AddThemed<Thickness>("ScrollBarTrackBorderThemeThickness", Thickness { 0 }, Thickness { 0 });
    writer.Add<double>("ScrollBarCompactSize", 6.0);
    writer.Add<double>("ScrollBarExpandedSize", 12.0);
    writer.Add<double>("ScrollBarLineButtonSize", 12.0);
    writer.Add<double>("ScrollBarSize", 12.0);
    writer.Add<double>("ScrollBarVerticalThumbMinHeight", 24.0);
    writer.Add<double>("ScrollBarVerticalThumbMinWidth", 2.0);
    writer.Add<double>("ScrollBarHorizontalThumbMinWidth", 24.0);
    writer.Add<double>("ScrollBarHorizontalThumbMinHeight", 2.0);
    writer.Add<double>("ScrollBarThumbOffset", 2.0);
    writer.AddThemed<CornerRadius>("ScrollBarCornerRadius", CornerRadius { 8 }, CornerRadius { 8 });

    // Colours carry their opacity in the top byte. The thumb grows more solid as it is used: in
    // the first variant its alpha goes from 0x71 at rest to 0x99 on hover and 0xB3 when pressed,
    // and drops to 0x29 when disabled. Same writes one colour for both variants, Themed one for
    // each.
    FluentSolidBrushRows brushes(writer, context.palette.Accent);
    brushes.Same("ScrollBarBackground", 0x00FFFFFF);
    brushes.Themed("ScrollBarBackgroundPointerOver", 0xB3F3F3F3, 0xCC2C2C2C);
    brushes.Same("ScrollBarBackgroundDisabled", 0x00FFFFFF);
    brushes.Same("ScrollBarBorderBrush", 0x00FFFFFF);
    brushes.Same("ScrollBarBorderBrushPointerOver", 0x00FFFFFF);
    brushes.Same("ScrollBarBorderBrushDisabled", 0x00FFFFFF);
    brushes.Themed("ScrollBarThumbFill", 0x71000000, 0x96FFFFFF);
    brushes.Themed("ScrollBarThumbFillPointerOver", 0x99000000, 0xB3FFFFFF);
    brushes.Themed("ScrollBarThumbFillPressed", 0xB3000000, 0xCCFFFFFF);
    brushes.Themed("ScrollBarThumbFillDisabled", 0x29000000, 0x42FFFFFF);
    brushes.Same("ScrollBarThumbBorderBrush", 0x00FFFFFF);
    brushes.Themed("ScrollBarTrackFill", 0x80F3F3F3, 0xCC2C2C2C);
    brushes.Themed("ScrollBarTrackFillPointerOver", 0xB3F3F3F3, 0xCC2C2C2C);
    brushes.Themed("ScrollBarTrackFillDisabled", 0x4DF3F3F3, 0xCC2C2C2C);
    brushes.Themed("ScrollBarTrackStroke", 0x00000000, 0xCC2C2C2C);
    brushes.Themed("ScrollBarTrackStrokePointerOver", 0x00000000, 0xCC2C2C2C);
    brushes.Themed("ScrollBarTrackStrokeDisabled", 0x00000000, 0xCC2C2C2C);
    brushes.Themed("ScrollBarLineButtonGlyphFill", 0xB3000000, 0xCCFFFFFF);
}

// The nearest logical ancestor of the type; an element inside a line button
// inside a bar asks its own button and its own bar.
template <class T>
const T* ScrollBarNearestAncestor(const Control& element)
{
    // The walk starts at the parent, so an element never matches itself, and it stops at the first
    // hit, so with nested bars the innermost one answers. The pointer form of dynamic_cast also
    // accepts types derived from T. An element with no logical parent skips the loop and gets
    // null.
    for (const LogicalObject* parent = element.GetLogicalParent(); parent != nullptr; parent = parent->GetLogicalParent()) {
        if (const auto* found = dynamic_cast<const T*>(parent))
            return found;
    }
    return nullptr;
}

// Style predicate for parts deep in the template: the "expanded" pseudo-class sits on the bar, not
// on the part, so the part has to look it up. Outside any scroll bar the answer is false.
bool IsInExpandedScrollBar(const Control& element)
{
    const ScrollBar* bar = ScrollBarNearestAncestor<ScrollBar>(element);
    return bar != nullptr && bar->HasPseudoClass("expanded");
}

// The type alone can't tell a line button from a page button, as both are RepeatButtons; the class
// added in BuildScrollBarTemplate does.
bool IsScrollBarLineButton(const RepeatButton& button) { return button.HasClass("fluent-scrollbar-linebutton"); }

bool IsInHiddenScrollBarLineButton(const Control& element)
{
    // Only the nearest RepeatButton is asked. If that one is not a line button the answer is
    // false, even when a hidden line button lies further up.
    const RepeatButton* button = ScrollBarNearestAncestor<RepeatButton>(element);
    return button != nullptr && IsScrollBarLineButton(*button) && button->HasPseudoClass("hidden");
}

bool HasScrollBarLineButtonParent(const Control& element)
{
    // Looks at the direct parent only, unlike the ancestor walks above, so a button root deeper
    // inside a line button's content is not matched. A null parent passes through the cast as null
    // and gives false.
    const auto* button = dynamic_cast<const RepeatButton*>(element.GetLogicalParent());
    return button != nullptr && IsScrollBarLineButton(*button);
}

ScrollBarBrushPtr ScrollBarTransparent() { return FluentSolidBrush(0x00000000); }

TrackedStyleCondition ScrollBarExpandedCondition()
{
    // The predicate decides whether the rule holds; the dependency tells the style system which
    // change calls for asking again. The two must agree: the predicate reads "expanded" on an
    // ancestor, so that pseudo-class and that scope are named here. If one is changed without the
    // other, elements can keep an outdated look.
    return TrackedStyleCondition::Make(
        &IsInExpandedScrollBar, StyleDependency::PseudoClass("expanded", StyleDependencyScope::LogicalAncestor));
}

void AddScrollBarStyles(ThemePackage& package)
{
    StyleSheet& sheet = package.GetStyles();
    // Each lambda hands out a new selector, because calls such as When and PseudoClass narrow the
    // selector they are made on. A single shared object would carry the condition of one rule into
    // the next.
    const auto root = [] { return Selector::OfType<Border>().Class("fluent-scrollbar-root"); };
    const auto track = [] { return Selector::OfType<Border>().Class("fluent-scrollbar-track"); };
    const auto glyph = [] { return Selector::OfType<Path>().Class("fluent-scrollbar-linebutton-glyph"); };
    const auto thumb = [] { return Selector::OfType<Border>().Class("fluent-scrollbar-thumb"); };

    // The base rule sets all four properties of the root, and the state rules below replace just
    // the two brushes, so thickness and radius always come from here. The setters hold resource
    // keys instead of values, which leaves the choice of variant to the lookup. std::move passes
    // the finished chain to AddRule as an rvalue.
    sheet.AddRule(std::move(StyleRule(root())
            .AddResourceSetter<ScrollBarBrushPtr>(Border::BackgroundProperty(), FluentThemeResource("ScrollBarBackground"))
            .AddResourceSetter<ScrollBarBrushPtr>(Border::BorderBrushProperty(), FluentThemeResource("ScrollBarBorderBrush"))
            .AddResourceSetter<Thickness>(
                Border::BorderThicknessProperty(), FluentThemeResource("ScrollBarTrackBorderThemeThickness"))
            .AddResourceSetter<CornerRadius>(Border::CornerRadiusProperty(), FluentThemeResource("ScrollBarCornerRadius"))));
    sheet.AddRule(std::move(StyleRule(root().When(ScrollBarExpandedCondition()))
            .AddResourceSetter<ScrollBarBrushPtr>(
                Border::BackgroundProperty(), FluentThemeResource("ScrollBarBackgroundPointerOver"))
            .AddResourceSetter<ScrollBarBrushPtr>(
                Border::BorderBrushProperty(), FluentThemeResource("ScrollBarBorderBrushPointerOver"))));
    // Here the pseudo-class is asked of the root border itself, whereas the expanded rule above
    // asks the surrounding bar.
    sheet.AddRule(std::move(StyleRule(root().PseudoClass("disabled"))
            .AddResourceSetter<ScrollBarBrushPtr>(
                Border::BackgroundProperty(), FluentThemeResource("ScrollBarBackgroundDisabled"))
            .AddResourceSetter<ScrollBarBrushPtr>(
                Border::BorderBrushProperty(), FluentThemeResource("ScrollBarBorderBrushDisabled"))));

    // At rest the track paints nothing, using fixed transparent brushes instead of resources; the
    // next rule fills it while the bar is expanded. The border thickness resource is 0 in both
    // variants, so the stroke brush has no width to show in unless that resource is overridden.
    sheet.AddRule(std::move(StyleRule(track())
            .AddSetter<ScrollBarBrushPtr>(Border::BackgroundProperty(), ScrollBarTransparent())
            .AddSetter<ScrollBarBrushPtr>(Border::BorderBrushProperty(), ScrollBarTransparent())
            .AddResourceSetter<Thickness>(
                Border::BorderThicknessProperty(), FluentThemeResource("ScrollBarTrackBorderThemeThickness"))
            .AddResourceSetter<CornerRadius>(Border::CornerRadiusProperty(), FluentThemeResource("ScrollBarCornerRadius"))));
    sheet.AddRule(std::move(StyleRule(track().When(ScrollBarExpandedCondition()))
            .AddResourceSetter<ScrollBarBrushPtr>(Border::BackgroundProperty(), FluentThemeResource("ScrollBarTrackFill"))
            .AddResourceSetter<ScrollBarBrushPtr>(Border::BorderBrushProperty(), FluentThemeResource("ScrollBarTrackStroke"))));

    // One resource feeds both width and height, which makes a 12 by 12 square that fits a vertical
    // and a horizontal bar alike.
    sheet.AddRule(std::move(StyleRule(Selector::OfType<RepeatButton>().Class("fluent-scrollbar-linebutton"))
            .AddResourceSetter<double>(Control::WidthProperty(), FluentThemeResource("ScrollBarLineButtonSize"))
            .AddResourceSetter<double>(Control::HeightProperty(), FluentThemeResource("ScrollBarLineButtonSize"))));
    // A button face placed in a line button loses its own chrome: the bar draws only the glyph.
    sheet.AddRule(std::move(StyleRule(Selector::OfType<Border>().Class("fluent-button-root").When(
                                          TrackedStyleCondition::Make(&HasScrollBarLineButtonParent,
                                              StyleDependency::Class(
                                                  "fluent-scrollbar-linebutton", StyleDependencyScope::LogicalParent))))
            .AddSetter<ScrollBarBrushPtr>(Border::BackgroundProperty(), ScrollBarTransparent())
            .AddSetter<ScrollBarBrushPtr>(Border::BorderBrushProperty(), ScrollBarTransparent())
            .AddSetter<Thickness>(Border::BorderThicknessProperty(), Thickness { 0 })
            .AddSetter<CornerRadius>(Border::CornerRadiusProperty(), CornerRadius { 0 })));

    // The fixed 8 by 8 box together with uniform stretch serves both glyph shapes. A vertical
    // bar's arrow is 8 by 6, so its scale is the smaller of 8/8 and 8/6, which is 1; the 6 by 8
    // arrow of a horizontal bar also gets 1. Centred in a 12 wide button, the box leaves 2 on each
    // side.
    sheet.AddRule(std::move(StyleRule(glyph())
            .AddSetter<double>(Control::WidthProperty(), 8.0)
            .AddSetter<double>(Control::HeightProperty(), 8.0)
            .AddResourceSetter<ScrollBarBrushPtr>(Shape::FillProperty(), FluentThemeResource("ScrollBarLineButtonGlyphFill"))
            .AddSetter<Stretch>(Shape::StretchProperty(), Stretch::Uniform)));
    // IsInHiddenScrollBarLineButton reads two things from an ancestor, its class and its "hidden"
    // pseudo-class, so both are declared. With one left out, a change to it alone would not bring
    // the glyph up to date.
    const StyleDependency hiddenDependencies[] = {
        StyleDependency::Class("fluent-scrollbar-linebutton", StyleDependencyScope::LogicalAncestor),
        StyleDependency::PseudoClass("hidden", StyleDependencyScope::LogicalAncestor),
    };
    // Hiding changes the fill and nothing else. The glyph and its button keep their size, so the
    // track does not shift when the arrows appear or vanish.
    sheet.AddRule(std::move(StyleRule(glyph().When(TrackedStyleCondition(&IsInHiddenScrollBarLineButton, hiddenDependencies)))
            .AddSetter<ScrollBarBrushPtr>(Shape::FillProperty(), ScrollBarTransparent())));

    sheet.AddRule(std::move(StyleRule(thumb())
            .AddResourceSetter<ScrollBarBrushPtr>(Border::BackgroundProperty(), FluentThemeResource("ScrollBarThumbFill"))
            .AddResourceSetter<ScrollBarBrushPtr>(
                Border::BorderBrushProperty(), FluentThemeResource("ScrollBarThumbBorderBrush"))
            .AddResourceSetter<CornerRadius>(Border::CornerRadiusProperty(), FluentThemeResource("ScrollBarCornerRadius"))));
    // Pairs a pseudo-class with the key of the fill it selects. Both pointers refer to string
    // literals, which last for the whole program, so the rules may outlive this local table.
    struct ThumbState {
        const char* pseudoClass;
        const char* fill;
    };
    // Listed from weakest to strongest: a pressed thumb is normally hovered too, and disabled
    // should outrank both. Keep that order when adding a state, since the rules are added in the
    // order of the table.
    const ThumbState thumbStates[] = {
        { "pointerover", "ScrollBarThumbFillPointerOver" },
        { "pressed", "ScrollBarThumbFillPressed" },
        { "disabled", "ScrollBarThumbFillDisabled" },
    };
    for (const ThumbState& state : thumbStates) {
        sheet.AddRule(std::move(StyleRule(thumb().PseudoClass(state.pseudoClass))
                .AddResourceSetter<ScrollBarBrushPtr>(Border::BackgroundProperty(), FluentThemeResource(state.fill))));
    }
    // Added after the state rules because it has to blank the thumb whatever they chose. It clears
    // the border brush as well, which the state rules leave alone.
    sheet.AddRule(std::move(StyleRule(thumb().PseudoClass("noindicator"))
            .AddSetter<ScrollBarBrushPtr>(Border::BackgroundProperty(), ScrollBarTransparent())
            .AddSetter<ScrollBarBrushPtr>(Border::BorderBrushProperty(), ScrollBarTransparent())));
}

std::shared_ptr<Visual> BuildScrollBarLineButtonTemplate(RepeatButton&, TemplateBuildContext& context)
{
    // A bare panel around the presenter, with no background or border, so nothing but the button's
    // content is drawn. The glyph passed to SetContent in BuildScrollBarTemplate reaches the
    // screen through this presenter.
    auto root = std::make_shared<Panel>();
    context.RegisterPart("PART_Root", root);
    auto presenter = std::make_shared<ContentPresenter>();
    context.RegisterPart("PART_ContentPresenter", presenter);
    BindPresenterToContent(context, presenter);
    root->AddChild(presenter);
    return root;
}

std::shared_ptr<Visual> BuildScrollBarPageButtonTemplate(RepeatButton&, TemplateBuildContext& context)
{
    // No presenter is created, so content set on a page button would not be displayed. The button
    // is just a borderless, transparent area on one side of the thumb.
    auto root = std::make_shared<Border>();
    root->SetBackground(ScrollBarTransparent());
    root->SetBorderThickness(Thickness { 0 });
    context.RegisterPart("PART_Root", root);
    return root;
}

std::shared_ptr<ControlTheme> CreateScrollBarLineButtonTheme()
{
    // The setters below are added to the theme object that comes back, so this relies on the base
    // function returning a new one for each call; a shared one would carry these changes to other
    // repeat buttons. Zero padding matters here: it leaves the full 12 of the button for the 8
    // wide glyph.
    std::shared_ptr<ControlTheme> theme = CreateRepeatButtonThemeBase();
    theme->AddSetter(TemplatedControl::PaddingProperty(), Thickness { 0 });
    theme->AddSetter(Control::HorizontalContentAlignmentProperty(), HorizontalContentAlignment::Center);
    theme->AddSetter(Control::VerticalContentAlignmentProperty(), VerticalContentAlignment::Center);
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), MakeRepeatButtonTemplate(&BuildScrollBarLineButtonTemplate));
    return theme;
}

std::shared_ptr<ControlTheme> CreateScrollBarPageButtonTheme()
{
    // Follows the line button theme but sets no content alignment, since the page button template
    // has nothing to align.
    std::shared_ptr<ControlTheme> theme = CreateRepeatButtonThemeBase();
    theme->AddSetter(TemplatedControl::PaddingProperty(), Thickness { 0 });
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), MakeRepeatButtonTemplate(&BuildScrollBarPageButtonTemplate));
    return theme;
}

std::shared_ptr<Path> CreateScrollBarLineButtonGlyph(const char* data, Size viewBox)
{
    auto glyph = std::make_shared<Path>();
    // The rectangle gives the coordinate space the path data is written in, starting at the
    // origin: Size { 8, 6 } becomes 0, 0, 8, 6. It has to match the numbers in the path string, so
    // change the two together.
    auto geometry = std::make_shared<PathGeometry>(PathGeometry::ParseSvg(data, Rect { 0, 0, viewBox.width, viewBox.height }));
    // Size, fill and stretch all come from the style rules for this class. Without it the shape
    // would have geometry but none of those.
    glyph->AddClass("fluent-scrollbar-linebutton-glyph");
    glyph->SetData(std::move(geometry));
    glyph->SetHorizontalAlignment(HorizontalAlignment::Center);
    glyph->SetVerticalAlignment(VerticalAlignment::Center);
    return glyph;
}

std::shared_ptr<Visual> BuildScrollBarTemplate(ScrollBar& bar, TemplateBuildContext& context)
{
    // The finished tree is a root border around a three-cell grid: line button, track border, line
    // button. The track border holds the Track, which in turn holds the thumb and the two page
    // buttons.
    auto root = std::make_shared<Border>();
    auto grid = std::make_shared<Grid>();
    auto lineUp = std::make_shared<RepeatButton>();
    auto lineDown = std::make_shared<RepeatButton>();
    auto trackBorder = std::make_shared<Border>();
    auto track = std::make_shared<Track>();
    auto thumb = std::make_shared<Thumb>();
    auto pageDecrease = std::make_shared<RepeatButton>();
    auto pageIncrease = std::make_shared<RepeatButton>();

    // The layout keeps the orientation the bar had when the template was
    // built; only the track follows later changes.
    const bool vertical = bar.GetOrientation() != Orientation::Horizontal;

    // Parts are registered under fixed names for lookup by name. The page buttons are not among
    // them; they are reached through the track, which receives them further down.
    context.RegisterPart("PART_Track", track);
    context.RegisterPart("PART_Thumb", thumb);
    context.RegisterPart("PART_LineUpButton", lineUp);
    context.RegisterPart("PART_LineDownButton", lineDown);

    root->AddClass("fluent-scrollbar-root");
    trackBorder->AddClass("fluent-scrollbar-track");
    // Raw pointers are used just to loop over the buttons; the shared pointers above keep them
    // alive until the tree takes them over.
    for (RepeatButton* button : { lineUp.get(), lineDown.get() }) {
        button->AddClass("fluent-scrollbar-linebutton");
        button->SetControlTheme(CreateScrollBarLineButtonTheme());
    }
    // The page buttons fill the track beside the thumb, and they are taken out of focus handling
    // so that neither becomes a focus stop of its own.
    for (RepeatButton* button : { pageDecrease.get(), pageIncrease.get() }) {
        button->AddClass("fluent-scrollbar-pagebutton");
        button->SetControlTheme(CreateScrollBarPageButtonTheme());
        button->SetIsFocusable(false);
    }
    thumb->AddClass(vertical ? "fluent-scrollbar-vertical-thumb" : "fluent-scrollbar-horizontal-thumb");

    // The two branches mirror each other. lineUp stays in the first cell, the grid's default, and
    // points up or left; lineDown goes in the last cell and points down or right. For example, "M
    // 6 0 L 0 4 L 6 8 Z" has its tip at x 0, so it points left.
    if (vertical) {
        lineUp->SetContent(ContentValue(std::static_pointer_cast<Visual>(
            CreateScrollBarLineButtonGlyph("M 0 6 L 4 0 L 8 6 Z", Size { 8, 6 }))));
        lineDown->SetContent(ContentValue(std::static_pointer_cast<Visual>(
            CreateScrollBarLineButtonGlyph("M 0 0 L 4 6 L 8 0 Z", Size { 8, 6 }))));
        // The outer cells take the size of their buttons and the middle one takes the rest. In a
        // vertical bar 100 high with two 12 high buttons, the track gets 76.
        grid->AddRowDefinition(GridDefinition(GridLength::Auto()));
        grid->AddRowDefinition(GridDefinition(GridLength::Star(1.0)));
        grid->AddRowDefinition(GridDefinition(GridLength::Auto()));
        Grid::SetRow(*trackBorder, 1);
        Grid::SetRow(*lineDown, 2);
    } else {
        lineUp->SetContent(ContentValue(std::static_pointer_cast<Visual>(
            CreateScrollBarLineButtonGlyph("M 6 0 L 0 4 L 6 8 Z", Size { 6, 8 }))));
        lineDown->SetContent(ContentValue(std::static_pointer_cast<Visual>(
            CreateScrollBarLineButtonGlyph("M 0 0 L 6 4 L 0 8 Z", Size { 6, 8 }))));
        grid->AddColumnDefinition(GridDefinition(GridLength::Auto()));
        grid->AddColumnDefinition(GridDefinition(GridLength::Star(1.0)));
        grid->AddColumnDefinition(GridDefinition(GridLength::Auto()));
        Grid::SetColumn(*trackBorder, 1);
        Grid::SetColumn(*lineDown, 2);
    }

    // The minimum is given to the track, which lays out the thumb, and not to the thumb itself.
    // The key depends on the direction of travel: height for a vertical bar, width for a
    // horizontal one. Both are 24, so a very long document still leaves a thumb that can be
    // grabbed.
    track->SetResourceReference<double>(Track::MinimumThumbLengthProperty(),
        FluentThemeResource(vertical ? "ScrollBarVerticalThumbMinHeight" : "ScrollBarHorizontalThumbMinWidth"),
        ValueSource::Local);

    track->SetThumb(thumb);
    track->SetDecreaseButton(pageDecrease);
    track->SetIncreaseButton(pageIncrease);
    trackBorder->SetChild(track);
    grid->AddChild(lineUp);
    grid->AddChild(trackBorder);
    grid->AddChild(lineDown);
    root->SetChild(grid);

    // The track works on its own copies of these properties, and the bindings tie them to the bar.
    // Without them it would stay at its defaults, whatever range, value or viewport the bar has.
    context.AddTemplateBinding(RangeBase::MinimumProperty(), track, Track::MinimumProperty());
    context.AddTemplateBinding(RangeBase::MaximumProperty(), track, Track::MaximumProperty());
    context.AddTemplateBinding(RangeBase::ValueProperty(), track, Track::ValueProperty());
    context.AddTemplateBinding(ScrollBar::ViewportSizeProperty(), track, Track::ViewportSizeProperty());
    context.AddTemplateBinding(ScrollBar::OrientationProperty(), track, Track::OrientationProperty());
    return root;
}

std::shared_ptr<ControlTheme> CreateScrollBarTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    // The type names the exact class, while the test uses a dynamic_cast and so also accepts
    // classes derived from ScrollBar.
    theme->SetTargetType(&typeid(ScrollBar));
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const ScrollBar*>(&control) != nullptr; });
    // Both minimums use the expanded size, whatever the orientation. The bar therefore takes up at
    // least 12 across even while its compact size is 6, and expanding needs no extra room from the
    // layout around it.
    theme->AddResourceSetter<double>(Control::MinWidthProperty(), FluentThemeResource("ScrollBarExpandedSize"));
    theme->AddResourceSetter<double>(Control::MinHeightProperty(), FluentThemeResource("ScrollBarExpandedSize"));
    theme->AddResourceSetter<double>(ScrollBar::CompactSizeProperty(), FluentThemeResource("ScrollBarCompactSize"));
    theme->AddResourceSetter<double>(ScrollBar::ExpandedSizeProperty(), FluentThemeResource("ScrollBarExpandedSize"));
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<ScrollBar>::Create(&BuildScrollBarTemplate));
    return theme;
}

} // namespace

void RegisterScrollBarTheme(const FluentThemeBuildContext& context)
{
    // The rules and the theme refer to resources by key, so this call supplies what the next two
    // depend on. The theme is stored under the key made from typeid(ScrollBar), the same type it
    // names as its target.
    AddScrollBarResources(context);
    AddScrollBarStyles(context.target);
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(ScrollBar)), CreateScrollBarTheme());
}

} // namespace Tovalin::Themes::Fluent
