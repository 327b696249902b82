#include "tovalin/text/TextCandidatePresenter.h"

#include <algorithm>
#include <stdexcept>
#include <typeinfo>
#include <utility>

namespace Tovalin {

TextCandidatePresenter::TextCandidatePresenter(TextCandidateEvent candidates, SelectionCallback onSelected)
    : m_candidates(std::move(candidates))
    , m_onSelected(std::move(onSelected))
{
}

TextCandidatePresenter::~TextCandidatePresenter() = default;

const ResourceKey<double>& TextCandidatePresenter::ItemHeightKey()
{
    static const ResourceKey<double> key("TextCandidateItemHeight");
    return key;
}

void TextCandidatePresenter::SelectCandidate(std::int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_candidates.candidates.size())
        throw std::out_of_range("Text candidate selection index is out of range.");
    if (!m_onSelected)
        return;
    // A copy, so that the callback may replace or destroy this presenter.
    const SelectionCallback callback = m_onSelected;
    callback(index);
}

TextCandidatePresenter::PageRange TextCandidatePresenter::GetVisiblePage(const TextCandidateEvent& candidates) noexcept
{
    const std::size_t count = candidates.candidates.size();
    const std::int64_t first = FirstVisibleIndex(candidates);
    const std::int64_t visible = VisibleCount(candidates);
    // A page asked for before the first candidate starts there and keeps its size.
    const std::int64_t start = std::max<std::int64_t>(first, 0);
    const std::size_t begin = std::min(static_cast<std::size_t>(start), count);
    std::size_t end = count;
    // 64-bit sums: start + visible of two 32-bit values may not fit in 32 bits.
    if (visible > 0)
        end = static_cast<std::size_t>(std::min<std::int64_t>(start + visible, static_cast<std::int64_t>(count)));
    return PageRange { begin, std::max(begin, end) };
}

std::string TextCandidatePresenter::GetItemText(const TextCandidate& candidate)
{
    if (candidate.second.empty())
        return candidate.first;
    std::string text;
    text.reserve(candidate.first.size() + 1 + candidate.second.size());
    text.append(candidate.first).append(1, ' ').append(candidate.second);
    return text;
}

Control::ControlThemeKey TextCandidatePresenter::GetStyleKey() const
{
    return ControlThemeKey::ForType(typeid(TextCandidatePresenter));
}

} // namespace Tovalin
