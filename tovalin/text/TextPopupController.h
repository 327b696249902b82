#pragma once

#include "tovalin/input/KeyGesture.h"
#include "tovalin/input/RawInputRecords.h"
#include "tovalin/properties/Point.h"
#include "tovalin/runtime/Subscription.h"
#include "tovalin/text/TextContextMenuModel.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Tovalin {

class Flyout;
class ITextPopupWindow;
class MenuFlyout;
class PopupFlyoutBase;
class TextInputMethodManager;

// The two popups text editing shows outside the text control: the input
// method's candidate list, placed at the caret, and the text context menu
// with Cut, Copy, Paste and Select All. One per window.
class TextPopupController {
public:
    // A frame the popups need soon.
    static constexpr std::int32_t FrameUrgency = 2;
    // Space kept between a candidate list and the window's edge.
    static constexpr double CandidateEdgeMargin = 4.0;

    TextPopupController(ITextPopupWindow& window, TextInputMethodManager* textInput);
    ~TextPopupController();
    TextPopupController(const TextPopupController&) = delete;
    TextPopupController& operator=(const TextPopupController&) = delete;

    // The point is in window coordinates; always true.
    bool OpenContextMenu(ITextContextMenuClient* client, Point point);
    void CloseContextMenu();

    // Shows, updates or hides the candidate list.
    void ShowCandidates(const TextCandidateEvent& candidates);
    void HideCandidates();
    // Whether the open candidate list used the key.
    bool HandleCandidateKey(Key key);
    void SelectCandidate(std::int32_t index);
    void MoveCandidateSelection(std::int32_t delta);
    Point GetCandidatePlacement() const;

    const TextContextMenuModel& GetContextMenuModel() const noexcept { return m_model; }
    const std::shared_ptr<MenuFlyout>& GetContextMenuFlyout() const noexcept { return m_menuFlyout; }
    const std::shared_ptr<Flyout>& GetCandidateFlyout() const noexcept { return m_candidateFlyout; }
    // The candidate list last shown, with its selected index.
    const TextCandidateEvent& GetCandidateState() const noexcept { return m_candidates; }
    std::int32_t GetSelectedCandidateIndex() const noexcept;

private:
    void BuildMenuItems();
    void OnMenuItemClicked();
    void PresentCandidates();
    void ShowFlyoutAt(PopupFlyoutBase& flyout, Point point);
    std::size_t CandidateCount() const noexcept { return m_candidates.candidates.size(); }

    ITextPopupWindow* m_window;
    TextInputMethodManager* m_textInput;
    TextContextMenuModel m_model;
    std::shared_ptr<MenuFlyout> m_menuFlyout;
    std::vector<Subscription> m_clickSubscriptions;
    std::shared_ptr<Flyout> m_candidateFlyout;
    TextCandidateEvent m_candidates;
};

} // namespace Tovalin
