/*
 * Builds the board and fade menus, opens them in their flyouts and keeps the fade and visibility
 * buttons in step with the controller. Each opening makes new content: a row of compact toggles,
 * whose click handlers share one list of weak references to the items. A click writes the mode to
 * the controller and then sets the items' checks from what the controller reports, so the checks
 * follow the state and not the click. The fade menu also leaves a callback in the window, which
 * RefreshFadeButton runs when the mode moves while the menu is open.
 */
#include "app/toolbar/InkToolbarWindow.h"

#include "app/session/InkSessionController.h"
#include "app/ink/InkToolStyles.h"
#include "app/toolbar/InkToolbarIcons.h"

#include "tovalin/controls/PopupFlyoutBase.h"
#include "tovalin/library/buttons/ButtonBase.h"
#include "tovalin/rendering/PathIcon.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"
#include "tovalin/tree/Visual.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace Scrivlet {
namespace {

// The shortcut actions whose keys the fade and hide/show captions show.
constexpr std::uint8_t HideAction = 0;
constexpr std::uint8_t FadeAction = 14;

// The index is the numeric fade mode, so the order has to match the modes of MakeFadeModeIcon:
// mode 2 takes the medium caption here and the medium clock there.
constexpr std::array<std::string_view, 4> FadeModeKeys = {
    "scrivlet.tool.fade.off",
    "scrivlet.tool.fade.short",
    "scrivlet.tool.fade.medium",
    "scrivlet.tool.fade.long",
};

// Drawn for the 16 x 16 viewport that RefreshVisibilityButton passes, as is the crossed eye. The
// board icons use a viewport of 24, so a path taken from there would need that argument changed
// too.
constexpr std::string_view EyeIconData =
    "M2.98444 8.62471L2.98346 8.62815C2.91251 8.8948 2.63879 9.05404 2.37202 8.9833C1.94098 8.86907 2.01687 "
    "8.37186 2.01687 8.37186L2.03453 8.31047C2.03453 8.31047 2.06063 8.22636 2.08166 8.1653C2.12369 8.04329 "
    "2.18795 7.87274 2.27931 7.66977C2.46154 7.26493 2.75443 6.72477 3.19877 6.18295C4.09629 5.08851 5.60509 "
    "4 8.00017 4C10.3952 4 11.904 5.08851 12.8016 6.18295C13.2459 6.72477 13.5388 7.26493 13.721 "
    "7.66977C13.8124 7.87274 13.8766 8.04329 13.9187 8.1653C13.9397 8.22636 13.9552 8.27541 13.9658 "
    "8.31047C13.9711 8.328 13.9752 8.34204 13.9781 8.35236L13.9816 8.365L13.9827 8.36916L13.9832 "
    "8.37069L13.9835 8.37186C14.0542 8.63878 13.8952 8.91253 13.6283 8.9833C13.3618 9.05397 13.0885 8.89556 "
    "13.0172 8.62937L13.0169 8.62815L13.0159 8.62471L13.0085 8.5997C13.0014 8.57616 12.9898 8.53927 12.9732 "
    "8.49095C12.9399 8.39422 12.8866 8.25227 12.8091 8.08023C12.6538 7.73508 12.4041 7.27523 12.0283 "
    "6.81706C11.2857 5.9115 10.0445 5 8.00017 5C5.95584 5 4.71464 5.9115 3.97201 6.81706C3.59627 7.27523 "
    "3.34655 7.73508 3.19119 8.08023C3.11375 8.25227 3.06047 8.39422 3.02715 8.49095C3.01051 8.53927 2.9989 "
    "8.57616 2.99179 8.5997L2.98444 8.62471ZM8.00024 7C6.61953 7 5.50024 8.11929 5.50024 9.5C5.50024 10.8807 "
    "6.61953 12 8.00024 12C9.38096 12 10.5002 10.8807 10.5002 9.5C10.5002 8.11929 9.38096 7 8.00024 "
    "7ZM6.50024 9.5C6.50024 8.67157 7.17182 8 8.00024 8C8.82867 8 9.50024 8.67157 9.50024 9.5C9.50024 "
    "10.3284 8.82867 11 8.00024 11C7.17182 11 6.50024 10.3284 6.50024 9.5Z";
constexpr std::string_view CrossedEyeIconData =
    "M10.1196 10.8267L14.1464 14.8536C14.3417 15.0488 14.6583 15.0488 14.8536 14.8536C15.0488 14.6583 "
    "15.0488 14.3417 14.8536 14.1464L1.85355 1.14645C1.65829 0.951184 1.34171 0.951184 1.14645 "
    "1.14645C0.951184 1.34171 0.951184 1.65829 1.14645 1.85355L4.37624 5.08334C3.90117 5.4183 3.5126 5.80026 "
    "3.19877 6.18295C2.75443 6.72477 2.46154 7.26493 2.27931 7.66977C2.18795 7.87274 2.12369 8.04329 2.08166 "
    "8.1653C2.06063 8.22636 2.03453 8.31047 2.03453 8.31047L2.01687 8.37186C2.01687 8.37186 1.94098 8.86907 "
    "2.37202 8.9833C2.63879 9.05404 2.91251 8.8948 2.98346 8.62815L2.98444 8.62471L2.99179 8.5997C2.9989 "
    "8.57616 3.01051 8.53927 3.02715 8.49095C3.06047 8.39421 3.11375 8.25227 3.19119 8.08023C3.34655 7.73507 "
    "3.59627 7.27523 3.97201 6.81706C4.26363 6.46146 4.63213 6.10494 5.09595 5.80306L6.67356 7.38067C5.9688 "
    "7.82277 5.50024 8.60667 5.50024 9.5C5.50024 10.8807 6.61953 12 8.00024 12C8.89358 12 9.67747 11.5314 "
    "10.1196 10.8267ZM9.3807 10.0878C9.15205 10.6241 8.62005 11 8.00024 11C7.17182 11 6.50024 10.3284 "
    "6.50024 9.5C6.50024 8.88019 6.87616 8.34819 7.41244 8.11955L9.3807 10.0878ZM6.31962 4.19853L7.174 "
    "5.05291C7.43366 5.01852 7.70875 5 8.00017 5C10.0445 5 11.2857 5.9115 12.0283 6.81706C12.4041 7.27523 "
    "12.6538 7.73507 12.8091 8.08023C12.8866 8.25227 12.9399 8.39421 12.9732 8.49095C12.9898 8.53927 13.0014 "
    "8.57616 13.0085 8.5997L13.0159 8.62471L13.0169 8.62815L13.0172 8.62937C13.0885 8.89555 13.3618 9.05397 "
    "13.6283 8.9833C13.8952 8.91253 14.0542 8.63878 13.9835 8.37186L13.9832 8.37069L13.9827 8.36916L13.9816 "
    "8.365L13.9781 8.35236C13.9752 8.34204 13.9711 8.328 13.9658 8.31047C13.9552 8.27541 13.9397 8.22636 "
    "13.9187 8.1653C13.8766 8.04329 13.8124 7.87274 13.721 7.66977C13.5388 7.26493 13.2459 6.72477 12.8016 "
    "6.18295C11.904 5.0885 10.3952 4 8.00017 4C7.38264 4 6.82403 4.07236 6.31962 4.19853Z";

// One entry per menu item, in item order. The references are weak: the items of a replaced menu die with it,
// and every walk skips them.
struct MenuEntry {
    // The item's click handler owns the list, so a strong reference here would close a cycle
    // (item, handler, list, item) and keep a replaced menu alive.
    std::weak_ptr<Tovalin::CommandBarToggleButton> item;
    // The board or fade mode as a number; the check rule compares it with the controller's state.
    std::uint8_t value = 0;
};
using MenuEntries = std::vector<MenuEntry>;

// A mode past the table falls back to the off caption instead of reading beyond it: 3 gives the
// long key, 4 gives the off key.
std::string_view FadeModeKey(std::uint8_t mode)
{
    return mode < FadeModeKeys.size() ? FadeModeKeys[mode] : FadeModeKeys[0];
}

std::shared_ptr<Tovalin::PathIcon> MakeBoardIcon(std::uint8_t board)
{
    // An index into the toolbar item icons, so the menu draws the same whiteboard path as the
    // toolbar. It has to change if the order of those items does.
    constexpr std::size_t WhiteboardItem = 11;
    if (board == static_cast<std::uint8_t>(InkBoardMode::Blackboard))
        return MakePathIcon(BlackboardIconData, 24, 16);
    return MakePathIcon(ToolbarItemIconData(WhiteboardItem), 24, 16);
}

// Like MakeBoardIcon, treats each value other than Blackboard as the whiteboard, so icon and
// caption agree for the same value.
std::string_view BoardKey(std::uint8_t board)
{
    return board == static_cast<std::uint8_t>(InkBoardMode::Blackboard) ? "scrivlet.tool.blackboard"
                                                                        : "scrivlet.tool.whiteboard";
}

// Reads the mode from the controller at each call, so a handler must set the new mode before it
// applies this rule.
bool IsFadeItemChecked(InkSessionController& controller, std::uint8_t value)
{
    return value == static_cast<std::uint8_t>(controller.FadeMode());
}

// While no board shows, the item of the board that the board button would turn on is the checked one.
bool IsBoardItemChecked(InkSessionController& controller, std::uint8_t value)
{
    const auto board = static_cast<std::uint8_t>(controller.BoardMode());
    // boardStyle is compared with the item's InkBoardMode number, so both have to use the same
    // numbering. If it holds the Blackboard number while no board shows, the blackboard item is
    // checked.
    if (board == static_cast<std::uint8_t>(InkBoardMode::None))
        return value == controller.ToolStyles().boardStyle;
    return value == board;
}

// Sets the check of each live item, not just the one that changed. The toggles have no grouping of
// their own here, so this walk is what unchecks the former choice.
template <typename Rule>
void ApplyCheckRule(const MenuEntries& entries, const Rule& isChecked)
{
    for (const MenuEntry& entry : entries) {
        if (const std::shared_ptr<Tovalin::CommandBarToggleButton> item = entry.item.lock())
            item->SetIsChecked(isChecked(entry.value));
    }
}

// The label stays empty because the menus give an item its text through ApplyCaption. Minimum,
// maximum and explicit size are all 32, which keeps the item square whatever its icon measures.
std::shared_ptr<Tovalin::CommandBarToggleButton> MakeMenuItem(std::shared_ptr<Tovalin::PathIcon> icon)
{
    auto item = std::make_shared<Tovalin::CommandBarToggleButton>();
    item->SetIsCompact(true);
    item->SetLabel({});
    item->SetPadding({ 0, 0, 0, 0 });
    item->SetMinWidth(32);
    item->SetMinHeight(32);
    item->SetMaxWidth(32);
    item->SetMaxHeight(32);
    item->SetWidth(32);
    item->SetHeight(32);
    item->SetIcon(Tovalin::ContentValue(std::move(icon)));
    return item;
}

// The rounded acrylic strip that holds a menu's items.
std::shared_ptr<PointerOverAwareControl<Tovalin::Border>> MakeMenuSurface(std::shared_ptr<Tovalin::StackPanel> items)
{
    std::shared_ptr<PointerOverAwareControl<Tovalin::Border>> surface = MakePointerOverAwareBorder();
    // With 32 unit items and the row's spacing of 2, the two boards give a strip of 6 + 32 + 2 +
    // 32 + 6 = 78 by 4 + 32 + 4 = 40; the four fade modes give 146 by 40.
    surface->SetPadding({ 6, 4, 6, 4 });
    surface->SetCornerRadius({ 10, 10, 10, 10 });
    surface->SetResourceReference(Tovalin::Border::BackgroundProperty(),
        Tovalin::Themes::Fluent::FluentThemeResource("AcrylicBackgroundFillColorDefaultBrush"),
        Tovalin::ValueSource::Local);
    surface->SetChild(std::move(items));
    return surface;
}

std::shared_ptr<Tovalin::StackPanel> MakeMenuRow()
{
    auto row = std::make_shared<Tovalin::StackPanel>();
    row->SetOrientation(Tovalin::Orientation::Horizontal);
    row->SetSpacing(2);
    return row;
}

} // namespace

// Builds the whole menu anew from the controller's current state, so nothing has to be updated
// while the menu is closed. The handlers hold a plain pointer to the window, which must therefore
// outlive the items.
std::shared_ptr<Tovalin::Visual> InkToolbarWindow::CreateBoardMenu()
{
    std::shared_ptr<Tovalin::StackPanel> row = MakeMenuRow();
    auto entries = std::make_shared<MenuEntries>();
    // The order of this list is both the display order and the order of the entries.
    for (const InkBoardMode board : { InkBoardMode::Whiteboard, InkBoardMode::Blackboard }) {
        const auto value = static_cast<std::uint8_t>(board);
        std::shared_ptr<Tovalin::CommandBarToggleButton> item = MakeMenuItem(MakeBoardIcon(value));
        ApplyCaption(*item, BoardKey(value), NoShortcut);
        item->SetIsChecked(IsBoardItemChecked(m_controller, value));
        entries->push_back({ item, value });
        item->AddHandler(
            Tovalin::ButtonBase::ClickEvent(),
            [this, value, entries](Tovalin::LogicalObject&, Tovalin::RoutedEventArgs& args) {
                m_controller.SetBoardMode(static_cast<InkBoardMode>(value));
                // Runs after SetBoardMode because the rule reads the controller. It is also needed
                // when the board did not change: the click flips the toggle's own check, so
                // clicking the checked item would otherwise leave it unchecked.
                ApplyCheckRule(*entries, [this](std::uint8_t v) { return IsBoardItemChecked(m_controller, v); });
                args.SetHandled();
            },
            item.get(), Tovalin::RoutingStrategies::Direct | Tovalin::RoutingStrategies::Bubble, false);
        row->AddChild(item);
    }
    std::shared_ptr<PointerOverAwareControl<Tovalin::Border>> surface = MakeMenuSurface(row);
    if (m_boardFlyout)
        LinkFlyoutSurface(*surface, m_boardFlyout.get());
    return surface;
}

// Works like CreateBoardMenu, but also replaces m_fadeMenuRefresh, so the callback belongs to the
// menu built last.
std::shared_ptr<Tovalin::Visual> InkToolbarWindow::CreateFadeMenu()
{
    std::shared_ptr<Tovalin::StackPanel> row = MakeMenuRow();
    auto entries = std::make_shared<MenuEntries>();
    // An open menu follows fade changes made elsewhere (the fade button, a shortcut) through this.
    m_fadeMenuRefresh = [this, entries] {
        // The list is still empty when the callback is stored; sharing it lets the callback see
        // the entries added below. The window holds the list until the next fade menu is built,
        // even when the items are gone.
        ApplyCheckRule(*entries, [this](std::uint8_t v) { return IsFadeItemChecked(m_controller, v); });
    };
    for (const InkFadeMode mode : { InkFadeMode::Off, InkFadeMode::Short, InkFadeMode::Medium, InkFadeMode::Long }) {
        const auto value = static_cast<std::uint8_t>(mode);
        std::shared_ptr<Tovalin::CommandBarToggleButton> item = MakeMenuItem(MakeFadeModeIcon(value));
        ApplyCaption(*item, FadeModeKey(value), NoShortcut);
        item->SetIsChecked(IsFadeItemChecked(m_controller, value));
        entries->push_back({ item, value });
        item->AddHandler(
            Tovalin::ButtonBase::ClickEvent(),
            [this, value, entries](Tovalin::LogicalObject&, Tovalin::RoutedEventArgs& args) {
                m_controller.SetFadeMode(static_cast<InkFadeMode>(value));
                // m_fadeMenuRefresh does not make this redundant. Clicking the mode that is
                // already set leaves RefreshFadeButton with an unchanged mode, so it skips the
                // menu, and the toggle's own flip would stay.
                ApplyCheckRule(*entries, [this](std::uint8_t v) { return IsFadeItemChecked(m_controller, v); });
                args.SetHandled();
            },
            item.get(), Tovalin::RoutingStrategies::Direct | Tovalin::RoutingStrategies::Bubble, false);
        row->AddChild(item);
    }
    std::shared_ptr<PointerOverAwareControl<Tovalin::Border>> surface = MakeMenuSurface(row);
    if (m_fadeFlyout)
        LinkFlyoutSurface(*surface, m_fadeFlyout.get());
    return surface;
}

// Does nothing when the anchor or the annotations are hidden, when there is no flyout, or when the
// menu is already open. An open menu thus keeps its content and is not rebuilt under the pointer.
void InkToolbarWindow::OpenBoardMenu(Tovalin::Control& anchor)
{
    if (!anchor.GetIsVisible() || !m_controller.AnnotationsVisible() || !m_boardFlyout || m_boardFlyout->IsOpen())
        return;
    CloseFlyoutsExcept(m_boardFlyout.get());
    m_boardFlyout->SetLightDismissScopeElement(m_root.get());
    // Set before ShowAt, so the flyout opens with checks taken from the state at this moment and
    // not with those of the last opening.
    m_boardFlyout->SetContent(CreateBoardMenu());
    m_boardFlyout->ShowAt(anchor);
}

// Opens under the same conditions as OpenBoardMenu.
void InkToolbarWindow::OpenFadeMenu(Tovalin::Control& anchor)
{
    if (!anchor.GetIsVisible() || !m_controller.AnnotationsVisible() || !m_fadeFlyout || m_fadeFlyout->IsOpen())
        return;
    CloseFlyoutsExcept(m_fadeFlyout.get());
    m_fadeFlyout->SetLightDismissScopeElement(m_root.get());
    // Also swaps the refresh callback, so by the time the flyout shows, mode changes reach the new
    // items.
    m_fadeFlyout->SetContent(CreateFadeMenu());
    m_fadeFlyout->ShowAt(anchor);
}

// Safe to call often: going from mode 1 to 2 rebuilds the clock once, and a second call at mode 2
// only sets the caption again. It does nothing until the button exists.
void InkToolbarWindow::RefreshFadeButton()
{
    if (!m_fadeButton)
        return;
    const auto mode = static_cast<std::uint8_t>(m_controller.FadeMode());
    // The clock is rebuilt only when the mode moved; the caption follows shortcut and language changes every time.
    if (!m_fadeLookValid || mode != m_fadeLookMode) {
        m_fadeButton->SetIcon(Tovalin::ContentValue(MakeFadeModeIcon(mode)));
        m_fadeLookMode = mode;
        // Marks m_fadeLookMode as meaningful. Without the flag, a stored mode that happened to
        // equal the current one would leave the button without its clock on the first call.
        m_fadeLookValid = true;
        // A closed menu needs no update, since the next opening builds it from the controller.
        if (m_fadeFlyout && m_fadeFlyout->IsOpen() && m_fadeMenuRefresh)
            m_fadeMenuRefresh();
    }
    ApplyCaption(*m_fadeButton, FadeModeKey(mode), Shortcut(FadeAction));
}

// Checked means hidden. The icon shows the present state while the caption names what a click will
// do: with annotations visible the button is unchecked, with the open eye and the hide caption;
// with them hidden it is checked, with the crossed eye and the show caption.
void InkToolbarWindow::RefreshVisibilityButton()
{
    if (!m_visibilityToggle)
        return;
    const bool visible = m_controller.AnnotationsVisible();
    m_visibilityToggle->SetIsChecked(!visible);
    m_visibilityToggle->SetIcon(Tovalin::ContentValue(MakePathIcon(visible ? EyeIconData : CrossedEyeIconData, 16, 16)));
    ApplyCaption(*m_visibilityToggle, visible ? "scrivlet.tool.hide" : "scrivlet.tool.show", Shortcut(HideAction));
}

} // namespace Scrivlet
