/*
 * Turns typed text into a selection. OnTextInput filters the event, packs it into a request and
 * hands it to the control's text search state, which calls back into FindTextSearchMatch with a
 * prefix, a start index and a generation. The matcher goes once around the items from that start,
 * and the index that comes back is selected and scrolled into view. The search state is created on
 * first use, and its generation together with the items view's version tells a running match that
 * it has been overtaken.
 */
#include "tovalin/library/items/SelectingItemsControl.h"

#include "tovalin/library/items/ItemsSourceView.h"
#include "tovalin/library/items/TextSearchState.h"
#include "tovalin/input/TextInputEventArgs.h"
#include "tovalin/text/Utf8View.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

namespace Tovalin {
namespace {

// With at most 2^31 items the highest index is 2147483647, which still fits an int.
constexpr std::int64_t SelectingTextSearchIndexLimit = std::int64_t { 1 } << 31;

} // namespace

void SelectingItemsControl::OnTextInput(TextInputEventArgs& args)
{
    if (args.IsHandled() || !ComputeIsEffectivelyEnabled() || !GetIsTextSearchEnabled())
        return;
    const std::string& text = args.GetText();
    if (text.empty() || !IsPrintableText(text))
        return;
    // Text typed into an element inside a container (a text box) is that element's.
    if (args.GetSource() != this) {
        // The source is a raw pointer, so it is held alive through the cast and the lookup; an
        // expired one is ignored like a source that is no container.
        const std::shared_ptr<void> alive = args.GetSourceLifetime().lock();
        const auto* source = dynamic_cast<const Visual*>(args.GetSource());
        if (alive == nullptr || source == nullptr || IndexFromContainer(*source) < 0)
            return;
    }

    TextSearchRequest request;
    request.Text = text;
    request.Timestamp = args.GetTimestamp();
    request.Source = { static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(args.GetDeviceHandle())),
        args.GetDeviceId() };
    request.TimeoutMs = GetTypeAheadTimeout(*this);
    request.StartIndex = GetSelectedIndex();
    // Cut before the cast, so a huge count cannot wrap; an empty view gives -1.
    request.LastIndex = static_cast<std::int32_t>(
        std::min<std::uint64_t>(GetItemsView().GetCount(), std::numeric_limits<std::int32_t>::max())) - 1;

    const TextSearchResult result = EnsureTextSearchState().Process(request,
        [this](std::string_view prefix, std::int32_t start, std::uint64_t generation) {
            return FindTextSearchMatch(prefix, start, generation);
        });
    if (!result.Cancelled && result.Index >= 0) {
        SelectIndex(result.Index);
        ScrollSelectionIntoView();
    }
    // Reached with or without a match, so text that passed the filters above is consumed here.
    args.SetHandled();
}

TextSearchState& SelectingItemsControl::EnsureTextSearchState()
{
    // The process clock: a window's clock could end before the control does.
    if (m_textSearch == nullptr)
        m_textSearch = std::make_unique<TextSearchState>();
    return *m_textSearch;
}

int SelectingItemsControl::FindTextSearchMatch(std::string_view prefix, int start, std::uint64_t generation)
{
    if (prefix.empty())
        return -1;
    ItemsSourceView& view = GetItemsView();
    const auto count = static_cast<std::int64_t>(std::min<std::uint64_t>(view.GetCount(), SelectingTextSearchIndexLimit));
    if (count == 0)
        return -1;
    const std::uint64_t version = view.GetVersion();
    // A negative start begins at 0 and one past the end wraps: start 7 of 5 items begins at 2 and
    // visits 2, 3, 4, 0, 1.
    const std::int64_t first = start < 0 ? 0 : start % count;
    const ItemTextCallback provider = GetItemTextProvider();
    // Reading an item or its text can run code that starts another search or changes the items,
    // after which the indices of this walk mean nothing.
    const auto stillSearching = [&] {
        return m_textSearch != nullptr && m_textSearch->GetGeneration() == generation && view.GetVersion() == version;
    };
    const auto startsWithPrefix = [prefix](std::string_view text) { return Utf8View::StartsWithIgnoreCase(text, prefix); };

    for (std::int64_t i = 0; i < count && stillSearching(); ++i) {
        // The sum can come close to 2^32, so it is formed in 64 bits and narrowed only after the
        // modulo.
        const auto index = static_cast<int>((first + i) % count);
        if (!IsValidIndex(index))
            continue;
        const ContentValue item = view.GetAt(static_cast<std::uint64_t>(index));
        if (view.GetVersion() != version)
            return -1;
        // Only a realised container or an element item is asked; the search makes no container.
        std::shared_ptr<Visual> shown = ContainerFromIndex(static_cast<std::uint64_t>(index));
        if (shown == nullptr)
            shown = item.GetElement();
        // Disabled and hidden controls are passed over; an item with no control to ask still takes
        // part.
        if (const auto* control = dynamic_cast<const Control*>(shown.get())) {
            if (!control->ComputeIsEffectivelyEnabled() || !control->GetIsVisible())
                continue;
        }
        const bool matched = MatchItemText(item, provider, startsWithPrefix);
        // Checked before the match is used, so a result found for an outdated search is dropped.
        if (!stillSearching())
            return -1;
        if (matched)
            return index;
    }
    return -1;
}

ItemTextCallback SelectingItemsControl::GetItemTextProvider() const
{
    if (m_textSearch == nullptr || m_textSearch->GetItemTextProvider() == nullptr)
        return {};
    return m_textSearch->GetItemTextProvider()->Callback;
}

} // namespace Tovalin
