#pragma once

// The Windows Runtime's base as far as the program uses it: per-thread
// initialisation, activation factories, string references, and the
// asynchronous operation interfaces. The only runtime class here is the
// startup task (StartupTaskRuntime.h), a fake that tests drive.

#include "tovalin/platform/win32/compat/Unknwn.h"

#include <cstdint>

using UINT32 = std::uint32_t;
using INT32 = std::int32_t;
using PCWSTR = const WCHAR*;
using HSTRING = struct HSTRING__*;

// Room for a string reference's bookkeeping, owned by the caller.
struct HSTRING_HEADER {
    union {
        PVOID Reserved1;
        char Reserved2[24];
    } Reserved;
};

enum RO_INIT_TYPE {
    RO_INIT_SINGLETHREADED = 0,
    RO_INIT_MULTITHREADED = 1,
};

enum TrustLevel {
    BaseTrust = 0,
    PartialTrust = 1,
    FullTrust = 2,
};

// S_OK the first time on a thread, S_FALSE when the thread is already
// initialised the same way (each needs its RoUninitialize), and
// RPC_E_CHANGED_MODE when it was initialised the other way.
HRESULT RoInitialize(RO_INIT_TYPE initType);
void RoUninitialize();

// CO_E_NOTINITIALIZED on a thread without RoInitialize; REGDB_E_CLASSNOTREG
// for a class that is not registered; E_NOINTERFACE for an interface the
// factory does not have.
HRESULT RoGetActivationFactory(HSTRING activatableClassId, REFIID iid, void** factory);

// A string that refers to the caller's text (which must be terminated at
// `length` and outlive the reference) without copying it.
HRESULT WindowsCreateStringReference(PCWSTR sourceString, UINT32 length, HSTRING_HEADER* header, HSTRING* string);
PCWSTR WindowsGetStringRawBuffer(HSTRING string, UINT32* length);

struct IInspectable : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetIids(ULONG* iidCount, IID** iids) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING* className) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel* trustLevel) = 0;

protected:
    ~IInspectable() = default;
};

namespace ABI::Windows::Foundation {

enum class AsyncStatus {
    Started = 0,
    Completed = 1,
    Canceled = 2,
    Error = 3,
};

inline constexpr IID IID_IAsyncInfo = {0x00000036, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IAsyncInfo : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Id(UINT32* id) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Status(AsyncStatus* status) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ErrorCode(HRESULT* errorCode) = 0;
    virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;

protected:
    ~IAsyncInfo() = default;
};

// TResult is the result as the interface hands it over: an interface
// pointer for a runtime class, the value for an enumeration.
template <typename TResult>
struct IAsyncOperation;

template <typename TResult>
struct IAsyncOperationCompletedHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(IAsyncOperation<TResult>* asyncInfo, AsyncStatus status) = 0;

protected:
    ~IAsyncOperationCompletedHandler() = default;
};

// A handler set after completion is invoked at once, on the setting thread;
// otherwise on whichever thread completes the operation. One handler only:
// a second put_Completed fails with E_ILLEGAL_DELEGATE_ASSIGNMENT.
template <typename TResult>
struct IAsyncOperation : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE put_Completed(IAsyncOperationCompletedHandler<TResult>* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Completed(IAsyncOperationCompletedHandler<TResult>** handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetResults(TResult* results) = 0;

protected:
    ~IAsyncOperation() = default;
};

} // namespace ABI::Windows::Foundation

inline constexpr HRESULT E_ILLEGAL_METHOD_CALL = static_cast<HRESULT>(0x8000000Eu);
inline constexpr HRESULT E_ILLEGAL_DELEGATE_ASSIGNMENT = static_cast<HRESULT>(0x80000018u);
