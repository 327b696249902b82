#pragma once

// The machine, the running system's version and the computer's name.
//
// The native machine and processor architecture come from uname(2), the host
// name from gethostname(2) and the version from the kernel's release numbers;
// the layer's test interface can replace each of them.

#include "tovalin/platform/win32/compat/WinTypes.h"

using FARPROC = LONG_PTR (*)();

inline constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
inline constexpr WORD PROCESSOR_ARCHITECTURE_ARM = 5;
inline constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;
inline constexpr WORD PROCESSOR_ARCHITECTURE_ARM64 = 12;
inline constexpr WORD PROCESSOR_ARCHITECTURE_UNKNOWN = 0xFFFF;

inline constexpr USHORT IMAGE_FILE_MACHINE_UNKNOWN = 0;
inline constexpr USHORT IMAGE_FILE_MACHINE_I386 = 0x014C;
inline constexpr USHORT IMAGE_FILE_MACHINE_ARMNT = 0x01C4;
inline constexpr USHORT IMAGE_FILE_MACHINE_AMD64 = 0x8664;
inline constexpr USHORT IMAGE_FILE_MACHINE_ARM64 = 0xAA64;

struct SYSTEM_INFO {
    WORD wProcessorArchitecture;
    WORD wReserved;
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};

struct RTL_OSVERSIONINFOW {
    ULONG dwOSVersionInfoSize;
    ULONG dwMajorVersion;
    ULONG dwMinorVersion;
    ULONG dwBuildNumber;
    ULONG dwPlatformId;
    WCHAR szCSDVersion[128];
};

enum COMPUTER_NAME_FORMAT {
    ComputerNameNetBIOS,
    ComputerNameDnsHostname,
    ComputerNameDnsDomain,
    ComputerNameDnsFullyQualified,
    ComputerNamePhysicalNetBIOS,
    ComputerNamePhysicalDnsHostname,
    ComputerNamePhysicalDnsDomain,
    ComputerNamePhysicalDnsFullyQualified,
};

HANDLE GetCurrentProcess();
void GetNativeSystemInfo(SYSTEM_INFO* info);

// Only "kernel32.dll", "ntdll.dll", "user32.dll" and, while the test
// interface counts it as loaded, "UIAutomationCore.dll" (any case) are known
// modules; every other name gives null with ERROR_MOD_NOT_FOUND.
// A null name gives the executable's module, the hInstance of its windows.
HMODULE GetModuleHandleW(LPCWSTR moduleName);
// "IsWow64Process2" in kernel32, "RtlGetVersion" in ntdll, user32's DPI
// functions (HighDpi.h) and "UiaRaiseNotificationEvent"; anything else gives null with ERROR_PROC_NOT_FOUND.
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);

// Reached through GetProcAddress, as on Windows.
using IsWow64Process2Function = BOOL (*)(HANDLE process, USHORT* processMachine, USHORT* nativeMachine);
using RtlGetVersionFunction = NTSTATUS (*)(RTL_OSVERSIONINFOW* versionInformation);

// Only the host-name formats are answered. On success *size receives the
// length without the terminator; when the buffer is too small FALSE with
// ERROR_MORE_DATA and *size the length the name needs, terminator included.
BOOL GetComputerNameExW(COMPUTER_NAME_FORMAT nameType, LPWSTR buffer, LPDWORD size);
