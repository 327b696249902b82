/*
 * Exercises keyboard type-ahead: typed text becomes a request, TextSearchState joins it to the
 * running prefix and hands that to a finder, and the index found becomes the next selection. Time
 * comes from a manual clock, so a test advances it before the Process call whose pause it wants to
 * measure. A small list model supplies both the requests and the finder. The later tests cover the
 * text taken from an item, printable input and the timeout an element gets from its window, and
 * need no search state.
 */
#include "tovalin/library/items/TextSearchState.h"

#include "tovalin/controls/ContentControl.h"
#include "tovalin/controls/Control.h"
#include "tovalin/platform/IPlatformSettings.h"
#include "tovalin/text/ITextInputHost.h"
#include "tovalin/text/Utf8View.h"

#include "tests/library/items/HeaderedTestItem.h"
#include "tests/support/InertVisualRoot.h"
#include "tests/support/ManualSteadyClock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tovalin {
namespace {

// Searches item texts from the start index onwards, wrapping once, as a
// selecting control does.
struct TypeAheadList {
    std::vector<std::string> texts;
    std::int32_t selected = -1;
    std::vector<std::string> prefixesSearched;

    // Probes (start + i) % count, so start 2 of 3 items visits 2, 0, 1. An empty list never
    // reaches the modulo and gives -1. A negative start would give a negative index, so the state
    // has to turn "no selection" into a real start first.
    std::int32_t Find(std::string_view prefix, std::int32_t start)
    {
        prefixesSearched.emplace_back(prefix);
        const auto count = static_cast<std::int32_t>(texts.size());
        for (std::int32_t i = 0; i < count; ++i) {
            const std::int32_t k = (start + i) % count;
            if (Utf8View::StartsWithIgnoreCase(texts[static_cast<std::size_t>(k)], prefix))
                return k;
        }
        return -1;
    }

    TextSearchFinder Finder()
    {
        // The finder captures this, so the list must outlive it. The third argument is the state's
        // generation, which this list has no use for.
        return [this](std::string_view prefix, std::int32_t start, std::uint64_t) { return Find(prefix, start); };
    }

    // By default requests share source 1 and carry timestamp 0, which counts as "no timestamp" and
    // leaves the timing to the clock.
    TextSearchRequest Request(std::string_view text, std::int64_t timestamp = 0, std::uint64_t source = 1) const
    {
        TextSearchRequest request;
        request.Text = text;
        request.Timestamp = timestamp;
        request.Source = { source, 0 };
        request.TimeoutMs = 1000;
        // This is the selection itself, -1 for none; whether the search begins there or one item
        // later is the state's decision.
        request.StartIndex = selected;
        request.LastIndex = static_cast<std::int32_t>(texts.size()) - 1;
        return request;
    }
};

struct TypeAheadStep {
    const char* text;
    // Clock advance before the input, in milliseconds.
    std::int64_t pauseMs;
    std::int32_t found;
};

// Runs the steps against one state and one clock, so prefix and elapsed time carry over. A hit
// moves the selection as a control would; a miss leaves it where it was.
void RunTypeAhead(std::vector<std::string> texts, std::int32_t selected, const std::vector<TypeAheadStep>& steps)
{
    Testing::ManualSteadyClock clock;
    TextSearchState state(clock);
    TypeAheadList list { std::move(texts), selected, {} };
    for (const TypeAheadStep& step : steps) {
        SCOPED_TRACE(std::string("typing ") + step.text);
        clock.AdvanceMilliseconds(step.pauseMs);
        const TextSearchResult result = state.Process(list.Request(step.text), list.Finder());
        EXPECT_FALSE(result.Cancelled);
        EXPECT_EQ(step.found, result.Index);
        if (result.Index >= 0)
            list.selected = result.Index;
    }
}

TEST(TextSearchState, BurstsRepeatsPausesAndWrapping)
{
    const std::vector<std::string> fruit = { "apple", "Avocado", "banana" };
    struct Case {
        const char* name;
        std::vector<std::string> texts;
        std::int32_t selected;
        std::vector<TypeAheadStep> steps;
    };
    // With fruit and no selection, "a" finds 0; a second "a" starts at 1 and finds Avocado; a
    // third starts at 2, passes banana and wraps to 0. A longer prefix starts at the selection
    // instead: "é" finds Éclair at 1, "éc" stays there, and "éco" moves on to 2. In the retry case
    // "ab" matches nothing, so "b" is tried alone and finds banana.
    const Case cases[] = {
        { "a repeated character cycles and wraps", fruit, -1, { { "a", 0, 0 }, { "a", 100, 1 }, { "a", 100, 0 } } },
        { "a new burst starts after the selection; a longer prefix may keep it", fruit, 0,
            { { "a", 0, 1 }, { "p", 0, 0 } } },
        { "a pause longer than the timeout starts a new prefix", fruit, -1, { { "a", 0, 0 }, { "b", 1001, 2 } } },
        { "a pause of exactly the timeout continues", fruit, -1, { { "a", 0, 0 }, { "v", 1000, 1 } } },
        { "after the timeout the old prefix is gone", fruit, -1, { { "a", 0, 0 }, { "v", 1001, -1 } } },
        { "nothing matches", fruit, 1, { { "z", 0, -1 } } },
        { "a repeat ignores case", fruit, -1, { { "A", 0, 0 }, { "a", 10, 1 } } },
        { "an unmatched longer prefix retries the character alone", { "apple", "banana", "cherry" }, -1,
            { { "a", 0, 0 }, { "b", 10, 1 } } },
        { "a selection past the items starts at the first", fruit, 7, { { "a", 0, 0 } } },
        { "accented capitals fold", { "Ölfass", "Éclair", "ÉCOLE", "école" }, -1,
            { { "é", 0, 1 }, { "c", 10, 1 }, { "O", 10, 2 } } },
        { "other scripts fold", { "Жук", "жара", "Σοφία" }, -1,
            { { "ж", 0, 0 }, { "ж", 10, 1 }, { "σ", 500, 2 } } },
        { "multi-byte text extends the prefix", { "naïve", "naïf" }, -1, { { "na", 0, 0 }, { "ïf", 10, 1 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunTypeAhead(c.texts, c.selected, c.steps);
    }
}

TEST(TextSearchState, BurstContinuesOnlyFromTheSameSourceAndInTime)
{
    struct Case {
        const char* name;
        std::int64_t firstTimestamp;
        std::int64_t secondTimestamp;
        std::uint64_t secondSource;
        std::int64_t pauseMs;
        bool continues;
    };
    // Stamps count microseconds against the 1000 ms timeout: 900'000 apart continues although the
    // clock moved 5000 ms, and 1'000'001 apart ends the burst although the clock stood still. A
    // zero stamp on either input falls back to the clock. In the last row the distance between the
    // stamps does not fit in 64 signed bits, so it must end the burst without a plain subtraction.
    const Case cases[] = {
        { "same source, clock within the timeout", 0, 0, 1, 999, true },
        { "another source", 0, 0, 2, 10, false },
        { "input timestamps win over a late clock", 1'000'000, 1'900'000, 1, 5000, true },
        { "input timestamps too far apart", 1'000'000, 2'000'001, 1, 0, false },
        { "an earlier input timestamp", 2'000'000, 1'000'000, 1, 0, false },
        { "one input without a timestamp uses the clock", 1'000'000, 0, 1, 1500, false },
        { "stamps at the ends of their range", std::numeric_limits<std::int64_t>::min(),
            std::numeric_limits<std::int64_t>::max(), 1, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Testing::ManualSteadyClock clock;
        TextSearchState state(clock);
        TypeAheadList list { { "apple", "Avocado", "banana" }, -1, {} };
        state.Process(list.Request("a", c.firstTimestamp), list.Finder());
        clock.AdvanceMilliseconds(c.pauseMs);
        // "av" only while the burst continues; "v" alone matches nothing.
        const TextSearchResult result
            = state.Process(list.Request("v", c.secondTimestamp, c.secondSource), list.Finder());
        EXPECT_EQ(c.continues ? 1 : -1, result.Index);
        // A search that finds nothing still leaves its prefix in the state.
        EXPECT_EQ(c.continues ? "av" : "v", state.GetPrefix());
    }
}

TEST(TextSearchState, TimeoutsOutsideTheirRangeAreClamped)
{
    Testing::ManualSteadyClock clock;
    TextSearchState state(clock);
    TypeAheadList list { { "apple", "Avocado" }, -1, {} };
    TextSearchRequest request = list.Request("a");
    // A negative timeout acts as zero: "v" joins "a" at the same instant, but the smallest clock
    // step afterwards starts a new prefix.
    request.TimeoutMs = -50;
    state.Process(request, list.Finder());
    request.Text = "v";
    state.Process(request, list.Finder());
    EXPECT_EQ("av", state.GetPrefix()) << "a zero timeout still continues at the same instant";
    clock.Advance(1);
    state.Process(request, list.Finder());
    EXPECT_EQ("v", state.GetPrefix());

    state.Reset();
    request.Text = "a";
    request.TimeoutMs = std::numeric_limits<std::int64_t>::max();
    state.Process(request, list.Finder());
    // One year is 31'536'000'000 ms, beyond 32 bits, hence the LL on the first factor.
    clock.AdvanceMilliseconds(365LL * 24 * 3600 * 1000);
    request.Text = "p";
    state.Process(request, list.Finder());
    EXPECT_EQ("ap", state.GetPrefix()) << "a huge timeout must not overflow the deadline";
}

TEST(TextSearchState, ResetEndsTheBurstAndCancelsASearchInProgress)
{
    Testing::ManualSteadyClock clock;
    TextSearchState state(clock);
    TypeAheadList list { { "apple", "Avocado", "banana" }, -1, {} };
    state.Process(list.Request("a"), list.Finder());
    const std::uint64_t generation = state.GetGeneration();
    state.Reset();
    EXPECT_EQ(generation + 1, state.GetGeneration());
    EXPECT_FALSE(state.IsActive());
    EXPECT_TRUE(state.GetPrefix().empty());
    // A surviving "a" would have made "av" and found Avocado. The miss still leaves "v" as the
    // prefix, which is why the next search below sees "vb".
    EXPECT_EQ(-1, state.Process(list.Request("v"), list.Finder()).Index) << "the next character starts a new prefix";

    // An items change while the finder runs resets the state; the prefix the
    // finder reads must stay valid and the result must be abandoned.
    std::string seenAfterReset;
    // The finder returns 2, a valid index, yet the caller must get -1 and Cancelled, because the
    // items it searched may be gone.
    const TextSearchResult result = state.Process(list.Request("b"),
        [&](std::string_view prefix, std::int32_t, std::uint64_t searchGeneration) {
            EXPECT_EQ(state.GetGeneration(), searchGeneration);
            state.Reset();
            seenAfterReset = std::string(prefix);
            return 2;
        });
    EXPECT_TRUE(result.Cancelled);
    EXPECT_EQ(-1, result.Index);
    EXPECT_EQ("vb", seenAfterReset);
    EXPECT_FALSE(state.IsActive());
}

TEST(TextSearchState, MatchItemTextFindsTheTextOfEachKindOfItem)
{
    auto headered = std::make_shared<Testing::HeaderedTestItem>();
    headered->SetHeader(ContentValue::FromData(std::string("header")));
    headered->SetContent(ContentValue::FromData(std::string("content")));
    // The header holds a number, which is no text, so the lookup has to go on to the content.
    auto headeredWithoutText = std::make_shared<Testing::HeaderedTestItem>();
    headeredWithoutText->SetHeader(ContentValue::FromData(42));
    headeredWithoutText->SetContent(ContentValue::FromData(std::string("content")));
    auto content = std::make_shared<ContentControl>();
    content->SetContent(ContentValue::FromData(std::string("content")));
    const std::string kept = "kept";

    // An ItemText can own its string or view one kept elsewhere; the view is valid here because
    // kept outlives the calls. An empty ItemText means the item has no text.
    const ItemTextCallback owned = [](const ContentValue&) -> ItemText { return std::string("owned"); };
    const ItemTextCallback borrowed = [&kept](const ContentValue&) -> ItemText { return std::string_view(kept); };
    const ItemTextCallback nothing = [](const ContentValue&) -> ItemText { return {}; };

    struct Case {
        const char* name;
        ContentValue item;
        ItemTextCallback provider;
        const char* text;
    };
    const Case cases[] = {
        { "string item", ContentValue::FromData(std::string("plain")), {}, "plain" },
        { "other data", ContentValue::FromData(7), {}, nullptr },
        { "empty item", ContentValue(), {}, nullptr },
        { "header before content", ContentValue(headered), {}, "header" },
        { "content when the header is no text", ContentValue(headeredWithoutText), {}, "content" },
        { "content control", ContentValue(content), {}, "content" },
        { "other element", ContentValue(std::make_shared<Control>()), {}, nullptr },
        { "provider text replaces the item's", ContentValue::FromData(std::string("plain")), owned, "owned" },
        { "provider view", ContentValue(), borrowed, "kept" },
        { "provider without text is the only source", ContentValue::FromData(std::string("plain")), nothing,
            nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string seen;
        bool called = false;
        // The predicate accepts whatever it is given, so a false result can only mean that it was
        // never called.
        const bool matched = MatchItemText(c.item, c.provider, [&](std::string_view text) {
            called = true;
            // Copied inside the call, since the view may point into a string the provider returned
            // by value.
            seen = std::string(text);
            return true;
        });
        EXPECT_EQ(c.text != nullptr, matched);
        EXPECT_EQ(c.text != nullptr, called);
        if (c.text != nullptr) {
            EXPECT_EQ(c.text, seen);
        }
    }
}

TEST(TextSearchState, IsPrintableTextRejectsControlCharacters)
{
    struct Case {
        std::string text;
        bool printable;
    };
    // One control character spoils the whole text, as in "a\n". The NUL is built with a count
    // because a "\0" literal would convert to an empty string. Bytes from 0x80 up within a
    // multi-byte character do not count as control characters.
    const Case cases[] = {
        { "a", true }, { "Zürich", true }, { "\t", false }, { "a\n", false }, { std::string("\x7f"), false },
        { std::string(1, '\0'), false }, { " ", true }, { "\xe2\x82\xac", true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.printable, IsPrintableText(c.text)) << c.text;
}

// Hands out a copy of its public text settings at each call, so a test changes the next lookup by
// writing to the field.
class TypeAheadSettings final : public IPlatformSettings {
public:
    PlatformColorValues GetColorValues() override { return {}; }
    Subscription ConnectColorValuesChanged(std::function<void(const PlatformColorValues&)>) override { return {}; }
    PlatformTextSettings GetTextSettings() override { return text; }

    PlatformTextSettings text;
};

// A control that is its own visual root and text input host, which is how an element inside it
// reaches the platform settings. The settings stay null until a test assigns them.
class TypeAheadWindow final : public Control, public Testing::InertVisualRoot, public ITextInputHost {
public:
    static std::shared_ptr<TypeAheadWindow> Create()
    {
        auto window = std::make_shared<TypeAheadWindow>();
        window->AttachToVisualRoot(window.get());
        return window;
    }
    ~TypeAheadWindow() override
    {
        // Detaches while the object is still a complete window; the base destructors run after
        // this body. A window made without Create may never have been attached.
        if (IsAttachedToVisualTree())
            DetachFromVisualRoot(this);
    }

    std::shared_ptr<IClipboard> GetClipboard() override { return nullptr; }
    std::shared_ptr<IPlatformSettings> GetPlatformSettings() override { return settings; }
    void SetFocusedTextInputClient(TextInputClient*) override {}
    TextInputClient* GetFocusedTextInputClient() const override { return nullptr; }
    bool ShowTextContextMenu(TextInputClient&, Point) override { return false; }

    std::shared_ptr<TypeAheadSettings> settings;
};

// Each missing link, from the window to its settings, falls back to 1000 ms. Once settings are
// there the caret blink delay decides, so 750 gives 750.
TEST(TextSearchState, TimeoutComesFromTheWindowsPlatformSettings)
{
    auto element = std::make_shared<Control>();
    EXPECT_EQ(1000, GetTypeAheadTimeout(*element)) << "outside a window";

    auto window = TypeAheadWindow::Create();
    window->AddVisualChild(element);
    EXPECT_EQ(1000, GetTypeAheadTimeout(*element)) << "a window without settings";

    window->settings = std::make_shared<TypeAheadSettings>();
    EXPECT_EQ(1000, GetTypeAheadTimeout(*element)) << "the platform's base timings";
    window->settings->text.CaretBlinkDelay = 750;
    EXPECT_EQ(750, GetTypeAheadTimeout(*element));
    // The window was declared after the element and is destroyed first, so the element is taken
    // out while both exist.
    window->RemoveVisualChild(element);
}

} // namespace
} // namespace Tovalin
