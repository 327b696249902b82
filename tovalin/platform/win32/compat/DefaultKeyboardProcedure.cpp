#include "tovalin/platform/win32/compat/DefaultWindowProcedures.h"

#include "tovalin/platform/win32/compat/Imm.h"
#include "tovalin/platform/win32/compat/KeyboardState.h"
#include "tovalin/platform/win32/compat/WinUserKeyboard.h"

#include <string>

namespace Win32Compat::Internal {

std::u16string ResultStringOfWindow(HWND window);

namespace {

// The system commands the keyboard asks for (the frame's area declares them).
constexpr UINT KeyboardSysCommand = 0x0112;
constexpr WPARAM KeyboardScKeyMenu = 0xF100;
constexpr WPARAM KeyboardScClose = 0xF060;
constexpr std::uint32_t KeyAltContextBit = 1u << 29;
constexpr std::uint32_t KeyPreviousStateBit = 1u << 30;

// Alt or F10 pressed and released alone opens the window's menu; any other
// key in between cancels that. Per thread, as keyboard input is.
thread_local UINT menuKeyPressedAlone = 0;

HWND RootOf(HWND window)
{
    const HWND root = GetAncestor(window, GA_ROOT);
    return root != nullptr ? root : window;
}

bool IsMenuKey(UINT virtualKey)
{
    return virtualKey == VK_MENU || virtualKey == VK_F10;
}

} // namespace

bool DefaultKeyboardProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    const auto keyData = static_cast<std::uint32_t>(lParam);
    switch (message) {
    case WM_KEYDOWN:
        menuKeyPressedAlone = 0;
        result = 0;
        return true;
    case WM_KEYUP:
        if (IsMenuKey(static_cast<UINT>(wParam)) && menuKeyPressedAlone == wParam)
            SendMessageW(RootOf(window), KeyboardSysCommand, KeyboardScKeyMenu, 0);
        menuKeyPressedAlone = 0;
        result = 0;
        return true;
    case WM_SYSKEYDOWN:
        if ((keyData & KeyPreviousStateBit) == 0)
            menuKeyPressedAlone = IsMenuKey(static_cast<UINT>(wParam)) ? static_cast<UINT>(wParam) : 0;
        if (wParam == VK_F4 && (keyData & KeyAltContextBit) != 0)
            SendMessageW(RootOf(window), KeyboardSysCommand, KeyboardScClose, 0);
        result = 0;
        return true;
    case WM_SYSKEYUP:
        if (IsMenuKey(static_cast<UINT>(wParam)) && menuKeyPressedAlone == wParam)
            SendMessageW(RootOf(window), KeyboardSysCommand, KeyboardScKeyMenu, 0);
        menuKeyPressedAlone = 0;
        result = 0;
        return true;
    case WM_SYSCHAR:
        // Alt with a character looks for the menu's mnemonic.
        menuKeyPressedAlone = 0;
        if (wParam != VK_RETURN && wParam != VK_ESCAPE)
            SendMessageW(RootOf(window), KeyboardSysCommand, KeyboardScKeyMenu, static_cast<LPARAM>(wParam));
        result = 0;
        return true;
    case WM_CHAR:
    case WM_DEADCHAR:
    case WM_SYSDEADCHAR:
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_ENDCOMPOSITION:
    case WM_IME_SETCONTEXT:
    case WM_IME_NOTIFY:
    case WM_IME_REQUEST:
        result = 0;
        return true;
    case WM_IME_COMPOSITION:
        // The result comes back as characters, one WM_IME_CHAR per unit,
        // sent now: their WM_CHAR messages are then queued ahead of any key
        // the input method hands back after its result.
        if ((keyData & GCS_RESULTSTR) != 0) {
            for (char16_t unit : ResultStringOfWindow(window))
                SendMessageW(window, WM_IME_CHAR, unit, 1);
        }
        result = 0;
        return true;
    case WM_IME_CHAR:
        // Ahead of keys typed after the result, as a posted message is on Windows.
        PostCharacterBeforeInput(window, WM_CHAR, wParam, lParam);
        result = 0;
        return true;
    default:
        return false;
    }
}

} // namespace Win32Compat::Internal
