/*
 * Holds a line's text, runs and caret stops behind shared pointers and finds the caret x of an
 * offset. Readers get a shared empty vector where a pointer is null, while the Mutable accessors
 * first split off a private copy. GetCaretX picks one of three searches by two public flags. After
 * SetShapingAside the text, runs and stops read as empty until RestoreShaping takes them from the
 * line formatted again.
 */
#include "tovalin/text/FormattedLineContent.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace Tovalin {
namespace {

const std::vector<TextShapedRun>& EmptyLineRuns()
{
    static const std::vector<TextShapedRun> empty;
    return empty;
}

const std::vector<TextCaretStop>& EmptyLineCaretStops()
{
    static const std::vector<TextCaretStop> empty;
    return empty;
}

// A vector only this content holds; shared ones are copied first.
template <typename T>
std::vector<T>& MakeLineVectorPrivate(std::shared_ptr<const std::vector<T>>& pointer)
{
    // A null pointer gets a new empty vector to fill. The result stays private only until this
    // content is copied, so it has to be fetched again before changes that follow a copy.
    if (!pointer || pointer.use_count() > 1) {
        auto copy = pointer ? std::make_shared<std::vector<T>>(*pointer) : std::make_shared<std::vector<T>>();
        pointer = copy;
        return *copy;
    }
    // Every vector stored here was made without const.
    return const_cast<std::vector<T>&>(*pointer);
}

} // namespace

std::string_view FormattedLineContent::Text() const noexcept
{
    // The view points into this object or its shared string, so it must not outlive either or a
    // change of the text.
    if (m_sharedText)
        return *m_sharedText;
    return std::string_view(m_inlineText.data(), m_inlineLength);
}

void FormattedLineContent::SetText(std::string_view text)
{
    if (text.size() <= InlineTextCapacity) {
        // Text() prefers the shared string whenever one is set, so it has to go before the inline
        // bytes count.
        m_sharedText.reset();
        // An empty view may carry a null pointer, which memcpy must not get even for zero bytes.
        if (!text.empty())
            std::memcpy(m_inlineText.data(), text.data(), text.size());
        m_inlineLength = static_cast<std::uint8_t>(text.size());
        return;
    }
    m_inlineLength = 0;
    m_sharedText = std::make_shared<const std::string>(text);
}

const std::vector<TextShapedRun>& FormattedLineContent::ShapedRuns() const noexcept
{
    return m_runs ? *m_runs : EmptyLineRuns();
}

const std::vector<TextCaretStop>& FormattedLineContent::CaretStops() const noexcept
{
    return m_caretStops ? *m_caretStops : EmptyLineCaretStops();
}

std::vector<TextShapedRun>& FormattedLineContent::MutableShapedRuns()
{
    return MakeLineVectorPrivate(m_runs);
}

std::vector<TextCaretStop>& FormattedLineContent::MutableCaretStops()
{
    return MakeLineVectorPrivate(m_caretStops);
}

void FormattedLineContent::SetShapingAside() noexcept
{
    static std::atomic<std::uint64_t> lastKey { 0 };
    // The first key is 1, which leaves 0 for content never set aside. Relaxed order is enough
    // because only uniqueness counts.
    m_setAsideKey = lastKey.fetch_add(1, std::memory_order_relaxed) + 1;
    m_inlineLength = 0;
    m_sharedText.reset();
    m_runs.reset();
    m_caretStops.reset();
    m_shapingSetAside = true;
}

void FormattedLineContent::RestoreShaping(const FormattedLineContent& shaped)
{
    // The flags are not taken over, so shaped has to fit usesRunClusters and
    // caretStopsOrderedByOffset as they stand here.
    m_inlineText = shaped.m_inlineText;
    m_inlineLength = shaped.m_inlineLength;
    m_sharedText = shaped.m_sharedText;
    m_runs = shaped.m_runs;
    m_caretStops = shaped.m_caretStops;
    m_shapingSetAside = false;
}

double FormattedLineContent::GetCaretX(std::uint64_t offset, bool leading) const noexcept
{
    if (usesRunClusters)
        return CaretXFromRuns(offset);
    if (caretStopsOrderedByOffset)
        return CaretXFromOrderedStops(offset, leading);
    return CaretXFromUnorderedStops(offset, leading);
}

double FormattedLineContent::CaretXFromRuns(std::uint64_t offset) const noexcept
{
    const auto& runs = ShapedRuns();
    for (const TextShapedRun& run : runs) {
        // Ending the search here relies on runs listed by ascending Start.
        if (run.Start > offset)
            break;
        // A run's end counts as inside it: with runs 0 to 5 and 5 to 9, offset 5 is answered by
        // the first.
        if (offset > run.Start + run.Length)
            continue;
        const std::uint64_t relative = offset - run.Start;
        const auto& clusters = run.CaretStops;
        const auto found = std::lower_bound(clusters.begin(), clusters.end(), relative,
            [](const RunCaretStop& cluster, std::uint64_t value) { return cluster.offset < value; });
        if (found != clusters.end() && found->offset == relative)
            return run.x + found->x;
        if (found == clusters.begin())
            return run.x;
        // Between cluster starts the caret takes the right edge of the cluster before: with starts
        // at 0 and 3, relative offset 2 gives the right edge of the cluster at 0.
        const RunCaretStop& before = *(found - 1);
        return run.x + before.x + before.width;
    }
    if (runs.empty() || runs.back().CaretStops.empty())
        return 0.0;
    const TextShapedRun& last = runs.back();
    return last.x + last.CaretStops.back().x + last.CaretStops.back().width;
}

double FormattedLineContent::CaretXFromOrderedStops(std::uint64_t offset, bool leading) const noexcept
{
    const auto& stops = CaretStops();
    const auto found = std::lower_bound(stops.begin(), stops.end(), offset,
        [](const TextCaretStop& stop, std::uint64_t value) { return stop.offset < value; });
    // Without an exact stop the nearest lower one answers: with stops at 0, 2 and 5, offset 3
    // finds 5 and steps back to 2.
    if (found == stops.end() || found->offset != offset)
        return found == stops.begin() ? 0.0 : (found - 1)->x;
    const std::uint8_t wanted = leading ? 1 : 0;
    for (auto it = found; it != stops.end() && it->offset == offset; ++it) {
        if (it->isLeading == wanted)
            return it->x;
    }
    // Only the other side exists at this offset, so its x serves for both values of leading.
    return found->x;
}

double FormattedLineContent::CaretXFromUnorderedStops(std::uint64_t offset, bool leading) const noexcept
{
    const std::uint8_t wanted = leading ? 1 : 0;
    const TextCaretStop* exact = nullptr;
    const TextCaretStop* below = nullptr;
    for (const TextCaretStop& stop : CaretStops()) {
        if (stop.offset == offset) {
            if (stop.isLeading == wanted)
                return stop.x;
            // Kept as a fallback while the scan goes on, since the wanted side may still follow.
            exact = &stop;
        } else if (stop.offset < offset && (below == nullptr || stop.offset > below->offset)) {
            below = &stop;
        }
    }
    if (exact != nullptr)
        return exact->x;
    return below != nullptr ? below->x : 0.0;
}

} // namespace Tovalin
