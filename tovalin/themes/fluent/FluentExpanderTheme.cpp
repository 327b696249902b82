/*
 * Themes the expander as one bordered card whose upper part is a toggle button and whose lower
 * part holds the content. Registration adds the resources, then the style rules, then a control
 * theme whose template builds the card; the header button inside gets a second template with the
 * header content and a chevron. The header button's root border carries the Button family's class,
 * so many rules here exist to replace that look inside an expander's header and nowhere else. They
 * do so with conditions that walk up the logical tree to the header button and read its class and
 * pseudo-classes, each paired with a list of the things it reads.
 */
#include "tovalin/themes/fluent/FluentExpanderTheme.h"

#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/Panel.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/library/buttons/ToggleButton.h"
#include "tovalin/library/content/Expander.h"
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
#include "tovalin/themes/fluent/FluentTemplateBinding.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"

#include <functional>
#include <memory>
#include <typeinfo>
#include <utility>

namespace Tovalin::Themes::Fluent {
namespace {

using BrushPtr = std::shared_ptr<Brush>;

// Used both to tag the button in the template and to recognise it in the conditions. The two must
// agree, or the header rules match nothing and the plain button look comes back.
constexpr const char* HeaderButtonClass = "fluent-expander-header-button";

void AddExpanderResources(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    writer.Add<double>("ExpanderMinHeight", 48.0);
    writer.Add<double>("ExpanderHeaderMinHeight", 48.0);
    writer.Add<Thickness>("ExpanderHeaderPadding", Thickness { 16, 0, 8, 0 });
    writer.Add<Thickness>("ExpanderContentPadding", Thickness { 16, 14, 16, 16 });
    // The chevron button fits the header exactly: 32 plus the margins of 8 above and below makes
    // the header's minimum of 48. Across, its column takes 12 + 32 + 8 = 52. A change to one of
    // these sizes can make the header taller than its minimum.
    writer.Add<double>("ExpanderChevronButtonSize", 32.0);
    writer.Add<Thickness>("ExpanderChevronButtonMargin", Thickness { 12, 8, 8, 8 });
    writer.Add<CornerRadius>("ExpanderChevronCornerRadius", CornerRadius { 4 });
    writer.Add<double>("ExpanderGlyphSize", 12.0);
    FluentSolidBrushRows brushes(writer, context.palette.Accent);
    brushes.Themed("ExpanderHeaderBackground", 0xFFFFFFFF, 0xFF2B2B2B);
    brushes.Themed("ExpanderHeaderBackgroundPointerOver", 0xFFFAFAFA, 0xFF303030);
    brushes.Themed("ExpanderHeaderBackgroundPressed", 0xFFF7F7F7, 0xFF262626);
    brushes.Themed("ExpanderHeaderBackgroundDisabled", 0xFFF9F9F9, 0xFF232323);
    brushes.Themed("ExpanderBorderBrush", 0x0F000000, 0x1CFFFFFF);
    brushes.Themed("ExpanderBorderBrushDisabled", 0x0F000000, 0x0DFFFFFF);
    brushes.Themed("ExpanderContentBackground", 0xFFFFFFFF, 0xFF262626);
    brushes.Themed("ExpanderContentBorderBrush", 0x0F000000, 0x18000000);
    brushes.Themed("ExpanderHeaderForeground", 0xFF1B1B1B, 0xFFFFFFFF);
    brushes.Themed("ExpanderHeaderForegroundDisabled", 0x5C000000, 0x5CFFFFFF);
    // Alpha zero in both variants, so the header's own colour shows through the chevron button at
    // rest.
    brushes.Same("ExpanderChevronBackground", 0x00000000);
    // Light is translucent and adds to the header colour beneath: black at alpha 10 of 255 turns
    // the hovered header's 250 into about 240. Dark is opaque and replaces that colour.
    brushes.Themed("ExpanderChevronBackgroundPointerOver", 0x0A000000, 0xFF414141);
    brushes.Themed("ExpanderChevronBackgroundPressed", 0x0F000000, 0xFF343434);
    brushes.Same("ExpanderChevronBackgroundDisabled", 0x00000000);
    brushes.Themed("ExpanderGlyphForeground", 0xFF1B1B1B, 0xFFFFFFFF);
    brushes.Themed("ExpanderGlyphForegroundDisabled", 0x5C000000, 0x5CFFFFFF);
}

// The nearest toggle button above the element, the element itself not asked,
// when it is an expander's header button.
const ToggleButton* EnclosingHeaderButton(const Control& element)
{
    // The walk ends at the first toggle button, whether or not it has the class. A toggle button
    // placed inside the header content therefore shields its own parts: their nearest toggle
    // button is that one, the result is null, and they keep their normal look.
    for (const LogicalObject* parent = element.GetLogicalParent(); parent != nullptr; parent = parent->GetLogicalParent()) {
        if (const auto* button = dynamic_cast<const ToggleButton*>(parent))
            return button->HasClass(HeaderButtonClass) ? button : nullptr;
    }
    return nullptr;
}

// A null pseudo-class asks only whether the element is in a header button, whatever its state.
// Outside of one the answer is false for every state.
bool HeaderButtonHas(const Control& element, const char* pseudoClass)
{
    const ToggleButton* button = EnclosingHeaderButton(element);
    return button != nullptr && (pseudoClass == nullptr || button->HasPseudoClass(pseudoClass));
}

// The scope is the logical ancestors because that is the chain EnclosingHeaderButton walks; the
// two have to stay in step.
StyleDependency HeaderClassDependency()
{
    return StyleDependency::Class(HeaderButtonClass, StyleDependencyScope::LogicalAncestor);
}

TrackedStyleCondition InHeader()
{
    return TrackedStyleCondition::Make([](const Control& element) { return HeaderButtonHas(element, nullptr); },
        HeaderClassDependency());
}

// In a header button that carries the pseudo-class.
TrackedStyleCondition HeaderIs(const char* pseudoClass)
{
    // The list names what the predicate below reads, the class and the pseudo-class of an
    // ancestor. If the predicate is made to read more, the list has to grow with it, or a change
    // in the new input would not be tracked.
    const StyleDependency dependencies[] = {
        HeaderClassDependency(),
        StyleDependency::PseudoClass(pseudoClass, StyleDependencyScope::LogicalAncestor),
    };
    // The lambda keeps the bare pointer and not a copy of the text, so the string must live as
    // long as the condition. The callers here pass string literals, which last for the whole
    // program.
    return TrackedStyleCondition(
        [pseudoClass](const Control& element) { return HeaderButtonHas(element, pseudoClass); }, dependencies);
}

// The chevron pressed: under the pointer itself while its header is pressed.
TrackedStyleCondition ChevronPressed()
{
    // Pressing the header on its text gives the header its pressed colour but leaves the chevron
    // alone, because the chevron's own pointerover is missing. That is why this list mixes the
    // element itself with its ancestors.
    const StyleDependency dependencies[] = {
        StyleDependency::PseudoClass("pointerover", StyleDependencyScope::Self),
        HeaderClassDependency(),
        StyleDependency::PseudoClass("pressed", StyleDependencyScope::LogicalAncestor),
    };
    return TrackedStyleCondition(
        [](const Control& element) { return element.HasPseudoClass("pointerover") && HeaderButtonHas(element, "pressed"); },
        dependencies);
}

// The first expander above the element is not enabled; false with none.
TrackedStyleCondition ExpanderDisabled()
{
    return TrackedStyleCondition::Make(
        [](const Control& element) {
            // Only the nearest expander is asked, so for nested expanders the inner one decides.
            // The question is its effective state and not just its own flag, and the dependency
            // below names that same property.
            for (const LogicalObject* parent = element.GetLogicalParent(); parent != nullptr;
                 parent = parent->GetLogicalParent()) {
                if (const auto* expander = dynamic_cast<const Expander*>(parent))
                    return !expander->ComputeIsEffectivelyEnabled();
            }
            return false;
        },
        StyleDependency::PropertyWithFlag(&Control::IsEffectivelyEnabledProperty(), StyleDependencyScope::LogicalAncestor));
}

// The chained setter is taken to yield a reference to the temporary rule, so std::move lets the
// returned value be moved out of it instead of copied.
StyleRule BackgroundRule(Selector selector, const char* background)
{
    return std::move(StyleRule(std::move(selector))
            .AddResourceSetter<BrushPtr>(Border::BackgroundProperty(), FluentThemeResource(background)));
}

void AddExpanderStyles(ThemePackage& target)
{
    StyleSheet& sheet = target.GetStyles();
    // This border also paints the header at rest: the header button's own root is made transparent
    // below, and the card's colour shows through it. Removing the background here would leave the
    // resting header without one.
    sheet.AddRule(StyleRule(Selector::OfType<Border>().Class("fluent-expander-root"))
            .AddResourceSetter<BrushPtr>(Border::BackgroundProperty(), FluentThemeResource("ExpanderHeaderBackground"))
            .AddResourceSetter<BrushPtr>(Border::BorderBrushProperty(), FluentThemeResource("ExpanderBorderBrush"))
            .AddResourceSetter<Thickness>(
                Border::BorderThicknessProperty(), FluentThemeResource("ButtonBorderThemeThickness"))
            .AddResourceSetter<CornerRadius>(Border::CornerRadiusProperty(), FluentThemeResource("ControlCornerRadius")));

    // The header button's root carries the Button family's class; these
    // rules strip that look and give the Expander's own states. The
    // expander above adds to their weight, so they also beat the toggle
    // button's checked rule, declared later, while the header is expanded.
    const auto buttonRoot = [] { return Selector::OfType<Border>().Class("fluent-button-root").DescendantOf<Expander>(); };
    // The expander above is not enough to pick the header, since a button in the expander's
    // content has one too. InHeader narrows the rule to elements below the header button, so
    // buttons in the content keep their look.
    sheet.AddRule(StyleRule(buttonRoot().When(InHeader()))
            .AddSetter<BrushPtr>(Border::BackgroundProperty(), FluentSolidBrush(0x00000000))
            .AddSetter<BrushPtr>(Border::BorderBrushProperty(), FluentSolidBrush(0x00000000))
            .AddSetter<Thickness>(Border::BorderThicknessProperty(), Thickness { 0, 0, 0, 0 })
            .AddResourceSetter<CornerRadius>(Border::CornerRadiusProperty(), FluentThemeResource("ControlCornerRadius")));
    // These three have selectors of the same form and weight, and a pressed header is usually
    // hovered as well, so the order decides: pressed has to follow pointerover, and disabled comes
    // last to override both.
    sheet.AddRule(BackgroundRule(buttonRoot().When(HeaderIs("pointerover")), "ExpanderHeaderBackgroundPointerOver"));
    sheet.AddRule(BackgroundRule(buttonRoot().When(HeaderIs("pressed")), "ExpanderHeaderBackgroundPressed"));
    sheet.AddRule(BackgroundRule(buttonRoot().When(HeaderIs("disabled")), "ExpanderHeaderBackgroundDisabled"));

    const auto chevron = [] { return Selector::OfType<Border>().Class("fluent-expander-chevron-button"); };
    sheet.AddRule(StyleRule(chevron())
            .AddResourceSetter<BrushPtr>(Border::BackgroundProperty(), FluentThemeResource("ExpanderChevronBackground"))
            .AddSetter<Thickness>(Border::BorderThicknessProperty(), Thickness { 0, 0, 0, 0 })
            .AddResourceSetter<CornerRadius>(
                Border::CornerRadiusProperty(), FluentThemeResource("ExpanderChevronCornerRadius")));
    sheet.AddRule(BackgroundRule(chevron().PseudoClass("pointerover"), "ExpanderChevronBackgroundPointerOver"));
    // ChevronPressed requires pointerover, so whenever this rule matches, the one before it
    // matches too; keep it after that one.
    sheet.AddRule(BackgroundRule(chevron().When(ChevronPressed()), "ExpanderChevronBackgroundPressed"));
    sheet.AddRule(BackgroundRule(chevron().When(HeaderIs("disabled")), "ExpanderChevronBackgroundDisabled"));

    // Only the top edge has a thickness. It draws the line between header and content, while the
    // other three sides are left to the card's border.
    sheet.AddRule(StyleRule(Selector::OfType<Border>().Class("fluent-expander-content-root"))
            .AddResourceSetter<BrushPtr>(Border::BackgroundProperty(), FluentThemeResource("ExpanderContentBackground"))
            .AddResourceSetter<BrushPtr>(Border::BorderBrushProperty(), FluentThemeResource("ExpanderContentBorderBrush"))
            .AddSetter<Thickness>(Border::BorderThicknessProperty(), Thickness { 0, 1, 0, 0 }));

    // Text in the expander's content has no header button above it, so this rule does not touch
    // it. A text block within another toggle button in the header is left alone as well, as the
    // walk stops there.
    sheet.AddRule(StyleRule(Selector::OfType<TextBlock>().When(InHeader()))
            .AddResourceSetter<BrushPtr>(TextElement::ForegroundProperty(), FluentThemeResource("ExpanderHeaderForeground")));
    sheet.AddRule(StyleRule(Selector::OfType<TextBlock>().When(HeaderIs("disabled")))
            .AddResourceSetter<BrushPtr>(
                TextElement::ForegroundProperty(), FluentThemeResource("ExpanderHeaderForegroundDisabled")));

    const auto glyph = [] { return Selector::OfType<Path>().Class("fluent-expander-glyph"); };
    sheet.AddRule(StyleRule(glyph())
            .AddResourceSetter<BrushPtr>(Shape::StrokeProperty(), FluentThemeResource("ExpanderGlyphForeground"))
            .AddSetter<double>(Shape::StrokeThicknessProperty(), 1.5)
            .AddSetter<Stretch>(Shape::StretchProperty(), Stretch::Uniform));
    // The glyph follows the expander's enabled state, whereas the header text and the chevron
    // button follow the header button's disabled pseudo-class.
    sheet.AddRule(StyleRule(glyph().When(ExpanderDisabled()))
            .AddResourceSetter<BrushPtr>(Shape::StrokeProperty(), FluentThemeResource("ExpanderGlyphForegroundDisabled")));
}

// Sets only the shape and the class. Stroke, stroke thickness and stretch come from the glyph
// rules, so without the class the path would get none of them.
std::shared_ptr<Path> MakeExpanderGlyph(const char* data)
{
    auto glyph = std::make_shared<Path>();
    glyph->AddClass("fluent-expander-glyph");
    glyph->SetData(std::make_shared<PathGeometry>(PathGeometry::ParseSvg(data, Rect { 0, 0, 12, 12 })));
    return glyph;
}

// The header button's own template: the header at the left and the chevron
// button at the right, over a border that carries the Button family's class.
std::shared_ptr<Visual> BuildExpanderHeaderTemplate(ToggleButton&, TemplateBuildContext& context)
{
    auto root = std::make_shared<Border>();
    auto grid = std::make_shared<Grid>();
    auto header = std::make_shared<ContentPresenter>();
    auto chevron = std::make_shared<Border>();
    auto glyphs = std::make_shared<Panel>();
    // Mirror images in the same box: the collapsed tip is at y 7.5 and points down, the expanded
    // tip is at y 4.5 and points up. Both are built and laid over one another in one panel, and
    // each is registered as a part so that it can be shown or hidden by state.
    std::shared_ptr<Path> collapsed = MakeExpanderGlyph("M 3 4.5 L 6 7.5 L 9 4.5");
    std::shared_ptr<Path> expanded = MakeExpanderGlyph("M 3 7.5 L 6 4.5 L 9 7.5");

    root->AddClass("fluent-button-root");
    grid->AddClass("fluent-expander-header-root");
    grid->AddColumnDefinition(GridDefinition(GridLength::Star(1)));
    grid->AddColumnDefinition(GridDefinition(GridLength::Auto()));
    header->SetRecognizesAccessKey(true);
    header->SetVerticalAlignment(VerticalAlignment::Center);
    Grid::SetColumn(*header, 0);
    chevron->AddClass("fluent-expander-chevron-button");
    SetSizeResource(*chevron, "ExpanderChevronButtonSize");
    chevron->SetResourceReference<Thickness>(
        Control::MarginProperty(), FluentThemeResource("ExpanderChevronButtonMargin"), ValueSource::Local);
    chevron->SetHorizontalAlignment(HorizontalAlignment::Right);
    chevron->SetVerticalAlignment(VerticalAlignment::Center);
    Grid::SetColumn(*chevron, 1);
    SetSizeResource(*glyphs, "ExpanderGlyphSize");
    glyphs->SetHorizontalAlignment(HorizontalAlignment::Center);
    glyphs->SetVerticalAlignment(VerticalAlignment::Center);

    context.RegisterPart("PART_Root", root);
    context.RegisterPart("PART_HeaderPresenter", header);
    context.RegisterPart("PART_CollapsedGlyph", collapsed);
    context.RegisterPart("PART_ExpandedGlyph", expanded);
    // The padding goes to the header presenter and not to the root border, so it insets the header
    // content but not the chevron. With ExpanderHeaderPadding the content ends 8 before its
    // column's edge, and the chevron's margin of 12 makes the gap 20.
    context.AddTemplateBinding(TemplatedControl::PaddingProperty(), header, ContentPresenter::PaddingProperty());
    context.AddTemplateBinding(ContentControl::HorizontalContentAlignmentProperty(), header,
        ContentPresenter::HorizontalContentAlignmentProperty());
    context.AddTemplateBinding(ContentControl::VerticalContentAlignmentProperty(), header,
        ContentPresenter::VerticalContentAlignmentProperty());

    glyphs->AddChild(collapsed);
    glyphs->AddChild(expanded);
    chevron->SetChild(glyphs);
    grid->AddChild(header);
    grid->AddChild(chevron);
    root->SetChild(grid);
    return root;
}

std::shared_ptr<Visual> BuildExpanderTemplate(Expander&, TemplateBuildContext& context)
{
    auto root = std::make_shared<Border>();
    auto grid = std::make_shared<Grid>();
    auto headerButton = std::make_shared<ToggleButton>();
    auto contentRoot = std::make_shared<Border>();
    auto presenter = std::make_shared<ContentPresenter>();

    root->AddClass("fluent-expander-root");
    root->SetPadding(Thickness { 0, 0, 0, 0 });
    root->SetChild(grid);
    // Both rows are Auto, so the card is as tall as its parts: when the content root takes no
    // space its row closes up and only the header is left.
    grid->AddRowDefinition(GridDefinition(GridLength::Auto()));
    grid->AddRowDefinition(GridDefinition(GridLength::Auto()));
    headerButton->AddClass(HeaderButtonClass);
    headerButton->SetResourceReference<double>(
        Control::MinHeightProperty(), FluentThemeResource("ExpanderHeaderMinHeight"), ValueSource::Local);
    headerButton->SetResourceReference<Thickness>(
        TemplatedControl::PaddingProperty(), FluentThemeResource("ExpanderHeaderPadding"), ValueSource::Local);
    // Passed on by the header template's bindings to the header presenter, so the header content
    // can use the whole width up to the chevron's column.
    headerButton->SetHorizontalContentAlignment(HorizontalContentAlignment::Stretch);
    headerButton->SetVerticalContentAlignment(VerticalContentAlignment::Center);
    // A template of its own for every built tree.
    headerButton->SetTemplate(ControlTemplate<ToggleButton>::Create(&BuildExpanderHeaderTemplate));
    Grid::SetRow(*headerButton, 0);
    contentRoot->AddClass("fluent-expander-content-root");
    // The left padding of 16 equals that of ExpanderHeaderPadding, so content and header start on
    // the same vertical line.
    contentRoot->SetResourceReference<Thickness>(
        Border::PaddingProperty(), FluentThemeResource("ExpanderContentPadding"), ValueSource::Local);
    contentRoot->SetChild(presenter);
    Grid::SetRow(*contentRoot, 1);

    // PART_Root is also the name of a part in the header button's template. That one is registered
    // when the button's own template is built, with the context passed to that build.
    context.RegisterPart("PART_Root", root);
    context.RegisterPart("PART_HeaderButton", headerButton);
    context.RegisterPart("PART_ContentRoot", contentRoot);
    context.RegisterPart("PART_ContentPresenter", presenter);
    // These carry the expander's content alignment down to the presenter; without them the Stretch
    // and Top set in the control theme would not reach it.
    context.AddTemplateBinding(ContentControl::HorizontalContentAlignmentProperty(), presenter,
        ContentPresenter::HorizontalContentAlignmentProperty());
    context.AddTemplateBinding(ContentControl::VerticalContentAlignmentProperty(), presenter,
        ContentPresenter::VerticalContentAlignmentProperty());
    grid->AddChild(headerButton);
    grid->AddChild(contentRoot);
    return root;
}

std::shared_ptr<ControlTheme> MakeExpanderTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(Expander));
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const Expander*>(&control) != nullptr; });
    // The same 48 as the header's minimum, under a separate key: a collapsed expander is then no
    // taller than its header needs, as long as the two values agree.
    theme->AddResourceSetter<double>(Control::MinHeightProperty(), FluentThemeResource("ExpanderMinHeight"));
    theme->AddSetter<HorizontalContentAlignment>(
        ContentControl::HorizontalContentAlignmentProperty(), HorizontalContentAlignment::Stretch);
    theme->AddSetter<VerticalContentAlignment>(ContentControl::VerticalContentAlignmentProperty(), VerticalContentAlignment::Top);
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<Expander>::Create(&BuildExpanderTemplate));
    return theme;
}

} // namespace

// The conditions and templates refer to resources by key and to elements by class, so a new part
// needs its key added, its class set in the template and a rule that selects it.
void RegisterExpanderThemes(const FluentThemeBuildContext& context)
{
    AddExpanderResources(context);
    AddExpanderStyles(context.target);
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(Expander)), MakeExpanderTheme());
}

} // namespace Tovalin::Themes::Fluent
