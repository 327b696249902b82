#pragma once

#include "tovalin/controls/TemplatedControl.h"
#include "tovalin/input/RawInputRecords.h"
#include "tovalin/styling/ResourceKey.h"

#include <cstdint>
#include <functional>

namespace Tovalin {

// Shows one input-method candidate list and reports the candidate the user
// picks; its control template builds the rows.
class TextCandidatePresenter : public TemplatedControl {
public:
    using SelectionCallback = std::function<void(std::int32_t index)>;

    TextCandidatePresenter(TextCandidateEvent candidates, SelectionCallback onSelect);
    ~TextCandidatePresenter() override;

    const TextCandidateEvent& GetCandidates() const noexcept { return m_candidates; }
    // Throws std::out_of_range for an index outside the list.
    void SelectCandidate(std::int32_t index);

    static const ResourceKey<double>& ItemHeightKey();

protected:
    ControlThemeKey GetStyleKey() const override;

private:
    TextCandidateEvent m_candidates;
    SelectionCallback m_onSelect;
};

} // namespace Tovalin
