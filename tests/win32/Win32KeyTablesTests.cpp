/*
 * Checks the two directions of the key tables: from a Windows virtual key to the toolkit's logical
 * key, and from a logical key to the virtual key a hot key registers. Fixed tables pin down single
 * entries and the ones without a counterpart, and a loop over all 256 virtual keys then checks
 * that the directions agree. They are not exact inverses, because several logical keys register
 * under a different virtual key than the one they are read from.
 */
#include "tovalin/win32/Win32KeyTables.h"

#include "tovalin/input/KeyGesture.h"

#include <gtest/gtest.h>

namespace Tovalin::Platform::Win32 {
namespace {

std::uint32_t Logical(Key key)
{
    return static_cast<std::uint32_t>(key);
}

TEST(Win32KeyTables, VirtualKeysReadAsTheirLogicalKeys)
{
    struct Case {
        std::uint32_t virtualKey;
        Key key;
    };
    // 0x1000D shares its low 16 bits with Enter (0x0D) but must give None, so the lookup may not
    // cut the value down before checking its range.
    const Case cases[] = {
        { 0x09, Key::Tab },
        { 0x0D, Key::Enter },
        { 0x1B, Key::Escape },
        { 0x20, Key::Space },
        { 0x08, Key::Backspace },
        { 0x2E, Key::Delete },
        { 0x2D, Key::Insert },
        { 0x24, Key::Home },
        { 0x23, Key::End },
        { 0x21, Key::PageUp },
        { 0x22, Key::PageDown },
        { 0x25, Key::Left },
        { 0x27, Key::Right },
        { 0x26, Key::Up },
        { 0x28, Key::Down },
        { 'A', Key::A },
        { 'Z', Key::Z },
        { '0', Key::D0 },
        { '9', Key::D9 },
        { 0x70, Key::F1 },
        { 0x87, Key::F24 },
        { 0xA0, Key::LeftShift },
        { 0xA3, Key::RightCtrl },
        { 0xA5, Key::RightAlt },
        { 0x5B, Key::LeftSuper },
        { 0x5C, Key::RightSuper },
        { 0x5D, Key::Menu },
        { 0x14, Key::CapsLock },
        { 0x90, Key::NumLock },
        { 0x91, Key::ScrollLock },
        { 0x2C, Key::PrintScreen },
        { 0x13, Key::Pause },
        { 0x60, Key::Numpad0 },
        { 0x69, Key::Numpad9 },
        { 0x6B, Key::NumpadAdd },
        { 0x6D, Key::NumpadSubtract },
        { 0x6A, Key::NumpadMultiply },
        { 0x6F, Key::NumpadDivide },
        { 0x6E, Key::NumpadDecimal },
        { 0x6C, Key::NumpadEnter },
        { 0xBB, Key::Plus },
        { 0xBD, Key::Minus },
        { 0xBC, Key::Comma },
        { 0xBE, Key::Period },
        { 0xBA, Key::Semicolon },
        { 0xDE, Key::Quote },
        { 0xDB, Key::BracketLeft },
        { 0xDD, Key::BracketRight },
        { 0xDC, Key::Backslash },
        { 0xBF, Key::Slash },
        { 0xC0, Key::Backtick },
        // Keys without a logical key.
        { 0x10, Key::None }, // VK_SHIFT: refined to a side before it is read
        { 0x88, Key::None }, // past VK_F24
        { 0x5F, Key::None }, // VK_SLEEP
        { 0xE2, Key::None }, // VK_OEM_102
        { 0x1000D, Key::None },
    };
    for (const Case& c : cases)
        EXPECT_EQ(LogicalKeyFromVirtualKey(c.virtualKey), Logical(c.key)) << std::hex << c.virtualKey;
}

TEST(Win32KeyTables, HotKeysRegisterTheKeyEachLogicalKeyComesFrom)
{
    struct Case {
        std::uint32_t logicalKey;
        std::uint32_t virtualKey;
    };
    // Left and right Shift, Ctrl and Alt share one side-neutral code each, so a hot key cannot
    // tell the sides apart. RightSuper likewise registers as 0x5B although it is read from 0x5C.
    // Zero and values beyond the table, such as 117 and 0xFFFFFFFF, give 0, meaning no key.
    const Case cases[] = {
        { Logical(Key::K), 'K' },
        { Logical(Key::F1), 0x70 },
        { Logical(Key::LeftShift), 0x10 },
        { Logical(Key::RightShift), 0x10 },
        { Logical(Key::LeftCtrl), 0x11 },
        { Logical(Key::RightCtrl), 0x11 },
        { Logical(Key::LeftAlt), 0x12 },
        { Logical(Key::RightAlt), 0x12 },
        { Logical(Key::LeftSuper), 0x5B },
        { Logical(Key::RightSuper), 0x5B },
        { Logical(Key::NumpadEnter), 0x0D },
        { Logical(Key::NumpadDecimal), 0x6E },
        { Logical(Key::Backtick), 0xC0 },
        { 0, 0 },
        { 117, 0 },
        { 0xFFFFFFFF, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(VirtualKeyFromLogicalKey(c.logicalKey), c.virtualKey) << c.logicalKey;

    // Every other logical key goes back to the virtual key it is read from.
    for (std::uint32_t virtualKey = 0; virtualKey < 256; ++virtualKey) {
        const std::uint32_t logical = LogicalKeyFromVirtualKey(virtualKey);
        // These logical values are left out because they register elsewhere, as NumpadEnter does:
        // read from 0x6C, registered as 0x0D. They are plain numbers, so renumbering Key means
        // changing them here too.
        const bool mapsElsewhere = (logical >= 76 && logical <= 81) || logical == 83 || logical == 105;
        if (logical == 0 || mapsElsewhere)
            continue;
        // Also shows that, outside those exceptions, no two virtual keys read as the same logical
        // key: only one of them could come back.
        EXPECT_EQ(VirtualKeyFromLogicalKey(logical), virtualKey) << virtualKey;
    }
}

} // namespace
} // namespace Tovalin::Platform::Win32
