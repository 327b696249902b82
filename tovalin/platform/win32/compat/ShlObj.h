#pragma once

// The user's known folders.
//
// They map to the XDG user folders: the entries of user-dirs.dirs in
// $XDG_CONFIG_HOME (default ~/.config) when it names them, else the usual
// names below the home folder (Desktop, Documents, Downloads, Music,
// Pictures, Videos). The profile, and the home folder these are relative
// to, is USERPROFILE when set, else HOME; the screenshots
// folder is "Screenshots" inside the pictures folder, as on Windows.

#include "tovalin/platform/win32/compat/Unknwn.h"
#include "tovalin/platform/win32/compat/WinTypes.h"

inline constexpr KNOWNFOLDERID FOLDERID_Desktop
    = {0xB4BFCC3A, 0xDB2C, 0x424C, {0xB0, 0x29, 0x7F, 0xE9, 0x9A, 0x87, 0xC6, 0x41}};
inline constexpr KNOWNFOLDERID FOLDERID_Documents
    = {0xFDD39AD0, 0x238F, 0x46AF, {0xAD, 0xB4, 0x6C, 0x85, 0x48, 0x03, 0x69, 0xC7}};
inline constexpr KNOWNFOLDERID FOLDERID_Downloads
    = {0x374DE290, 0x123F, 0x4565, {0x91, 0x64, 0x39, 0xC4, 0x92, 0x5E, 0x46, 0x7B}};
inline constexpr KNOWNFOLDERID FOLDERID_Music
    = {0x4BD8D571, 0x6D19, 0x48D3, {0xBE, 0x97, 0x42, 0x22, 0x20, 0x08, 0x0E, 0x43}};
inline constexpr KNOWNFOLDERID FOLDERID_Pictures
    = {0x33E28130, 0x4E1E, 0x4676, {0x83, 0x5A, 0x98, 0x39, 0x5C, 0x3B, 0xC3, 0xBB}};
inline constexpr KNOWNFOLDERID FOLDERID_Videos
    = {0x18989B1D, 0x99B5, 0x455B, {0x84, 0x1C, 0xAB, 0x7C, 0x74, 0xE4, 0xDD, 0xFC}};
inline constexpr KNOWNFOLDERID FOLDERID_Profile
    = {0x5E6C858F, 0x0E22, 0x4760, {0x9A, 0xFE, 0xEA, 0x33, 0x17, 0xB6, 0x71, 0x73}};
inline constexpr KNOWNFOLDERID FOLDERID_Screenshots
    = {0xB7BEDE81, 0xDF94, 0x4682, {0xA7, 0xD8, 0x57, 0xA5, 0x26, 0x20, 0xB8, 0x6F}};

enum KNOWN_FOLDER_FLAG : DWORD {
    KF_FLAG_DEFAULT = 0x00000000,
    KF_FLAG_NO_ALIAS = 0x00001000,
    KF_FLAG_DONT_UNEXPAND = 0x00002000,
    KF_FLAG_DONT_VERIFY = 0x00004000,
    KF_FLAG_CREATE = 0x00008000,
};

// The folder's path, allocated with CoTaskMemAlloc (the caller frees it with
// CoTaskMemFree, also after a failure, when *ppszPath is null). Unless
// KF_FLAG_DONT_VERIFY is given the folder must exist (KF_FLAG_CREATE makes
// it): HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) otherwise. E_INVALIDARG for a
// folder id this system does not know, E_FAIL when no home folder can be
// found, E_POINTER for a null result pointer.
HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID rfid, DWORD dwFlags, HANDLE hToken, LPWSTR* ppszPath);
