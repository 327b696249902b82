/*
 * Styles a menu row in three layers joined by resource keys and class names. Colour resources come
 * first, then sheet rules that set the item's foreground and background for its states, then a
 * control theme that supplies sizes and the template. Template bindings carry the item's values to
 * the chrome and presenters, so a state rule only has to change the item. Rules on the icon
 * presenter pick its column by asking the item for its toggle type. Row height, padding and glyph
 * sizes come from keys that the menu flyout presenter family writes.
 */
#include "tovalin/themes/fluent/FluentMenuItemTheme.h"

#include "tovalin/controls/Alignment.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/library/items/MenuItem.h"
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
#include "tovalin/themes/fluent/MenuItemChrome.h"
#include "tovalin/themes/fluent/MenuItemGlyphSlot.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"

#include <memory>
#include <typeinfo>

namespace Tovalin::Themes::Fluent {
namespace {

using BrushPtr = std::shared_ptr<Brush>;

// Both class names are used twice, by the template to tag an element and by a selector to find it;
// if the two differ, the rule simply matches nothing.
constexpr char MenuItemIconPresenterClass[] = "fluent-menuitem-icon-presenter";
constexpr char MenuItemAcceleratorTextClass[] = "fluent-menuitem-accelerator-text";
// The check or radio mark's column, then the icon's.
constexpr double MenuItemMarkColumnWidth = 20.0;

void AddMenuItemResources(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    FluentSolidBrushRows brushes(writer, context.palette.Accent);
    // Same takes one value where Themed takes a pair. This brush is both the resting background
    // and the one the disabled rule goes back to.
    brushes.Same("MenuItemBackground", 0x00FFFFFF);
    brushes.Themed("MenuItemBackgroundPointerOver", 0x09000000, 0x0FFFFFFF);
    brushes.Themed("MenuItemForeground", 0xFF1B1B1B, 0xFFFFFFFF);
    brushes.Themed("MenuItemForegroundDisabled", 0x5C000000, 0x5CFFFFFF);
    brushes.Themed("MenuItemSecondaryForeground", 0xFF5B5B5B, 0xFFC6C6C6);
    brushes.Themed("MenuItemSecondaryForegroundDisabled", 0x5C000000, 0x5CFFFFFF);
}

// The highlight follows "selected", the entry the pointer or the keys chose;
// disabled comes last, so a disabled entry never shows it.
void AddMenuItemStyles(ThemePackage& target)
{
    StyleSheet& sheet = target.GetStyles();
    sheet.AddRule(StyleRule(Selector::OfType<MenuItem>())
            .AddResourceSetter<BrushPtr>(TemplatedControl::ForegroundProperty(), FluentThemeResource("MenuItemForeground"))
            .AddResourceSetter<BrushPtr>(TemplatedControl::BackgroundProperty(), FluentThemeResource("MenuItemBackground")));
    // Sets the background alone, so a selected row keeps the foreground of the rule above.
    sheet.AddRule(StyleRule(Selector::OfType<MenuItem>().PseudoClass("selected"))
            .AddResourceSetter<BrushPtr>(
                TemplatedControl::BackgroundProperty(), FluentThemeResource("MenuItemBackgroundPointerOver")));
    // The background is set again here because a row can be selected and disabled at once: the
    // selected rule gives it the highlight, and this later rule puts the resting brush back.
    sheet.AddRule(StyleRule(Selector::OfType<MenuItem>().PseudoClass("disabled"))
            .AddResourceSetter<BrushPtr>(
                TemplatedControl::ForegroundProperty(), FluentThemeResource("MenuItemForegroundDisabled"))
            .AddResourceSetter<BrushPtr>(TemplatedControl::BackgroundProperty(), FluentThemeResource("MenuItemBackground")));
    // Builds a fresh selector at each call, since one rule uses it bare and the other extends it
    // with a state.
    const auto accelerator = [] { return Selector::OfType<TextBlock>().Class(MenuItemAcceleratorTextClass); };
    sheet.AddRule(StyleRule(accelerator())
            .AddResourceSetter<BrushPtr>(TextElement::ForegroundProperty(), FluentThemeResource("MenuItemSecondaryForeground")));
    // Tests the text block's own disabled state, not the item's. The brush has the same values as
    // the row's disabled foreground, so header and shortcut fade alike.
    sheet.AddRule(StyleRule(accelerator().PseudoClass("disabled"))
            .AddResourceSetter<BrushPtr>(
                TextElement::ForegroundProperty(), FluentThemeResource("MenuItemSecondaryForegroundDisabled")));
}

std::shared_ptr<Visual> BuildMenuItemTemplate(MenuItem&, TemplateBuildContext& context)
{
    auto chrome = std::make_shared<MenuItemChrome>();
    auto grid = std::make_shared<Grid>();
    auto icon = std::make_shared<ContentPresenter>();
    auto header = std::make_shared<ContentPresenter>();
    auto gesture = std::make_shared<TextBlock>();
    auto glyphSlot = std::make_shared<MenuItemGlyphSlot>();

    icon->AddClass(MenuItemIconPresenterClass);
    // No grid child stands for the check or radio mark; its size goes to the chrome, and the first
    // column only keeps room for it.
    chrome->SetResourceReference<double>(
        MenuItemChrome::CheckGlyphSizeProperty(), FluentThemeResource("MenuFlyoutItemGlyphSize"), ValueSource::Local);
    chrome->SetResourceReference<double>(MenuItemChrome::RadioGlyphSizeProperty(),
        FluentThemeResource("MenuFlyoutItemRadioGlyphSize"), ValueSource::Local);
    chrome->SetResourceReference<double>(MenuItemChrome::SubMenuGlyphSizeProperty(),
        FluentThemeResource("MenuFlyoutItemSubMenuGlyphSize"), ValueSource::Local);

    // Two fixed columns of 20 put the header 40 in from the grid's left edge, with or without an
    // icon or mark, so the headers of a menu line up. In a grid 300 wide, a shortcut of 80 with
    // its margin and a submenu slot of 12 + 24 = 36 leave the header 300 - 40 - 80 - 36 = 144.
    grid->AddColumnDefinition(GridDefinition(GridLength(MenuItemMarkColumnWidth)));
    grid->AddColumnDefinition(GridDefinition(GridLength(MenuItemMarkColumnWidth)));
    grid->AddColumnDefinition(GridDefinition(GridLength::Star(1)));
    grid->AddColumnDefinition(GridDefinition(GridLength::Auto()));
    grid->AddColumnDefinition(GridDefinition(GridLength::Auto()));

    icon->SetResourceReference<double>(Control::WidthProperty(), FluentThemeResource("MenuFlyoutItemIconSize"), ValueSource::Local);
    icon->SetResourceReference<double>(
        Control::HeightProperty(), FluentThemeResource("MenuFlyoutItemIconSize"), ValueSource::Local);
    icon->SetHorizontalAlignment(HorizontalAlignment::Center);
    icon->SetVerticalAlignment(VerticalAlignment::Center);
    header->SetRecognizesAccessKey(true);
    header->SetVerticalAlignment(VerticalAlignment::Center);
    gesture->AddClass(MenuItemAcceleratorTextClass);
    gesture->SetResourceReference<Thickness>(
        Control::MarginProperty(), FluentThemeResource("MenuFlyoutItemAcceleratorMargin"), ValueSource::Local);
    gesture->SetVerticalAlignment(VerticalAlignment::Center);
    // Same key as the chrome's submenu glyph size above, so the slot and the glyph keep one size.
    glyphSlot->SetResourceReference<double>(
        Control::WidthProperty(), FluentThemeResource("MenuFlyoutItemSubMenuGlyphSize"), ValueSource::Local);
    glyphSlot->SetResourceReference<double>(
        Control::HeightProperty(), FluentThemeResource("MenuFlyoutItemSubMenuGlyphSize"), ValueSource::Local);
    glyphSlot->SetResourceReference<Thickness>(
        Control::MarginProperty(), FluentThemeResource("MenuFlyoutItemChevronMargin"), ValueSource::Local);
    glyphSlot->SetHorizontalAlignment(HorizontalAlignment::Center);
    glyphSlot->SetVerticalAlignment(VerticalAlignment::Center);
    // The icon gets no column here, because the theme's icon rules choose it from the item's
    // toggle type.
    Grid::SetColumn(*header, 2);
    Grid::SetColumn(*gesture, 3);
    Grid::SetColumn(*glyphSlot, 4);
    // The theme-wide text and icon rules would outrank the item's foreground,
    // which only inherits; so header and icon follow their presenters, which
    // inherit it from the item, and a disabled row greys all of its content.
    AddPresenterForegroundRules(*icon);
    // The shortcut text is left out, as the style sheet gives it a colour of its own.
    AddPresenterForegroundRules(*header);

    context.RegisterPart("PART_Root", chrome);
    context.RegisterPart("PART_IconPresenter", icon);
    context.RegisterPart("PART_HeaderPresenter", header);
    context.RegisterPart("PART_InputGestureText", gesture);
    context.RegisterPart("PART_SubMenuGlyph", glyphSlot);

    context.AddTemplateBinding(TemplatedControl::PaddingProperty(), chrome, Border::PaddingProperty());
    // This binding is what makes the sheet's background rules visible: they change the item, and
    // the chrome takes the brush from it.
    context.AddTemplateBinding(TemplatedControl::BackgroundProperty(), chrome, Border::BackgroundProperty());
    context.AddTemplateBinding(TemplatedControl::CornerRadiusProperty(), chrome, Border::CornerRadiusProperty());
    context.AddTemplateBinding(MenuItem::IconProperty(), icon, ContentPresenter::ContentProperty());
    context.AddTemplateBinding(MenuItem::HeaderProperty(), header, ContentPresenter::ContentProperty());
    context.AddTemplateBinding(MenuItem::HeaderTemplateProperty(), header, ContentPresenter::ContentTemplateProperty());
    context.AddTemplateBinding(Control::HorizontalContentAlignmentProperty(), header,
        ContentPresenter::HorizontalContentAlignmentProperty());
    context.AddTemplateBinding(
        Control::VerticalContentAlignmentProperty(), header, ContentPresenter::VerticalContentAlignmentProperty());

    grid->AddChild(icon);
    grid->AddChild(header);
    grid->AddChild(gesture);
    grid->AddChild(glyphSlot);
    chrome->SetChild(grid);
    return chrome;
}

std::shared_ptr<ControlTheme> MakeMenuItemTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(MenuItem));
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const MenuItem*>(&control) != nullptr; });
    theme->AddResourceSetter<double>(Control::MinHeightProperty(), FluentThemeResource("MenuFlyoutItemMinHeight"));
    theme->AddSetter<double>(Control::MinWidthProperty(), 160.0);
    theme->AddResourceSetter<Thickness>(TemplatedControl::PaddingProperty(), FluentThemeResource("MenuFlyoutItemPadding"));
    theme->AddResourceSetter<CornerRadius>(TemplatedControl::CornerRadiusProperty(), FluentThemeResource("ControlCornerRadius"));
    theme->AddSetter<HorizontalContentAlignment>(
        Control::HorizontalContentAlignmentProperty(), HorizontalContentAlignment::Stretch);
    theme->AddSetter<VerticalContentAlignment>(Control::VerticalContentAlignmentProperty(), VerticalContentAlignment::Center);
    // The icon takes the first column, or the second once the first belongs
    // to a check or radio mark, checked or not.
    const auto iconPresenter = [] { return Selector::OfType<ContentPresenter>().Class(MenuItemIconPresenterClass); };
    // The default comes first and the toggle rule after it, so that the second can override. A
    // plain item keeps its icon in column 0; a check item satisfies both rules and has it moved to
    // column 1.
    theme->AddRule(StyleRule(iconPresenter()).AddSetter<int>(Grid::ColumnProperty(), 0));
    // The condition runs on the icon presenter but reads the item, so the dependency names the
    // toggle type of the templated parent; without it a later change of type would leave the icon
    // in its old column.
    theme->AddRule(StyleRule(iconPresenter().When(TrackedStyleCondition::Make(&IsToggleMenuItemPart,
                                 StyleDependency::PropertyWithFlag(
                                     &MenuItem::ToggleTypeProperty(), StyleDependencyScope::TemplatedParent))))
            .AddSetter<int>(Grid::ColumnProperty(), 1));
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<MenuItem>::Create(&BuildMenuItemTemplate));
    return theme;
}

} // namespace

bool IsToggleMenuItemPart(const Control& element)
{
    // Toggle types other than check and radio behave as none.
    const auto* item = dynamic_cast<const MenuItem*>(element.GetTemplatedParent());
    // Covers an element with no templated parent as well as one made for another control, since
    // casting a null pointer yields null.
    if (item == nullptr)
        return false;
    const MenuItemToggleType toggle = item->GetToggleType();
    return toggle == MenuItemToggleType::Check || toggle == MenuItemToggleType::Radio;
}

void RegisterMenuItemThemes(const FluentThemeBuildContext& context)
{
    AddMenuItemResources(context);
    AddMenuItemStyles(context.target);
    // The state rules went into the package's style sheet, while the icon's column rules travel
    // inside the control theme stored here.
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(MenuItem)), MakeMenuItemTheme());
}

} // namespace Tovalin::Themes::Fluent
