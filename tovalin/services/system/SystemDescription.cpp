#include "tovalin/services/system/SystemDescription.h"

#include "tovalin/platform/win32/compat/CompatText.h"
#include "tovalin/platform/win32/compat/HostSystem.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <string>

namespace Tovalin {

namespace {

constexpr DWORD MaxComputerNameLength = 4096;

ProcessorArchitecture FromMachine(USHORT machine) noexcept
{
    switch (machine) {
    case IMAGE_FILE_MACHINE_I386: return ProcessorArchitecture::X86;
    case IMAGE_FILE_MACHINE_ARMNT: return ProcessorArchitecture::Arm;
    case IMAGE_FILE_MACHINE_AMD64: return ProcessorArchitecture::X64;
    case IMAGE_FILE_MACHINE_ARM64: return ProcessorArchitecture::Arm64;
    default: return ProcessorArchitecture::Unknown;
    }
}

ProcessorArchitecture FromProcessorArchitecture(WORD architecture) noexcept
{
    switch (architecture) {
    case PROCESSOR_ARCHITECTURE_INTEL: return ProcessorArchitecture::X86;
    case PROCESSOR_ARCHITECTURE_ARM: return ProcessorArchitecture::Arm;
    case PROCESSOR_ARCHITECTURE_AMD64: return ProcessorArchitecture::X64;
    case PROCESSOR_ARCHITECTURE_ARM64: return ProcessorArchitecture::Arm64;
    default: return ProcessorArchitecture::Unknown;
    }
}

// IsWow64Process2 reports the machine even to an emulated process; older
// systems lack it and answer through the native system information.
ProcessorArchitecture ReadNativeArchitecture()
{
    if (HMODULE kernel32 = GetModuleHandleW(u"kernel32.dll")) {
        if (FARPROC found = GetProcAddress(kernel32, "IsWow64Process2")) {
            auto isWow64Process2 = reinterpret_cast<IsWow64Process2Function>(reinterpret_cast<void (*)()>(found));
            USHORT processMachine = 0;
            USHORT nativeMachine = 0;
            if (!isWow64Process2(GetCurrentProcess(), &processMachine, &nativeMachine))
                return ProcessorArchitecture::Unknown;
            return FromMachine(nativeMachine);
        }
    }
    SYSTEM_INFO info {};
    GetNativeSystemInfo(&info);
    return FromProcessorArchitecture(info.wProcessorArchitecture);
}

std::string ReadComputerName()
{
    DWORD length = 0;
    GetComputerNameExW(ComputerNameDnsHostname, nullptr, &length);
    if (length == 0 || length > MaxComputerNameLength)
        return {};
    std::u16string name(length, u'\0');
    DWORD size = length;
    if (!GetComputerNameExW(ComputerNameDnsHostname, name.data(), &size))
        return {};
    name.resize(size);
    return ToUtf8(name);
}

std::string ReadVersion()
{
    HMODULE ntdll = GetModuleHandleW(u"ntdll.dll");
    FARPROC found = ntdll != nullptr ? GetProcAddress(ntdll, "RtlGetVersion") : nullptr;
    if (found == nullptr)
        return {};
    RTL_OSVERSIONINFOW info {};
    info.dwOSVersionInfoSize = sizeof info;
    if (reinterpret_cast<RtlGetVersionFunction>(reinterpret_cast<void (*)()>(found))(&info) != STATUS_SUCCESS || info.dwMajorVersion == 0)
        return {};
    return std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) + "."
        + std::to_string(info.dwBuildNumber);
}

} // namespace

std::string_view OperatingSystemFamilyName(OperatingSystemFamily family) noexcept
{
    switch (family) {
    case OperatingSystemFamily::Windows: return "windows";
    case OperatingSystemFamily::Linux: return "linux";
    case OperatingSystemFamily::MacOS: return "macos";
    default: return "unknown";
    }
}

std::string ToUtf8(std::u16string_view text)
{
    if (text.empty())
        return {};
    return Win32Compat::Detail::Utf16ToUtf8Strict(text).value_or(std::string());
}

namespace {

// Under the Win32 layer the system's version query answers with the
// kernel's numbers dressed as Windows; the layer names the real system.
void DescribeSystemUnderLayer(SystemDescription& description, const Win32Compat::HostSystem& host)
{
    description.family = host.kernelName == "Linux" ? OperatingSystemFamily::Linux : OperatingSystemFamily::Unknown;
    description.familyName = std::string(OperatingSystemFamilyName(description.family));
    description.kernelName = host.kernelName;
    description.productName = host.distribution;
    description.version = host.kernelRelease;
    description.kernelVersion = host.kernelRelease;
}

} // namespace

SystemDescription SystemDescription::Gather()
{
    SystemDescription description;
    description.architecture = ReadNativeArchitecture();
    description.computerName = ReadComputerName();
    if (const Win32Compat::HostSystem host = Win32Compat::DescribeHostSystem(); !host.kernelName.empty()) {
        DescribeSystemUnderLayer(description, host);
        return description;
    }
    description.family = OperatingSystemFamily::Windows;
    description.kernelName = "winnt";
    description.familyName = "windows";
    description.productName = "Windows";
    description.version = ReadVersion();
    description.kernelVersion = description.version;
    return description;
}

const SystemDescription& SystemDescription::Current()
{
    static const SystemDescription description = Gather();
    return description;
}

} // namespace Tovalin
