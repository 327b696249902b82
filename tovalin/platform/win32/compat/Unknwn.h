#pragma once

// COM's base: interface and class identifiers, IUnknown, and the HRESULT
// helpers every COM call reports through.

#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/platform/win32/compat/WinTypes.h"

#include <cstring>

// Methods are plain virtual calls here; Windows' __stdcall has no meaning
// on this platform.
#define STDMETHODCALLTYPE

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using KNOWNFOLDERID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFKNOWNFOLDERID = const KNOWNFOLDERID&;

inline bool IsEqualGUID(REFGUID left, REFGUID right)
{
    return std::memcmp(&left, &right, sizeof(GUID)) == 0;
}
inline bool IsEqualIID(REFIID left, REFIID right)
{
    return IsEqualGUID(left, right);
}
inline bool IsEqualCLSID(REFCLSID left, REFCLSID right)
{
    return IsEqualGUID(left, right);
}
inline bool operator==(REFGUID left, REFGUID right)
{
    return IsEqualGUID(left, right);
}

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;

protected:
    // Objects go through Release, never delete.
    ~IUnknown() = default;
};
using LPUNKNOWN = IUnknown*;
