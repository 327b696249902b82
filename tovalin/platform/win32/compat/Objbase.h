#pragma once

// COM's per-thread initialisation, object creation and task memory.
//
// Each thread enters one apartment with its first successful CoInitializeEx
// and leaves it with the matching last CoUninitialize. The only classes this
// layer creates are the shell's file dialogs (ShObjIdl.h).

#include "tovalin/platform/win32/compat/Unknwn.h"
#include "tovalin/platform/win32/compat/WinTypes.h"

enum COINIT : DWORD {
    COINIT_MULTITHREADED = 0x0,
    COINIT_APARTMENTTHREADED = 0x2,
    COINIT_DISABLE_OLE1DDE = 0x4,
    COINIT_SPEED_OVER_MEMORY = 0x8,
};

enum CLSCTX : DWORD {
    CLSCTX_INPROC_SERVER = 0x1,
    CLSCTX_INPROC_HANDLER = 0x2,
    CLSCTX_LOCAL_SERVER = 0x4,
    CLSCTX_REMOTE_SERVER = 0x10,
};
inline constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER
    | CLSCTX_REMOTE_SERVER;

// S_OK when the thread enters an apartment, S_FALSE when it already is in
// one of the same kind (the call still counts), RPC_E_CHANGED_MODE when it
// is in the other kind (the call does not count), E_INVALIDARG for a
// reserved pointer or unknown flags.
HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
// Balances one counted CoInitializeEx; a call without one does nothing.
void CoUninitialize();

// CO_E_NOTINITIALIZED on a thread outside any apartment, E_POINTER for a
// null result pointer, CLASS_E_NOAGGREGATION with an outer object,
// REGDB_E_CLASSNOTREG for a class this system does not offer in the asked
// contexts, E_NOINTERFACE when the object lacks `riid`; *ppv is null on
// every failure.
HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN outer, DWORD clsContext, REFIID riid, LPVOID* ppv);

// Memory that crosses COM interfaces (returned strings among it). A null
// pointer is not freed; null is returned when nothing can be allocated.
LPVOID CoTaskMemAlloc(SIZE_T size);
void CoTaskMemFree(LPVOID memory);
