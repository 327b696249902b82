#pragma once

#include "tovalin/properties/ContentValue.h"
#include "tovalin/runtime/SteadyClock.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace Tovalin {

class Visual;

// What an item-text callback yields for an item: nothing, an owned text, or a
// view of text that outlives the call.
using ItemText = std::variant<std::monostate, std::string, std::string_view>;
using ItemTextCallback = std::function<ItemText(const ContentValue&)>;

// Replaces the default text of items when it holds a callback.
struct ItemTextProvider {
    ItemTextCallback Callback;
};

// One text input handed to the type-ahead search.
struct TextSearchRequest {
    std::string_view Text;
    // Microseconds; 0 when the input carries none.
    std::int64_t Timestamp = 0;
    // An input continues a burst only when it comes from the same source.
    std::array<std::uint64_t, 2> Source {};
    std::int64_t TimeoutMs = 1000;
    // The selected index.
    std::int32_t StartIndex = -1;
    // The item count minus 1, or -1 without items.
    std::int32_t LastIndex = -1;
};

struct TextSearchResult {
    std::int32_t Index = -1;
    // The state was reset while the search ran; nothing is to be selected.
    bool Cancelled = false;
};

// Takes a prefix, a start index and a generation; returns the matching index or -1.
using TextSearchFinder = std::function<std::int32_t(std::string_view, std::int32_t, std::uint64_t)>;

// The type-ahead state of one selecting control: characters typed in quick
// succession from one source extend a prefix, a repeated prefix cycles
// through its matches, and a pause longer than the timeout starts over.
class TextSearchState {
public:
    explicit TextSearchState(const SteadyClock& clock = SteadyClock::System());

    TextSearchResult Process(const TextSearchRequest& request, const TextSearchFinder& finder);
    // Ends the burst and abandons a search in progress.
    void Reset() noexcept;

    const std::string& GetPrefix() const noexcept { return m_prefix; }
    std::uint64_t GetGeneration() const noexcept { return m_generation; }
    bool IsActive() const noexcept { return m_active; }
    const std::shared_ptr<ItemTextProvider>& GetItemTextProvider() const noexcept { return m_itemTextProvider; }

private:
    bool ContinuesBurst(const TextSearchRequest& request, std::int64_t now, std::int64_t timeoutMs) const noexcept;

    const SteadyClock* m_clock;
    std::shared_ptr<ItemTextProvider> m_itemTextProvider;
    std::string m_prefix;
    // Steady-clock nanoseconds.
    std::int64_t m_deadline = 0;
    // Microseconds.
    std::int64_t m_lastInputTimestamp = 0;
    std::array<std::uint64_t, 2> m_lastInputSource {};
    std::uint64_t m_generation = 0;
    bool m_active = false;
};

// Whether the item's text satisfies the predicate. A provider callback, when
// given, is the only source of text; otherwise a string item, the string
// header of a headered element or the string content of a content control.
bool MatchItemText(
    const ContentValue& item, const ItemTextCallback& provider, const std::function<bool(std::string_view)>& predicate);

// The burst timeout in milliseconds from the platform settings of the
// element's window; 1000 without them.
std::int64_t GetTypeAheadTimeout(const Visual& element);

// False for text holding a control character (below 32, or 127).
bool IsPrintableText(std::string_view text) noexcept;

} // namespace Tovalin
