#include "tovalin/text/TextCandidatePresenter.h"

#include <stdexcept>
#include <utility>

namespace Tovalin {

TextCandidatePresenter::TextCandidatePresenter(TextCandidateEvent candidates, SelectionCallback onSelect)
    : m_candidates(std::move(candidates))
    , m_onSelect(std::move(onSelect))
{
}

TextCandidatePresenter::~TextCandidatePresenter() = default;

void TextCandidatePresenter::SelectCandidate(std::int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_candidates.candidates.size())
        throw std::out_of_range("Text candidate selection index is out of range.");
    if (m_onSelect)
        m_onSelect(index);
}

const ResourceKey<double>& TextCandidatePresenter::ItemHeightKey()
{
    static const ResourceKey<double> key("TextCandidateItemHeight");
    return key;
}

Control::ControlThemeKey TextCandidatePresenter::GetStyleKey() const
{
    return ControlThemeKey::ForType(typeid(TextCandidatePresenter));
}

} // namespace Tovalin
