#pragma once

// The UI Automation provider codes a server-side provider answers with.

#include "tovalin/platform/win32/compat/WinTypes.h"

// The object id of WM_GETOBJECT with which UI Automation asks for a window's provider.
inline constexpr LONG UiaRootObjectId = -25;

inline constexpr HRESULT UIA_E_ELEMENTNOTENABLED = static_cast<HRESULT>(0x80040200u);
inline constexpr HRESULT UIA_E_ELEMENTNOTAVAILABLE = static_cast<HRESULT>(0x80040201u);
inline constexpr HRESULT UIA_E_NOCLICKABLEPOINT = static_cast<HRESULT>(0x80040202u);
inline constexpr HRESULT UIA_E_PROXYASSEMBLYNOTLOADED = static_cast<HRESULT>(0x80040203u);
inline constexpr HRESULT UIA_E_NOTSUPPORTED = static_cast<HRESULT>(0x80040204u);
inline constexpr HRESULT UIA_E_INVALIDOPERATION = static_cast<HRESULT>(0x80131509u);
inline constexpr HRESULT UIA_E_TIMEOUT = static_cast<HRESULT>(0x80131505u);
