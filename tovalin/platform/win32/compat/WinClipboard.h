#pragma once

// The clipboard of the window station: opened by one thread at a time, owned
// by the window that last emptied it, holding one global memory block per
// format. Registered formats share the atom table of window classes and
// registered messages.

#include "tovalin/platform/win32/compat/GlobalMemory.h"
#include "tovalin/platform/win32/compat/ShellDropFiles.h"
#include "tovalin/platform/win32/compat/WinUser.h"

inline constexpr UINT CF_TEXT = 1;
inline constexpr UINT CF_BITMAP = 2;
inline constexpr UINT CF_METAFILEPICT = 3;
inline constexpr UINT CF_SYLK = 4;
inline constexpr UINT CF_DIF = 5;
inline constexpr UINT CF_TIFF = 6;
inline constexpr UINT CF_OEMTEXT = 7;
inline constexpr UINT CF_DIB = 8;
inline constexpr UINT CF_PALETTE = 9;
inline constexpr UINT CF_PENDATA = 10;
inline constexpr UINT CF_RIFF = 11;
inline constexpr UINT CF_WAVE = 12;
inline constexpr UINT CF_UNICODETEXT = 13;
inline constexpr UINT CF_ENHMETAFILE = 14;
inline constexpr UINT CF_HDROP = 15;
inline constexpr UINT CF_LOCALE = 16;
inline constexpr UINT CF_DIBV5 = 17;
inline constexpr UINT CF_OWNERDISPLAY = 0x0080;
inline constexpr UINT CF_DSPTEXT = 0x0081;
inline constexpr UINT CF_DSPBITMAP = 0x0082;
inline constexpr UINT CF_DSPMETAFILEPICT = 0x0083;
inline constexpr UINT CF_DSPENHMETAFILE = 0x008E;
inline constexpr UINT CF_PRIVATEFIRST = 0x0200;
inline constexpr UINT CF_PRIVATELAST = 0x02FF;
inline constexpr UINT CF_GDIOBJFIRST = 0x0300;
inline constexpr UINT CF_GDIOBJLAST = 0x03FF;

inline constexpr UINT WM_RENDERFORMAT = 0x0305;
inline constexpr UINT WM_RENDERALLFORMATS = 0x0306;
inline constexpr UINT WM_DESTROYCLIPBOARD = 0x0307;

// FALSE with ERROR_ACCESS_DENIED while another thread or process has it
// open, ERROR_INVALID_WINDOW_HANDLE for a window that does not exist.
BOOL OpenClipboard(HWND newOwner);
// FALSE with ERROR_CLIPBOARD_NOT_OPEN unless the calling thread opened it.
// Listeners hear WM_CLIPBOARDUPDATE when the content changed while open.
BOOL CloseClipboard();
// Frees every block and makes the opening window the owner.
BOOL EmptyClipboard();
// On success the system owns the block. A null block offers the format for
// delayed rendering: the owner gets WM_RENDERFORMAT when it is asked for.
HANDLE SetClipboardData(UINT format, HANDLE memory);
// The system's block; the caller must neither free nor keep it after closing.
// CF_TEXT is synthesized from CF_UNICODETEXT and the other way round.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
// 0 for the first; 0 at the end (ERROR_SUCCESS) or when the clipboard is
// not open (ERROR_CLIPBOARD_NOT_OPEN).
UINT EnumClipboardFormats(UINT format);
int CountClipboardFormats();
DWORD GetClipboardSequenceNumber();
HWND GetClipboardOwner();
HWND GetOpenClipboardWindow();
// An id from 0xC000 to 0xFFFF; the same id for names equal but for case.
UINT RegisterClipboardFormatW(LPCWSTR format);
// The name a registered format was registered under; 0 for predefined
// formats and unknown ids.
int GetClipboardFormatNameW(UINT format, LPWSTR formatName, int maxCount);
BOOL AddClipboardFormatListener(HWND window);
BOOL RemoveClipboardFormatListener(HWND window);
