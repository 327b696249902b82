#include "tovalin/runtime/Utf8Validation.h"

#include <gtest/gtest.h>

#include <string>

namespace Tovalin {
namespace {

// Long runs of ASCII are checked a word at a time: a bad byte anywhere, on
// either side of a word boundary, must still be found.
TEST(Utf8Validation, FindsIllFormedBytesWhereverTheyFallAmongAscii)
{
    struct Case {
        std::string tail;
        bool wellFormed;
    };
    const Case cases[] {
        { "", true },
        { "\xC3\xA9", true },
        { "\xF0\x9F\x98\x80", true },
        { "\xC3", false }, // cut short at the end
        { "\xC0\xAF", false }, // overlong
        { "\xED\xA0\x80", false }, // surrogate
        { "\xF4\x90\x80\x80", false }, // above U+10FFFF
        { "\x80", false }, // stray continuation
        { "\xE2\x82", false },
    };
    for (const Case& c : cases) {
        for (std::size_t prefix = 0; prefix <= 17; ++prefix) {
            for (const std::size_t suffix : { 0u, 3u, 9u }) {
                const std::string text = std::string(prefix, 'a') + c.tail + std::string(suffix, 'b');
                EXPECT_EQ(IsWellFormedUtf8(text), c.wellFormed) << prefix << " " << suffix << " " << c.tail.size();
            }
        }
    }
}

} // namespace
} // namespace Tovalin
