#pragma once

#include "tovalin/controls/TemplatedControl.h"
#include "tovalin/input/RawInputRecords.h"
#include "tovalin/properties/ResourceKey.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace Tovalin {

// Shows one snapshot of an input method's candidate list and reports the
// candidate the user picks. The list's visuals come from the control theme of
// this type; the presenter keeps no selection of its own, so a new selection
// reaches the screen as a new presenter made from an updated list.
class TextCandidatePresenter : public TemplatedControl {
public:
    using SelectionCallback = std::function<void(std::int32_t)>;

    // The moved-from event is left with an empty candidate list.
    TextCandidatePresenter(TextCandidateEvent candidates, SelectionCallback onSelected);
    ~TextCandidatePresenter() override;

    const TextCandidateEvent& GetCandidates() const noexcept { return m_candidates; }
    // Throws std::out_of_range for an index outside the list; an empty
    // callback accepts every valid index and does nothing.
    void SelectCandidate(std::int32_t index);

    static const ResourceKey<double>& ItemHeightKey();

    // How the list's fields read: flags are (is open, is horizontal), values
    // (selected, first visible, visible count).
    static bool IsOpen(const TextCandidateEvent& candidates) noexcept { return candidates.flags[0]; }
    static bool IsHorizontal(const TextCandidateEvent& candidates) noexcept { return candidates.flags[1]; }
    static std::int32_t SelectedIndex(const TextCandidateEvent& candidates) noexcept { return candidates.values[0]; }
    static std::int32_t FirstVisibleIndex(const TextCandidateEvent& candidates) noexcept { return candidates.values[1]; }
    static std::int32_t VisibleCount(const TextCandidateEvent& candidates) noexcept { return candidates.values[2]; }

    // The candidates of the visible page: [begin, end).
    struct PageRange {
        std::size_t begin = 0;
        std::size_t end = 0;
    };
    static PageRange GetVisiblePage(const TextCandidateEvent& candidates) noexcept;
    // The item's text: the candidate, then a space and its annotation when it has one.
    static std::string GetItemText(const TextCandidate& candidate);

protected:
    ControlThemeKey GetStyleKey() const override;

private:
    TextCandidateEvent m_candidates;
    SelectionCallback m_onSelected;
};

} // namespace Tovalin
