/*
 * Records what UI Automation providers do instead of passing it to a real client. A raised event
 * becomes a record with its own provider reference and value copies, enters one process-wide log
 * under a mutex, and is then told to the optional listener with the mutex free. Providers
 * answering WM_GETOBJECT wait in a map under a number until a test takes them. Log and map share
 * that mutex, and provider references are released only while it is free.
 */
#include "tovalin/platform/win32/compat/UIAutomationCoreApi.h"

#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/UiAutomationCoreInternal.h"
#include "tovalin/platform/win32/compat/UiAutomationTesting.h"
#include "tovalin/platform/win32/compat/WinUser.h"

#include <atomic>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>

namespace {

using Win32Compat::Testing::UiaRecord;
using Win32Compat::Testing::UiaRecordKind;

struct RecordingUiaCore {
    std::mutex mutex;
    // Providers handed to WM_GETOBJECT's sender, each with one reference.
    std::unordered_map<LRESULT, IRawElementProviderSimple*> returned;
    // The last number handed out, 0 before the first. ResetUiAutomation leaves it alone, so a
    // result from before a reset does not match a provider returned after it.
    LRESULT lastResult = 0;
    std::vector<UiaRecord> records;
};

RecordingUiaCore& UiaCore()
{
    static RecordingUiaCore core;
    return core;
}

std::atomic<Win32Compat::Detail::UiaEventListener> g_uiaEventListener { nullptr };

// Loads the listener once, so clearing it between the test and the call cannot lead to a null
// call. Callers append their record first and hold no lock here, so a listener may itself raise
// events or take the log.
void TellUiaEventListener(IRawElementProviderSimple* provider, EVENTID event, PROPERTYID property, const VARIANT* value)
{
    if (const auto listener = g_uiaEventListener.load())
        listener(provider, event, property, value);
}

// The vector may move its records to new storage under the lock. A moved-from record has a null
// provider, so destroying it there calls no Release.
void AppendUiaRecord(UiaRecord record)
{
    RecordingUiaCore& core = UiaCore();
    const std::lock_guard lock(core.mutex);
    core.records.push_back(std::move(record));
}

// The provider must not be null; the callers check that first. The reference added here belongs to
// the record, whose destructor gives it back even if the caller returns before appending it.
UiaRecord UiaRecordFor(UiaRecordKind kind, IRawElementProviderSimple* provider, int id)
{
    UiaRecord record;
    record.kind = kind;
    record.provider = provider;
    provider->AddRef();
    record.id = id;
    return record;
}

// Takes the length from the BSTR itself rather than looking for a terminator, so embedded nulls
// survive. A null BSTR reads as an empty string.
std::u16string BstrText(BSTR text)
{
    return text == nullptr ? std::u16string() : std::u16string(text, SysStringLen(text));
}

// What UI Automation keeps for a window of its own: only its handle here.
class UiaHostProvider final : public IRawElementProviderSimple {
public:
    explicit UiaHostProvider(HWND window) : m_window(window) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (riid != IID_IUnknown && riid != IID_IRawElementProviderSimple)
            return E_NOINTERFACE;
        // This reference is the caller's to release. After E_NOINTERFACE there is none, and the
        // out pointer is null.
        AddRef();
        *object = static_cast<IRawElementProviderSimple*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // Kept in a local because the members are gone after the delete.
        const ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* options) override
    {
        if (options == nullptr)
            return E_POINTER;
        *options = ProviderOptions_ClientSideProvider;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID, IUnknown** pattern) override
    {
        if (pattern == nullptr)
            return E_POINTER;
        *pattern = nullptr;
        // Success with a null pattern means that the pattern is not supported, not that the call
        // failed.
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID id, VARIANT* value) override
    {
        if (value == nullptr)
            return E_POINTER;
        VariantInit(value);
        // The handle is the only property answered: 0x10042 comes back as VT_I4 65602. Any other
        // id leaves the value VT_EMPTY and still succeeds.
        if (id == UIA_NativeWindowHandlePropertyId) {
            value->vt = VT_I4;
            value->lVal = static_cast<LONG>(reinterpret_cast<LONG_PTR>(m_window));
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** host) override
    {
        if (host == nullptr)
            return E_POINTER;
        *host = nullptr;
        return S_OK;
    }

private:
    // Private, so an instance has to be created with new and ends through Release.
    ~UiaHostProvider() = default;

    HWND m_window;
    // Starts at one for the creator; UiaHostProviderFromHwnd passes that reference on without
    // another AddRef.
    std::atomic<ULONG> m_references{1};
};

// The one reserved not-supported value: never freed, so its count is moot.
class UiaNotSupportedValue final : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = riid == IID_IUnknown ? this : nullptr;
        return *object != nullptr ? S_OK : E_NOINTERFACE;
    }
    // Constant answers: Release never reports 0, so a caller balancing its references never takes
    // the object for destroyed.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

HRESULT RecordNotification(IRawElementProviderSimple* provider, NotificationKind notificationKind,
    NotificationProcessing notificationProcessing, BSTR displayString, BSTR activityId)
{
    if (provider == nullptr)
        return E_INVALIDARG;
    UiaRecord record = UiaRecordFor(UiaRecordKind::Notification, provider, UIA_NotificationEventId);
    record.notificationKind = notificationKind;
    record.notificationProcessing = notificationProcessing;
    record.displayString = BstrText(displayString);
    record.activityId = BstrText(activityId);
    AppendUiaRecord(std::move(record));
    // Borrows the caller's string for the length of the listener call. It is not cleared
    // afterwards, since that would free a BSTR the caller still owns.
    VARIANT shown;
    shown.vt = VT_BSTR;
    shown.bstrVal = displayString;
    TellUiaEventListener(provider, UIA_NotificationEventId, static_cast<PROPERTYID>(notificationProcessing), &shown);
    return S_OK;
}

} // namespace

LRESULT UiaReturnRawElementProvider(HWND, WPARAM, LPARAM, IRawElementProviderSimple* provider)
{
    if (provider == nullptr)
        return 0;
    RecordingUiaCore& core = UiaCore();
    const std::lock_guard lock(core.mutex);
    // Numbers start at 1, because 0 already means that there is no provider, and skip any still
    // waiting to be taken. Returning one provider twice gives two numbers and two references.
    do {
        ++core.lastResult;
    } while (core.lastResult <= 0 || core.returned.contains(core.lastResult));
    provider->AddRef();
    core.returned.emplace(core.lastResult, provider);
    return core.lastResult;
}

// Each success makes a new object, so two calls for one window give different pointers, each with
// one reference for the caller. The out pointer is cleared before the window is checked and stays
// null on failure.
HRESULT UiaHostProviderFromHwnd(HWND window, IRawElementProviderSimple** provider)
{
    if (provider == nullptr)
        return E_INVALIDARG;
    *provider = nullptr;
    if (window == nullptr || !IsWindow(window))
        return E_INVALIDARG;
    auto* host = new (std::nothrow) UiaHostProvider(window);
    if (host == nullptr)
        return E_OUTOFMEMORY;
    *provider = host;
    return S_OK;
}

// Only logs the call, with id 0; the listener is not told. The record holds a reference of its
// own, so the provider lives at least as long as the record.
HRESULT UiaDisconnectProvider(IRawElementProviderSimple* provider)
{
    if (provider == nullptr)
        return E_INVALIDARG;
    AppendUiaRecord(UiaRecordFor(UiaRecordKind::Disconnected, provider, 0));
    return S_OK;
}

HRESULT UiaGetReservedNotSupportedValue(IUnknown** notSupportedValue)
{
    static UiaNotSupportedValue value;
    if (notSupportedValue == nullptr)
        return E_INVALIDARG;
    *notSupportedValue = &value;
    return S_OK;
}

HRESULT UiaRaiseAutomationEvent(IRawElementProviderSimple* provider, EVENTID id)
{
    if (provider == nullptr)
        return E_INVALIDARG;
    AppendUiaRecord(UiaRecordFor(UiaRecordKind::AutomationEvent, provider, id));
    TellUiaEventListener(provider, id, 0, nullptr);
    return S_OK;
}

HRESULT UiaRaiseAutomationPropertyChangedEvent(IRawElementProviderSimple* provider, PROPERTYID id, VARIANT oldValue,
    VARIANT newValue)
{
    if (provider == nullptr)
        return E_INVALIDARG;
    UiaRecord record = UiaRecordFor(UiaRecordKind::PropertyChanged, provider, id);
    // Copies both values so that the log outlives the caller's variants. If either copy fails, the
    // event is neither logged nor announced, and the record's destructor frees what was already
    // copied.
    HRESULT copied = VariantCopy(&record.oldValue, &oldValue);
    if (SUCCEEDED(copied))
        copied = VariantCopy(&record.newValue, &newValue);
    if (FAILED(copied))
        return copied;
    AppendUiaRecord(std::move(record));
    // Passes the caller's value, because the record has been moved into the log and another thread
    // may have taken it by now.
    TellUiaEventListener(provider, UIA_AutomationPropertyChangedEventId, id, &newValue);
    return S_OK;
}

HRESULT UiaRaiseStructureChangedEvent(IRawElementProviderSimple* provider, StructureChangeType structureChangeType,
    int* runtimeId, int runtimeIdLength)
{
    if (provider == nullptr || runtimeIdLength < 0 || (runtimeIdLength > 0 && runtimeId == nullptr))
        return E_INVALIDARG;
    UiaRecord record = UiaRecordFor(UiaRecordKind::StructureChanged, provider, UIA_StructureChangedEventId);
    record.structureChangeType = structureChangeType;
    // A null array with length 0 is accepted and leaves the id empty.
    record.runtimeId.assign(runtimeId, runtimeId + runtimeIdLength);
    AppendUiaRecord(std::move(record));
    TellUiaEventListener(provider, UIA_StructureChangedEventId, 0, nullptr);
    return S_OK;
}

namespace Win32Compat::Detail {

UiaRaiseNotificationEventFunction UiaNotificationProcedure()
{
    return &RecordNotification;
}

// Holds one listener, so a new one replaces the former. An event being raised on another thread
// may still reach the former one after this returns.
void SetUiaEventListener(UiaEventListener listener)
{
    g_uiaEventListener.store(listener);
}

} // namespace Win32Compat::Detail

namespace Win32Compat::Testing {

UiaRecord::UiaRecord() noexcept
{
    // The destructor clears both variants, which needs a valid type tag even in a record that was
    // never filled.
    VariantInit(&oldValue);
    VariantInit(&newValue);
}

UiaRecord::UiaRecord(UiaRecord&& other) noexcept
    : UiaRecord()
{
    *this = std::move(other);
}

UiaRecord& UiaRecord::operator=(UiaRecord&& other) noexcept
{
    if (this == &other)
        return *this;
    kind = other.kind;
    // Swapping hands this record's old provider and values to the other one, whose destructor then
    // releases them; nothing is released twice or lost.
    std::swap(provider, other.provider);
    id = other.id;
    std::swap(oldValue, other.oldValue);
    std::swap(newValue, other.newValue);
    structureChangeType = other.structureChangeType;
    runtimeId = std::move(other.runtimeId);
    notificationKind = other.notificationKind;
    notificationProcessing = other.notificationProcessing;
    displayString = std::move(other.displayString);
    activityId = std::move(other.activityId);
    return *this;
}

UiaRecord::~UiaRecord()
{
    VariantClear(&oldValue);
    VariantClear(&newValue);
    if (provider != nullptr)
        provider->Release();
}

std::vector<UiaRecord> TakeUiaRecords()
{
    RecordingUiaCore& core = UiaCore();
    const std::lock_guard lock(core.mutex);
    return std::exchange(core.records, {});
}

IRawElementProviderSimple* TakeReturnedProvider(LRESULT result)
{
    RecordingUiaCore& core = UiaCore();
    const std::lock_guard lock(core.mutex);
    const auto found = core.returned.find(result);
    if (found == core.returned.end())
        return nullptr;
    // The map's reference passes to the caller, so the count stays unchanged.
    IRawElementProviderSimple* provider = found->second;
    core.returned.erase(found);
    return provider;
}

// Empties both stores under the lock by moving them into locals. An installed event listener stays
// in place.
void ResetUiAutomation()
{
    std::unordered_map<LRESULT, IRawElementProviderSimple*> returned;
    std::vector<UiaRecord> records;
    {
        RecordingUiaCore& core = UiaCore();
        const std::lock_guard lock(core.mutex);
        returned = std::exchange(core.returned, {});
        records = std::exchange(core.records, {});
    }
    // Released outside the lock: a provider's last release may raise again.
    for (const auto& [result, provider] : returned)
        provider->Release();
    records.clear();
    SetUiAutomationCoreLoaded(true);
    SetProcedureAvailable("UiaRaiseNotificationEvent", true);
}

} // namespace Win32Compat::Testing
