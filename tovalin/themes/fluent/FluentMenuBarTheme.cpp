/*
 * Defines the look of the MenuBar and of the MenuItems that act as its entries. Resources give the
 * sizes and brushes, style rules set brushes on entries by style class and state, and two control
 * themes set metrics and templates. State colours take this path: a rule sets a property on the
 * MenuItem, and a template binding carries it to the root Border. The bar's theme is stored by
 * type and the entries' theme under a key of its own.
 */
#include "tovalin/themes/fluent/FluentMenuBarTheme.h"

#include "tovalin/controls/Alignment.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/library/items/ItemsPresenter.h"
#include "tovalin/library/items/MenuBar.h"
#include "tovalin/library/items/MenuItem.h"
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

#include <memory>
#include <string>
#include <typeinfo>

namespace Tovalin::Themes::Fluent {
namespace {

using BrushPtr = std::shared_ptr<Brush>;

void AddMenuBarResources(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    // The sizes fit together: an entry's minimum height of 32 plus its margin of 4 above and below
    // gives the bar's minimum of 40. Changing one without the others makes the bar grow or leaves
    // spare space.
    writer.Add<double>("MenuBarHeight", 40.0);
    writer.Add<double>("MenuBarItemMinHeight", 32.0);
    writer.AddThemed<Thickness>("MenuBarItemButtonPadding", Thickness { 10, 4, 10, 4 }, Thickness { 10, 4, 10, 4 });
    writer.AddThemed<Thickness>("MenuBarItemMargin", Thickness { 4 }, Thickness { 4 });
    // At thickness 0 the border brushes below paint nothing; they show once this resource is given
    // a width.
    writer.AddThemed<Thickness>("MenuBarItemBorderThickness", Thickness { 0 }, Thickness { 0 });
    FluentSolidBrushRows brushes(writer, context.palette.Accent);
    // The high byte is alpha, so 0x80 is about 50% and 0x4D about 30%. The Pressed and Selected
    // brushes have the same values, for background and border alike, so those two looks cannot be
    // told apart.
    brushes.Same("MenuBarBackground", 0x00FFFFFF);
    brushes.Same("MenuBarItemBackground", 0x00FFFFFF);
    brushes.Themed("MenuBarItemBackgroundPointerOver", 0x80F9F9F9, 0x15FFFFFF);
    brushes.Themed("MenuBarItemBackgroundPressed", 0x4DF9F9F9, 0x0DFFFFFF);
    brushes.Themed("MenuBarItemBackgroundSelected", 0x4DF9F9F9, 0x0DFFFFFF);
    brushes.Same("MenuBarItemBorderBrush", 0x00FFFFFF);
    brushes.Themed("MenuBarItemBorderBrushPointerOver", 0x29000000, 0x12FFFFFF);
    brushes.Themed("MenuBarItemBorderBrushPressed", 0x29000000, 0x1AFFFFFF);
    brushes.Themed("MenuBarItemBorderBrushSelected", 0x29000000, 0x1AFFFFFF);
    brushes.Themed("MenuBarItemForeground", 0xFF1B1B1B, 0xFFFFFFFF);
    brushes.Themed("MenuBarItemForegroundDisabled", 0x5C000000, 0x5CFFFFFF);
}

// A state of an entry: its pseudo-class and the suffix of its brushes.
struct MenuBarItemState {
    const char* pseudoClass;
    // Appended to MenuBarItemBackground and MenuBarItemBorderBrush to form two resource keys, so
    // both brushes must exist for each suffix used.
    const char* suffix;
};

// An entry both selected and open takes the open look, declared later; a
// disabled one goes back to the transparent rest look, declared last.
void AddMenuBarStyles(ThemePackage& target)
{
    StyleSheet& sheet = target.GetStyles();
    // Matches by style class as well as type, so these rules leave alone any MenuItem that does
    // not carry the class.
    const auto entry = [] { return Selector::OfType<MenuItem>().Class(std::string(MenuBarItem::StyleClass)); };
    sheet.AddRule(StyleRule(entry())
            .AddResourceSetter<BrushPtr>(TemplatedControl::ForegroundProperty(), FluentThemeResource("MenuBarItemForeground"))
            .AddResourceSetter<BrushPtr>(TemplatedControl::BackgroundProperty(), FluentThemeResource("MenuBarItemBackground"))
            .AddResourceSetter<BrushPtr>(TemplatedControl::BorderBrushProperty(), FluentThemeResource("MenuBarItemBorderBrush"))
            .AddResourceSetter<Thickness>(
                TemplatedControl::BorderThicknessProperty(), FluentThemeResource("MenuBarItemBorderThickness"))
            .AddResourceSetter<CornerRadius>(TemplatedControl::CornerRadiusProperty(), FluentThemeResource("ControlCornerRadius")));
    // The suffix is not always the state's name: a selected entry uses the hover brushes, and an
    // open one uses the Selected brushes. As later rows win, an entry pressed while selected ends
    // on MenuBarItemBackgroundPointerOver, and one pressed while open on
    // MenuBarItemBackgroundSelected.
    const MenuBarItemState states[] = {
        { "pointerover", "PointerOver" },
        { "pressed", "Pressed" },
        { "selected", "PointerOver" },
        { "open", "Selected" },
    };
    for (const MenuBarItemState& state : states) {
        sheet.AddRule(StyleRule(entry().PseudoClass(state.pseudoClass))
                .AddResourceSetter<BrushPtr>(TemplatedControl::BackgroundProperty(),
                    FluentThemeResource(std::string("MenuBarItemBackground") + state.suffix))
                .AddResourceSetter<BrushPtr>(TemplatedControl::BorderBrushProperty(),
                    FluentThemeResource(std::string("MenuBarItemBorderBrush") + state.suffix)));
    }
    // The rows above can still match a disabled entry, so background and border are set back here
    // too. This is the one state rule that changes the text colour.
    sheet.AddRule(StyleRule(entry().PseudoClass("disabled"))
            .AddResourceSetter<BrushPtr>(
                TemplatedControl::ForegroundProperty(), FluentThemeResource("MenuBarItemForegroundDisabled"))
            .AddResourceSetter<BrushPtr>(TemplatedControl::BackgroundProperty(), FluentThemeResource("MenuBarItemBackground"))
            .AddResourceSetter<BrushPtr>(TemplatedControl::BorderBrushProperty(), FluentThemeResource("MenuBarItemBorderBrush")));
}

std::shared_ptr<Visual> BuildMenuBarTemplate(MenuBar&, TemplateBuildContext& context)
{
    auto root = std::make_shared<Border>();
    auto items = std::make_shared<ItemsPresenter>();
    auto panel = std::make_shared<StackPanel>();
    root->AddClass("fluent-menubar-root");
    // Set directly on the border as a local value; the template does not bind the MenuBar's own
    // Background property.
    root->SetResourceReference<BrushPtr>(Border::BackgroundProperty(), FluentThemeResource("MenuBarBackground"), ValueSource::Local);
    context.AddTemplateBinding(Control::MinHeightProperty(), root, Control::MinHeightProperty());
    // The panel is built here and handed to the presenter below, and the bar's Spacing is bound to
    // it, so the gap between entries follows the control's property.
    context.AddTemplateBinding(ItemsControl::SpacingProperty(), panel, StackPanel::SpacingProperty());
    panel->SetOrientation(Orientation::Horizontal);
    items->SetItemsPanel(panel);
    root->SetChild(items);
    context.RegisterPart("PART_Root", root);
    context.RegisterPart("PART_ItemsPresenter", items);
    return root;
}

std::shared_ptr<Visual> BuildMenuBarItemTemplate(MenuItem&, TemplateBuildContext& context)
{
    auto root = std::make_shared<Border>();
    auto header = std::make_shared<ContentPresenter>();
    header->SetRecognizesAccessKey(true);
    // The entry's foreground reaches its text through the presenter, over
    // the theme-wide text rules.
    AddPresenterForegroundRules(*header);
    context.RegisterPart("PART_Root", root);
    context.RegisterPart("PART_HeaderPresenter", header);
    // These bindings bring the theme's padding and the rules' brushes to the border; without them
    // the state colours would stay on the MenuItem and not be drawn here.
    context.AddTemplateBinding(TemplatedControl::PaddingProperty(), root, Border::PaddingProperty());
    context.AddTemplateBinding(TemplatedControl::BackgroundProperty(), root, Border::BackgroundProperty());
    context.AddTemplateBinding(TemplatedControl::BorderBrushProperty(), root, Border::BorderBrushProperty());
    context.AddTemplateBinding(TemplatedControl::BorderThicknessProperty(), root, Border::BorderThicknessProperty());
    context.AddTemplateBinding(TemplatedControl::CornerRadiusProperty(), root, Border::CornerRadiusProperty());
    // The presenter shows the item's Header through its HeaderTemplate; this layout has no element
    // for other parts of a MenuItem.
    context.AddTemplateBinding(MenuItem::HeaderProperty(), header, ContentPresenter::ContentProperty());
    context.AddTemplateBinding(MenuItem::HeaderTemplateProperty(), header, ContentPresenter::ContentTemplateProperty());
    context.AddTemplateBinding(Control::HorizontalContentAlignmentProperty(), header,
        ContentPresenter::HorizontalContentAlignmentProperty());
    context.AddTemplateBinding(
        Control::VerticalContentAlignmentProperty(), header, ContentPresenter::VerticalContentAlignmentProperty());
    root->SetChild(header);
    return root;
}

std::shared_ptr<ControlTheme> MakeMenuBarTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(MenuBar));
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const MenuBar*>(&control) != nullptr; });
    theme->AddResourceSetter<double>(Control::MinHeightProperty(), FluentThemeResource("MenuBarHeight"));
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<MenuBar>::Create(&BuildMenuBarTemplate));
    return theme;
}

// A compact button rather than a flyout row: no 160 minimum width.
std::shared_ptr<ControlTheme> MakeMenuBarItemTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    // An entry is an ordinary MenuItem, so the theme targets that type and is told apart by its
    // key at registration.
    theme->SetTargetType(&typeid(MenuItem));
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const MenuItem*>(&control) != nullptr; });
    theme->AddResourceSetter<double>(Control::MinHeightProperty(), FluentThemeResource("MenuBarItemMinHeight"));
    theme->AddSetter<double>(Control::MinWidthProperty(), 0.0);
    theme->AddResourceSetter<Thickness>(Control::MarginProperty(), FluentThemeResource("MenuBarItemMargin"));
    theme->AddResourceSetter<Thickness>(TemplatedControl::PaddingProperty(), FluentThemeResource("MenuBarItemButtonPadding"));
    theme->AddSetter<HorizontalContentAlignment>(
        Control::HorizontalContentAlignmentProperty(), HorizontalContentAlignment::Center);
    theme->AddSetter<VerticalContentAlignment>(Control::VerticalContentAlignmentProperty(), VerticalContentAlignment::Center);
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<MenuItem>::Create(&BuildMenuBarItemTemplate));
    return theme;
}

} // namespace

void RegisterMenuBarThemes(const FluentThemeBuildContext& context)
{
    AddMenuBarResources(context);
    AddMenuBarStyles(context.target);
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(MenuBar)), MakeMenuBarTheme());
    // Stored under the entry key, not under typeid(MenuItem): keyed by type, it would be the theme
    // found for menu items in general.
    context.target.GetResources().AddControlTheme(MenuBarItem::ThemeKey(), MakeMenuBarItemTheme());
}

} // namespace Tovalin::Themes::Fluent
