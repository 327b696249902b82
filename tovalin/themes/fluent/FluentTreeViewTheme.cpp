/*
 * Gives the tree view and its items their look: sizes and brushes, state rules for the header row,
 * and templates for the tree, the item and the item's expander button. The tree template is a
 * scroll viewer around an items presenter. The item template holds one header row, whose expander
 * button gets a template of its own with both chevrons in it. Class names tie the header, expander
 * and glyph rules to the borders and paths the templates create, and template bindings carry the
 * item's header, padding and content alignment to the presenter.
 */
#include "tovalin/themes/fluent/FluentTreeViewTheme.h"

#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/HeaderedControlSupport.h"
#include "tovalin/controls/Panel.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/library/buttons/ToggleButton.h"
#include "tovalin/library/items/ItemsPresenter.h"
#include "tovalin/library/items/TreeView.h"
#include "tovalin/library/items/TreeViewItem.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
#include "tovalin/rendering/PathGeometry.h"
#include "tovalin/rendering/Shape.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/StyleSheet.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/FluentSolidBrushes.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"

#include <initializer_list>
#include <memory>
#include <typeinfo>

namespace Tovalin::Themes::Fluent {
namespace {

// Writes the tree's own keys. Themed rows give the light colour first and the dark one second,
// with alpha in the top byte; Same rows use one colour for both.
void AddTreeViewResources(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    writer.Add<double>("TreeViewItemMinHeight", 32.0);
    writer.Add<Thickness>("TreeViewItemHeaderPadding", Thickness { 0, 0, 8, 0 });
    writer.Add<double>("TreeViewItemChevronSize", 32.0);
    // The glyph box is centred in the expander button, so a box of 12 in a button of 32 leaves (32
    // - 12) / 2 = 10 on each side that still belongs to the button.
    writer.Add<double>("TreeViewItemGlyphSize", 12.0);
    FluentSolidBrushRows brushes(writer, context.palette.Accent);
    // Alpha 0: a header that is neither hovered, pressed nor selected shows what lies behind it.
    brushes.Same("TreeViewItemHeaderBackground", 0x00FFFFFF);
    brushes.Themed("TreeViewItemHeaderBackgroundPointerOver", 0xDEFFFFFF, 0x0FFFFFFF);
    brushes.Themed("TreeViewItemHeaderBackgroundPressed", 0x99F9F9F9, 0x0DFFFFFF);
    brushes.Themed("TreeViewItemHeaderBackgroundSelected", 0x80F9F9F9, 0x15FFFFFF);
    brushes.Themed("TreeViewItemHeaderBackgroundSelectedPointerOver", 0xB3F9F9F9, 0x1AFFFFFF);
    brushes.Themed("TreeViewItemHeaderBackgroundSelectedPressed", 0x99F9F9F9, 0x12FFFFFF);
    brushes.Same("TreeViewItemHeaderBorderBrush", 0x00FFFFFF);
    brushes.Themed("TreeViewItemGlyphForeground", 0xFF1B1B1B, 0xFFFFFFFF);
}

// One state of the header root: the pseudo-classes it needs and its background.
struct TreeViewHeaderState {
    // The list does not own its strings or the array holding them. That array lives as long as the
    // aggregate initialised with the braces, here the local table, so a copy of a row must not be
    // kept after the table is gone.
    std::initializer_list<const char*> pseudoClasses;
    const char* background;
};

void AddTreeViewStyles(ThemePackage& target)
{
    using BrushPtr = std::shared_ptr<Brush>;
    StyleSheet& sheet = target.GetStyles();
    // Returns a new selector for each rule, because the loop below adds pseudo-classes to the
    // selector in place.
    const auto header = [] { return Selector::OfType<Border>().Class("fluent-treeviewitem-header-root"); };
    // The resting look. Border thickness and corners are set here once, and the state rows replace
    // the background alone, so the border keeps its transparent brush in every state.
    sheet.AddRule(StyleRule(header())
            .AddResourceSetter<BrushPtr>(Border::BackgroundProperty(), FluentThemeResource("TreeViewItemHeaderBackground"))
            .AddResourceSetter<BrushPtr>(
                Border::BorderBrushProperty(), FluentThemeResource("TreeViewItemHeaderBorderBrush"))
            .AddSetter<Thickness>(Border::BorderThicknessProperty(), Thickness { 1 })
            .AddResourceSetter<CornerRadius>(Border::CornerRadiusProperty(), FluentThemeResource("ControlCornerRadius")));
    // Of equal weight, so a later row wins where several hold.
    const TreeViewHeaderState states[] = {
        { { "pointerover" }, "TreeViewItemHeaderBackgroundPointerOver" },
        { { "pressed" }, "TreeViewItemHeaderBackgroundPressed" },
        { { "selected" }, "TreeViewItemHeaderBackgroundSelected" },
        { { "selected", "pointerover" }, "TreeViewItemHeaderBackgroundSelectedPointerOver" },
        { { "selected", "pressed" }, "TreeViewItemHeaderBackgroundSelectedPressed" },
    };
    // A selected item pressed under the pointer matches all five rows, and the last, selected with
    // pressed, decides. An unselected one matches the first two and ends on the pressed
    // background. With the selected row moved to the end, a selected header would show no hover or
    // press.
    for (const TreeViewHeaderState& state : states) {
        Selector selector = header();
        // Each call narrows the same selector, so a row with two names needs both pseudo-classes
        // at once.
        for (const char* pseudoClass : state.pseudoClasses)
            selector.PseudoClass(pseudoClass);
        sheet.AddRule(StyleRule(std::move(selector))
                .AddResourceSetter<BrushPtr>(Border::BackgroundProperty(), FluentThemeResource(state.background)));
    }

    const auto expander = [] { return Selector::OfType<Border>().Class("fluent-treeviewitem-expander-root"); };
    // The expander sits inside the header, so its resting background has alpha 0 and lets the
    // header's state colour through.
    sheet.AddRule(StyleRule(expander())
            .AddSetter<BrushPtr>(Border::BackgroundProperty(), FluentSolidBrush(0x00FFFFFF))
            .AddSetter<BrushPtr>(Border::BorderBrushProperty(), FluentSolidBrush(0x00FFFFFF))
            .AddSetter<Thickness>(Border::BorderThicknessProperty(), Thickness { 0 })
            .AddResourceSetter<CornerRadius>(Border::CornerRadiusProperty(), FluentThemeResource("ControlCornerRadius")));
    // SubtleFillColorSecondary is not written by AddTreeViewResources; the theme has to supply it.
    // This rule looks at the expander's own hover, apart from the header's.
    sheet.AddRule(StyleRule(expander().PseudoClass("pointerover"))
            .AddResourceSetter<BrushPtr>(Border::BackgroundProperty(), FluentThemeResource("SubtleFillColorSecondary")));

    // Sets a stroke and no fill, since the chevrons are open lines. Uniform stretch scales both
    // directions alike, which keeps their angle.
    sheet.AddRule(StyleRule(Selector::OfType<Path>().Class("fluent-treeviewitem-glyph"))
            .AddResourceSetter<BrushPtr>(Shape::StrokeProperty(), FluentThemeResource("TreeViewItemGlyphForeground"))
            .AddSetter<double>(Shape::StrokeThicknessProperty(), 1.5)
            .AddSetter<Stretch>(Shape::StretchProperty(), Stretch::Uniform));
}

// Makes one chevron from SVG path data drawn in a 12 by 12 box, the same measure as
// TreeViewItemGlyphSize. The class is what gives the path its stroke; without it the chevron would
// have no brush from these rules.
std::shared_ptr<Path> MakeTreeViewGlyph(const char* data)
{
    auto glyph = std::make_shared<Path>();
    glyph->AddClass("fluent-treeviewitem-glyph");
    glyph->SetData(std::make_shared<PathGeometry>(PathGeometry::ParseSvg(data, Rect { 0, 0, 12, 12 })));
    return glyph;
}

} // namespace

// The viewer is the template's root and the presenter its content. Only the presenter is
// registered as a part, so the tree fills it by that name.
std::shared_ptr<Visual> BuildTreeViewTemplate(TreeView&, TemplateBuildContext& context)
{
    auto viewer = std::make_shared<ScrollViewer>();
    auto presenter = std::make_shared<ItemsPresenter>();
    // Auto on both axes: a bar appears only where the items outgrow the view, sideways for deep or
    // long headers as well as downwards.
    viewer->SetHorizontalScrollBarVisibility(ScrollBarVisibility::Auto);
    viewer->SetVerticalScrollBarVisibility(ScrollBarVisibility::Auto);
    // The cast makes the content a pointer to Visual, so the presenter is passed on as an element
    // to show rather than under its own type.
    viewer->SetContent(ContentValue(std::static_pointer_cast<Visual>(presenter)));
    context.RegisterPart("PART_ItemsPresenter", presenter);
    return viewer;
}

std::shared_ptr<Visual> BuildTreeViewItemExpanderTemplate(ToggleButton&, TemplateBuildContext& context)
{
    auto root = std::make_shared<Border>();
    auto panel = std::make_shared<Panel>();
    // Both chevrons are centred on (6, 6): this one spans x 4.5 to 7.5 and y 3 to 9, the other x 3
    // to 9 and y 4.5 to 7.5. Swapping them therefore does not shift the mark.
    const std::shared_ptr<Path> collapsed = MakeTreeViewGlyph("M 4.5 3 L 7.5 6 L 4.5 9");
    const std::shared_ptr<Path> expanded = MakeTreeViewGlyph("M 3 4.5 L 6 7.5 L 9 4.5");
    root->AddClass("fluent-treeviewitem-expander-root");
    panel->SetResourceReference<double>(Control::WidthProperty(), FluentThemeResource("TreeViewItemGlyphSize"), ValueSource::Local);
    panel->SetResourceReference<double>(
        Control::HeightProperty(), FluentThemeResource("TreeViewItemGlyphSize"), ValueSource::Local);
    panel->SetHorizontalAlignment(HorizontalAlignment::Center);
    panel->SetVerticalAlignment(VerticalAlignment::Center);
    // Both chevrons share the cell; the item shows the one for its state.
    panel->AddChild(collapsed);
    panel->AddChild(expanded);
    root->SetChild(panel);
    context.RegisterPart("PART_Root", root);
    // The template sets neither chevron's visibility, so both parts must be registered for the
    // right one to be shown and the other hidden.
    context.RegisterPart("PART_CollapsedGlyph", collapsed);
    context.RegisterPart("PART_ExpandedGlyph", expanded);
    return root;
}

// Builds the header row and wires it to the item. The outer stack panel stays the root, so that
// children can follow below the header without taking its background or state colours.
std::shared_ptr<Visual> BuildTreeViewItemTemplate(TreeViewItem&, TemplateBuildContext& context)
{
    auto root = std::make_shared<StackPanel>();
    auto headerRoot = std::make_shared<Border>();
    auto headerGrid = std::make_shared<Grid>();
    auto expander = std::make_shared<ToggleButton>();
    auto presenter = std::make_shared<ContentPresenter>();

    headerRoot->AddClass("fluent-treeviewitem-header-root");
    headerRoot->SetResourceReference<double>(
        Control::MinHeightProperty(), FluentThemeResource("TreeViewItemMinHeight"), ValueSource::Local);
    // The presenter takes the item's Padding, which the theme sets from the
    // same resource: the header is inset by it twice unless the item's
    // Padding changes.
    headerRoot->SetResourceReference<Thickness>(
        Border::PaddingProperty(), FluentThemeResource("TreeViewItemHeaderPadding"), ValueSource::Local);
    // The expander's column takes the button's width of 32 and the header gets the rest of the
    // row.
    headerGrid->AddColumnDefinition(GridDefinition(GridLength::Auto()));
    headerGrid->AddColumnDefinition(GridDefinition(GridLength::Star(1)));
    expander->SetResourceReference<double>(
        Control::WidthProperty(), FluentThemeResource("TreeViewItemChevronSize"), ValueSource::Local);
    expander->SetResourceReference<double>(
        Control::HeightProperty(), FluentThemeResource("TreeViewItemChevronSize"), ValueSource::Local);
    expander->SetHorizontalAlignment(HorizontalAlignment::Left);
    expander->SetVerticalAlignment(VerticalAlignment::Center);
    // Keeps keyboard focus on the item: tabbing through the tree does not stop at each chevron,
    // and a click on one does not take focus.
    expander->SetIsFocusable(false);
    expander->SetIsTabStop(false);
    // Set on this one button, so it shows the chevrons, while other toggle buttons keep the look
    // their theme gives them.
    expander->SetTemplate(ControlTemplate<ToggleButton>::Create(&BuildTreeViewItemExpanderTemplate));
    presenter->SetVerticalAlignment(VerticalAlignment::Center);
    presenter->SetRecognizesAccessKey(true);
    Grid::SetColumn(*expander, 0);
    Grid::SetColumn(*presenter, 1);
    headerGrid->AddChild(expander);
    headerGrid->AddChild(presenter);
    headerRoot->SetChild(headerGrid);
    root->AddChild(headerRoot);

    // The header states in the style rules are matched on this border, so the item has to find it
    // by this name to mark them.
    context.RegisterPart("PART_HeaderRoot", headerRoot);
    context.RegisterPart("PART_ExpanderButton", expander);
    context.RegisterPart("PART_HeaderPresenter", presenter);
    context.AddTemplateBinding(HeaderedControlSupport::HeaderProperty(), presenter, ContentPresenter::ContentProperty());
    context.AddTemplateBinding(
        HeaderedControlSupport::HeaderTemplateProperty(), presenter, ContentPresenter::ContentTemplateProperty());
    // This inset comes on top of the header root's own padding: with 8 in the resource, the header
    // ends 8 + 8 = 16 before the inner edge of the border.
    context.AddTemplateBinding(TemplatedControl::PaddingProperty(), presenter, ContentPresenter::PaddingProperty());
    context.AddTemplateBinding(Control::HorizontalContentAlignmentProperty(), presenter,
        ContentPresenter::HorizontalContentAlignmentProperty());
    context.AddTemplateBinding(
        Control::VerticalContentAlignmentProperty(), presenter, ContentPresenter::VerticalContentAlignmentProperty());
    return root;
}

std::shared_ptr<ControlTheme> MakeTreeViewTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(TreeView));
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const TreeView*>(&control) != nullptr; });
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<TreeView>::Create(&BuildTreeViewTemplate));
    return theme;
}

std::shared_ptr<ControlTheme> MakeTreeViewItemTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(TreeViewItem));
    // Accepts derived item classes too, because it tests with a cast rather than comparing exact
    // types.
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const TreeViewItem*>(&control) != nullptr; });
    theme->AddResourceSetter<double>(Control::MinHeightProperty(), FluentThemeResource("TreeViewItemMinHeight"));
    theme->AddResourceSetter<Thickness>(
        TemplatedControl::PaddingProperty(), FluentThemeResource("TreeViewItemHeaderPadding"));
    // The presenter follows these two alignments through the template bindings, so setting them on
    // an item moves its header content.
    theme->AddSetter<HorizontalContentAlignment>(
        Control::HorizontalContentAlignmentProperty(), HorizontalContentAlignment::Stretch);
    theme->AddSetter<VerticalContentAlignment>(Control::VerticalContentAlignmentProperty(), VerticalContentAlignment::Center);
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<TreeViewItem>::Create(&BuildTreeViewItemTemplate));
    return theme;
}

// Adds two control themes, each under its own type key: the tree's theme brings the scrolling
// frame, and the items get their header row from the second.
void RegisterTreeViewThemes(const FluentThemeBuildContext& context)
{
    AddTreeViewResources(context);
    AddTreeViewStyles(context.target);
    ResourceDictionary& resources = context.target.GetResources();
    resources.AddControlTheme(ResourceKey<>::ForType(typeid(TreeView)), MakeTreeViewTheme());
    resources.AddControlTheme(ResourceKey<>::ForType(typeid(TreeViewItem)), MakeTreeViewItemTheme());
}

} // namespace Tovalin::Themes::Fluent
