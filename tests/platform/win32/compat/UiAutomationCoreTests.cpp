#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/SystemInfo.h"
#include "tovalin/platform/win32/compat/UIAutomationCoreApi.h"
#include "tovalin/platform/win32/compat/UiAutomationTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include "tests/platform/win32/compat/TestWindows.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using Win32Compat::Testing::UiaRecord;
using Win32Compat::Testing::UiaRecordKind;

class CountedProvider final : public IRawElementProviderSimple {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* options) override
    {
        *options = ProviderOptions_ServerSideProvider;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID, IUnknown** pattern) override
    {
        *pattern = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID, VARIANT* value) override
    {
        VariantInit(value);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** host) override
    {
        *host = nullptr;
        return S_OK;
    }

    std::atomic<ULONG> references{1};
};

class UiAutomationCoreTest : public ::testing::Test {
protected:
    void SetUp() override { Win32Compat::Testing::ResetState(); }
    void TearDown() override { Win32Compat::Testing::ResetState(); }
};

TEST_F(UiAutomationCoreTest, AReturnedProviderReachesTheClientOnce)
{
    CountedProvider provider;
    EXPECT_EQ(UiaReturnRawElementProvider(nullptr, 0, UiaRootObjectId, nullptr), 0);
    const LRESULT result = UiaReturnRawElementProvider(nullptr, 0, UiaRootObjectId, &provider);
    ASSERT_NE(result, 0);
    EXPECT_EQ(provider.references, 2u) << "the core keeps it until the client takes it";

    IRawElementProviderSimple* taken = Win32Compat::Testing::TakeReturnedProvider(result);
    EXPECT_EQ(taken, &provider);
    EXPECT_EQ(Win32Compat::Testing::TakeReturnedProvider(result), nullptr);
    taken->Release();

    UiaReturnRawElementProvider(nullptr, 0, UiaRootObjectId, &provider);
    Win32Compat::Testing::ResetUiAutomation();
    EXPECT_EQ(provider.references, 1u) << "a provider no client took is released at reset";
}

TEST_F(UiAutomationCoreTest, EveryRaiseIsRecordedWithItsOwnCopies)
{
    CountedProvider provider;
    EXPECT_EQ(UiaRaiseAutomationEvent(&provider, UIA_AutomationFocusChangedEventId), S_OK);

    VARIANT oldValue;
    VARIANT newValue;
    VariantInit(&oldValue);
    VariantInit(&newValue);
    newValue.vt = VT_BSTR;
    newValue.bstrVal = SysAllocString(u"new name");
    EXPECT_EQ(UiaRaiseAutomationPropertyChangedEvent(&provider, UIA_NamePropertyId, oldValue, newValue), S_OK);
    VariantClear(&newValue);

    EXPECT_EQ(UiaRaiseStructureChangedEvent(&provider, StructureChangeType_ChildrenInvalidated, nullptr, 0), S_OK);
    EXPECT_EQ(UiaDisconnectProvider(&provider), S_OK);
    for (HRESULT refused : { UiaRaiseAutomationEvent(nullptr, UIA_AutomationFocusChangedEventId),
             UiaRaiseStructureChangedEvent(&provider, StructureChangeType_ChildAdded, nullptr, 2),
             UiaDisconnectProvider(nullptr) })
        EXPECT_EQ(refused, E_INVALIDARG);

    {
        const std::vector<UiaRecord> records = Win32Compat::Testing::TakeUiaRecords();
        ASSERT_EQ(records.size(), 4u);
        EXPECT_EQ(records[0].kind, UiaRecordKind::AutomationEvent);
        EXPECT_EQ(records[0].id, UIA_AutomationFocusChangedEventId);
        EXPECT_EQ(records[1].kind, UiaRecordKind::PropertyChanged);
        EXPECT_EQ(records[1].id, UIA_NamePropertyId);
        EXPECT_EQ(records[1].oldValue.vt, VT_EMPTY);
        ASSERT_EQ(records[1].newValue.vt, VT_BSTR);
        EXPECT_EQ(std::u16string(records[1].newValue.bstrVal), u"new name");
        EXPECT_EQ(records[2].kind, UiaRecordKind::StructureChanged);
        EXPECT_EQ(records[2].structureChangeType, StructureChangeType_ChildrenInvalidated);
        EXPECT_EQ(records[3].kind, UiaRecordKind::Disconnected);
        EXPECT_EQ(records[3].provider, &provider);
        EXPECT_EQ(provider.references, 5u);
    }
    EXPECT_EQ(provider.references, 1u);
    EXPECT_TRUE(Win32Compat::Testing::TakeUiaRecords().empty());
}

TEST_F(UiAutomationCoreTest, TheNotificationFunctionIsFoundOnlyWhileTheCoreOffersIt)
{
    const auto lookUp = [] {
        const HMODULE core = GetModuleHandleW(u"uiautomationcore.DLL");
        return core == nullptr ? nullptr
                               : reinterpret_cast<UiaRaiseNotificationEventFunction>(
                                   reinterpret_cast<void (*)()>(GetProcAddress(core, "UiaRaiseNotificationEvent")));
    };
    const UiaRaiseNotificationEventFunction raise = lookUp();
    ASSERT_NE(raise, nullptr);

    CountedProvider provider;
    BSTR message = SysAllocString(u"Saved");
    BSTR activity = SysAllocString(u"activity");
    EXPECT_EQ(raise(&provider, NotificationKind_Other, NotificationProcessing_ImportantMostRecent, message, activity),
        S_OK);
    SysFreeString(message);
    SysFreeString(activity);
    const std::vector<UiaRecord> records = Win32Compat::Testing::TakeUiaRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, UiaRecordKind::Notification);
    EXPECT_EQ(records[0].notificationProcessing, NotificationProcessing_ImportantMostRecent);
    EXPECT_EQ(records[0].displayString, u"Saved");
    EXPECT_EQ(records[0].activityId, u"activity");

    Win32Compat::Testing::SetProcedureAvailable("UiaRaiseNotificationEvent", false);
    EXPECT_EQ(lookUp(), nullptr);
    Win32Compat::Testing::SetProcedureAvailable("UiaRaiseNotificationEvent", true);
    Win32Compat::Testing::SetUiAutomationCoreLoaded(false);
    EXPECT_EQ(GetModuleHandleW(u"UIAutomationCore.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST_F(UiAutomationCoreTest, HostProviderAndReservedValue)
{
    TestWindows::TestWindowLog log;
    const HWND window = TestWindows::CreateLoggingWindow(log);
    IRawElementProviderSimple* host = nullptr;
    ASSERT_EQ(UiaHostProviderFromHwnd(window, &host), S_OK);
    VARIANT handle;
    ASSERT_EQ(host->GetPropertyValue(UIA_NativeWindowHandlePropertyId, &handle), S_OK);
    EXPECT_EQ(handle.vt, VT_I4);
    EXPECT_EQ(handle.lVal, static_cast<LONG>(reinterpret_cast<LONG_PTR>(window)));
    host->Release();
    DestroyWindow(window);
    EXPECT_EQ(UiaHostProviderFromHwnd(window, &host), E_INVALIDARG);
    EXPECT_EQ(host, nullptr);
    EXPECT_EQ(UiaHostProviderFromHwnd(nullptr, nullptr), E_INVALIDARG);

    IUnknown* first = nullptr;
    IUnknown* second = nullptr;
    ASSERT_EQ(UiaGetReservedNotSupportedValue(&first), S_OK);
    ASSERT_EQ(UiaGetReservedNotSupportedValue(&second), S_OK);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(first, second) << "one sentinel that clients compare by address";
}

} // namespace
