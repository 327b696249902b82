#pragma once

// The desktop window manager's per-window attributes: cloaking and the
// extended frame bounds, plus the appearance attributes a window may set
// (kept, with no visible effect on the virtual desktop).

#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/platform/win32/compat/WinTypes.h"

enum DWMWINDOWATTRIBUTE : DWORD {
    DWMWA_NCRENDERING_ENABLED = 1,
    DWMWA_NCRENDERING_POLICY = 2,
    DWMWA_TRANSITIONS_FORCEDISABLED = 3,
    DWMWA_ALLOW_NCPAINT = 4,
    DWMWA_CAPTION_BUTTON_BOUNDS = 5,
    DWMWA_NONCLIENT_RTL_LAYOUT = 6,
    DWMWA_FORCE_ICONIC_REPRESENTATION = 7,
    DWMWA_FLIP3D_POLICY = 8,
    DWMWA_EXTENDED_FRAME_BOUNDS = 9,
    DWMWA_HAS_ICONIC_BITMAP = 10,
    DWMWA_DISALLOW_PEEK = 11,
    DWMWA_EXCLUDED_FROM_PEEK = 12,
    DWMWA_CLOAK = 13,
    DWMWA_CLOAKED = 14,
    DWMWA_FREEZE_REPRESENTATION = 15,
    DWMWA_PASSIVE_UPDATE_MODE = 16,
    DWMWA_USE_HOSTBACKDROPBRUSH = 17,
    DWMWA_USE_IMMERSIVE_DARK_MODE = 20,
    DWMWA_WINDOW_CORNER_PREFERENCE = 33,
    DWMWA_BORDER_COLOR = 34,
    DWMWA_CAPTION_COLOR = 35,
    DWMWA_TEXT_COLOR = 36,
    DWMWA_VISIBLE_FRAME_BORDER_THICKNESS = 37,
    DWMWA_SYSTEMBACKDROP_TYPE = 38,
};

// The bits of DWMWA_CLOAKED's value: who cloaked the window.
inline constexpr DWORD DWM_CLOAKED_APP = 0x00000001;
inline constexpr DWORD DWM_CLOAKED_SHELL = 0x00000002;
inline constexpr DWORD DWM_CLOAKED_INHERITED = 0x00000004;

// DWMWA_EXTENDED_FRAME_BOUNDS (a RECT) and DWMWA_CLOAKED (a DWORD) can be
// read; a wrong size gives E_INVALIDARG, a handle that names no window
// E_HANDLE.
HRESULT DwmGetWindowAttribute(HWND window, DWORD attribute, PVOID value, DWORD size);
// DWMWA_CLOAK (a BOOL) cloaks a top-level window; the appearance attributes
// (a DWORD or BOOL each) are kept.
HRESULT DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size);

// Composition on a virtual vertical blank (60 Hz unless a test sets
// another rate), in performance-counter units (QueryPerformanceCounter).
using QPC_TIME = std::uint64_t;
using DWM_FRAME_COUNT = std::uint64_t;

#pragma pack(push, 1)
struct UNSIGNED_RATIO {
    std::uint32_t uiNumerator;
    std::uint32_t uiDenominator;
};

struct DWM_TIMING_INFO {
    std::uint32_t cbSize;
    UNSIGNED_RATIO rateRefresh;
    QPC_TIME qpcRefreshPeriod;
    UNSIGNED_RATIO rateCompose;
    QPC_TIME qpcVBlank;
    DWM_FRAME_COUNT cRefresh;
    UINT cDXRefresh;
    QPC_TIME qpcCompose;
    DWM_FRAME_COUNT cFrame;
    UINT cDXPresent;
    DWM_FRAME_COUNT cRefreshFrame;
    DWM_FRAME_COUNT cFrameSubmitted;
    UINT cDXPresentSubmitted;
    DWM_FRAME_COUNT cFrameConfirmed;
    UINT cDXPresentConfirmed;
    DWM_FRAME_COUNT cRefreshConfirmed;
    UINT cDXRefreshConfirmed;
    DWM_FRAME_COUNT cFramesLate;
    UINT cFramesOutstanding;
    DWM_FRAME_COUNT cFrameDisplayed;
    QPC_TIME qpcFrameDisplayed;
    DWM_FRAME_COUNT cRefreshFrameDisplayed;
    DWM_FRAME_COUNT cFrameComplete;
    QPC_TIME qpcFrameComplete;
    DWM_FRAME_COUNT cFramePending;
    QPC_TIME qpcFramePending;
    DWM_FRAME_COUNT cFramesDisplayed;
    DWM_FRAME_COUNT cFramesComplete;
    DWM_FRAME_COUNT cFramesPending;
    DWM_FRAME_COUNT cFramesAvailable;
    DWM_FRAME_COUNT cFramesDropped;
    DWM_FRAME_COUNT cFramesMissed;
    DWM_FRAME_COUNT cRefreshNextDisplayed;
    DWM_FRAME_COUNT cRefreshNextPresented;
    DWM_FRAME_COUNT cRefreshesDisplayed;
    DWM_FRAME_COUNT cRefreshesPresented;
    DWM_FRAME_COUNT cRefreshStarted;
    std::uint64_t cPixelsReceived;
    std::uint64_t cPixelsDrawn;
    DWM_FRAME_COUNT cBuffersEmpty;
};
#pragma pack(pop)
static_assert(sizeof(DWM_TIMING_INFO) == 292);

// Always TRUE (composition cannot be turned off), unless a test turned the
// compositor's clock off.
HRESULT DwmIsCompositionEnabled(BOOL* enabled);
// The window must be null (E_INVALIDARG otherwise) and cbSize exactly the
// structure's size. Fills the refresh rate, period, the last vertical blank
// and the refresh count; the rest is 0.
HRESULT DwmGetCompositionTimingInfo(HWND window, DWM_TIMING_INFO* timingInfo);
// Returns after the next vertical blank.
HRESULT DwmFlush();
