#include "tovalin/platform/win32/compat/SystemInfo.h"

#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/CompatText.h"
#include "tovalin/platform/win32/compat/HighDpi.h"
#include "tovalin/platform/win32/compat/UiAutomationCoreInternal.h"
#include "tovalin/platform/win32/compat/UiAutomationTesting.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace {

struct SimulatedSystem {
    std::mutex mutex;
    std::optional<USHORT> nativeMachine;
    bool isWow64Process2Available = true;
    bool rtlGetVersionAvailable = true;
    bool uiAutomationCoreLoaded = true;
    bool uiaNotificationAvailable = true;
    std::optional<std::u16string> computerName;
    std::optional<Win32Compat::Testing::SystemVersion> version;
    // user32's procedures that tests have hidden, by name.
    std::set<std::string, std::less<>> hiddenUser32Procedures;
};

SimulatedSystem& Simulated()
{
    static SimulatedSystem system;
    return system;
}

// Distinct addresses that stand for the known modules.
char kernel32Module;
char ntdllModule;
char user32Module;
char uiAutomationCoreModule;
char executableModule;

USHORT MachineFromUname()
{
    utsname name {};
    if (uname(&name) != 0)
        return IMAGE_FILE_MACHINE_UNKNOWN;
    const std::string_view machine = name.machine;
    if (machine == "x86_64")
        return IMAGE_FILE_MACHINE_AMD64;
    if (machine == "aarch64" || machine == "arm64")
        return IMAGE_FILE_MACHINE_ARM64;
    if (machine.starts_with("arm"))
        return IMAGE_FILE_MACHINE_ARMNT;
    if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86")
        return IMAGE_FILE_MACHINE_I386;
    return IMAGE_FILE_MACHINE_UNKNOWN;
}

USHORT NativeMachine()
{
    SimulatedSystem& system = Simulated();
    std::lock_guard lock(system.mutex);
    return system.nativeMachine ? *system.nativeMachine : MachineFromUname();
}

template <typename Function>
FARPROC AsProcedure(Function function)
{
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

FARPROC User32Procedure(std::string_view name)
{
    if (name == "SetProcessDpiAwarenessContext")
        return AsProcedure(&SetProcessDpiAwarenessContext);
    if (name == "GetDpiForWindow")
        return AsProcedure(&GetDpiForWindow);
    if (name == "GetDpiForSystem")
        return AsProcedure(&GetDpiForSystem);
    if (name == "GetSystemMetricsForDpi")
        return AsProcedure(&GetSystemMetricsForDpi);
    if (name == "AdjustWindowRectExForDpi")
        return AsProcedure(&AdjustWindowRectExForDpi);
    return nullptr;
}

bool EqualsIgnoringAsciiCase(std::u16string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t c = a[i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != static_cast<char16_t>(b[i]))
            return false;
    }
    return true;
}

BOOL IsWow64Process2Implementation(HANDLE, USHORT* processMachine, USHORT* nativeMachine)
{
    if (processMachine == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A native process: no emulation, so the process machine is unknown.
    *processMachine = IMAGE_FILE_MACHINE_UNKNOWN;
    if (nativeMachine != nullptr)
        *nativeMachine = NativeMachine();
    return TRUE;
}

NTSTATUS RtlGetVersionImplementation(RTL_OSVERSIONINFOW* info)
{
    if (info == nullptr || info->dwOSVersionInfoSize < sizeof(RTL_OSVERSIONINFOW))
        return STATUS_INVALID_PARAMETER;
    std::optional<Win32Compat::Testing::SystemVersion> version;
    {
        SimulatedSystem& system = Simulated();
        std::lock_guard lock(system.mutex);
        version = system.version;
    }
    if (!version) {
        utsname name {};
        unsigned major = 0, minor = 0, build = 0;
        if (uname(&name) == 0)
            std::sscanf(name.release, "%u.%u.%u", &major, &minor, &build);
        version = Win32Compat::Testing::SystemVersion { major, minor, build };
    }
    info->dwMajorVersion = version->major;
    info->dwMinorVersion = version->minor;
    info->dwBuildNumber = version->build;
    info->dwPlatformId = 2;
    info->szCSDVersion[0] = u'\0';
    return STATUS_SUCCESS;
}

std::u16string HostName()
{
    {
        SimulatedSystem& system = Simulated();
        std::lock_guard lock(system.mutex);
        if (system.computerName)
            return *system.computerName;
    }
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return Win32Compat::Detail::Utf8ToUtf16Lossy(name);
}

} // namespace

HANDLE GetCurrentProcess()
{
    // Windows' pseudo-handle of the calling process.
    return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));
}

void GetNativeSystemInfo(SYSTEM_INFO* info)
{
    if (info == nullptr)
        return;
    std::memset(info, 0, sizeof *info);
    switch (NativeMachine()) {
    case IMAGE_FILE_MACHINE_I386: info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL; break;
    case IMAGE_FILE_MACHINE_ARMNT: info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM; break;
    case IMAGE_FILE_MACHINE_AMD64: info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64; break;
    case IMAGE_FILE_MACHINE_ARM64: info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64; break;
    default: info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_UNKNOWN; break;
    }
    const long pageSize = sysconf(_SC_PAGESIZE);
    info->dwPageSize = pageSize > 0 ? static_cast<DWORD>(pageSize) : 4096;
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    info->dwNumberOfProcessors = processors > 0 ? static_cast<DWORD>(processors) : 1;
    info->dwAllocationGranularity = 65536;
}

HMODULE GetModuleHandleW(LPCWSTR moduleName)
{
    if (moduleName == nullptr)
        return reinterpret_cast<HMODULE>(&executableModule);
    const std::u16string_view name(moduleName);
    if (EqualsIgnoringAsciiCase(name, "kernel32.dll"))
        return reinterpret_cast<HMODULE>(&kernel32Module);
    if (EqualsIgnoringAsciiCase(name, "ntdll.dll"))
        return reinterpret_cast<HMODULE>(&ntdllModule);
    if (EqualsIgnoringAsciiCase(name, "user32.dll"))
        return reinterpret_cast<HMODULE>(&user32Module);
    if (EqualsIgnoringAsciiCase(name, "uiautomationcore.dll")) {
        std::lock_guard lock(Simulated().mutex);
        if (Simulated().uiAutomationCoreLoaded)
            return reinterpret_cast<HMODULE>(&uiAutomationCoreModule);
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName)
{
    const std::string_view name = procName == nullptr ? std::string_view() : std::string_view(procName);
    SimulatedSystem& system = Simulated();
    std::lock_guard lock(system.mutex);
    if (module == reinterpret_cast<HMODULE>(&kernel32Module) && name == "IsWow64Process2" && system.isWow64Process2Available)
        return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&IsWow64Process2Implementation));
    if (module == reinterpret_cast<HMODULE>(&ntdllModule) && name == "RtlGetVersion" && system.rtlGetVersionAvailable)
        return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&RtlGetVersionImplementation));
    if (module == reinterpret_cast<HMODULE>(&uiAutomationCoreModule) && name == "UiaRaiseNotificationEvent"
        && system.uiaNotificationAvailable)
        return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(Win32Compat::Detail::UiaNotificationProcedure()));
    if (module == reinterpret_cast<HMODULE>(&user32Module) && !system.hiddenUser32Procedures.contains(name)) {
        if (FARPROC procedure = User32Procedure(name))
            return procedure;
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

BOOL GetComputerNameExW(COMPUTER_NAME_FORMAT nameType, LPWSTR buffer, LPDWORD size)
{
    if (size == nullptr || (nameType != ComputerNameDnsHostname && nameType != ComputerNamePhysicalDnsHostname)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::u16string name = HostName();
    const DWORD needed = static_cast<DWORD>(name.size() + 1);
    if (buffer == nullptr || *size < needed) {
        *size = needed;
        SetLastError(ERROR_MORE_DATA);
        return FALSE;
    }
    std::memcpy(buffer, name.data(), name.size() * sizeof(WCHAR));
    buffer[name.size()] = u'\0';
    *size = static_cast<DWORD>(name.size());
    return TRUE;
}

namespace Win32Compat::Testing {

void SetNativeMachine(std::optional<std::uint16_t> machine)
{
    std::lock_guard lock(Simulated().mutex);
    Simulated().nativeMachine = machine;
}

void SetProcedureAvailable(std::string_view name, bool available)
{
    std::lock_guard lock(Simulated().mutex);
    if (name == "IsWow64Process2")
        Simulated().isWow64Process2Available = available;
    else if (name == "RtlGetVersion")
        Simulated().rtlGetVersionAvailable = available;
    else if (name == "UiaRaiseNotificationEvent")
        Simulated().uiaNotificationAvailable = available;
    else if (User32Procedure(name) != nullptr && available)
        Simulated().hiddenUser32Procedures.erase(std::string(name));
    else if (User32Procedure(name) != nullptr)
        Simulated().hiddenUser32Procedures.emplace(name);
}

void SetUiAutomationCoreLoaded(bool loaded)
{
    std::lock_guard lock(Simulated().mutex);
    Simulated().uiAutomationCoreLoaded = loaded;
}

void SetComputerName(std::optional<std::u16string> name)
{
    std::lock_guard lock(Simulated().mutex);
    Simulated().computerName = std::move(name);
}

void SetSystemVersion(std::optional<SystemVersion> version)
{
    std::lock_guard lock(Simulated().mutex);
    Simulated().version = version;
}

} // namespace Win32Compat::Testing
