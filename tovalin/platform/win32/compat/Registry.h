#pragma once

// The registry: the per-user hive (HKEY_CURRENT_USER), kept in memory and
// saved after every change to a hive file in the user's configuration
// folder ($XDG_CONFIG_HOME, else ~/.config, in "tovalin-registry"), which
// is read when the process first uses the registry and again whenever
// another process has saved it; changes are made under a lock file, so
// processes do not save over each other's values. Key paths and
// value names compare without regard to case; the other predefined keys are
// empty and cannot be written (ERROR_ACCESS_DENIED). The layer's test
// interface seeds the hive and points it at another folder
// (RegistryTesting.h).

#include "tovalin/platform/win32/compat/WinTypes.h"

using LSTATUS = LONG;
using REGSAM = DWORD;
using PHKEY = HKEY*;
using LPBYTE = BYTE*;

inline const HKEY HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(0x80000000u)));
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(0x80000001u)));
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(0x80000002u)));
inline const HKEY HKEY_USERS = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(0x80000003u)));

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_DWORD_LITTLE_ENDIAN = 4;
inline constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
inline constexpr DWORD REG_LINK = 6;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;
inline constexpr DWORD REG_QWORD_LITTLE_ENDIAN = 11;

// Access rights of an opened key.
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
inline constexpr REGSAM KEY_READ = 0x00020019;
inline constexpr REGSAM KEY_WRITE = 0x00020006;
inline constexpr REGSAM KEY_EXECUTE = KEY_READ;
inline constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0x00000000;
inline constexpr DWORD REG_OPTION_VOLATILE = 0x00000001;
inline constexpr DWORD REG_OPTION_CREATE_LINK = 0x00000002;
inline constexpr DWORD REG_OPTION_BACKUP_RESTORE = 0x00000004;
inline constexpr DWORD REG_OPTION_OPEN_LINK = 0x00000008;

inline constexpr DWORD REG_CREATED_NEW_KEY = 0x00000001;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 0x00000002;

inline constexpr DWORD RRF_RT_REG_NONE = 0x00000001;
inline constexpr DWORD RRF_RT_REG_SZ = 0x00000002;
inline constexpr DWORD RRF_RT_REG_EXPAND_SZ = 0x00000004;
inline constexpr DWORD RRF_RT_REG_BINARY = 0x00000008;
inline constexpr DWORD RRF_RT_REG_DWORD = 0x00000010;
inline constexpr DWORD RRF_RT_REG_MULTI_SZ = 0x00000020;
inline constexpr DWORD RRF_RT_REG_QWORD = 0x00000040;
inline constexpr DWORD RRF_RT_DWORD = RRF_RT_REG_BINARY | RRF_RT_REG_DWORD;
inline constexpr DWORD RRF_RT_QWORD = RRF_RT_REG_BINARY | RRF_RT_REG_QWORD;
inline constexpr DWORD RRF_RT_ANY = 0x0000FFFF;
inline constexpr DWORD RRF_SUBKEY_WOW6464KEY = 0x00010000;
inline constexpr DWORD RRF_SUBKEY_WOW6432KEY = 0x00020000;
inline constexpr DWORD RRF_NOEXPAND = 0x10000000;
inline constexpr DWORD RRF_ZEROONFAILURE = 0x20000000;

// Reads a value of one of the types the RRF_RT_* flags allow: a value of
// another type gives ERROR_UNSUPPORTED_TYPE, a missing key or value
// ERROR_FILE_NOT_FOUND, a buffer too small ERROR_MORE_DATA with the size it
// needs in *pcbData; with no buffer *pcbData receives the size only. Strings
// come back terminated; REG_EXPAND_SZ values are expanded (and reported as
// REG_SZ) unless RRF_NOEXPAND is given.
LSTATUS RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR valueName, DWORD flags, LPDWORD type, PVOID data,
    LPDWORD dataSize);

// Opens an existing key with the rights asked for (generic rights and
// MAXIMUM_ALLOWED map to the key rights); ERROR_FILE_NOT_FOUND when it does
// not exist. An empty or null sub-key on a predefined key hands back that
// predefined key itself.
LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, PHKEY result);

// Opens the key, creating it and any missing keys above it first; the
// disposition says which. Volatile keys live until the process ends and are
// never saved; a key below a volatile one must be volatile too
// (ERROR_CHILD_MUST_BE_VOLATILE).
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options, REGSAM desired,
    const SECURITY_ATTRIBUTES* securityAttributes, PHKEY result, LPDWORD disposition);

// Closing a predefined key succeeds and changes nothing.
LSTATUS RegCloseKey(HKEY key);

// Needs KEY_SET_VALUE. The bytes are stored as given: string types are
// expected to include their terminator in dataSize.
LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize);

// Needs KEY_QUERY_VALUE. The bytes come back as stored (no terminator is
// added); a buffer too small gives ERROR_MORE_DATA with the size needed in
// *dataSize and the type still reported.
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize);

// Needs KEY_SET_VALUE; ERROR_FILE_NOT_FOUND when there is no such value.
LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName);

// Deletes a key that has no sub-keys (ERROR_ACCESS_DENIED otherwise), with
// its values. Handles still open on it then fail with ERROR_KEY_DELETED.
LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey);

// Deletes the sub-key and everything below it; with no sub-key, the values
// and sub-keys of the key itself, leaving the key.
LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey);
