/*
 * Compares GraphemeWalker, which works on bare text, with the caret stops of a full
 * UnicodeTextAnalysis. For each text it snaps every byte offset, counts the clusters, then asks
 * for the prefix of each cluster count.
 */
#include "tovalin/text/GraphemeWalker.h"

#include "tovalin/text/TextEditingHelpers.h"
#include "tovalin/text/UnicodeTextAnalysis.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace Tovalin {
namespace {

// The walker finds the caret stops a whole analysis finds, in texts whose
// clusters reach over several code points.
TEST(GraphemeWalker, FindsTheCaretStopsOfAWholeAnalysis)
{
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        { "plain", "abc def" },
        { "combining marks", "ae\xCC\x81\xCC\xA3x\xE2\x82\xAC" },
        { "CR LF and lone breaks", "a\r\nb\rc\nd" },
        { "three regional indicators", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\xF0\x9F\x87\xA9z" },
        { "an emoji sequence joined by ZWJ", "x\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB" "y" },
        { "Hangul jamo", "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8!" },
        { "Devanagari with a vowel sign", "\xE0\xA4\x95\xE0\xA4\xBF\xE0\xA4\xB8" },
        { "empty", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UnicodeTextAnalysis analysis(c.text, 0, "");
        GraphemeWalker walker;
        // Goes one past the end, where the walker must clamp to the text size.
        for (std::size_t offset = 0; offset <= c.text.size() + 1; ++offset) {
            // An offset inside a cluster snaps backwards. Two regional indicators pair into one
            // 8-byte cluster, so offset 4 gives 0 and offset 8 stays.
            const std::size_t expected = offset >= c.text.size() ? c.text.size()
                : analysis.IsCaretStop(offset)                   ? offset
                                                                 : analysis.PreviousCaretStop(offset);
            EXPECT_EQ(walker.SnapToCaretStop(c.text, offset), expected) << "at " << offset;
        }
        const std::uint64_t clusters = CountCaretStops(analysis, 0, c.text.size());
        EXPECT_EQ(walker.CountCaretStops(c.text), clusters);
        std::size_t stop = 0;
        // The extra round asks for more clusters than exist; stop no longer moves, so the whole
        // text is expected.
        for (std::uint64_t count = 0; count <= clusters + 1; ++count) {
            EXPECT_EQ(walker.PrefixOfCaretStops(c.text, count), stop) << count << " clusters";
            if (count < clusters)
                stop = analysis.NextCaretStop(stop);
        }
    }
}

} // namespace
} // namespace Tovalin
