/*
 * Lays out, draws and invokes one menu entry, and draws the line of a separator. The entry owns
 * three text blocks made in its constructor; the setters change their text or visibility, and the
 * layout places them and the icon in columns. Pointer presses and releases reach the entry through
 * handlers registered once for the class, which feed its click tracker. A completed click raises
 * the routed event first and then runs the command.
 */
#include "tovalin/controls/items/MenuItem.h"

#include "tovalin/text/TextBlock.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/input/CommandRouting.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/rendering/DrawingContext.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace Tovalin {

namespace {

constexpr char kMenuCheckMark[] = "\u2713";
constexpr double kMenuColumnGap = 4.0;
constexpr double kMenuIconGap = 8.0;

std::shared_ptr<TextBlock> MakeMenuItemText(MenuItem& item, std::string text, bool visible)
{
    auto block = std::make_shared<TextBlock>();
    block->SetText(std::move(text));
    block->SetIsHitTestVisible(false);
    block->SetIsVisible(visible);
    item.AddVisualChild(block);
    return block;
}

Size MeasureMenuPart(Visual* part)
{
    if (part == nullptr)
        return Size {};
    // Measured without limits, so a part reports its natural size and long text is not wrapped or
    // cut to the row.
    constexpr double unlimited = std::numeric_limits<double>::infinity();
    part->Measure(Size { unlimited, unlimited });
    // A hidden part is still measured but counts as empty, so it adds nothing to the row.
    return part->GetIsVisible() ? part->GetDesiredSize() : Size {};
}

} // namespace

MenuItem::MenuItem()
{
    RegisterClassHandlers();
    // The three blocks are made here once and not replaced, which is why the other methods use
    // them without a null check.
    m_checkMark = MakeMenuItemText(*this, kMenuCheckMark, false);
    m_header = MakeMenuItemText(*this, std::string {}, true);
    m_gestureText = MakeMenuItemText(*this, std::string {}, false);
}

MenuItem::~MenuItem() = default;

RoutedEvent<MenuItem, RoutedEventArgs>* MenuItem::ClickEvent()
{
    static auto* const event = RoutedEvent<MenuItem, RoutedEventArgs>::Register("MenuItem.Click", RoutingStrategies::Bubble);
    return event;
}

std::string MenuItem::GetHeaderText() const { return m_header->GetText(); }

void MenuItem::SetHeaderText(std::string text) { m_header->SetText(std::move(text)); }

void MenuItem::SetIcon(ContentValue icon)
{
    if (icon == m_icon)
        return;
    // The old icon is removed only while it is still a child of this entry; it may have been given
    // to another parent since.
    if (const std::shared_ptr<Visual>& old = m_icon.GetElement(); old != nullptr && old->GetVisualParent() == this)
        RemoveVisualChild(old);
    m_icon = std::move(icon);
    // An icon value without an element is stored, but adds no child and draws nothing.
    if (const std::shared_ptr<Visual>& element = m_icon.GetElement())
        AddVisualChild(element);
    InvalidateMeasure();
}

void MenuItem::SetToggleType(std::int32_t toggleType)
{
    m_toggleType = toggleType;
    UpdateCheckMark();
}

void MenuItem::SetIsChecked(bool checked)
{
    m_isChecked = checked;
    SetPseudoClass("checked", checked);
    UpdateCheckMark();
}

void MenuItem::UpdateCheckMark()
{
    // Both conditions count: an entry checked under another toggle type keeps its state, and the
    // mark appears once the type becomes 1.
    m_checkMark->SetIsVisible(m_toggleType == CheckToggleType && m_isChecked);
}

void MenuItem::SetInputGesture(KeyGesture gesture)
{
    m_inputGesture = std::move(gesture);
    m_gestureText->SetText(m_inputGesture.IsEmpty() ? std::string {} : m_inputGesture.ToString());
    m_gestureText->SetIsVisible(!m_inputGesture.IsEmpty());
}

// The command runs after the click handlers, which close the menu first;
// the entry stays alive for the call even when they drop it.
void MenuItem::RaiseClick()
{
    const std::shared_ptr<LogicalObject> self = weak_from_this().lock();
    RoutedEventArgs args;
    RaiseEvent(ClickEvent(), args);
    // Read after the event, so a command that a click handler sets or clears is the one that
    // counts. The local copy keeps it alive while it runs.
    const std::shared_ptr<ICommand> command = m_command;
    if (command == nullptr)
        return;
    LogicalObject* target = GetCommandTarget();
    // Without a target, or once the target has died, the entry itself is the target.
    ExecuteCommand(command, m_commandParameter, target != nullptr ? target : this);
}

// ---- Layout: check column, icon column, header, shortcut ----

Size MenuItem::MeasureOverride(Size)
{
    // The sizes of mark and icon are dropped because their columns have fixed widths, but the
    // mark's desired size is needed again when arranging.
    MeasureMenuPart(m_checkMark.get());
    MeasureMenuPart(m_icon.GetElement().get());
    const Size header = MeasureMenuPart(m_header.get());
    const Size gesture = MeasureMenuPart(m_gestureText.get());
    // The fixed part is 16 + 32 + 4 + 8 = 60. A header 50 wide makes 110, and a gesture text 40
    // wide adds 24 + 40 for 174.
    double width = 2 * HorizontalPadding + 2 * ColumnWidth + kMenuColumnGap + kMenuIconGap + header.width;
    if (gesture.width > 0)
        width += GestureGap + gesture.width;
    const double height = std::max({ ColumnWidth, header.height, gesture.height }) + 2 * VerticalPadding;
    return Size { width, height };
}

void MenuItem::ArrangeOverride(const Rect& finalRect)
{
    const double rowHeight = std::max(0.0, finalRect.height - 2 * VerticalPadding);
    // Centres a part between the vertical paddings: in a row height of 18, a part 14 high starts
    // at 4 + 2 = 6. A part taller than the row starts at the padding and runs over below.
    const auto centred = [&](double x, Size size) {
        return Rect { x, VerticalPadding + std::max(0.0, (rowHeight - size.height) / 2), size.width, size.height };
    };
    // The icon starts at 8 + 16 + 4 = 28 and the header at 28 + 16 + 8 = 52, the same sums the
    // measured width is built from.
    const double iconLeft = HorizontalPadding + ColumnWidth + kMenuColumnGap;
    m_checkMark->Arrange(centred(HorizontalPadding, m_checkMark->GetDesiredSize()));
    if (const std::shared_ptr<Visual>& icon = m_icon.GetElement())
        icon->Arrange(centred(iconLeft, Size { ColumnWidth, ColumnWidth }));
    m_header->Arrange(centred(iconLeft + ColumnWidth + kMenuIconGap, m_header->GetDesiredSize()));
    const Size gesture = m_gestureText->GetDesiredSize();
    // Set against the right edge: in a width of 174, a text 40 wide starts at 126, 24 after a
    // header that ends at 102.
    m_gestureText->Arrange(centred(std::max(0.0, finalRect.width - HorizontalPadding - gesture.width), gesture));
}

Control::ControlThemeKey MenuItem::GetStyleKey() const { return ControlThemeKey::ForType(typeid(MenuItem)); }

// ---- Invocation ----

void MenuItem::RegisterClassHandlers()
{
    // The initialiser of the static runs once, for the first entry built; registering per entry
    // would run the handlers several times for one click.
    static const bool registered = [] {
        Visual::PointerPressedEvent()->RegisterClassHandler<MenuItem>(
            [](MenuItem& item, PointerEventArgs& args) { item.m_click.OnPressed(args, item.ComputeIsEffectivelyEnabled()); },
            RoutingStrategies::Bubble);
        // An entry with a submenu opens it instead of clicking.
        Visual::PointerReleasedEvent()->RegisterClassHandler<MenuItem>(
            [](MenuItem& item, PointerEventArgs& args) {
                // The tracker is asked first, so it also sees the release on an entry with a
                // submenu and can end its press.
                if (item.m_click.OnReleased(args, item) && !item.HasSubItems())
                    item.RaiseClick();
            },
            RoutingStrategies::Bubble);
        return true;
    }();
    (void)registered;
}

// ---- Separator ----

MenuSeparator::MenuSeparator() { SetIsFocusable(false); }

MenuSeparator::~MenuSeparator() = default;

// Asks for no width, so a separator does not widen the menu and takes the width it is given.
Size MenuSeparator::MeasureOverride(Size) { return Size { 0, SeparatorHeight }; }

void MenuSeparator::Render(DrawingContext& context)
{
    const std::shared_ptr<Brush> brush = TextElement::GetForeground(*this);
    const Rect bounds = GetLocalBounds();
    if (brush == nullptr || bounds.width <= 0)
        return;
    // At a height of 9 the line lies at floor(4.5) = 4, with 4 free above and below. Rounding down
    // keeps it off half units.
    context.FillRectangle(Rect { bounds.x, bounds.y + std::floor(bounds.height / 2), bounds.width, 1 }, brush);
}

Control::ControlThemeKey MenuSeparator::GetStyleKey() const
{
    return ControlThemeKey::ForType(typeid(MenuSeparator));
}

} // namespace Tovalin
