#pragma once

#include "tovalin/input/RawInputRecords.h"
#include "tovalin/input/ITextInputMethodBackend.h"
#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/properties/Rect.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Tovalin::Platform::Win32 {

// A window's link to the input method manager: associates or dissociates
// the window's input context as the attached client wants the IME, keeps a
// small system caret and the candidate window at the text caret, reads
// composition and result strings, answers reconversion and character
// position requests, and turns typed characters into committed text.
// UI thread only; works only while it has a window.
class Win32ImeContext {
public:
    explicit Win32ImeContext(HWND window = nullptr) noexcept : m_window(window) {}
    ~Win32ImeContext();

    Win32ImeContext(const Win32ImeContext&) = delete;
    Win32ImeContext& operator=(const Win32ImeContext&) = delete;

    HWND GetWindow() const noexcept { return m_window; }
    // The window is created after the context; WM_NCDESTROY ends it (DetachWindow).
    void AttachWindow(HWND window) noexcept { m_window = window; }

    void SetTextHandler(std::function<void(const PlatformTextInputEvent&)> handler);
    void SetCompositionHandler(std::function<void(const PlatformTextCompositionEvent&)> handler);
    void SetReconversionRequestHandler(std::function<bool()> handler);
    void ClearHandlers() noexcept;

    void SetCaretRect(const Rect& rect);
    void SetImeEnabled(bool enabled);
    bool IsImeEnabled() const noexcept { return m_enabled; }
    void SetSessionValue(std::uint32_t value) noexcept { m_sessionValue = value; }
    std::uint32_t GetSessionValue() const noexcept { return m_sessionValue; }
    void SetInputType(std::uint32_t type);
    void SetInputOptions(const TextInputOptions& options);
    void SetInputState(std::uint32_t flags);
    void SetSurroundingText(const TextInputSurroundingText& surrounding);
    void SetSelection(std::uint32_t start, std::uint32_t end);
    void CompleteComposition();
    void CancelComposition();

    bool IsComposing() const noexcept { return m_composing; }
    // True while the window's input context is taken away (the IME is not wanted).
    bool IsDissociated() const noexcept { return m_dissociated; }

    // Window-procedure entry points.
    void OnImeStartComposition();
    void OnImeEndComposition();
    void OnImeComposition(LPARAM flags);
    LRESULT OnImeRequest(WPARAM request, LPARAM data);
    // Whether a unit of WM_CHAR is the echo of a result already sent, and
    // is dropped: true whatever the composition or the modifiers held when
    // it comes, or a letter typed later would be taken for it.
    bool DropResultEcho(char16_t unit);
    // One UTF-16 unit of WM_CHAR that reached the text input.
    void OnTextCharacter(char16_t unit);
    void UpdateCaretAndCandidateWindow();
    // The window goes: caret and context association are given back.
    void DetachWindow();

private:
    void SynchronizeAssociation();
    bool IsImeWanted() const noexcept;
    void CreateCaretIfMissing();
    void DestroyCaretIfCreated();
    void NotifyComposition(DWORD value);
    void ClearReconversion() noexcept;
    double DpiScale() const;
    RECT CaretDeviceRect() const;
    void SendText(std::string text);
    void SendEmptyComposition();
    LRESULT FillReconvertString(LPARAM data, bool askClient);
    LRESULT ConfirmReconvertString(LPARAM data);
    LRESULT QueryCharPosition(LPARAM data);

    HWND m_window = nullptr;
    Rect m_caretRect;
    std::string m_surroundingText;
    std::uint32_t m_surroundingOffset = 0;
    std::uint32_t m_selectionStart = 0;
    std::uint32_t m_selectionEnd = 0;
    std::uint32_t m_sessionValue = 0;
    std::uint32_t m_inputType = 0;
    TextInputOptions m_inputOptions;
    bool m_enabled = false;
    bool m_compositionAllowed = false;
    bool m_reconversionAllowed = false;
    char16_t m_pendingHighSurrogate = 0;
    bool m_reconversionPending = false;
    std::uint32_t m_reconversionStart = 0;
    std::uint32_t m_reconversionEnd = 0;
    bool m_composing = false;
    std::uint32_t m_resultCharactersToSkip = 0;
    bool m_caretCreated = false;
    bool m_dissociated = false;
    HIMC m_savedContext = nullptr;
    std::function<void(const PlatformTextInputEvent&)> m_textHandler;
    std::function<void(const PlatformTextCompositionEvent&)> m_compositionHandler;
    std::function<bool()> m_reconversionRequestHandler;
};

} // namespace Tovalin::Platform::Win32
