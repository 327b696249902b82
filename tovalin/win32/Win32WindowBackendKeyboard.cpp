/*
 * Turns Windows key and character messages into keyboard events and IME text. For a key-down,
 * HandleKeyMessage takes the characters belonging to that key out of the message queue, offers the
 * key to the stored handler, and lets the answer decide their fate: dropped with a handled key,
 * processed after an unhandled one. WM_CHAR messages then pass through HandleCharMessage to
 * m_imeContext, which also receives the composition calls that are forwarded below. Without a
 * keyboard handler, key messages go straight to DefWindowProcW and the queue is left alone.
 */
#include "tovalin/win32/Win32WindowBackend.h"

#include "tovalin/win32/Win32KeyTables.h"
#include "tovalin/win32/Win32KeyboardTranslation.h"

#include <array>
#include <utility>
#include <vector>

namespace Tovalin::Platform::Win32 {

namespace {

// The character messages of one key, kept in order; two fit without allocating.
class KeyCharacterMessages {
public:
    void Add(const MSG& message)
    {
        // The array fills up before the vector is used, so a third message is the first to
        // allocate, and ForEach keeps arrival order by visiting the array first.
        if (m_inlineCount < m_inline.size()) {
            m_inline[m_inlineCount++] = message;
            return;
        }
        m_overflow.push_back(message);
    }

    template <class Visitor>
    void ForEach(Visitor&& visit) const
    {
        for (std::size_t i = 0; i < m_inlineCount; ++i)
            visit(m_inline[i]);
        for (const MSG& message : m_overflow)
            visit(message);
    }

private:
    std::array<MSG, 2> m_inline {};
    std::size_t m_inlineCount = 0;
    std::vector<MSG> m_overflow;
};

// Bits 16 to 24 of lParam, the scan code and the extended-key flag. The repeat count in the low
// word drops out: 0x001E0001 and 0x001E0003 both give 0x001E0000.
constexpr LPARAM KeyScanCodeAndExtendedMask = 0x1FF0000;
constexpr std::uint32_t KeyPreviousStateBit = 1u << 30;

} // namespace

void Win32WindowBackend::SetKeyboardInputHandler(std::function<InputDispatchResult(const KeyboardInputEvent&)> handler)
{
    m_keyboardHandler = nullptr;
    m_keyboardHandler = std::move(handler);
}

LRESULT Win32WindowBackend::HandleKeyMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!m_keyboardHandler)
        return DefWindowProcW(m_hwnd, message, wParam, lParam);
    // The call runs on a copy, so a handler that replaces or clears m_keyboardHandler does not
    // destroy the function it is running in.
    auto handler = m_keyboardHandler;
    const HWND window = m_hwnd;
    const UINT key = RefineVirtualKey(static_cast<UINT>(wParam), lParam);
    const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    const auto time = static_cast<DWORD>(GetMessageTime());

    // The characters TranslateMessage made of this key wait right behind it;
    // they go with the key's fate.
    KeyCharacterMessages characters;
    // Key-up messages produce no characters, so the queue is searched on key-down alone.
    if (down) {
        const UINT first = message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
        const UINT last = message == WM_SYSKEYDOWN ? WM_SYSDEADCHAR : WM_DEADCHAR;
        MSG peeked {};
        // The first peek leaves the message in the queue, because it may belong to another key. It
        // is removed once its time and scan code match this key; the first mismatch ends the
        // search.
        while (PeekMessageW(&peeked, window, first, last, PM_NOREMOVE) && peeked.time == time
            && (peeked.lParam & KeyScanCodeAndExtendedMask) == (lParam & KeyScanCodeAndExtendedMask)) {
            if (!PeekMessageW(&peeked, window, first, last, PM_REMOVE))
                break;
            characters.Add(peeked);
        }
    }

    KeyboardInputEvent event;
    event.header.timestamp = MessageTimestamp(time);
    event.header.deviceHandle = reinterpret_cast<InputDeviceHandle>(std::uintptr_t { 1 });
    event.header.deviceId = 1;
    event.kind = down ? 0 : 1;
    event.key = static_cast<Key>(LogicalKeyFromVirtualKey(key));
    event.physicalKey = static_cast<PhysicalKey>(PhysicalKeyFromScanCode(lParam));
    event.nativeScanCode = static_cast<std::int32_t>(NativeScanCodeFromMessage(lParam));
    event.modifiers = CurrentKeyModifiers();
    event.isRepeat = (static_cast<std::uint32_t>(lParam) & KeyPreviousStateBit) != 0;
    event.text = KeyTextFromMessage(key, lParam);

    const InputDispatchResult result = handler(event);
    // Returning here discards the collected characters, which have already left the queue, so a
    // handled shortcut types nothing. A handler that closed the window ends up here too.
    if (result.handled || m_hwnd == nullptr)
        return 0;
    const LRESULT answer = DefWindowProcW(window, message, wParam, lParam);
    characters.ForEach([&](const MSG& character) {
        // Plain characters take the same path as a WM_CHAR that arrives by itself. Dead keys and
        // system characters get the default handling, which includes menu mnemonics.
        if (character.message == WM_CHAR)
            HandleCharMessage(character.wParam, character.lParam);
        else
            DefWindowProcW(window, character.message, character.wParam, character.lParam);
    });
    return answer;
}

LRESULT Win32WindowBackend::HandleCharMessage(WPARAM wParam, LPARAM lParam)
{
    // The echo of a result may come behind keys typed after it (Control of
    // a shortcut) or once the next composition began.
    if (m_imeContext.DropResultEcho(static_cast<char16_t>(wParam)))
        return 0;
    // While a composition is open, the character gets default handling and does not reach
    // OnTextCharacter.
    if (m_imeContext.IsComposing())
        return DefWindowProcW(m_hwnd, WM_CHAR, wParam, lParam);
    // The high bit of GetKeyState means that the key is down. Right Alt is read separately because
    // VK_MENU does not tell the two Alt keys apart.
    const bool control = (static_cast<std::uint16_t>(GetKeyState(VK_CONTROL)) & 0x8000u) != 0;
    const bool alt = (static_cast<std::uint16_t>(GetKeyState(VK_MENU)) & 0x8000u) != 0;
    const bool rightAlt = (static_cast<std::uint16_t>(GetKeyState(VK_RMENU)) & 0x8000u) != 0;
    if (IsTextModifierState(control, alt, rightAlt))
        m_imeContext.OnTextCharacter(static_cast<char16_t>(wParam));
    return 0;
}

void Win32WindowBackend::SetUpImeState()
{
    m_imeContext.AttachWindow(m_hwnd);
}

void Win32WindowBackend::OnImeStartComposition()
{
    m_imeContext.OnImeStartComposition();
}

void Win32WindowBackend::OnImeEndComposition()
{
    m_imeContext.OnImeEndComposition();
}

void Win32WindowBackend::OnImeComposition(LPARAM flags)
{
    m_imeContext.OnImeComposition(flags);
}

LRESULT Win32WindowBackend::OnImeRequest(WPARAM wParam, LPARAM lParam)
{
    return m_imeContext.OnImeRequest(wParam, lParam);
}

void Win32WindowBackend::UpdateCaretAndCandidateWindow()
{
    m_imeContext.UpdateCaretAndCandidateWindow();
}

void Win32WindowBackend::DetachImeWindow()
{
    m_imeContext.DetachWindow();
}

void Win32WindowBackend::ClearImeHandlers()
{
    m_imeContext.ClearHandlers();
}

} // namespace Tovalin::Platform::Win32
