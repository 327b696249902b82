/*
 * Reads the parameters of Win32 key messages and the thread's key state, and derives modifier
 * bits, side-specific virtual keys, physical key numbers, native scan codes and typed text. Two
 * compile-time tables map scan codes to physical keys, one for plain keys and one for extended
 * ones. The functions keep no state of their own. Modifiers and text follow the calling thread's
 * key state, so they match a message only while that thread is handling it.
 */
#include "tovalin/win32/Win32KeyboardTranslation.h"

#include "tovalin/platform/Utf8ToWide.h"

#include <array>

namespace Tovalin::Platform::Win32 {

namespace {

// Keys that share a scan code differ only in this bit of lParam: both Enter keys send 0x1C, and
// the keypad one has the bit set.
constexpr std::uint32_t KeyExtendedBit = 1u << 24;
// Asks ToUnicodeEx to leave the keyboard state alone, so that looking up a key's text does not use
// up a pending dead key.
constexpr UINT ToUnicodeKeepKeyboardState = 0x4;

bool KeyIsDown(int virtualKey)
{
    // The top bit means the key is down; the low bit is only the toggle state, as for Caps Lock,
    // and must not count.
    return (static_cast<std::uint16_t>(GetKeyState(virtualKey)) & 0x8000u) != 0;
}

// Set-1 scan codes without the extended bit, to physical keys; 0 where none.
constexpr std::array<std::uint8_t, 0x59> PlainScanCodeKeys = [] {
    // Starts at zero, so that gaps such as 0x54 and 0x55 read as unknown.
    std::array<std::uint8_t, 0x59> keys {};
    keys[0x01] = 103; // Escape
    for (int i = 0; i < 9; ++i)
        keys[0x02 + i] = static_cast<std::uint8_t>(7 + i); // Digit1..Digit9
    keys[0x0B] = 6; // Digit0
    keys[0x0C] = 46; // Minus
    keys[0x0D] = 16; // Equal
    keys[0x0E] = 53; // Backspace
    keys[0x0F] = 64; // Tab
    constexpr char topRow[] = "QWERTYUIOP";
    // Scan codes run along the keyboard row while key numbers run through the alphabet: Q at 0x10
    // gives 20 + 16 = 36, and A at 0x1E gives 20.
    for (int i = 0; i < 10; ++i)
        keys[0x10 + i] = static_cast<std::uint8_t>(20 + (topRow[i] - 'A'));
    keys[0x1A] = 3; // BracketLeft
    keys[0x1B] = 4; // BracketRight
    keys[0x1C] = 58; // Enter
    keys[0x1D] = 56; // ControlLeft
    constexpr char homeRow[] = "ASDFGHJKL";
    for (int i = 0; i < 9; ++i)
        keys[0x1E + i] = static_cast<std::uint8_t>(20 + (homeRow[i] - 'A'));
    keys[0x27] = 49; // Semicolon
    keys[0x28] = 48; // Quote
    keys[0x29] = 1; // Backquote
    keys[0x2A] = 61; // ShiftLeft
    keys[0x2B] = 2; // Backslash
    constexpr char bottomRow[] = "ZXCVBNM";
    for (int i = 0; i < 7; ++i)
        keys[0x2C + i] = static_cast<std::uint8_t>(20 + (bottomRow[i] - 'A'));
    keys[0x33] = 5; // Comma
    keys[0x34] = 47; // Period
    keys[0x35] = 50; // Slash
    keys[0x36] = 62; // ShiftRight
    keys[0x37] = 101; // NumpadMultiply
    keys[0x38] = 51; // AltLeft
    keys[0x39] = 63; // Space
    keys[0x3A] = 54; // CapsLock
    for (int i = 0; i < 10; ++i)
        keys[0x3B + i] = static_cast<std::uint8_t>(104 + i); // F1..F10
    keys[0x45] = 84; // NumLock
    keys[0x46] = 130; // ScrollLock
    keys[0x47] = 92; // Numpad7
    keys[0x48] = 93; // Numpad8
    keys[0x49] = 94; // Numpad9
    keys[0x4A] = 102; // NumpadSubtract
    keys[0x4B] = 89; // Numpad4
    keys[0x4C] = 90; // Numpad5
    keys[0x4D] = 91; // Numpad6
    keys[0x4E] = 95; // NumpadAdd
    keys[0x4F] = 86; // Numpad1
    keys[0x50] = 87; // Numpad2
    keys[0x51] = 88; // Numpad3
    keys[0x52] = 85; // Numpad0
    keys[0x53] = 97; // NumpadDecimal
    keys[0x56] = 17; // IntlBackslash
    keys[0x57] = 114; // F11
    keys[0x58] = 115; // F12
    return keys;
}();

struct ExtendedScanCodeKey {
    std::uint8_t scanCode;
    std::uint8_t physicalKey;
};

// Most of these codes also occur in the plain table with another meaning: 0x47 is Numpad7 there
// and Home here. They need a table of their own for that reason.
constexpr ExtendedScanCodeKey ExtendedScanCodeKeys[] = {
    { 0x1C, 99 }, // NumpadEnter
    { 0x1D, 57 }, // ControlRight
    { 0x35, 98 }, // NumpadDivide
    { 0x37, 129 }, // PrintScreen
    { 0x38, 52 }, // AltRight
    { 0x47, 76 }, // Home
    { 0x48, 83 }, // ArrowUp
    { 0x49, 79 }, // PageUp
    { 0x4B, 81 }, // ArrowLeft
    { 0x4D, 82 }, // ArrowRight
    { 0x4F, 74 }, // End
    { 0x50, 80 }, // ArrowDown
    { 0x51, 78 }, // PageDown
    { 0x52, 77 }, // Insert
    { 0x53, 73 }, // Delete
    { 0x5B, 59 }, // MetaLeft
    { 0x5C, 60 }, // MetaRight
    { 0x5D, 55 }, // ContextMenu
};

bool IsModifierKeyWithoutText(UINT virtualKey)
{
    // The range from VK_LSHIFT to VK_RMENU is contiguous and covers the left and right forms of
    // Shift, Control and Alt.
    return virtualKey == VK_SHIFT || virtualKey == VK_CONTROL || virtualKey == VK_MENU || virtualKey == VK_LWIN
        || virtualKey == VK_RWIN || (virtualKey >= VK_LSHIFT && virtualKey <= VK_RMENU);
}

} // namespace

// GetKeyState reports the keys as of the last message the thread retrieved, not as they are at
// this instant. Control and Shift held together give 2 + 1 = 3.
KeyModifiers CurrentKeyModifiers()
{
    KeyModifiers modifiers = 0;
    if (KeyIsDown(VK_SHIFT))
        modifiers |= 1;
    if (KeyIsDown(VK_CONTROL))
        modifiers |= 2;
    if (KeyIsDown(VK_MENU))
        modifiers |= 4;
    if (KeyIsDown(VK_LWIN) || KeyIsDown(VK_RWIN))
        modifiers |= 8;
    return modifiers;
}

UINT RefineVirtualKey(UINT virtualKey, LPARAM lParam)
{
    const bool extended = (static_cast<std::uint32_t>(lParam) & KeyExtendedBit) != 0;
    const UINT scanCode = (static_cast<std::uint32_t>(lParam) >> 16) & 0xFF;
    switch (virtualKey) {
    case VK_RETURN:
        return extended ? VK_SEPARATOR : VK_RETURN;
    case VK_SHIFT:
        // The extended bit does not tell the two Shift keys apart, so the side comes from the scan
        // code: 0x2A maps to VK_LSHIFT and 0x36 to VK_RSHIFT.
        return MapVirtualKeyW(scanCode, MAPVK_VSC_TO_VK_EX);
    case VK_CONTROL:
        return extended ? VK_RCONTROL : VK_LCONTROL;
    case VK_MENU:
        return extended ? VK_RMENU : VK_LMENU;
    default:
        return virtualKey;
    }
}

// The extended bit picks the table: 0x1C gives 58 without it and 99 with it. The size check keeps
// plain codes above 0x58 from reading past the array.
std::uint32_t PhysicalKeyFromScanCode(LPARAM lParam) noexcept
{
    const std::uint32_t scanCode = (static_cast<std::uint32_t>(lParam) >> 16) & 0xFF;
    if ((static_cast<std::uint32_t>(lParam) & KeyExtendedBit) == 0)
        return scanCode < PlainScanCodeKeys.size() ? PlainScanCodeKeys[scanCode] : 0;
    for (const ExtendedScanCodeKey& key : ExtendedScanCodeKeys) {
        if (key.scanCode == scanCode)
            return key.physicalKey;
    }
    return 0;
}

std::uint32_t NativeScanCodeFromMessage(LPARAM lParam) noexcept
{
    const std::uint32_t scanCode = (static_cast<std::uint32_t>(lParam) >> 16) & 0xFF;
    // The right Control key, 0x1D with the extended bit, becomes 0xE01D; the left one stays 0x1D.
    return (static_cast<std::uint32_t>(lParam) & KeyExtendedBit) != 0 ? scanCode + 0xE000 : scanCode;
}

std::string KeyTextFromMessage(UINT virtualKey, LPARAM lParam)
{
    if (IsModifierKeyWithoutText(virtualKey))
        return {};
    BYTE state[256] {};
    if (!GetKeyboardState(state))
        return {};
    // Control and Alt make no text of their own; with AltGr they choose the third level.
    if ((state[VK_RMENU] & 0x80) == 0) {
        // With Control left down, Ctrl+C would translate to the control character 3 instead of the
        // letter c.
        state[VK_CONTROL] = 0;
        state[VK_MENU] = 0;
        // Runs over both sides of Control and Alt. The Shift entries lie just below this range and
        // stay set, so capitals still come out.
        for (UINT key = VK_LCONTROL; key <= VK_RMENU; ++key)
            state[key] = 0;
    }
    state[VK_LWIN] = 0;
    state[VK_RWIN] = 0;
    WCHAR units[8] {};
    const UINT scanCode = (static_cast<std::uint32_t>(lParam) >> 16) & 0xFF;
    int count = ToUnicodeEx(
        virtualKey, scanCode, state, units, static_cast<int>(std::size(units)), ToUnicodeKeepKeyboardState,
        GetKeyboardLayout(0));
    // A negative count means a dead key whose spacing form was written to the buffer, so its
    // accent is returned as text: -1 becomes 1.
    if (count < 0)
        count = -count;
    // Keeps the loop and the view below inside the buffer.
    if (count > static_cast<int>(std::size(units)))
        count = static_cast<int>(std::size(units));
    for (int i = 0; i < count; ++i) {
        // A single control character rejects the whole text, so Enter (13), Tab (9) and Backspace
        // (8) give an empty string.
        if (units[i] < 32 || (units[i] >= 127 && units[i] <= 159))
            return {};
    }
    return WideToUtf8(std::u16string_view(units, static_cast<std::size_t>(count)));
}

// Windows reports AltGr as Control together with right Alt. Control with only the left Alt
// therefore stays a shortcut: true, true, false gives false.
bool IsTextModifierState(bool controlDown, bool altDown, bool rightAltDown) noexcept
{
    if (!controlDown)
        return !altDown;
    return altDown && rightAltDown;
}

} // namespace Tovalin::Platform::Win32
