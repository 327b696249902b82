#pragma once

// The layer's own test interface: lets tests set what the simulated system
// reports and read back what the program asked of it. Not part of Win32.

#include "tovalin/platform/win32/compat/InjectedFileErrors.h"
#include "tovalin/platform/win32/compat/WinTypes.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Win32Compat::Testing {

struct MessageBoxRecord {
    HWND owner = nullptr;
    std::u16string text;
    std::u16string caption;
    UINT type = 0;
};

// Whether the process's window station reports itself visible (default true).
void SetWindowStationVisible(bool visible);

// Message boxes shown so far, oldest first; taking them empties the record.
std::vector<MessageBoxRecord> TakeMessageBoxes();

// What MessageBoxW returns from now on (default IDOK; 0 simulates a failure).
void SetMessageBoxResult(int result);

// Replaces the executable's path that GetModuleFileNameW reports; none
// restores the real one.
void SetModuleFileName(std::optional<std::u16string> path);

// Replaces the text GetCommandLineW reports; none restores the one built
// from the process's own arguments.
void SetCommandLine(std::optional<std::u16string> commandLine);

// Simulates a user without an entry in the user database (as a container
// user may be), so that only HOME can name the home folder.
void SetUserDatabaseHidden(bool hidden);

// Simulates a file system without rename-by-handle with replace flags
// (FileRenameInfoEx fails with ERROR_INVALID_PARAMETER) when false.
void SetRenameInfoExSupported(bool supported);

// Folders synced after a rename so far, oldest first; taking them empties
// the record.
std::vector<std::string> TakeSyncedFolders();

// Files flushed to disk so far (FlushFileBuffers and the storage helpers'
// own syncs), oldest first; taking them empties the record.
std::vector<std::string> TakeSyncedFiles();

// Makes BCryptOpenAlgorithmProvider report an algorithm ("SHA256",
// "ECDSA_P256") as missing (STATUS_NOT_FOUND) while false.
void SetCryptoAlgorithmAvailable(std::u16string_view algorithmId, bool available);

// Makes WinHTTP trust only the certificate authorities in this PEM file
// instead of the system's; none restores the system's. Verification of the
// chain and the host name stays on either way.
void SetTrustedCertificateAuthorities(std::optional<std::string> pemFile);

// What the simulated machine reports as its native machine (an
// IMAGE_FILE_MACHINE_* value); none restores the real one from uname(2).
void SetNativeMachine(std::optional<std::uint16_t> machine);

// Makes GetProcAddress report a known procedure ("IsWow64Process2",
// "RtlGetVersion", or one of user32's "SetProcessDpiAwarenessContext",
// "GetDpiForWindow", "GetDpiForSystem", "GetSystemMetricsForDpi",
// "AdjustWindowRectExForDpi", or "UiaRaiseNotificationEvent" of
// "UIAutomationCore.dll") as missing while false.
void SetProcedureAvailable(std::string_view name, bool available);

// The DNS host name GetComputerNameExW reports; none restores the real one.
void SetComputerName(std::optional<std::u16string> name);

// Major, minor and build that RtlGetVersion reports; none restores the
// kernel's release numbers.
struct SystemVersion {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;
};
void SetSystemVersion(std::optional<SystemVersion> version);

// A file operation that fails with `errnoValue` (EXDEV, EACCES, ENOSPC, ...)
// instead of touching the file system. It applies to calls of `operation`
// whose path contains `pathContains` (every call when empty): the first
// `skip` matching calls go ahead, then `count` calls fail (a count of 0 or
// less: every later call) and the injection is spent.
struct InjectedFileError {
    FileOperation operation = FileOperation::Open;
    int errnoValue = 0;
    std::string pathContains;
    int count = 1;
    int skip = 0;
};
void InjectFileError(InjectedFileError injection);
void ClearInjectedFileErrors();

// Restores every setting above to its default and clears the records.
void ResetState();

} // namespace Win32Compat::Testing
