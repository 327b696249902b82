// The keyboard: characters from keys under a key state (ToUnicodeEx),
// scan-code mapping, the thread's key state, TranslateMessage's character
// messages and the system caret.

#include "Conformance.h"

using namespace Conformance;

namespace {

const WCHAR* const className = W32TEXT("ConformanceKeyboard");

void CheckToUnicode(HKL layout)
{
    BYTE state[256] {};
    WCHAR buffer[8] {};
    int count = ToUnicodeEx('A', 0x1E, state, buffer, 8, 0, layout);
    Check("letter_gives_small_letter", count == 1 && buffer[0] == 'a', "expected one 'a'");
    state[VK_SHIFT] = 0x80;
    count = ToUnicodeEx('A', 0x1E, state, buffer, 8, 0, layout);
    Check("shift_gives_capital", count == 1 && buffer[0] == 'A', "expected one 'A'");
    count = ToUnicodeEx('2', 0x03, state, buffer, 8, 0, layout);
    Check("us_shifted_two_is_at", count == 1 && buffer[0] == '@', "expected one '@'");
    state[VK_SHIFT] = 0;
    state[VK_CAPITAL] = 0x01;
    count = ToUnicodeEx('A', 0x1E, state, buffer, 8, 0, layout);
    Check("caps_lock_gives_capital", count == 1 && buffer[0] == 'A', "expected one 'A'");
    state[VK_CAPITAL] = 0;
    state[VK_CONTROL] = 0x80;
    count = ToUnicodeEx('A', 0x1E, state, buffer, 8, 0, layout);
    Check("control_letter_gives_control_character", count == 1 && buffer[0] == 0x01, "expected one U+0001");
    state[VK_CONTROL] = 0;
    count = ToUnicodeEx(VK_LEFT, 0x4B, state, buffer, 8, 0, layout);
    CheckEqual("arrow_gives_no_character", static_cast<unsigned long long>(count), 0);
    count = ToUnicodeEx(VK_RETURN, 0x1C, state, buffer, 8, 0, layout);
    Check("enter_gives_carriage_return", count == 1 && buffer[0] == '\r', "expected one CR");
    // A key going up (bit 15 of the scan code) gives nothing.
    count = ToUnicodeEx('A', 0x801E, state, buffer, 8, 0, layout);
    CheckEqual("key_up_gives_no_character", static_cast<unsigned long long>(count), 0);
}

void CheckMapping(HKL layout)
{
    CheckEqual("letter_to_scan_code", MapVirtualKeyExW('A', MAPVK_VK_TO_VSC, layout), 0x1E);
    CheckEqual("scan_code_to_letter", MapVirtualKeyExW(0x1E, MAPVK_VSC_TO_VK, layout), 'A');
    CheckEqual("right_shift_scan_code_to_generic", MapVirtualKeyExW(0x36, MAPVK_VSC_TO_VK, layout), VK_SHIFT);
    CheckEqual("right_shift_scan_code_to_side", MapVirtualKeyExW(0x36, MAPVK_VSC_TO_VK_EX, layout), VK_RSHIFT);
    CheckEqual("letter_to_character_is_capital", MapVirtualKeyExW('A', MAPVK_VK_TO_CHAR, layout), 'A');
    CheckEqual("vk_scan_of_at", static_cast<unsigned long long>(static_cast<unsigned short>(VkKeyScanExW('@', layout))),
        0x0100 | '2');
}

void CheckGermanLayout()
{
    HKL german = LoadKeyboardLayoutW(W32TEXT("00000407"), 0);
    if (german == nullptr) {
        Pass("german_layout_not_installed");
        return;
    }
    BYTE state[256] {};
    WCHAR buffer[8] {};
    int count = ToUnicodeEx('Z', 0x15, state, buffer, 8, 0, german);
    Check("german_z_on_the_top_row", count == 1 && buffer[0] == 'z', "expected 'z' from scan code 0x15");
    state[VK_CONTROL] = 0x80;
    state[VK_MENU] = 0x80;
    state[VK_RMENU] = 0x80;
    state[VK_LCONTROL] = 0x80;
    count = ToUnicodeEx('E', 0x12, state, buffer, 8, 0, german);
    Check("german_altgr_e_is_euro", count == 1 && buffer[0] == 0x20AC, "expected the euro sign");
    BYTE plain[256] {};
    count = ToUnicodeEx(VK_OEM_5, 0x29, plain, buffer, 8, 0, german);
    Check("german_circumflex_is_dead", count == -1 && buffer[0] == '^', "expected -1 with '^'");
    count = ToUnicodeEx('E', 0x12, plain, buffer, 8, 0, german);
    Check("dead_circumflex_composes_with_e", count == 1 && buffer[0] == 0x00EA, "expected U+00EA");
}

void CheckKeyState()
{
    BYTE state[256] {};
    state['K'] = 0x81;
    Check("set_keyboard_state", SetKeyboardState(state) != FALSE, "SetKeyboardState failed");
    const unsigned short held = static_cast<unsigned short>(GetKeyState('K'));
    Check("key_state_follows_set_state", (held & 0x8000) != 0 && (held & 1) != 0, "expected down and toggled");
    BYTE read[256] {};
    Check("get_keyboard_state", GetKeyboardState(read) != FALSE, "GetKeyboardState failed");
    CheckEqual("keyboard_state_round_trip", read['K'], 0x81);
    BYTE cleared[256] {};
    SetKeyboardState(cleared);
    CheckEqual("released_key_state", static_cast<unsigned short>(GetKeyState('K')), 0);
}

void CheckTranslateMessage(HWND window, HKL layout)
{
    ActivateKeyboardLayout(layout, 0);
    BYTE cleared[256] {};
    SetKeyboardState(cleared);
    MSG drain {};
    while (PeekMessageW(&drain, window, 0, 0, PM_REMOVE)) {
    }
    const LPARAM keyData = 0x001E0001;
    MSG key {};
    key.hwnd = window;
    key.message = WM_KEYDOWN;
    key.wParam = 'A';
    key.lParam = keyData;
    Check("translate_key_down", TranslateMessage(&key) != FALSE, "TranslateMessage answered FALSE");
    MSG character {};
    const bool found = PeekMessageW(&character, window, WM_CHAR, WM_CHAR, PM_REMOVE) != FALSE;
    Check("translate_posts_char", found && character.wParam == 'a', "no WM_CHAR 'a' was posted");
    CheckEqual("char_keeps_key_data", static_cast<unsigned long long>(character.lParam), keyData);
    key.message = WM_KEYUP;
    key.lParam = static_cast<LPARAM>(0xC01E0001u);
    Check("translate_key_up_answers_true", TranslateMessage(&key) != FALSE, "TranslateMessage answered FALSE");
    Check("key_up_posts_nothing", PeekMessageW(&character, window, WM_CHAR, WM_DEADCHAR, PM_REMOVE) == FALSE,
        "a character was posted for a key going up");
    key.message = WM_TIMER;
    Check("translate_other_message_answers_false", TranslateMessage(&key) == FALSE, "TranslateMessage answered TRUE");
}

void CheckCaret(HWND window)
{
    Check("set_caret_pos_without_caret_fails", SetCaretPos(1, 1) == FALSE, "SetCaretPos succeeded without a caret");
    Check("create_caret", CreateCaret(window, nullptr, 2, 2) != FALSE, "CreateCaret failed");
    Check("set_caret_pos", SetCaretPos(40, 50) != FALSE, "SetCaretPos failed");
    POINT position {};
    Check("get_caret_pos", GetCaretPos(&position) != FALSE && position.x == 40 && position.y == 50,
        "expected (40, 50)");
    Check("destroy_caret", DestroyCaret() != FALSE, "DestroyCaret failed");
    Check("destroy_caret_twice_fails", DestroyCaret() == FALSE, "DestroyCaret succeeded without a caret");
}

} // namespace

int main()
{
    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = &PlainProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className;
    if (RegisterClassW(&windowClass) == 0) {
        Fail("register_class", "RegisterClassW failed with %lu", static_cast<unsigned long>(GetLastError()));
        return Finish();
    }
    HWND window = CreateWindowExW(0, className, W32TEXT("Conformance keyboard"), WS_OVERLAPPEDWINDOW, 50, 60, 300,
        200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    HKL us = LoadKeyboardLayoutW(W32TEXT("00000409"), 0);
    Check("load_us_layout", us != nullptr, "LoadKeyboardLayoutW(00000409) failed");
    CheckToUnicode(us);
    CheckMapping(us);
    CheckGermanLayout();
    CheckKeyState();
    CheckTranslateMessage(window, us);
    CheckCaret(window);
    DestroyWindow(window);
    return Finish();
}
