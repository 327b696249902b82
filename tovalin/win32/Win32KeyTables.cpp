#include "tovalin/win32/Win32KeyTables.h"

#include <utility>

namespace Tovalin::Platform::Win32 {

namespace {

struct KeyTableRange {
    std::uint32_t firstVirtualKey;
    std::uint32_t lastVirtualKey;
    std::uint32_t firstLogicalKey;
};

// Virtual keys to logical keys; each row maps a run of consecutive keys.
constexpr KeyTableRange KeyTableRanges[] = {
    { 0x09, 0x09, 1 }, // VK_TAB: Tab
    { 0x0D, 0x0D, 2 }, // VK_RETURN: Enter
    { 0x1B, 0x1B, 3 }, // VK_ESCAPE: Esc
    { 0x20, 0x20, 4 }, // VK_SPACE: Space
    { 0x08, 0x08, 5 }, // VK_BACK: Backspace
    { 0x2E, 0x2E, 6 }, // VK_DELETE: Delete
    { 0x2D, 0x2D, 7 }, // VK_INSERT: Insert
    { 0x24, 0x24, 8 }, // VK_HOME: Home
    { 0x23, 0x23, 9 }, // VK_END: End
    { 0x21, 0x21, 10 }, // VK_PRIOR: PageUp
    { 0x22, 0x22, 11 }, // VK_NEXT: PageDown
    { 0x25, 0x25, 12 }, // VK_LEFT: Left
    { 0x27, 0x27, 13 }, // VK_RIGHT: Right
    { 0x26, 0x26, 14 }, // VK_UP: Up
    { 0x28, 0x28, 15 }, // VK_DOWN: Down
    { 'A', 'Z', 16 },
    { '0', '9', 42 },
    { 0x70, 0x87, 52 }, // VK_F1 to VK_F24
    { 0xA0, 0xA5, 76 }, // VK_LSHIFT, VK_RSHIFT, VK_LCONTROL, VK_RCONTROL, VK_LMENU, VK_RMENU
    { 0x5B, 0x5C, 82 }, // VK_LWIN, VK_RWIN: left and right Meta
    { 0x5D, 0x5D, 84 }, // VK_APPS: Menu
    { 0x14, 0x14, 85 }, // VK_CAPITAL: Caps Lock
    { 0x90, 0x91, 86 }, // VK_NUMLOCK, VK_SCROLL
    { 0x2C, 0x2C, 88 }, // VK_SNAPSHOT: PrintScreen
    { 0x13, 0x13, 89 }, // VK_PAUSE: Pause
    { 0x60, 0x69, 90 }, // VK_NUMPAD0 to VK_NUMPAD9
    { 0x6B, 0x6B, 100 }, // VK_ADD: NumpadAdd
    { 0x6D, 0x6D, 101 }, // VK_SUBTRACT: NumpadSubtract
    { 0x6A, 0x6A, 102 }, // VK_MULTIPLY: NumpadMultiply
    { 0x6F, 0x6F, 103 }, // VK_DIVIDE: NumpadDivide
    { 0x6E, 0x6E, 104 }, // VK_DECIMAL: NumpadDecimal
    { 0x6C, 0x6C, 105 }, // VK_SEPARATOR (the refined keypad Enter): NumpadEnter
    { 0xBB, 0xBB, 106 }, // VK_OEM_PLUS: +
    { 0xBD, 0xBD, 107 }, // VK_OEM_MINUS: -
    { 0xBC, 0xBC, 108 }, // VK_OEM_COMMA: ,
    { 0xBE, 0xBE, 109 }, // VK_OEM_PERIOD: .
    { 0xBA, 0xBA, 110 }, // VK_OEM_1: ;
    { 0xDE, 0xDE, 111 }, // VK_OEM_7: '
    { 0xDB, 0xDB, 112 }, // VK_OEM_4: [
    { 0xDD, 0xDD, 113 }, // VK_OEM_6: ]
    { 0xDC, 0xDC, 114 }, // VK_OEM_5: backslash
    { 0xBF, 0xBF, 115 }, // VK_OEM_2: /
    { 0xC0, 0xC0, 116 }, // VK_OEM_3: `
};

// Logical keys whose hot key is registered under another virtual key than
// the one they are read from.
constexpr std::pair<std::uint32_t, std::uint32_t> HotKeyVirtualKeyOverrides[] = {
    { 76, 0x10 }, // left Shift: VK_SHIFT
    { 77, 0x10 }, // right Shift: VK_SHIFT
    { 78, 0x11 }, // left Control: VK_CONTROL
    { 79, 0x11 }, // right Control: VK_CONTROL
    { 80, 0x12 }, // left Alt: VK_MENU
    { 81, 0x12 }, // right Alt: VK_MENU
    { 83, 0x5B }, // right Meta: VK_LWIN
    { 105, 0x0D }, // NumpadEnter: VK_RETURN
};

} // namespace

std::uint32_t LogicalKeyFromVirtualKey(std::uint32_t virtualKey) noexcept
{
    for (const KeyTableRange& range : KeyTableRanges) {
        if (virtualKey >= range.firstVirtualKey && virtualKey <= range.lastVirtualKey)
            return range.firstLogicalKey + (virtualKey - range.firstVirtualKey);
    }
    return 0;
}

std::uint32_t VirtualKeyFromLogicalKey(std::uint32_t logicalKey) noexcept
{
    for (const auto& [logical, virtualKey] : HotKeyVirtualKeyOverrides) {
        if (logical == logicalKey)
            return virtualKey;
    }
    for (const KeyTableRange& range : KeyTableRanges) {
        const std::uint32_t count = range.lastVirtualKey - range.firstVirtualKey + 1;
        if (logicalKey >= range.firstLogicalKey
            && logicalKey - range.firstLogicalKey < count)
            return range.firstVirtualKey + (logicalKey - range.firstLogicalKey);
    }
    return 0;
}

} // namespace Tovalin::Platform::Win32
