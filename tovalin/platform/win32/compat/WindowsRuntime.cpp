#include "tovalin/platform/win32/compat/WindowsRuntime.h"

#include "tovalin/platform/win32/compat/StartupTaskRuntimeState.h"

#include <atomic>
#include <cstring>

namespace {

struct WindowsRuntimeThreadState {
    int count = 0;
    RO_INIT_TYPE type = RO_INIT_MULTITHREADED;
};

thread_local WindowsRuntimeThreadState windowsRuntimeThread;
std::atomic<int> outstandingWindowsRuntimeInitializations {0};

// What a string reference keeps in the caller's header.
struct RuntimeStringReference {
    PCWSTR text;
    UINT32 length;
};
static_assert(sizeof(RuntimeStringReference) <= sizeof(HSTRING_HEADER::Reserved.Reserved2));

} // namespace

HRESULT RoInitialize(RO_INIT_TYPE initType)
{
    if (initType != RO_INIT_SINGLETHREADED && initType != RO_INIT_MULTITHREADED)
        return E_INVALIDARG;
    WindowsRuntimeThreadState& thread = windowsRuntimeThread;
    if (thread.count > 0 && thread.type != initType)
        return RPC_E_CHANGED_MODE;
    thread.type = initType;
    ++outstandingWindowsRuntimeInitializations;
    return thread.count++ == 0 ? S_OK : S_FALSE;
}

void RoUninitialize()
{
    WindowsRuntimeThreadState& thread = windowsRuntimeThread;
    if (thread.count == 0)
        return;
    --thread.count;
    --outstandingWindowsRuntimeInitializations;
}

HRESULT WindowsCreateStringReference(PCWSTR sourceString, UINT32 length, HSTRING_HEADER* header, HSTRING* string)
{
    if (string == nullptr || header == nullptr)
        return E_INVALIDARG;
    if (sourceString == nullptr) {
        if (length != 0)
            return E_POINTER;
        *string = nullptr;
        return S_OK;
    }
    if (sourceString[length] != u'\0')
        return E_INVALIDARG;
    if (length == 0) {
        *string = nullptr;
        return S_OK;
    }
    const RuntimeStringReference reference {sourceString, length};
    std::memcpy(header->Reserved.Reserved2, &reference, sizeof reference);
    *string = reinterpret_cast<HSTRING>(header);
    return S_OK;
}

PCWSTR WindowsGetStringRawBuffer(HSTRING string, UINT32* length)
{
    if (string == nullptr) {
        if (length != nullptr)
            *length = 0;
        return u"";
    }
    RuntimeStringReference reference {};
    std::memcpy(&reference, reinterpret_cast<HSTRING_HEADER*>(string)->Reserved.Reserved2, sizeof reference);
    if (length != nullptr)
        *length = reference.length;
    return reference.text;
}

namespace Win32Compat::Internal {

bool IsWindowsRuntimeInitializedOnThisThread()
{
    return windowsRuntimeThread.count > 0;
}

int OutstandingWindowsRuntimeInitializations()
{
    return outstandingWindowsRuntimeInitializations.load();
}

} // namespace Win32Compat::Internal
