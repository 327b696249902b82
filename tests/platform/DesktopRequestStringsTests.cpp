/*
 * Checks how window handles are read from and written to text, and which capture requests count as
 * valid. The window tests go through Parse, which lets one table hold both expected handles and
 * refusals, and a last step feeds formatted text back into it. The request test builds its
 * requests from plain values and asks IsValid about each one twice, without and with the cursor.
 */
#include "tovalin/platform/DesktopCaptureRequest.h"
#include "tovalin/win32/WindowIdentity.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace Tovalin {
namespace {

// Folds the parsed flag and the handle into one value, so that "0", which parses to a null handle,
// stays distinct from a refused text, which gives nullopt.
std::optional<std::uint64_t> Parse(const std::string& text)
{
    const Platform::Win32::ParsedWindowIdentity identity = Platform::Win32::ParseWindowIdentity(text);
    if (!identity.parsed)
        return std::nullopt;
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(identity.handle));
}

TEST(WindowIdentity, ReadsHexadecimalAsStrtoullDoesAndNeedsTheWholeText)
{
    struct Case {
        std::string text;
        std::optional<std::uint64_t> handle;
    };
    // Sixteen f's fill all 64 bits and still parse; a 1 with sixteen zeros needs a 65th bit and is
    // refused, where strtoull would clamp it. The texts with a NUL inside carry an explicit
    // length, because a plain literal would end at the NUL and test just "1a" or "". The last
    // literal is split since "\01a" would read as the single octal escape \01 followed by an a.
    const Case cases[] = {
        { "1a2b", 0x1A2B },
        { "1A2B", 0x1A2B },
        { "0x1a2b", 0x1A2B },
        { " 1a2b", 0x1A2B },
        { "\t1a", 0x1A },
        { "ffffffffffffffff", 0xFFFFFFFFFFFFFFFFull },
        { "0", 0 },
        { "", std::nullopt },
        { "1a2bz", std::nullopt },
        { "zz", std::nullopt },
        { " ", std::nullopt },
        { "10000000000000000", std::nullopt },
        { "0x", std::nullopt },
        { "0x0x1", std::nullopt },
        { "1a ", std::nullopt },
        { std::string("1a\0", 3), std::nullopt },
        { std::string("\0" "1a", 3), std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Parse(c.text), c.handle);
    }
}

TEST(WindowIdentity, FormatsHandlesAsLowercaseHexadecimalThatParsesBack)
{
    const HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1A2B));
    EXPECT_EQ(Platform::Win32::FormatWindowIdentity(window), "1a2b");
    EXPECT_EQ(Parse(Platform::Win32::FormatWindowIdentity(window)), 0x1A2Bu);
}

TEST(DesktopCaptureRequest, NamesExactlyTheTargetItsKindNeeds)
{
    // Takes the kind as a plain integer so that the table can also hold values IsValid has to
    // refuse, such as 4, 7 and -1.
    const auto make = [](std::int32_t kind, std::string display, std::string window, std::int32_t x = 0, std::int32_t y = 0,
                          std::int32_t width = 0, std::int32_t height = 0) {
        DesktopCaptureRequest request;
        request.Kind = static_cast<DesktopCaptureKind>(kind);
        request.DisplayId = std::move(display);
        request.WindowId = std::move(window);
        request.Region = { x, y, width, height };
        return request;
    };
    struct Case {
        const char* name;
        DesktopCaptureRequest request;
        bool valid;
    };
    // Kind 0 needs a display alone, 1 no target, 2 a window alone, and 3 a display with a region
    // of positive size. A field the kind has no use for makes the request invalid instead of being
    // ignored: for a window, an x of 1 is enough, even with width and height 0.
    const Case cases[] = {
        { "display", make(0, "d1", ""), true },
        { "display without id", make(0, "", ""), false },
        { "display with region", make(0, "d1", "", 0, 0, 10, 10), false },
        { "display with window", make(0, "d1", "w1"), false },
        { "whole desktop", make(1, "", ""), true },
        { "whole desktop with display", make(1, "d1", ""), false },
        { "window", make(2, "", "1a2b"), true },
        { "window with display", make(2, "d1", "1a2b"), false },
        { "window with offset", make(2, "", "1a2b", 1, 0), false },
        { "region", make(3, "d1", "", 0, 0, 10, 10), true },
        { "region zero width", make(3, "d1", "", 0, 0, 0, 10), false },
        { "region negative x", make(3, "d1", "", -1, 0, 10, 10), false },
        { "region with window", make(3, "d1", "w1", 0, 0, 10, 10), false },
        { "region without display", make(3, "", "", 0, 0, 10, 10), false },
        { "kind 7", make(7, "d1", "", 0, 0, 0, 0), false },
        { "kind 4", make(4, "d1", "w1", 0, 0, 10, 10), false },
        { "kind -1", make(-1, "", ""), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.request.IsValid(), c.valid);
        // The cursor is independent of the target: including it must neither rescue an invalid
        // request nor spoil a valid one.
        DesktopCaptureRequest withCursor = c.request;
        withCursor.IncludeCursor = true;
        EXPECT_EQ(withCursor.IsValid(), c.valid);
    }
}

} // namespace
} // namespace Tovalin
