/*
 * Styles a tab header through resources, style sheet rules and a control theme that depend on one
 * another. The theme sets the item's size, padding and foreground and supplies the template. The
 * template puts two classes on its borders, and the sheet rules find the borders by those classes
 * to paint the background, the drop line and the selected pipe. Text colour takes another path:
 * the theme's state rules change the item's foreground, a template binding hands it to the
 * presenter, and the presenter's own rules hand it to the text blocks.
 */
#include "tovalin/themes/fluent/FluentTabItemTheme.h"

#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/library/items/TabStripItem.h"
#include "tovalin/presentation/WindowChrome.h"
#include "tovalin/properties/BindingDescriptor.h"
#include "tovalin/properties/MemoizedCast.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleDependency.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/StyleRuleBindings.h"
#include "tovalin/styling/StyleSheet.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/styling/TrackedStyleCondition.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/themes/fluent/FluentSolidBrushes.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

namespace Tovalin::Themes::Fluent {
namespace {

using TabItemBrushPtr = std::shared_ptr<Brush>;

void AddTabItemResources(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    writer.Add<double>("TabItemMinHeight", 32.0);
    writer.AddThemed<Thickness>("TabItemPadding", Thickness { 12, 10, 12, 7 }, Thickness { 12, 10, 12, 7 });
    // Together with the bottom margin of 2 below, the bar covers the band from 2 to 5 units above
    // the bottom of the root's content.
    writer.Add<double>("TabItemSelectedPipeHeight", 3.0);
    writer.AddThemed<Thickness>("TabItemSelectedPipeMargin", Thickness { 0, 0, 0, 2 }, Thickness { 0, 0, 0, 2 });
    // Half of the pipe's height of 3, so its ends are full half circles. A change of the height
    // needs a matching radius to keep that shape.
    writer.AddThemed<CornerRadius>(
        "TabItemSelectedPipeCornerRadius", CornerRadius { 1.5 }, CornerRadius { 1.5 });

    FluentSolidBrushRows brushes(writer, context.palette.Accent);
    // The top byte is alpha, so 0x00FFFFFF is fully transparent. Each state still has a key of its
    // own, so a fill can be given to one state by its resource without touching the rules.
    for (const char* transparent : { "TabItemBackground", "TabItemBackgroundPointerOver", "TabItemBackgroundPressed",
             "TabItemBackgroundSelected", "TabItemBackgroundSelectedPointerOver", "TabItemBackgroundSelectedPressed",
             "TabItemBackgroundDisabled", "TabItemBorderBrush" })
        brushes.Same(transparent, 0x00FFFFFF);
    brushes.Themed("TabItemForeground", 0xFF5B5B5B, 0xFFC6C6C6);
    brushes.Themed("TabItemForegroundPointerOver", 0xFF1B1B1B, 0xFFFFFFFF);
    brushes.Themed("TabItemForegroundSelected", 0xFF1B1B1B, 0xFFFFFFFF);
    // Alpha 0x5C is 92 of 255, so disabled text is black or white at about 36 percent.
    brushes.Themed("TabItemForegroundDisabled", 0x5C000000, 0x5CFFFFFF);
    // Taken from the palette at build time: a later accent change needs a new build.
    writer.AddThemed<TabItemBrushPtr>("TabItemSelectedPipeFill", SolidColorBrush::Create(context.palette.AccentDark1),
        SolidColorBrush::Create(context.palette.AccentLight2));
}

// "dragging" and "reordertarget" stay on the item and are not copied onto
// the root, so the template's rules ask the item that owns the element.
bool OwnerTabStripItemHasPseudoClass(const Control& element, const std::string& pseudoClass)
{
    // The templated parent is asked first, whatever its control type. Only a match ends the search
    // here; a parent without the pseudo-class leads on to the logical ancestors.
    if (const auto* parent = Tovalin::Detail::MemoizedCast<const Control>(element.GetTemplatedParent());
        parent != nullptr && parent->HasPseudoClass(pseudoClass))
        return true;
    // Starts at the parent, so the element's own pseudo-classes are not consulted.
    for (const LogicalObject* parent = element.GetLogicalParent(); parent != nullptr; parent = parent->GetLogicalParent()) {
        // The nearest item decides, with true or false. An element in a tab strip nested inside
        // another tab thus does not pick up the outer tab's state in this walk.
        if (const auto* item = Tovalin::Detail::MemoizedCast<const TabStripItem>(parent))
            return item->HasPseudoClass(pseudoClass);
    }
    // An element that belongs to no tab item does not match.
    return false;
}

TrackedStyleCondition OwnerTabStripItemCondition(const char* pseudoClass)
{
    // The two scopes mirror the two lookups in OwnerTabStripItemHasPseudoClass. If that function
    // comes to look elsewhere, the new place has to be declared here as well.
    const StyleDependency dependencies[] = {
        StyleDependency::PseudoClass(pseudoClass, StyleDependencyScope::TemplatedParent),
        StyleDependency::PseudoClass(pseudoClass, StyleDependencyScope::LogicalAncestor),
    };
    // The name is copied into a string, so the condition does not depend on how long the caller's
    // characters live.
    return TrackedStyleCondition(
        [name = std::string(pseudoClass)](const Control& element) { return OwnerTabStripItemHasPseudoClass(element, name); },
        dependencies);
}

// A root state: its pseudo-classes (the second may be empty) and background.
struct TabItemRootState {
    const char* first;
    // Null when one pseudo-class is enough. The loop below tests for null, so an empty string
    // would be added to the selector as a name.
    const char* second;
    // The key of a brush resource, not a colour.
    const char* background;
};

void AddTabItemStyles(ThemePackage& target)
{
    StyleSheet& sheet = target.GetStyles();
    // Each call gives a fresh selector. PseudoClass changes the selector it is called on, so a
    // shared one would gather the states of earlier rules.
    const auto root = [] { return Selector::OfType<Border>().Class("fluent-tabitem-root"); };
    sheet.AddRule(StyleRule(root())
            .AddResourceSetter<TabItemBrushPtr>(Border::BackgroundProperty(), FluentThemeResource("TabItemBackground"))
            .AddResourceSetter<TabItemBrushPtr>(Border::BorderBrushProperty(), FluentThemeResource("TabItemBorderBrush"))
            .AddSetter<Thickness>(Border::BorderThicknessProperty(), Thickness { 0 }));
    // Later rules win where several match: the selected mixes follow the plain states, disabled comes last.
    const TabItemRootState states[] = {
        { "pointerover", nullptr, "TabItemBackgroundPointerOver" },
        { "pressed", nullptr, "TabItemBackgroundPressed" },
        { "selected", nullptr, "TabItemBackgroundSelected" },
        { "selected", "pointerover", "TabItemBackgroundSelectedPointerOver" },
        { "selected", "pressed", "TabItemBackgroundSelectedPressed" },
        { "disabled", nullptr, "TabItemBackgroundDisabled" },
    };
    // A tab that is selected and pressed under the pointer matches the first five rows, and the
    // fifth, TabItemBackgroundSelectedPressed, wins. Moving the single states behind the mixed
    // ones would hide the mixed fills.
    for (const TabItemRootState& state : states) {
        Selector selector = root().PseudoClass(state.first);
        if (state.second != nullptr)
            selector.PseudoClass(state.second);
        sheet.AddRule(StyleRule(std::move(selector))
                .AddResourceSetter<TabItemBrushPtr>(Border::BackgroundProperty(), FluentThemeResource(state.background)));
    }
    // Opacity on the root fades the header text and the pipe with it. The background rules above
    // set another property and stay in force during a drag.
    sheet.AddRule(StyleRule(root().When(OwnerTabStripItemCondition("dragging"))).AddSetter<double>(Visual::OpacityProperty(), 0.65));
    // The tab a dragged tab would be dropped before: an accent line on its left edge.
    sheet.AddRule(StyleRule(root().When(OwnerTabStripItemCondition("reordertarget")))
            .AddResourceSetter<TabItemBrushPtr>(Border::BorderBrushProperty(), FluentThemeResource("TabItemSelectedPipeFill"))
            .AddSetter<Thickness>(Border::BorderThicknessProperty(), Thickness { 2, 0, 0, 0 }));

    const auto pipe = [] { return Selector::OfType<Border>().Class("fluent-tabitem-selected-pipe"); };
    // The pipe is hidden by opacity, not by visibility, so it keeps its place in the layout and
    // selecting a tab moves nothing.
    sheet.AddRule(StyleRule(pipe())
            .AddResourceSetter<TabItemBrushPtr>(Border::BackgroundProperty(), FluentThemeResource("TabItemSelectedPipeFill"))
            .AddResourceSetter<CornerRadius>(
                Border::CornerRadiusProperty(), FluentThemeResource("TabItemSelectedPipeCornerRadius"))
            .AddSetter<double>(Visual::OpacityProperty(), 0.0));
    // The pipe has a class but no state rules of its own, so it takes the selected state from the
    // item through the owner condition.
    sheet.AddRule(StyleRule(pipe().When(OwnerTabStripItemCondition("selected"))).AddSetter<double>(Visual::OpacityProperty(), 1.0));
    // Has to follow the selected rule: a tab that is both selected and disabled matches both, and
    // the later 0.0 hides the pipe.
    sheet.AddRule(StyleRule(pipe().When(OwnerTabStripItemCondition("disabled"))).AddSetter<double>(Visual::OpacityProperty(), 0.0));
}

// Text of the header, a disabled text block too, takes the presenter's
// foreground, which follows the tab's per state.
void AddTabItemHeaderRules(ContentPresenter& presenter)
{
    using PresenterForeground = BindingPath<ContentPresenter, TabItemBrushPtr>;
    // Makes a new binding for each rule. Level 1 means the nearest ContentPresenter above the text
    // block.
    const auto presenterForeground = [] {
        return Binding::FromAncestor(PresenterForeground::FromProperty(TextElement::ForegroundProperty()), 1);
    };
    // The rules go on this presenter's sheet and not on the package's, because a selector for
    // every TextBlock would be too broad there.
    StyleSheet& styles = presenter.GetOrCreateStyles();
    styles.AddRule(std::move(StyleRule(Selector::OfType<TextBlock>())
            .AddExpressionSetter(TextElement::ForegroundProperty(), presenterForeground())));
    // The same binding is set again for disabled text, so that it too shows the presenter's
    // foreground, which then carries TabItemForegroundDisabled.
    styles.AddRule(std::move(StyleRule(Selector::OfType<TextBlock>().PseudoClass("disabled"))
            .AddExpressionSetter(TextElement::ForegroundProperty(), presenterForeground())));
}

std::shared_ptr<Visual> BuildTabItemTemplate(TabStripItem&, TemplateBuildContext& context)
{
    auto root = std::make_shared<Border>();
    auto layout = std::make_shared<Grid>();
    auto presenter = std::make_shared<ContentPresenter>();
    auto pipe = std::make_shared<Border>();

    presenter->SetRecognizesAccessKey(true);
    // These rules read the presenter's foreground, which the template binding further down fills
    // from the item. Without that binding the state colours would not reach the text.
    AddTabItemHeaderRules(*presenter);
    // The class names here and on the pipe must match the selectors in AddTabItemStyles; otherwise
    // the borders get neither fill nor pipe.
    root->AddClass("fluent-tabitem-root");
    // Keeps the tab clickable where the strip lies in a client-drawn caption.
    WindowChrome::SetRole(*root, WindowChromeRole::Client);
    pipe->AddClass("fluent-tabitem-selected-pipe");
    // The pipe lies over the presenter in the same grid cell, so it must let the pointer through
    // to the tab.
    pipe->SetIsHitTestVisible(false);
    pipe->SetHorizontalAlignment(HorizontalAlignment::Stretch);
    pipe->SetVerticalAlignment(VerticalAlignment::Bottom);
    // Set as a resource reference and not as a number, so the height comes from the theme's
    // resources.
    pipe->SetResourceReference<double>(
        Control::HeightProperty(), FluentThemeResource("TabItemSelectedPipeHeight"), ValueSource::Local);
    pipe->SetResourceReference<Thickness>(
        Control::MarginProperty(), FluentThemeResource("TabItemSelectedPipeMargin"), ValueSource::Local);

    context.RegisterPart("PART_Root", root);
    context.RegisterPart("PART_HeaderPresenter", presenter);
    // The control's padding insets the header text only, not the pipe.
    context.AddTemplateBinding(HeaderedSelectorItem::HeaderProperty(), presenter, ContentPresenter::ContentProperty());
    context.AddTemplateBinding(
        HeaderedSelectorItem::HeaderTemplateProperty(), presenter, ContentPresenter::ContentTemplateProperty());
    context.AddTemplateBinding(TemplatedControl::PaddingProperty(), presenter, ContentPresenter::PaddingProperty());
    context.AddTemplateBinding(TemplatedControl::ForegroundProperty(), presenter, TextElement::ForegroundProperty());
    context.AddTemplateBinding(Control::HorizontalContentAlignmentProperty(), presenter,
        ContentPresenter::HorizontalContentAlignmentProperty());
    context.AddTemplateBinding(
        Control::VerticalContentAlignmentProperty(), presenter, ContentPresenter::VerticalContentAlignmentProperty());

    // The grid has no rows or columns, so both children share its one cell. The pipe is added last
    // and is drawn on top.
    layout->AddChild(presenter);
    layout->AddChild(pipe);
    root->SetChild(layout);
    return root;
}

std::shared_ptr<ControlTheme> MakeTabItemTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(TabStripItem));
    // Classes derived from TabStripItem pass as well.
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const TabStripItem*>(&control) != nullptr; });
    theme->AddResourceSetter<double>(Control::MinHeightProperty(), FluentThemeResource("TabItemMinHeight"));
    theme->AddResourceSetter<Thickness>(TemplatedControl::PaddingProperty(), FluentThemeResource("TabItemPadding"));
    theme->AddSetter<HorizontalContentAlignment>(
        Control::HorizontalContentAlignmentProperty(), HorizontalContentAlignment::Center);
    theme->AddSetter<VerticalContentAlignment>(Control::VerticalContentAlignmentProperty(), VerticalContentAlignment::Center);
    // The resting colour, which holds when none of the state rules below matches.
    theme->AddResourceSetter<TabItemBrushPtr>(TemplatedControl::ForegroundProperty(), FluentThemeResource("TabItemForeground"));
    // Selected follows pointer over, and disabled comes last.
    const std::pair<const char*, const char*> states[] = {
        { "pointerover", "TabItemForegroundPointerOver" },
        { "selected", "TabItemForegroundSelected" },
        { "disabled", "TabItemForegroundDisabled" },
    };
    // Pressed has no row, so a pressed tab keeps the colour of its other states. Pointer over and
    // selected hold equal colours in the resources above; their order shows only once one of them
    // is changed.
    for (const auto& [pseudoClass, foreground] : states) {
        theme->AddRule(StyleRule(Selector::OfType<TabStripItem>().PseudoClass(pseudoClass))
                .AddResourceSetter<TabItemBrushPtr>(TemplatedControl::ForegroundProperty(), FluentThemeResource(foreground)));
    }
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<TabStripItem>::Create(&BuildTabItemTemplate));
    return theme;
}

} // namespace

// The three steps belong together: the theme's template relies on the sheet rules for its fill and
// pipe, and both name resources that the first step writes.
void RegisterTabItemTheme(const FluentThemeBuildContext& context)
{
    AddTabItemResources(context);
    AddTabItemStyles(context.target);
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(TabStripItem)), MakeTabItemTheme());
}

} // namespace Tovalin::Themes::Fluent
