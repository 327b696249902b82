/*
 * Styles the ListBoxItem in three layers that meet through string names. The resource step defines
 * metrics and state brushes, the style step writes rules that pick those brushes for a Border with
 * the root class, and the control theme sets the metrics and a template whose root Border carries
 * that class. The state colours are therefore chosen on the template's root, not on the item. A
 * renamed key or class must be changed in each place that uses it.
 */
#include "tovalin/themes/fluent/FluentListBoxItemTheme.h"

#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/library/items/ListBoxItem.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/StyleSheet.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/FluentSolidBrushes.h"
#include "tovalin/themes/fluent/FluentTemplateBinding.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"

#include <initializer_list>
#include <memory>
#include <typeinfo>

namespace Tovalin::Themes::Fluent {
namespace {

void AddListBoxItemResources(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    writer.Add<double>("ListBoxItemMinHeight", 40.0);
    // The top inset is 9, not 12.
    writer.Add<Thickness>("ListBoxItemPadding", Thickness { 12, 9, 12, 12 });
    FluentSolidBrushRows brushes(writer, context.palette.Accent);
    // The high byte is alpha: 0x00 is fully transparent and 0x09 is 9 of 255, about 3.5%. The
    // selected look has the hover look's values and selected-hover has the pressed values, so at
    // rest a selected item looks just like a hovered unselected one.
    brushes.Same("ListBoxItemBackground", 0x00FFFFFF);
    brushes.Themed("ListBoxItemBackgroundPointerOver", 0x09000000, 0x0FFFFFFF);
    brushes.Themed("ListBoxItemBackgroundPressed", 0x06000000, 0x0AFFFFFF);
    brushes.Themed("ListBoxItemBackgroundSelected", 0x09000000, 0x0FFFFFFF);
    brushes.Themed("ListBoxItemBackgroundSelectedPointerOver", 0x06000000, 0x0AFFFFFF);
    brushes.Themed("ListBoxItemBackgroundSelectedPressed", 0x09000000, 0x0FFFFFFF);
    brushes.Same("ListBoxItemBackgroundDisabled", 0x00FFFFFF);
    brushes.Same("ListBoxItemBorderBrush", 0x00FFFFFF);
}

// One state of the item's root: the pseudo-classes it needs and its background.
struct ListBoxItemState {
    // The list only refers to its array, which lives as long as the braced states table it is
    // written in, so a row must not be copied to something that outlives that table.
    std::initializer_list<const char*> pseudoClasses;
    const char* background;
};

void AddListBoxItemStyles(ThemePackage& target)
{
    using BrushPtr = std::shared_ptr<Brush>;
    StyleSheet& sheet = target.GetStyles();
    // Returns a fresh selector on each call, since the loop below extends its copy with
    // pseudo-classes.
    const auto root = [] { return Selector::OfType<Border>().Class("fluent-listboxitem-root"); };
    // The border is 1 thick but transparent, so it takes up room without showing; no state row
    // changes it.
    sheet.AddRule(StyleRule(root())
            .AddResourceSetter<BrushPtr>(Border::BackgroundProperty(), FluentThemeResource("ListBoxItemBackground"))
            .AddResourceSetter<BrushPtr>(Border::BorderBrushProperty(), FluentThemeResource("ListBoxItemBorderBrush"))
            .AddSetter<Thickness>(Border::BorderThicknessProperty(), Thickness { 1 })
            .AddResourceSetter<CornerRadius>(Border::CornerRadiusProperty(), FluentThemeResource("ControlCornerRadius")));
    // All of equal weight: the later row wins, so a selected item under a
    // pressed pointer shows the selected-pressed colour and a disabled item
    // stays transparent whatever else it carries.
    const ListBoxItemState states[] = {
        { { "pointerover" }, "ListBoxItemBackgroundPointerOver" },
        { { "pressed" }, "ListBoxItemBackgroundPressed" },
        { { "selected" }, "ListBoxItemBackgroundSelected" },
        { { "selected", "pointerover" }, "ListBoxItemBackgroundSelectedPointerOver" },
        { { "selected", "pressed" }, "ListBoxItemBackgroundSelectedPressed" },
        { { "disabled" }, "ListBoxItemBackgroundDisabled" },
    };
    for (const ListBoxItemState& state : states) {
        Selector selector = root();
        // Every listed pseudo-class must be present for the rule to match. The call's result is
        // not kept, so this relies on the selector being changed in place. For a selected, hovered
        // item the first, third and fourth rows match, and the fourth gives the colour.
        for (const char* pseudoClass : state.pseudoClasses)
            selector.PseudoClass(pseudoClass);
        sheet.AddRule(StyleRule(std::move(selector))
                .AddResourceSetter<BrushPtr>(Border::BackgroundProperty(), FluentThemeResource(state.background)));
    }
}

} // namespace

std::shared_ptr<Visual> BuildListBoxItemTemplate(ListBoxItem&, TemplateBuildContext& context)
{
    auto root = std::make_shared<Border>();
    auto presenter = std::make_shared<ContentPresenter>();
    // Without this class none of the rules above match, and the root gets no background, border or
    // corner radius from them.
    root->AddClass("fluent-listboxitem-root");
    context.RegisterPart("PART_Root", root);
    context.RegisterPart("PART_ContentPresenter", presenter);
    // The item's own brushes and shape are not bound: the rules give the root them.
    BindPresenterToContent(context, presenter);
    root->SetChild(presenter);
    return root;
}

std::shared_ptr<ControlTheme> MakeListBoxItemTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(ListBoxItem));
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const ListBoxItem*>(&control) != nullptr; });
    theme->AddResourceSetter<double>(Control::MinHeightProperty(), FluentThemeResource("ListBoxItemMinHeight"));
    theme->AddResourceSetter<Thickness>(TemplatedControl::PaddingProperty(), FluentThemeResource("ListBoxItemPadding"));
    theme->AddSetter<HorizontalContentAlignment>(
        Control::HorizontalContentAlignmentProperty(), HorizontalContentAlignment::Stretch);
    theme->AddSetter<VerticalContentAlignment>(Control::VerticalContentAlignmentProperty(), VerticalContentAlignment::Center);
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<ListBoxItem>::Create(&BuildListBoxItemTemplate));
    return theme;
}

void RegisterListBoxItemThemes(const FluentThemeBuildContext& context)
{
    AddListBoxItemResources(context);
    AddListBoxItemStyles(context.target);
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(ListBoxItem)), MakeListBoxItemTheme());
}

} // namespace Tovalin::Themes::Fluent
