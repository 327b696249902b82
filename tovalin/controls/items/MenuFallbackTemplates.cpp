/*
 * Gives menu entries, the box around them and separators a plain look by writing property values
 * at a low priority. For an entry and for the box that value is a template: its build function
 * makes the visuals for one control, registers them under part names and, for an entry, binds the
 * icon and header presenters to the entry's properties. A separator needs no template and gets a
 * brush and a margin. Marks, gesture text and arrow are built hidden, and nothing here shows them
 * afterwards.
 */
#include "tovalin/controls/items/MenuFallbackTemplates.h"

#include "tovalin/controls/Border.h"
#include "tovalin/controls/ContentPresenter.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/items/ItemsPresenter.h"
#include "tovalin/controls/items/MenuFlyoutPresenter.h"
#include "tovalin/controls/items/MenuItem.h"
#include "tovalin/controls/items/MenuSeparator.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <memory>
#include <string>

namespace Tovalin {

namespace {

constexpr char kFallbackCheckMark[] = "\u2713";
constexpr char kFallbackRadioMark[] = "\u2022";
constexpr char kFallbackSubMenuArrow[] = "\u203a";
constexpr double kFallbackIconGap = 8.0;
constexpr double kFallbackCheckGap = 4.0;

// Beneath the control-theme layer, so a theme replaces it.
void SetMenuFallbackValue(PropertyObject& target, const PropertyBase& property, ValueBox value)
{
    target.SetValue(property, std::move(value), ValueSource::Presenter, ValueKind::Presenter, {});
}

std::shared_ptr<TextBlock> AddMenuItemGlyph(Grid& row, TemplateBuildContext& context, const char* part, std::string text,
    int column, Thickness margin = {})
{
    auto glyph = std::make_shared<TextBlock>();
    glyph->SetText(std::move(text));
    // Out of hit testing, so the pointer meets what lies behind the glyph and not the glyph
    // itself.
    glyph->SetIsHitTestVisible(false);
    // Hidden until code that finds the registered part shows it.
    glyph->SetIsVisible(false);
    glyph->SetVerticalAlignment(VerticalAlignment::Center);
    glyph->SetMargin(margin);
    Grid::SetColumn(*glyph, column);
    row.AddChild(glyph);
    context.RegisterPart(part, glyph);
    return glyph;
}

// A row: check or radio mark, icon, header, gesture text, submenu arrow.
std::shared_ptr<Visual> BuildMenuItemRow(MenuItem&, TemplateBuildContext& context)
{
    using Fallback = MenuFallbackTemplates;
    auto row = std::make_shared<Grid>();
    row->SetMargin(Thickness { Fallback::HorizontalPadding, Fallback::VerticalPadding, Fallback::HorizontalPadding,
        Fallback::VerticalPadding });
    // With the margins above and below, a row takes at least 16 + 2 * 4 = 24.
    row->SetMinHeight(Fallback::ColumnWidth);
    // The first two columns have fixed widths, so headers line up from row to row whether or not
    // an entry has a mark or an icon.
    row->AddColumnDefinition(GridDefinition(GridLength(Fallback::ColumnWidth)));
    // 16 + 4 + 8 = 28: the icon's width plus the left and right margins it gets below. The sum and
    // those margins must change together, or the icon no longer fits its column.
    row->AddColumnDefinition(GridDefinition(GridLength(Fallback::ColumnWidth + kFallbackCheckGap + kFallbackIconGap)));
    // The header takes the width left over, which pushes the gesture text and the arrow to the
    // right edge. Each row is a grid of its own, so the two automatic columns are sized per row.
    row->AddColumnDefinition(GridDefinition(GridLength::Star(1)));
    row->AddColumnDefinition(GridDefinition(GridLength::Auto()));
    row->AddColumnDefinition(GridDefinition(GridLength::Auto()));
    context.RegisterPart("PART_Root", row);

    AddMenuItemGlyph(*row, context, "PART_CheckGlyph", kFallbackCheckMark, 0);
    // Shares column 0 with the check mark, so showing both at once would draw one over the other.
    AddMenuItemGlyph(*row, context, "PART_RadioGlyph", kFallbackRadioMark, 0);

    auto icon = std::make_shared<ContentPresenter>();
    icon->SetIsHitTestVisible(false);
    icon->SetWidth(Fallback::ColumnWidth);
    icon->SetHeight(Fallback::ColumnWidth);
    icon->SetMargin(Thickness { kFallbackCheckGap, 0, kFallbackIconGap, 0 });
    icon->SetVerticalAlignment(VerticalAlignment::Center);
    Grid::SetColumn(*icon, 1);
    row->AddChild(icon);
    context.RegisterPart("PART_IconPresenter", icon);
    // The binding carries the entry's icon into the presenter, so the build step needs no look at
    // the entry itself.
    context.AddTemplateBinding(MenuItem::IconProperty(), icon, ContentPresenter::ContentProperty());

    auto header = std::make_shared<ContentPresenter>();
    header->SetIsHitTestVisible(false);
    header->SetVerticalAlignment(VerticalAlignment::Center);
    Grid::SetColumn(*header, 2);
    row->AddChild(header);
    context.RegisterPart("PART_HeaderPresenter", header);
    context.AddTemplateBinding(MenuItem::HeaderProperty(), header, ContentPresenter::ContentProperty());
    context.AddTemplateBinding(MenuItem::HeaderTemplateProperty(), header, ContentPresenter::ContentTemplateProperty());

    // Starts without text. The gap of 24 is the glyph's own left margin, so it belongs to this
    // column and not to the header's.
    AddMenuItemGlyph(*row, context, "PART_InputGestureText", std::string {}, 3, Thickness { Fallback::GestureGap, 0, 0, 0 });
    AddMenuItemGlyph(*row, context, "PART_SubMenuGlyph", kFallbackSubMenuArrow, 4, Thickness { kFallbackIconGap, 0, 0, 0 });
    return row;
}

std::shared_ptr<Visual> BuildMenuPresenterBox(MenuFlyoutPresenter&, TemplateBuildContext& context)
{
    auto box = std::make_shared<Border>();
    constexpr double padding = MenuFallbackTemplates::ItemsPadding;
    box->SetPadding(Thickness { padding, padding, padding, padding });
    auto items = std::make_shared<ItemsPresenter>();
    box->SetChild(items);
    context.RegisterPart("PART_ItemsPresenter", items);
    return box;
}

} // namespace

void MenuFallbackTemplates::Apply(MenuItem& item)
{
    // Made on the first call and shared by every entry after that. Only the template is shared:
    // the build function makes a new row each time it runs.
    static const std::shared_ptr<IControlTemplate> look = ControlTemplate<MenuItem>::Create(&BuildMenuItemRow);
    SetMenuFallbackValue(item, TemplatedControl::TemplateProperty(), ValueBox::Box(look));
}

void MenuFallbackTemplates::Apply(MenuFlyoutPresenter& presenter)
{
    // One shared template again, kept apart from the entries' because it is typed for the
    // presenter.
    static const std::shared_ptr<IControlTemplate> look
        = ControlTemplate<MenuFlyoutPresenter>::Create(&BuildMenuPresenterBox);
    SetMenuFallbackValue(presenter, TemplatedControl::TemplateProperty(), ValueBox::Box(look));
}

// A grey between any foreground and background, so the line shows on light
// and dark menus alike.
void MenuFallbackTemplates::Apply(MenuSeparator& separator)
{
    // An alpha of 0x80 is about half, so the line comes out near 191 over white and near 64 over
    // black. The one brush serves all separators.
    static const std::shared_ptr<Brush> line = SolidColorBrush::Create(Color::FromArgb(0x80, 0x80, 0x80, 0x80));
    SetMenuFallbackValue(separator, Border::BackgroundProperty(), ValueBox::Box(line));
    // Leaves 4 above and 4 below the line; the line's own thickness is not set here.
    SetMenuFallbackValue(separator, Control::MarginProperty(),
        ValueBox::Box(Thickness { 0, SeparatorMargin, 0, SeparatorMargin }));
}

} // namespace Tovalin
