/*
 * Shows two popups for a text window: a context menu built from m_model, and a candidate list for
 * an input method. Each flyout is created on first use and then reused. m_candidates holds both
 * the list and its selection; the presenter is rebuilt from it after a change and reports a pick
 * back through SelectCandidate. That method sends the pick to the input backend if the session
 * still matches, then hides the list.
 */
#include "tovalin/text/TextPopupController.h"

#include "tovalin/controls/Flyout.h"
#include "tovalin/controls/MenuFlyout.h"
#include "tovalin/library/items/MenuItem.h"
#include "tovalin/input/ITextInputMethodBackend.h"
#include "tovalin/properties/ValueBox.h"
#include "tovalin/text/ITextPopupWindow.h"
#include "tovalin/text/TextCandidatePresenter.h"
#include "tovalin/input/TextInputMethodManager.h"
#include "tovalin/input/RoutedCommands.h"
#include "tovalin/tree/RoutedEventArgs.h"
#include "tovalin/tree/Visual.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Tovalin {

namespace {

// The candidate record's generic fields, by what they mean here.
constexpr std::uint16_t CandidateSelectionCapability = 0x200;

bool CandidatesOpen(const TextCandidateEvent& e) { return e.flags[0]; }
bool CandidatesHorizontal(const TextCandidateEvent& e) { return e.flags[1]; }
std::int32_t& CandidateSelectedIndex(TextCandidateEvent& e) { return e.values[0]; }
std::int32_t CandidateSelectedIndex(const TextCandidateEvent& e) { return e.values[0]; }
std::int32_t CandidateFallbackIndex(const TextCandidateEvent& e) { return e.values[1]; }
std::int32_t CandidatePageSize(const TextCandidateEvent& e) { return e.values[2]; }
// The second point holds the width and height of the caret, not its opposite corner.
Rect CandidateCaret(const TextCandidateEvent& e)
{
    return Rect { e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y };
}

// The empty state: no list, nothing selected, no caret.
TextCandidateEvent EmptyCandidateState()
{
    TextCandidateEvent state;
    // -1 means no selection; 0 would name the first candidate.
    CandidateSelectedIndex(state) = -1;
    return state;
}

std::shared_ptr<RoutedCommand> TextMenuCommand(TextContextMenuCommand command)
{
    switch (command) {
    case TextContextMenuCommand::Copy:
        return RoutedCommands::Copy();
    case TextContextMenuCommand::Cut:
        return RoutedCommands::Cut();
    case TextContextMenuCommand::Paste:
        return RoutedCommands::Paste();
    case TextContextMenuCommand::SelectAll:
        return RoutedCommands::SelectAll();
    }
    // Reached only by a value outside the four cases; the menu entry then gets a null command.
    return nullptr;
}

} // namespace

// Both pointers are borrowed, and the window must outlive the controller. A null textInput is
// allowed: picks then close the list without being sent.
TextPopupController::TextPopupController(ITextPopupWindow& window, TextInputMethodManager* textInput)
    : m_window(&window)
    , m_textInput(textInput)
    , m_candidates(EmptyCandidateState())
{
}

// The subscriptions go first, so that hiding the menu runs no click handler
// into a half-destroyed controller.
TextPopupController::~TextPopupController()
{
    m_clickSubscriptions.clear();
    m_menuFlyout.reset();
    m_candidateFlyout.reset();
    m_model.Reset();
}

// An open flyout shown again for the same element stays where it is; the
// text popups follow the caret, so an open one is moved instead.
void TextPopupController::ShowFlyoutAt(PopupFlyoutBase& flyout, Point point)
{
    if (flyout.GetIsOpen()) {
        flyout.GetPopup()->SetPlacementPoint(point);
        return;
    }
    flyout.ShowAt(m_window->GetPopupVisual(), point);
}

// ---- Context menu ----

bool TextPopupController::OpenContextMenu(ITextContextMenuClient* client, Point point)
{
    // The model is opened first, because BuildMenuItems reads its client and entries.
    m_model.Open(client, point);
    if (m_menuFlyout == nullptr)
        m_menuFlyout = std::make_shared<MenuFlyout>();
    BuildMenuItems();
    ShowFlyoutAt(*m_menuFlyout, point);
    m_window->RequestFrame(FrameUrgency);
    return true;
}

// Executing a command belongs to the entry and the command; the click only
// closes the menu.
void TextPopupController::BuildMenuItems()
{
    // The items are made anew for each opening, so the subscriptions of the previous set are
    // dropped here instead of piling up.
    m_clickSubscriptions.clear();
    // A client that is not a LogicalObject gives a null target.
    auto* target = dynamic_cast<LogicalObject*>(m_model.GetClient());
    std::vector<ContentValue> items;
    items.reserve(m_model.GetItems().size());
    for (const TextContextMenuItem& entry : m_model.GetItems()) {
        auto item = std::make_shared<MenuItem>();
        item->SetHeaderText(entry.header);
        item->SetIsEnabled(entry.isEnabled);
        item->SetCommand(TextMenuCommand(entry.command));
        item->SetCommandTarget(target);
        // The handler captures a bare this, so the subscription must not outlive the controller;
        // keeping it in m_clickSubscriptions lets the destructor end it first.
        m_clickSubscriptions.push_back(item->SubscribeHandler(
            MenuItem::ClickEvent(), [this](LogicalObject&, RoutedEventArgs&) { OnMenuItemClicked(); }, nullptr,
            RoutingStrategies::Direct | RoutingStrategies::Bubble));
        items.emplace_back(std::static_pointer_cast<Visual>(item));
    }
    m_menuFlyout->SetItems(std::move(items));
}

void TextPopupController::OnMenuItemClicked()
{
    m_model.Reset();
    if (m_menuFlyout != nullptr)
        m_menuFlyout->TryHide();
    m_window->RequestFrame(FrameUrgency);
}

void TextPopupController::CloseContextMenu()
{
    // The model and the flyout can be open one without the other, so both are checked. With both
    // closed, no frame is requested.
    const bool flyoutOpen = m_menuFlyout != nullptr && m_menuFlyout->GetIsOpen();
    if (!m_model.IsOpen() && !flyoutOpen)
        return;
    m_model.Reset();
    if (m_menuFlyout != nullptr)
        m_menuFlyout->TryHide();
    m_window->RequestFrame(FrameUrgency);
}

// ---- Candidate list ----

std::int32_t TextPopupController::GetSelectedCandidateIndex() const noexcept
{
    return CandidateSelectedIndex(m_candidates);
}

void TextPopupController::ShowCandidates(const TextCandidateEvent& candidates)
{
    if (!CandidatesOpen(candidates) || candidates.candidates.empty()) {
        // Cleared here as well, because HideCandidates returns early when the flyout is not open
        // and would leave the old list in place.
        m_candidates = EmptyCandidateState();
        HideCandidates();
        return;
    }
    m_candidates = candidates;
    const std::int32_t selected = CandidateSelectedIndex(m_candidates);
    // A selection outside the list is replaced: with 5 candidates and a selection of 7, a fallback
    // of 2 selects 2, and a fallback of -1 selects 0.
    if (selected < 0 || static_cast<std::size_t>(selected) >= CandidateCount()) {
        const std::int32_t fallback = CandidateFallbackIndex(m_candidates);
        CandidateSelectedIndex(m_candidates) = fallback >= 1 ? fallback : 0;
    }
    if (m_candidateFlyout == nullptr)
        m_candidateFlyout = std::make_shared<Flyout>();
    // Content and placement are both worked out from m_candidates, so it has to be complete by
    // now.
    PresentCandidates();
    ShowFlyoutAt(*m_candidateFlyout, GetCandidatePlacement());
    m_window->RequestFrame(FrameUrgency);
}

// A new presenter for every change: the presenter holds no selection of its
// own.
void TextPopupController::PresentCandidates()
{
    m_candidateFlyout->SetContent(std::make_shared<TextCandidatePresenter>(
        m_candidates, [this](std::int32_t index) { SelectCandidate(index); }));
}

// Estimates the height of the list and puts it below the caret if it fits there, otherwise above.
// If neither side has room, it goes below.
Point TextPopupController::GetCandidatePlacement() const
{
    double itemHeight = 0.0;
    ValueBox value;
    // Without a double resource under this key the height stays 0, and only the caret and the
    // margin decide the side.
    if (m_window->GetPopupVisual().TryFindResource(TextCandidatePresenter::ItemHeightKey(), &typeid(double), value)
        == ResourceLookupStatus::Found) {
        if (const double* height = value.TryUnbox<double>())
            itemHeight = *height;
    }
    const auto count = static_cast<std::int64_t>(CandidateCount());
    const std::int32_t pageSize = CandidatePageSize(m_candidates);
    // A page size of 5 with 9 candidates gives 5 rows; a page size of 0 or 12 gives all 9. A
    // horizontal list counts as one row.
    const std::int64_t rows = pageSize > 0 && pageSize < count ? pageSize : count;
    const double popupHeight
        = CandidatesHorizontal(m_candidates) ? itemHeight : itemHeight * static_cast<double>(std::max<std::int64_t>(rows, 1));

    const Rect caret = CandidateCaret(m_candidates);
    const Point below { caret.x, caret.y + caret.height };
    const Rect content = m_window->GetClientContentRect();
    // Without a finite height there is no bottom edge to run into.
    if (!std::isfinite(content.height))
        return below;
    const double bottom = content.y + content.height;
    if (below.y + popupHeight + CandidateEdgeMargin <= bottom)
        return below;
    // With a caret at y 560, 20 high, content from 0 to 600 and 5 rows of 30, the list would run
    // from 580 to 730, so its top goes to 410 if the margin allows.
    const double aboveY = caret.y - popupHeight;
    if (aboveY >= content.y + CandidateEdgeMargin)
        return Point { caret.x, aboveY };
    return below;
}

bool TextPopupController::HandleCandidateKey(Key key)
{
    // False tells the caller that the key was not used, as when no list is open.
    if (m_candidateFlyout == nullptr || !m_candidateFlyout->GetIsOpen() || CandidateCount() == 0)
        return false;
    switch (key) {
    case Key::Enter:
    case Key::Space:
        SelectCandidate(CandidateSelectedIndex(m_candidates));
        return true;
    case Key::Left:
    case Key::Up:
        MoveCandidateSelection(-1);
        return true;
    case Key::Right:
    case Key::Down:
        MoveCandidateSelection(1);
        return true;
    default:
        return false;
    }
}

void TextPopupController::MoveCandidateSelection(std::int32_t delta)
{
    const auto count = static_cast<std::int64_t>(CandidateCount());
    if (count == 0)
        return;
    std::int64_t current = CandidateSelectedIndex(m_candidates);
    // From an invalid selection, a step forward lands on the first candidate and a step back on
    // the last.
    if (current < 0 || current >= count)
        current = delta > 0 ? -1 : 0;
    // Adding count keeps the left side from going negative, so the selection wraps: with 5
    // candidates, -1 from 0 gives 4, and +1 from 4 gives 0.
    CandidateSelectedIndex(m_candidates) = static_cast<std::int32_t>((count + current + delta) % count);
    if (m_candidateFlyout != nullptr)
        PresentCandidates();
    m_window->RequestFrame(FrameUrgency);
}

void TextPopupController::SelectCandidate(std::int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= CandidateCount())
        return;
    CandidateSelectedIndex(m_candidates) = index;
    const TextInputSessionId session = m_candidates.sessionId;
    // A pick goes only to the session that supplied the list; if that session has ended or
    // changed, the list just closes.
    if (session != 0 && m_textInput != nullptr && session == m_textInput->GetSessionId()) {
        ITextInputMethodBackend* backend = m_textInput->GetBackend();
        // A backend without the selection capability is not called.
        if (backend != nullptr && (backend->GetCapabilities() & CandidateSelectionCapability) != 0)
            backend->SelectCandidate(session, index);
    }
    HideCandidates();
}

void TextPopupController::HideCandidates()
{
    // With the flyout already closed, m_candidates is left as it is and no frame is requested.
    if (m_candidateFlyout == nullptr || !m_candidateFlyout->GetIsOpen())
        return;
    m_candidateFlyout->TryHide();
    m_candidates = EmptyCandidateState();
    m_window->RequestFrame(FrameUrgency);
}

} // namespace Tovalin
