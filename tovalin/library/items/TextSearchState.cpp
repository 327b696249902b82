/*
 * Turns typed text into the index of the item to select. Process decides whether an input
 * continues the current burst, builds the prefix and hands it to the caller's finder, which may
 * run code that calls Reset. Reset bumps a generation counter, and Process compares that counter
 * after each finder call to notice the interruption. The free functions read an item's text, fetch
 * the burst timeout and reject control characters.
 */
#include "tovalin/library/items/TextSearchState.h"

#include "tovalin/controls/ContentControl.h"
#include "tovalin/controls/IHeadered.h"
#include "tovalin/platform/IPlatformSettings.h"
#include "tovalin/text/ITextInputHost.h"
#include "tovalin/input/TextInputMethodManager.h"
#include "tovalin/text/Utf8View.h"
#include "tovalin/tree/Visual.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace Tovalin {
namespace {

constexpr std::int64_t TextSearchNanosecondsPerMillisecond = 1'000'000;
constexpr std::int64_t TextSearchDefaultTimeoutMs = 1000;

// Steps to the next index and wraps to 0: with lastIndex 4, index 2 gives 3, while 4 and -1 both
// give 0.
std::int32_t TextSearchIndexAfter(std::int32_t index, std::int32_t lastIndex) noexcept
{
    return index < 0 || index >= lastIndex ? 0 : index + 1;
}

} // namespace

TextSearchState::TextSearchState(const SteadyClock& clock)
    : m_clock(&clock)
    , m_itemTextProvider(std::make_shared<ItemTextProvider>())
{
}

bool TextSearchState::ContinuesBurst(
    const TextSearchRequest& request, std::int64_t now, std::int64_t timeoutMs) const noexcept
{
    if (!m_active || request.Source != m_lastInputSource)
        return false;
    // Input timestamps, when both inputs carry one, measure the pause as the user made it.
    if (request.Timestamp != 0 && m_lastInputTimestamp != 0) {
        // A stamp that runs backwards cannot measure a pause, so it starts a new burst.
        if (request.Timestamp < m_lastInputTimestamp)
            return false;
        // Unsigned, so stamps far apart cannot overflow the difference.
        const auto pause
            = static_cast<std::uint64_t>(request.Timestamp) - static_cast<std::uint64_t>(m_lastInputTimestamp);
        // Converts the timeout to microseconds: 1000 ms allows a pause of up to 1,000,000,
        // inclusive.
        return pause <= static_cast<std::uint64_t>(timeoutMs) * 1000;
    }
    return now <= m_deadline;
}

TextSearchResult TextSearchState::Process(const TextSearchRequest& request, const TextSearchFinder& finder)
{
    const std::int64_t now = m_clock->NowNanoseconds();
    // The longest timeout, in milliseconds, for which the deadline computed at the end still fits
    // in 64 bits.
    const std::int64_t latest = (std::numeric_limits<std::int64_t>::max() - std::max<std::int64_t>(now, 0))
        / TextSearchNanosecondsPerMillisecond;
    const std::int64_t timeoutMs = std::clamp<std::int64_t>(request.TimeoutMs, 0, latest);

    const bool continues = ContinuesBurst(request, now, timeoutMs);
    // Only the whole prefix typed again counts as a repeat: "a" then "A" cycles, but "ab" then "a"
    // extends to "aba".
    const bool repeats = continues && Utf8View::EqualsIgnoreCase(m_prefix, request.Text);
    const bool extends = continues && !repeats;
    if (extends)
        m_prefix.append(request.Text);
    else
        m_prefix.assign(request.Text);

    const bool validStart = request.StartIndex >= 0 && request.StartIndex <= request.LastIndex;
    const std::int32_t indexAfter = TextSearchIndexAfter(request.StartIndex, request.LastIndex);
    // An extended prefix may still match the selected item, so its search begins there; a new or
    // repeated one begins just after it. With index 3 of 0 to 9 selected, that is 3 against 4. An
    // invalid selection begins at 0.
    std::int32_t start = 0;
    if (validStart)
        start = extends ? request.StartIndex : indexAfter;

    const std::uint64_t generation = m_generation;
    // The finder gets its own copy: a reset during the search releases the prefix.
    std::int32_t found = finder(std::string(m_prefix), start, generation);
    if (generation != m_generation)
        return { -1, true };
    // When the longer prefix matches nothing, the latest input is tried alone as a new prefix:
    // "ab" then "x" searches "abx", then "x".
    if (found < 0 && extends) {
        m_prefix.assign(request.Text);
        found = finder(std::string(m_prefix), indexAfter, generation);
        if (generation != m_generation)
            return { -1, true };
    }
    // Written after the last generation check, so a cancelled search cannot revive a burst that
    // Reset ended.
    m_active = true;
    m_lastInputTimestamp = request.Timestamp;
    m_lastInputSource = request.Source;
    // Counts from the time read on entry, so the time spent searching uses up part of the timeout.
    m_deadline = now + timeoutMs * TextSearchNanosecondsPerMillisecond;
    return { found, false };
}

void TextSearchState::Reset() noexcept
{
    // Swapping with a temporary also gives up the string's storage, which clear() need not do.
    std::string().swap(m_prefix);
    ++m_generation;
    m_deadline = 0;
    m_lastInputTimestamp = 0;
    m_lastInputSource = {};
    m_active = false;
}

namespace {

bool TextSearchMatchString(const ContentValue& value, const std::function<bool(std::string_view)>& predicate,
    bool& hadString)
{
    // hadString lets the caller tell a string that failed the predicate from a value that holds no
    // string.
    const std::string* text = value.GetData().TryUnbox<std::string>();
    hadString = text != nullptr;
    return text != nullptr && predicate(*text);
}

} // namespace

bool MatchItemText(
    const ContentValue& item, const ItemTextCallback& provider, const std::function<bool(std::string_view)>& predicate)
{
    if (provider) {
        // Kept in a local so that an owned string lives until the predicate returns.
        const ItemText text = provider(item);
        if (const auto* owned = std::get_if<std::string>(&text))
            return predicate(*owned);
        if (const auto* borrowed = std::get_if<std::string_view>(&text))
            return predicate(*borrowed);
        return false;
    }
    bool hadString = false;
    if (item.GetElement() == nullptr)
        return TextSearchMatchString(item, predicate, hadString);
    // Held across the calls: reading a header or content must not outlive the element.
    const std::shared_ptr<Visual> element = item.GetElement();
    if (const auto* headered = dynamic_cast<const IHeadered*>(element.get())) {
        // A string header settles the answer even when it does not match; the content is tried
        // only when the header holds no string.
        const bool matched = TextSearchMatchString(headered->GetHeader(), predicate, hadString);
        if (hadString)
            return matched;
    }
    if (const auto* content = dynamic_cast<const ContentControl*>(element.get()))
        return TextSearchMatchString(content->GetContent(), predicate, hadString);
    return false;
}

std::int64_t GetTypeAheadTimeout(const Visual& element)
{
    ITextInputHost* host = FindTextInputHost(&element);
    if (host == nullptr)
        return TextSearchDefaultTimeoutMs;
    const std::shared_ptr<IPlatformSettings> settings = host->GetPlatformSettings();
    if (settings == nullptr)
        return TextSearchDefaultTimeoutMs;
    // The second of the text hold timings (caret blink interval, then delay) is the type-ahead timeout.
    return settings->GetTextSettings().CaretBlinkDelay;
}

bool IsPrintableText(std::string_view text) noexcept
{
    // Bytes are compared as unsigned, so the bytes of multi-byte UTF-8 characters, all 128 or
    // above, pass. Empty text passes too.
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 32 || byte == 127;
    });
}

} // namespace Tovalin
