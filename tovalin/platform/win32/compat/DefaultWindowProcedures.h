#pragma once

// DefWindowProcW asks each area of the window manager in turn; the first
// that handles the message gives the result. Each area keeps its default
// behaviour in a source file of its own.

#include "tovalin/platform/win32/compat/WinTypes.h"

namespace Win32Compat::Internal {

// Placement, showing, activation and focus (WM_WINDOWPOSCHANGED, WM_ACTIVATE, ...).
bool DefaultPlacementProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
// The frame: non-client size and hit test, the system menu and commands,
// the modal move and size loop.
bool DefaultFrameProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
// Mouse, pointer and cursor messages.
bool DefaultPointerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
// Keyboard and input method messages.
bool DefaultKeyboardProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
// Painting and erasing.
bool DefaultPaintProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

} // namespace Win32Compat::Internal
