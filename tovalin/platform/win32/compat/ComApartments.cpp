/*
 * Emulates the part of COM that creates the file dialogs: a count of initialisations per thread,
 * creation of the open and save dialogs by class, and the task allocator. CoCreateInstance works
 * only on a thread whose count is above zero, so CoInitializeEx comes first, and each success,
 * S_FALSE included, is paired with CoUninitialize on the same thread.
 */
#include "tovalin/platform/win32/compat/Objbase.h"

#include "tovalin/platform/win32/compat/ShellDialogsInternal.h"

#include <cstdlib>

namespace {

// A thread's apartment: how many counted initialisations it holds and of
// which kind. Apartments never outlive their thread.
struct ThreadApartment {
    int initialisations = 0;
    bool singleThreaded = false;
};

thread_local ThreadApartment threadApartment;

// COINIT_MULTITHREADED is zero and needs no bit here; a call without the apartment bit asks for
// the multithreaded kind.
constexpr DWORD KnownCoInitFlags = COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE | COINIT_SPEED_OVER_MEMORY;

} // namespace

HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit)
{
    if (reserved != nullptr || (coInit & ~KnownCoInitFlags) != 0)
        return E_INVALIDARG;
    const bool singleThreaded = (coInit & COINIT_APARTMENTTHREADED) != 0;
    if (threadApartment.initialisations == 0) {
        threadApartment.initialisations = 1;
        threadApartment.singleThreaded = singleThreaded;
        return S_OK;
    }
    // A refused change of kind leaves the count alone, so the caller owes no CoUninitialize for
    // it. The kind can change only once the count is back at zero.
    if (threadApartment.singleThreaded != singleThreaded)
        return RPC_E_CHANGED_MODE;
    ++threadApartment.initialisations;
    return S_FALSE;
}

void CoUninitialize()
{
    if (threadApartment.initialisations > 0)
        --threadApartment.initialisations;
}

HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN outer, DWORD clsContext, REFIID riid, LPVOID* ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    if (outer != nullptr)
        return CLASS_E_NOAGGREGATION;
    if (threadApartment.initialisations == 0)
        return CO_E_NOTINITIALIZED;
    // The dialogs are in-process servers only.
    if ((clsContext & CLSCTX_INPROC_SERVER) == 0)
        return REGDB_E_CLASSNOTREG;
    if (IsEqualCLSID(rclsid, CLSID_FileOpenDialog))
        return Win32Compat::Internal::CreateFileDialog(false, riid, ppv);
    if (IsEqualCLSID(rclsid, CLSID_FileSaveDialog))
        return Win32Compat::Internal::CreateFileDialog(true, riid, ppv);
    return REGDB_E_CLASSNOTREG;
}

LPVOID CoTaskMemAlloc(SIZE_T size)
{
    // A zero-byte request still gets a distinct, freeable block.
    return std::malloc(size == 0 ? 1 : size);
}

void CoTaskMemFree(LPVOID memory)
{
    std::free(memory);
}
