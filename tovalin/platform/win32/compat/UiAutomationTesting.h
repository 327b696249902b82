#pragma once

// The recording UI Automation core's test interface: what providers were
// handed out and what they raised. Not part of Win32.

#include "tovalin/platform/win32/compat/UIAutomationCoreApi.h"

#include <string>
#include <vector>

namespace Win32Compat::Testing {

enum class UiaRecordKind {
    AutomationEvent,
    PropertyChanged,
    StructureChanged,
    Notification,
    Disconnected,
};

// One call into the core. Holds a reference to the provider and its own
// copies of the values; both are released with the record.
class UiaRecord {
public:
    UiaRecord() noexcept;
    UiaRecord(UiaRecord&& other) noexcept;
    UiaRecord& operator=(UiaRecord&& other) noexcept;
    UiaRecord(const UiaRecord&) = delete;
    UiaRecord& operator=(const UiaRecord&) = delete;
    ~UiaRecord();

    UiaRecordKind kind = UiaRecordKind::AutomationEvent;
    IRawElementProviderSimple* provider = nullptr;
    // The event id, or for a property change the property id.
    int id = 0;
    VARIANT oldValue;
    VARIANT newValue;
    StructureChangeType structureChangeType = StructureChangeType_ChildAdded;
    std::vector<int> runtimeId;
    NotificationKind notificationKind = NotificationKind_Other;
    NotificationProcessing notificationProcessing = NotificationProcessing_All;
    std::u16string displayString;
    std::u16string activityId;
};

// Every call recorded so far, oldest first; taking them empties the log.
std::vector<UiaRecord> TakeUiaRecords();

// The provider an LRESULT of UiaReturnRawElementProvider stands for, with a
// reference the caller releases; null for any other value. Each result is
// taken once, as a client consumes it.
IRawElementProviderSimple* TakeReturnedProvider(LRESULT result);

// Whether "UIAutomationCore.dll" counts as loaded for GetModuleHandleW
// (default true). "UiaRaiseNotificationEvent" in it follows
// SetProcedureAvailable.
void SetUiAutomationCoreLoaded(bool loaded);

// Releases every kept provider and record and restores the defaults.
void ResetUiAutomation();

} // namespace Win32Compat::Testing
