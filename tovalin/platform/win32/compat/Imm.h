#pragma once

// The Input Method Manager. Each thread has a default input context that
// every window of the thread is associated with at creation; a window can be
// dissociated (null) or given another context. The input method itself is a
// script that tests drive (ImeTesting.h): it composes in the context of the
// focus window and sends that window the WM_IME_* messages Windows sends.

#include "tovalin/platform/win32/compat/WinTypes.h"
#include "tovalin/platform/win32/compat/WinUser.h"

using HIMC = struct HIMC__*;

inline constexpr UINT WM_IME_STARTCOMPOSITION = 0x010D;
inline constexpr UINT WM_IME_ENDCOMPOSITION = 0x010E;
inline constexpr UINT WM_IME_COMPOSITION = 0x010F;
inline constexpr UINT WM_IME_KEYLAST = 0x010F;
inline constexpr UINT WM_IME_SETCONTEXT = 0x0281;
inline constexpr UINT WM_IME_NOTIFY = 0x0282;
inline constexpr UINT WM_IME_CONTROL = 0x0283;
inline constexpr UINT WM_IME_COMPOSITIONFULL = 0x0284;
inline constexpr UINT WM_IME_SELECT = 0x0285;
inline constexpr UINT WM_IME_CHAR = 0x0286;
inline constexpr UINT WM_IME_REQUEST = 0x0288;
inline constexpr UINT WM_IME_KEYDOWN = 0x0290;
inline constexpr UINT WM_IME_KEYUP = 0x0291;

// WM_IME_COMPOSITION's lParam and ImmGetCompositionStringW's index.
inline constexpr DWORD GCS_COMPREADSTR = 0x0001;
inline constexpr DWORD GCS_COMPREADATTR = 0x0002;
inline constexpr DWORD GCS_COMPREADCLAUSE = 0x0004;
inline constexpr DWORD GCS_COMPSTR = 0x0008;
inline constexpr DWORD GCS_COMPATTR = 0x0010;
inline constexpr DWORD GCS_COMPCLAUSE = 0x0020;
inline constexpr DWORD GCS_CURSORPOS = 0x0080;
inline constexpr DWORD GCS_DELTASTART = 0x0100;
inline constexpr DWORD GCS_RESULTREADSTR = 0x0200;
inline constexpr DWORD GCS_RESULTREADCLAUSE = 0x0400;
inline constexpr DWORD GCS_RESULTSTR = 0x0800;
inline constexpr DWORD GCS_RESULTCLAUSE = 0x1000;
inline constexpr DWORD CS_INSERTCHAR = 0x2000;
inline constexpr DWORD CS_NOMOVECARET = 0x4000;

inline constexpr LONG IMM_ERROR_NODATA = -1;
inline constexpr LONG IMM_ERROR_GENERAL = -2;

// Composition attributes, one byte per UTF-16 unit.
inline constexpr BYTE ATTR_INPUT = 0x00;
inline constexpr BYTE ATTR_TARGET_CONVERTED = 0x01;
inline constexpr BYTE ATTR_CONVERTED = 0x02;
inline constexpr BYTE ATTR_TARGET_NOTCONVERTED = 0x03;
inline constexpr BYTE ATTR_INPUT_ERROR = 0x04;
inline constexpr BYTE ATTR_FIXEDCONVERTED = 0x05;

// ImmNotifyIME.
inline constexpr DWORD NI_OPENCANDIDATE = 0x0010;
inline constexpr DWORD NI_CLOSECANDIDATE = 0x0011;
inline constexpr DWORD NI_SELECTCANDIDATESTR = 0x0012;
inline constexpr DWORD NI_CHANGECANDIDATELIST = 0x0013;
inline constexpr DWORD NI_COMPOSITIONSTR = 0x0015;
inline constexpr DWORD CPS_COMPLETE = 0x0001;
inline constexpr DWORD CPS_CONVERT = 0x0002;
inline constexpr DWORD CPS_REVERT = 0x0003;
inline constexpr DWORD CPS_CANCEL = 0x0004;

// Composition and candidate window styles.
inline constexpr DWORD CFS_DEFAULT = 0x0000;
inline constexpr DWORD CFS_RECT = 0x0001;
inline constexpr DWORD CFS_POINT = 0x0002;
inline constexpr DWORD CFS_FORCE_POSITION = 0x0020;
inline constexpr DWORD CFS_CANDIDATEPOS = 0x0040;
inline constexpr DWORD CFS_EXCLUDE = 0x0080;

// WM_IME_REQUEST's wParam.
inline constexpr WPARAM IMR_COMPOSITIONWINDOW = 0x0001;
inline constexpr WPARAM IMR_CANDIDATEWINDOW = 0x0002;
inline constexpr WPARAM IMR_COMPOSITIONFONT = 0x0003;
inline constexpr WPARAM IMR_RECONVERTSTRING = 0x0004;
inline constexpr WPARAM IMR_CONFIRMRECONVERTSTRING = 0x0005;
inline constexpr WPARAM IMR_QUERYCHARPOSITION = 0x0006;
inline constexpr WPARAM IMR_DOCUMENTFEED = 0x0007;

// WM_IME_SETCONTEXT's lParam.
inline constexpr LPARAM ISC_SHOWUICANDIDATEWINDOW = 0x00000001;
inline constexpr LPARAM ISC_SHOWUIGUIDELINE = 0x40000000;
inline constexpr LPARAM ISC_SHOWUICOMPOSITIONWINDOW = static_cast<LPARAM>(0x80000000u);
inline constexpr LPARAM ISC_SHOWUIALLCANDIDATEWINDOW = 0x0000000F;

// WM_IME_NOTIFY's wParam.
inline constexpr WPARAM IMN_CLOSESTATUSWINDOW = 0x0001;
inline constexpr WPARAM IMN_OPENSTATUSWINDOW = 0x0002;
inline constexpr WPARAM IMN_CHANGECANDIDATE = 0x0003;
inline constexpr WPARAM IMN_CLOSECANDIDATE = 0x0004;
inline constexpr WPARAM IMN_OPENCANDIDATE = 0x0005;
inline constexpr WPARAM IMN_SETOPENSTATUS = 0x0008;

// ImmAssociateContextEx.
inline constexpr DWORD IACE_CHILDREN = 0x0001;
inline constexpr DWORD IACE_DEFAULT = 0x0010;
inline constexpr DWORD IACE_IGNORENOCONTEXT = 0x0020;

struct COMPOSITIONFORM {
    DWORD dwStyle;
    POINT ptCurrentPos;
    RECT rcArea;
};
using LPCOMPOSITIONFORM = COMPOSITIONFORM*;

struct CANDIDATEFORM {
    DWORD dwIndex;
    DWORD dwStyle;
    POINT ptCurrentPos;
    RECT rcArea;
};
using LPCANDIDATEFORM = CANDIDATEFORM*;

struct CANDIDATELIST {
    DWORD dwSize;
    DWORD dwStyle;
    DWORD dwCount;
    DWORD dwSelection;
    DWORD dwPageStart;
    DWORD dwPageSize;
    DWORD dwOffset[1];
};
using LPCANDIDATELIST = CANDIDATELIST*;
inline constexpr DWORD IME_CAND_READ = 0x0001;

// Followed in the same block by the string (dwStrOffset, in bytes from the
// structure's start); lengths and the two inner offsets count UTF-16 units
// and bytes as documented.
struct RECONVERTSTRING {
    DWORD dwSize;
    DWORD dwVersion;
    DWORD dwStrLen;
    DWORD dwStrOffset;
    DWORD dwCompStrLen;
    DWORD dwCompStrOffset;
    DWORD dwTargetStrLen;
    DWORD dwTargetStrOffset;
};

struct IMECHARPOSITION {
    DWORD dwSize;
    DWORD dwCharPos;
    POINT pt;
    UINT cLineHeight;
    RECT rcDocument;
};

// The window's context, null when it has none; release with ImmReleaseContext.
HIMC ImmGetContext(HWND window);
BOOL ImmReleaseContext(HWND window, HIMC context);
// Answers the window's previous context.
HIMC ImmAssociateContext(HWND window, HIMC context);
BOOL ImmAssociateContextEx(HWND window, HIMC context, DWORD flags);
HIMC ImmCreateContext();
BOOL ImmDestroyContext(HIMC context);

// The bytes of a composition part (without a terminating 0); with a zero
// length only the size. GCS_CURSORPOS and GCS_DELTASTART answer the value
// itself. IMM_ERROR_GENERAL for a bad context or index.
LONG ImmGetCompositionStringW(HIMC context, DWORD index, LPVOID buffer, DWORD bufferLength);
BOOL ImmSetCompositionWindow(HIMC context, LPCOMPOSITIONFORM form);
BOOL ImmGetCompositionWindow(HIMC context, LPCOMPOSITIONFORM form);
// Candidate windows 0 to 3.
BOOL ImmSetCandidateWindow(HIMC context, LPCANDIDATEFORM form);
BOOL ImmGetCandidateWindow(HIMC context, DWORD index, LPCANDIDATEFORM form);
// The bytes of candidate list `index`, 0 when there is none; with a zero
// length only the size.
DWORD ImmGetCandidateListW(HIMC context, DWORD index, LPCANDIDATELIST list, DWORD bufferLength);
BOOL ImmNotifyIME(HIMC context, DWORD action, DWORD index, DWORD value);
BOOL ImmGetOpenStatus(HIMC context);
BOOL ImmSetOpenStatus(HIMC context, BOOL open);
