/*
 * Gives the menu's popup frame its look and writes the sizes that the rows inside it share.
 * Registration first writes resources by key, then stores a control theme whose setters and
 * template name those keys instead of holding the values. The template is a border around an items
 * presenter, and the control's own padding, minimum width and spacing reach it through bindings.
 * The menu item and separator themes read several of the keys written here, so renaming one means
 * changing those files too.
 */
#include "tovalin/themes/fluent/FluentMenuFlyoutPresenterTheme.h"

#include "tovalin/controls/Border.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/library/items/ItemsPresenter.h"
#include "tovalin/library/items/MenuFlyoutPresenter.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/FluentSolidBrushes.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"

#include <memory>
#include <typeinfo>

namespace Tovalin::Themes::Fluent {
namespace {

void AddMenuFlyoutPresenterResources(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    // The presenter's padding and border are 1 each, so the rows begin 2 in from the menu's outer
    // edge.
    writer.Add<Thickness>("MenuFlyoutPresenterPadding", Thickness { 1 });
    writer.Add<Thickness>("MenuFlyoutPresenterBorderThickness", Thickness { 1 });
    writer.Add<CornerRadius>("MenuFlyoutPresenterCornerRadius", CornerRadius { 8 });
    writer.Add<double>("MenuFlyoutItemMinHeight", 32.0);
    // One more below than above: the text sits on the row's optical middle.
    writer.Add<Thickness>("MenuFlyoutItemPadding", Thickness { 11, 9, 11, 10 });
    writer.Add<double>("MenuFlyoutItemGlyphSize", 12.0);
    // Equal to the 20 wide columns of the menu item template, which are a constant there, so
    // change the two together.
    writer.Add<double>("MenuFlyoutItemIconSize", 20.0);
    writer.Add<double>("MenuFlyoutItemRadioGlyphSize", 6.0);
    writer.Add<double>("MenuFlyoutItemSubMenuGlyphSize", 12.0);
    writer.Add<Thickness>("MenuFlyoutItemAcceleratorMargin", Thickness { 24, 0, 0, 0 });
    writer.Add<Thickness>("MenuFlyoutItemChevronMargin", Thickness { 24, 0, 0, 0 });
    writer.Add<double>("MenuFlyoutSeparatorHeight", 1.0);
    writer.Add<Thickness>("MenuFlyoutSeparatorMargin", Thickness { 12, 4, 12, 4 });
    FluentSolidBrushRows brushes(writer, context.palette.Accent);
    brushes.Themed("MenuFlyoutBackground", 0xFFFFFFFF, 0xFF2C2C2C);
    brushes.Themed("MenuFlyoutBorderBrush", 0x29000000, 0x2DFFFFFF);
}

// Nothing is read from the presenter while building, hence the unnamed parameter; whatever differs
// between presenters arrives through the template bindings.
std::shared_ptr<Visual> BuildMenuFlyoutPresenterTemplate(MenuFlyoutPresenter&, TemplateBuildContext& context)
{
    auto root = std::make_shared<Border>();
    auto items = std::make_shared<ItemsPresenter>();
    auto panel = std::make_shared<StackPanel>();

    root->SetResourceReference<std::shared_ptr<Brush>>(
        Border::BackgroundProperty(), FluentThemeResource("MenuFlyoutBackground"), ValueSource::Local);
    root->SetResourceReference<std::shared_ptr<Brush>>(
        Border::BorderBrushProperty(), FluentThemeResource("MenuFlyoutBorderBrush"), ValueSource::Local);
    root->SetResourceReference<Thickness>(
        Border::BorderThicknessProperty(), FluentThemeResource("MenuFlyoutPresenterBorderThickness"), ValueSource::Local);
    root->SetResourceReference<CornerRadius>(
        Border::CornerRadiusProperty(), FluentThemeResource("MenuFlyoutPresenterCornerRadius"), ValueSource::Local);

    context.AddTemplateBinding(TemplatedControl::PaddingProperty(), root, Border::PaddingProperty());
    context.AddTemplateBinding(Control::MinWidthProperty(), root, Control::MinWidthProperty());
    context.AddTemplateBinding(ItemsControl::SpacingProperty(), panel, StackPanel::SpacingProperty());

    // The presenter must lay out its items in this very panel, since it is the one whose spacing
    // was bound above.
    items->SetItemsPanel(panel);
    root->SetChild(items);
    context.RegisterPart("PART_Root", root);
    context.RegisterPart("PART_ItemsPresenter", items);
    return root;
}

std::shared_ptr<ControlTheme> MakeMenuFlyoutPresenterTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(MenuFlyoutPresenter));
    // The cast also accepts classes derived from the presenter, while the type set above names
    // exactly one class.
    theme->SetTargetTest(
        [](const Control& control) { return dynamic_cast<const MenuFlyoutPresenter*>(&control) != nullptr; });
    // Reaches the screen through the template's minimum width binding on the root border.
    theme->AddSetter<double>(Control::MinWidthProperty(), 160.0);
    theme->AddResourceSetter<Thickness>(
        TemplatedControl::PaddingProperty(), FluentThemeResource("MenuFlyoutPresenterPadding"));
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(TemplatedControl::TemplateProperty(),
        ControlTemplate<MenuFlyoutPresenter>::Create(&BuildMenuFlyoutPresenterTemplate));
    return theme;
}

void AddMenuFlyoutPresenterTheme(const FluentThemeBuildContext& context)
{
    // The key is made from the same type as the theme's target, so the two must change together.
    context.target.GetResources().AddControlTheme(
        ResourceKey<>::ForType(typeid(MenuFlyoutPresenter)), MakeMenuFlyoutPresenterTheme());
}

} // namespace

void RegisterMenuFlyoutPresenterThemes(const FluentThemeBuildContext& context)
{
    AddMenuFlyoutPresenterResources(context);
    AddMenuFlyoutPresenterTheme(context);
}

} // namespace Tovalin::Themes::Fluent
