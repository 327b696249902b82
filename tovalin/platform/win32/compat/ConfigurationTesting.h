#pragma once

// The layer's test interface for the system configuration: displays, the
// cursor, system metrics, the per-user registry hive, user-interface
// settings, the locale, recorded execution states and session events. Not
// part of Win32; Win32Compat::Testing::ResetState() restores every default.
//
// Changes announce themselves as Windows does: a new display configuration
// sends WM_DISPLAYCHANGE and a settings change WM_SETTINGCHANGE to every
// top-level window (never to message-only ones), synchronously, from the
// calling thread.

#include "tovalin/platform/win32/compat/WinTypes.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Win32Compat::Testing {

struct SimulatedDisplay {
    std::u16string deviceName;
    RECT monitorRect {};
    RECT workRect {};
    UINT dpiX = 96;
    UINT dpiY = 96;
    bool primary = false;
};

// One 1920×1080 monitor at 96 DPI, primary, named u"\\\\.\\DISPLAY1", whose
// work area is the whole monitor.
std::vector<SimulatedDisplay> DefaultDisplays();

// Replaces the monitors, in enumeration order. A monitor keeps its HMONITOR
// while its device name stays in the configuration. Announced with
// WM_DISPLAYCHANGE.
void SetDisplays(std::vector<SimulatedDisplay> displays);

// Where GetCursorPos puts the cursor; none follows the primary monitor's
// centre (the default).
void SetCursorPosition(std::optional<POINT> position);

// The value GetSystemMetrics(index) reports at the system DPI (other DPIs
// scale it); none restores the layer's own value. Not announced: Windows
// code reads metrics when it needs them.
void SetSystemMetric(int index, std::optional<int> value);

// Values of the HKEY_CURRENT_USER hive, by key path ("Software\\Vendor")
// and value name; setting a value creates its key. SetRegistryValue stores
// any type with any bytes, as a hostile writer could.
void SetRegistryDword(std::u16string_view keyPath, std::u16string_view valueName, DWORD value);
void SetRegistryString(std::u16string_view keyPath, std::u16string_view valueName, std::u16string_view value);
void SetRegistryBinary(std::u16string_view keyPath, std::u16string_view valueName, std::vector<BYTE> value);
void SetRegistryValue(std::u16string_view keyPath, std::u16string_view valueName, DWORD type, std::vector<BYTE> data);
void RemoveRegistryValue(std::u16string_view keyPath, std::u16string_view valueName);
void ClearRegistry();

// User-interface settings; each change is announced with WM_SETTINGCHANGE
// and its SPI_SET* action.
void SetHighContrast(bool on);
void SetClientAreaAnimation(bool on);
void SetDoubleClickTime(UINT milliseconds);

// The name GetUserDefaultLocaleName reports; none derives it from the
// environment again. Announced with WM_SETTINGCHANGE and u"intl".
void SetUserDefaultLocaleName(std::optional<std::u16string> name);

// Announces a change that the test made some other way (a registry value,
// say): WM_SETTINGCHANGE with this action and area name (none: lParam 0).
void BroadcastSettingChange(UINT action, std::optional<std::u16string> area);

// Every SetThreadExecutionState call so far, oldest first, valid or not;
// taking them empties the record.
struct ExecutionStateRecord {
    DWORD flags = 0;
    DWORD threadId = 0;
};
std::vector<ExecutionStateRecord> TakeExecutionStates();

// Sends WM_WTSSESSION_CHANGE (wParam the code, lParam the session id) to
// every window registered for this session's notifications; a session id of
// another session reaches only windows registered for all sessions. No id:
// this process's session.
void RaiseSessionChange(WPARAM code, std::optional<DWORD> sessionId = std::nullopt);

// Ends the session as Windows does: WM_QUERYENDSESSION to every top-level
// window (lParam ENDSESSION_LOGOFF for a log-off, 0 for a shut-down), then
// WM_ENDSESSION to each, with wParam TRUE only when every window answered
// TRUE. Returns whether the session may end. A window that does not answer
// in time, or is gone, does not hold the session.
bool EndSession(bool logoff);

// Restores every setting above, the displays and the process's DPI
// awareness, quietly (no message is sent). Part of ResetState().
void ResetConfiguration();

} // namespace Win32Compat::Testing
