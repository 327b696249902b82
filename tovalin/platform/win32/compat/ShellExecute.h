#pragma once

// Handing files and URIs to the shell. Every request is recorded for the
// layer's test interface (ShellExecuteTesting.h). On the virtual desktop
// nothing is started and that interface says what the shell answers; on a
// connected X desktop "open" of an http, https or mailto URI or an existing
// file or folder, and explorer.exe's `/select,"path"`, start xdg-open (for a
// reveal, on the holding folder), and anything else is refused.
// ShellExecuteExW never starts anything: a program file cannot run here.

#include "tovalin/platform/win32/compat/WinTypes.h"

using INT = int;
using INT_PTR = std::intptr_t;

// Results of ShellExecuteW that are 32 or less: the failures.
inline constexpr INT SE_ERR_FNF = 2;
inline constexpr INT SE_ERR_PNF = 3;
inline constexpr INT SE_ERR_ACCESSDENIED = 5;
inline constexpr INT SE_ERR_OOM = 8;
inline constexpr INT SE_ERR_SHARE = 26;
inline constexpr INT SE_ERR_ASSOCINCOMPLETE = 27;
inline constexpr INT SE_ERR_DDETIMEOUT = 28;
inline constexpr INT SE_ERR_DDEFAIL = 29;
inline constexpr INT SE_ERR_DDEBUSY = 30;
inline constexpr INT SE_ERR_NOASSOC = 31;
inline constexpr INT SE_ERR_DLLNOTFOUND = 32;

// A value greater than 32 when the shell took the request, else an error
// (0 for out of resources, ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND,
// ERROR_BAD_FORMAT or an SE_ERR_* value), cast to HINSTANCE.
HINSTANCE ShellExecuteW(HWND window, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
    INT showCommand);

inline constexpr ULONG SEE_MASK_DEFAULT = 0x00000000;
inline constexpr ULONG SEE_MASK_NOCLOSEPROCESS = 0x00000040;
inline constexpr ULONG SEE_MASK_NOASYNC = 0x00000100;
inline constexpr ULONG SEE_MASK_FLAG_NO_UI = 0x00000400;

struct SHELLEXECUTEINFOW {
    DWORD cbSize;
    ULONG fMask;
    HWND hwnd;
    LPCWSTR lpVerb;
    LPCWSTR lpFile;
    LPCWSTR lpParameters;
    LPCWSTR lpDirectory;
    int nShow;
    HINSTANCE hInstApp;
    void* lpIDList;
    LPCWSTR lpClass;
    HKEY hkeyClass;
    DWORD dwHotKey;
    union {
        HANDLE hIcon;
        HANDLE hMonitor;
    };
    HANDLE hProcess;
};
using LPSHELLEXECUTEINFOW = SHELLEXECUTEINFOW*;

// Records the request. On success hInstApp is a value above 32 and, with
// SEE_MASK_NOCLOSEPROCESS, hProcess is a process handle for CloseHandle and
// the waits (signalled: the simulated process has ended). On failure FALSE,
// the error in GetLastError and hInstApp an SE_ERR_* value. cbSize must be
// sizeof(SHELLEXECUTEINFOW) and lpFile given, else ERROR_INVALID_PARAMETER.
BOOL ShellExecuteExW(SHELLEXECUTEINFOW* executeInfo);
