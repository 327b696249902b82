#pragma once

// The layer's scripted input method. Each call acts on the keyboard focus of
// the foreground window's thread (the foreground window when that thread has
// no focus) and sends that window what an IME of Windows sends, waiting for
// its answers. Not part of Win32; Win32Compat::Testing::ResetState()
// restores the defaults (no composition, no candidates, no records).

#include "tovalin/platform/win32/compat/Imm.h"

#include <string>
#include <vector>

namespace Win32Compat::Testing {

// False when there is no target window, or it has no open input context; a
// typed commit then goes to the window as plain WM_CHAR messages.

// WM_IME_STARTCOMPOSITION.
bool ImeStartComposition();
// Sets the composition string, its attributes (one ATTR_* per UTF-16 unit;
// shorter lists leave the rest ATTR_INPUT) and cursor, and sends
// WM_IME_COMPOSITION with GCS_COMPSTR | GCS_COMPATTR | GCS_CURSORPOS;
// starts the composition first when none is in progress.
bool ImeUpdateComposition(const std::u16string& text, const std::vector<BYTE>& attributes, LONG cursor);
// Ends the composition with a result: WM_IME_COMPOSITION with GCS_RESULTSTR,
// then WM_IME_ENDCOMPOSITION. DefWindowProcW turns the result into
// WM_IME_CHAR and then WM_CHAR messages, as Windows does. Without an open
// context the units are posted as WM_CHAR instead.
bool ImeCommit(const std::u16string& result);
// Ends the composition without a result: WM_IME_COMPOSITION with lParam 0,
// then WM_IME_ENDCOMPOSITION.
bool ImeCancel();
// Opens (or changes) candidate list 0 with a selection: IMN_OPENCANDIDATE
// the first time, IMN_CHANGECANDIDATE after (WM_IME_NOTIFY, lParam 1).
bool ImeShowCandidates(const std::vector<std::u16string>& candidates, DWORD selection);
// IMN_CLOSECANDIDATE.
bool ImeCloseCandidates();
// Sends WM_IME_REQUEST to the target and answers what the window returned.
LRESULT ImeSendRequest(WPARAM request, LPARAM data);

// True while a composition is in progress.
bool ImeIsComposing();

// What a program told the input method, in order.
struct ImeNotification {
    HIMC context = nullptr;
    DWORD action = 0;
    DWORD index = 0;
    DWORD value = 0;
};
std::vector<ImeNotification> TakeImeNotifications();

// The candidate form last set on a window's context (index 0), and whether one was set.
bool GetImeCandidateForm(HWND window, CANDIDATEFORM& form);

// Part of ResetState().
void ResetIme();

} // namespace Win32Compat::Testing
