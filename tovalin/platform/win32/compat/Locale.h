#pragma once

// The user's locale, named as Windows names locales (BCP-47, "en-US").
//
// It comes from the POSIX locale of the messages category (LC_ALL, then
// LC_MESSAGES, then LANG): "de_CH.UTF-8" is "de-CH", "sr_RS@latin" is
// "sr-Latn-RS"; unset, "C", "POSIX" or an unreadable name give "en-US".

#include "tovalin/platform/win32/compat/WinTypes.h"

inline constexpr int LOCALE_NAME_MAX_LENGTH = 85;

// The length written, terminator included; 0 with ERROR_INSUFFICIENT_BUFFER
// when the name does not fit, or ERROR_INVALID_PARAMETER for a null buffer
// or a size not above 0.
int GetUserDefaultLocaleName(LPWSTR localeName, int size);

using LCID = DWORD;
// What Windows reports for a locale without an identifier of its own.
inline constexpr LCID LOCALE_CUSTOM_DEFAULT = 0x0C00;

// The calling thread's locale: the user's default locale as its identifier
// for the locales the program ships texts for (en-US, en-GB, zh-CN, zh-TW,
// de-DE, fr-FR, ja-JP), else LOCALE_CUSTOM_DEFAULT.
LCID GetThreadLocale();
