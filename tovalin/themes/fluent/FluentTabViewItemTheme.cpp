/*
 * Gives TabViewItem its resources and control theme: a tab with a header text and a close button
 * in one rounded border. The theme's state rules change the item's background and opacity, and
 * template bindings carry the background, radius and padding to the root border. No style sheet
 * rules or root class are needed for that, so the look of a state can be read from the theme
 * alone. The resources written here cover sizes and spacing; the brushes come from shared theme
 * keys.
 */
#include "tovalin/themes/fluent/FluentTabViewItemTheme.h"

#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/items/TabViewItem.h"
#include "tovalin/presentation/WindowChrome.h"
#include "tovalin/rendering/PathGeometry.h"
#include "tovalin/rendering/Shape.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/FluentSolidBrushes.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"

#include <memory>
#include <typeinfo>
#include <utility>

namespace Tovalin::Themes::Fluent {
namespace {

using TabViewItemBrushPtr = std::shared_ptr<Brush>;

void AddTabViewItemResources(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    // At this minimum a closable tab leaves 32 units for its header: 80 less the padding of 12 and
    // 4, the close button's 24 and the header margin of 8.
    writer.Add<double>("TabViewItemMinWidth", 80.0);
    writer.Add<double>("TabViewItemMaxWidth", 240.0);
    // Less the vertical padding of 4 and 4 this leaves 28, enough for the close button's 24.
    writer.Add<double>("TabViewItemMinHeight", 36.0);
    // The right side is narrower than the left because the close button stands there, and its
    // glyph brings space of its own.
    writer.AddThemed<Thickness>("TabViewItemPadding", Thickness { 12, 4, 4, 4 }, Thickness { 12, 4, 4, 4 });
    writer.AddThemed<Thickness>("TabViewItemHeaderMargin", Thickness { 0, 0, 8, 0 }, Thickness { 0, 0, 8, 0 });
    // Rounded at the top only: the tab stands on the content below it.
    writer.AddThemed<CornerRadius>("TabViewItemCornerRadius", CornerRadius { 7, 7, 0, 0 }, CornerRadius { 7, 7, 0, 0 });
    writer.Add<double>("TabViewItemCloseButtonSize", 24.0);
    // Centred in the 24 unit button, the glyph has 7 units free on each side.
    writer.Add<double>("TabViewItemCloseGlyphSize", 10.0);
}

std::shared_ptr<Visual> BuildTabViewItemTemplate(TabViewItem&, TemplateBuildContext& context)
{
    auto root = std::make_shared<Border>();
    auto layout = std::make_shared<Grid>();
    auto presenter = std::make_shared<ContentPresenter>();
    auto closeButton = std::make_shared<Button>();
    auto glyph = std::make_shared<Path>();

    // The header takes the width that the close button leaves, so a long header is held to its own
    // column and does not push the button out of the tab.
    layout->AddColumnDefinition(GridDefinition(GridLength::Star(1)));
    layout->AddColumnDefinition(GridDefinition(GridLength::Auto()));
    presenter->SetRecognizesAccessKey(true);
    presenter->SetVerticalAlignment(VerticalAlignment::Center);
    presenter->SetResourceReference<Thickness>(
        Control::MarginProperty(), FluentThemeResource("TabViewItemHeaderMargin"), ValueSource::Local);
    // Two separate strokes make the cross, from (2,2) to (8,8) and from (8,2) to (2,8), which
    // leaves a margin of 2 in the 10 by 10 box.
    glyph->SetData(std::make_shared<PathGeometry>(PathGeometry::ParseSvg("M 2 2 L 8 8 M 8 2 L 2 8", Rect { 0, 0, 10, 10 })));
    glyph->SetResourceReference<double>(
        Control::WidthProperty(), FluentThemeResource("TabViewItemCloseGlyphSize"), ValueSource::Local);
    glyph->SetResourceReference<double>(
        Control::HeightProperty(), FluentThemeResource("TabViewItemCloseGlyphSize"), ValueSource::Local);
    glyph->SetResourceReference<TabViewItemBrushPtr>(
        Shape::StrokeProperty(), FluentThemeResource("TextFillColorPrimary"), ValueSource::Local);
    // A transparent fill, so that the cross consists of its stroke alone.
    glyph->SetFill(FluentSolidBrush(0x00000000));
    glyph->SetStrokeThickness(1.1);
    glyph->SetStretch(Stretch::Uniform);
    // Clicks on the cross go to the button around it.
    glyph->SetIsHitTestVisible(false);
    // Uses the icon button theme, with the size and padding overridden below for this small
    // button.
    closeButton->SetControlThemeKey(Button::IconThemeKey());
    closeButton->SetContent(ContentValue(std::static_pointer_cast<Visual>(glyph)));
    closeButton->SetResourceReference<double>(
        Control::WidthProperty(), FluentThemeResource("TabViewItemCloseButtonSize"), ValueSource::Local);
    closeButton->SetResourceReference<double>(
        Control::HeightProperty(), FluentThemeResource("TabViewItemCloseButtonSize"), ValueSource::Local);
    closeButton->SetPadding(Thickness { 0 });
    // The presenter sets no column and so stays in the first, the star column.
    Grid::SetColumn(*closeButton, 1);
    // Tab and close button stay clickable where the tab row lies in a client-drawn caption.
    WindowChrome::SetRole(*root, WindowChromeRole::Client);
    // The button gets the role for itself as well as the root around it.
    WindowChrome::SetRole(*closeButton, WindowChromeRole::Client);

    context.RegisterPart("PART_Root", root);
    context.RegisterPart("PART_HeaderPresenter", presenter);
    context.RegisterPart("PART_CloseButton", closeButton);
    context.AddTemplateBinding(HeaderedSelectorItem::HeaderProperty(), presenter, ContentPresenter::ContentProperty());
    context.AddTemplateBinding(
        HeaderedSelectorItem::HeaderTemplateProperty(), presenter, ContentPresenter::ContentTemplateProperty());
    // A tab that is not closable hides the button through this binding, with no rule or extra
    // template for the case.
    context.AddTemplateBinding(TabViewItem::IsClosableProperty(), closeButton, Visual::IsVisibleProperty());
    // This binding makes the theme's background rules visible: they set the item's brush, and the
    // border paints it.
    context.AddTemplateBinding(TemplatedControl::BackgroundProperty(), root, Border::BackgroundProperty());
    context.AddTemplateBinding(TemplatedControl::CornerRadiusProperty(), root, Border::CornerRadiusProperty());
    // The padding sits on the root, so it insets the header and the close button alike.
    context.AddTemplateBinding(TemplatedControl::PaddingProperty(), root, Border::PaddingProperty());

    layout->AddChild(presenter);
    layout->AddChild(closeButton);
    root->SetChild(layout);
    return root;
}

std::shared_ptr<ControlTheme> MakeTabViewItemTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(TabViewItem));
    // Classes derived from TabViewItem are accepted too.
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const TabViewItem*>(&control) != nullptr; });
    // Minimum and maximum bound the tab's width between 80 and 240 by default, whatever the length
    // of its header.
    theme->AddResourceSetter<double>(Control::MinWidthProperty(), FluentThemeResource("TabViewItemMinWidth"));
    theme->AddResourceSetter<double>(Control::MaxWidthProperty(), FluentThemeResource("TabViewItemMaxWidth"));
    theme->AddResourceSetter<double>(Control::MinHeightProperty(), FluentThemeResource("TabViewItemMinHeight"));
    theme->AddResourceSetter<Thickness>(TemplatedControl::PaddingProperty(), FluentThemeResource("TabViewItemPadding"));
    theme->AddResourceSetter<CornerRadius>(
        TemplatedControl::CornerRadiusProperty(), FluentThemeResource("TabViewItemCornerRadius"));
    theme->AddSetter<HorizontalContentAlignment>(
        Control::HorizontalContentAlignmentProperty(), HorizontalContentAlignment::Stretch);
    theme->AddSetter<VerticalContentAlignment>(Control::VerticalContentAlignmentProperty(), VerticalContentAlignment::Center);
    // The resting fill. This brush key and those in the rules below are not written by
    // AddTabViewItemResources, so the surrounding theme has to define them.
    theme->AddResourceSetter<TabViewItemBrushPtr>(
        TemplatedControl::BackgroundProperty(), FluentThemeResource("SubtleFillColorTransparent"));
    // Selected follows pointer over, so a selected tab keeps its fill under the pointer.
    theme->AddRule(StyleRule(Selector::OfType<TabViewItem>().PseudoClass("pointerover"))
            .AddResourceSetter<TabViewItemBrushPtr>(
                TemplatedControl::BackgroundProperty(), FluentThemeResource("SubtleFillColorSecondary")));
    theme->AddRule(StyleRule(Selector::OfType<TabViewItem>().PseudoClass("selected"))
            .AddResourceSetter<TabViewItemBrushPtr>(
                TemplatedControl::BackgroundProperty(), FluentThemeResource("LayerFillColorDefault")));
    // Sets opacity only, so a dragged tab keeps the fill of its other states while it fades.
    theme->AddRule(StyleRule(Selector::OfType<TabViewItem>().PseudoClass("dragging"))
            .AddSetter<double>(Visual::OpacityProperty(), 0.65));
    // Last of the background rules, so the drop target is marked even when it is selected or under
    // the pointer: such a tab shows SubtleFillColorTertiary.
    theme->AddRule(StyleRule(Selector::OfType<TabViewItem>().PseudoClass("reordertarget"))
            .AddResourceSetter<TabViewItemBrushPtr>(
                TemplatedControl::BackgroundProperty(), FluentThemeResource("SubtleFillColorTertiary")));
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<TabViewItem>::Create(&BuildTabViewItemTemplate));
    return theme;
}

} // namespace

// The theme is filed under the TabViewItem type, apart from the one for TabStripItem, so changes
// to either do not carry over to the other.
void RegisterTabViewItemTheme(const FluentThemeBuildContext& context)
{
    AddTabViewItemResources(context);
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(TabViewItem)), MakeTabViewItemTheme());
}

} // namespace Tovalin::Themes::Fluent
