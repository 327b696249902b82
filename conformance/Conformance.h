#pragma once

// What every conformance program shares: one line per check ("PASS name" or
// "FAIL name: detail"), a closing count, and small text helpers that work
// whether WCHAR is wchar_t or char16_t.

#include "Win32.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace Conformance {

struct Tally {
    int passed = 0;
    int failed = 0;
};

inline Tally& Counts()
{
    static Tally tally;
    return tally;
}

inline void Pass(const char* name)
{
    ++Counts().passed;
    std::printf("PASS %s\n", name);
    std::fflush(stdout);
}

#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
inline void Fail(const char* name, const char* format, ...)
{
    ++Counts().failed;
    std::printf("FAIL %s: ", name);
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::printf("\n");
    std::fflush(stdout);
}

// The window procedure of windows that only need to exist.
inline LRESULT CALLBACK PlainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

// Passes when `condition` holds, else fails with `detail`.
inline bool Check(const char* name, bool condition, const char* detail)
{
    if (condition) {
        Pass(name);
        return true;
    }
    Fail(name, "%s", detail);
    return false;
}

// Numbers print as unsigned long long so that DWORD, UINT and pointers-sized
// values look the same on every target.
inline bool CheckEqual(const char* name, unsigned long long actual, unsigned long long expected)
{
    if (actual == expected) {
        Pass(name);
        return true;
    }
    Fail(name, "got %llu (0x%llx), expected %llu (0x%llx)", actual, actual, expected, expected);
    return false;
}

// For a call that must fail: `failed` says whether it reported failure, and
// `error` is GetLastError() read right after it.
inline bool CheckFailure(const char* name, bool failed, DWORD error, DWORD expectedError)
{
    if (!failed) {
        Fail(name, "the call succeeded; expected failure with error %lu", static_cast<unsigned long>(expectedError));
        return false;
    }
    if (error != expectedError) {
        Fail(name, "failed with error %lu, expected %lu", static_cast<unsigned long>(error),
            static_cast<unsigned long>(expectedError));
        return false;
    }
    Pass(name);
    return true;
}

// Prints the closing count; the program's exit status.
inline int Finish()
{
    std::printf("%d passed, %d failed\n", Counts().passed, Counts().failed);
    std::fflush(stdout);
    return Counts().failed == 0 ? 0 : 1;
}

inline size_t TextLength(const WCHAR* text)
{
    size_t length = 0;
    while (text[length] != 0)
        ++length;
    return length;
}

inline bool SameText(const WCHAR* left, const WCHAR* right)
{
    size_t index = 0;
    for (; left[index] != 0 && right[index] != 0; ++index) {
        if (left[index] != right[index])
            return false;
    }
    return left[index] == right[index];
}

// ASCII rendering of UTF-16 text for failure details; other characters show as '?'.
inline std::string Narrow(const WCHAR* text)
{
    std::string result;
    for (size_t index = 0; text[index] != 0; ++index) {
        auto unit = static_cast<unsigned>(text[index]);
        result.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    }
    return result;
}

using Text = std::basic_string<WCHAR>;

// A name no other run of the program uses at the same time: `prefix` and this process's id.
inline Text UniqueName(const WCHAR* prefix)
{
    Text name(prefix);
    unsigned long id = GetCurrentProcessId();
    Text digits;
    do {
        digits.insert(digits.begin(), static_cast<WCHAR>('0' + id % 10));
        id /= 10;
    } while (id != 0);
    return name + digits;
}

inline unsigned long long Number(const void* pointer)
{
    return static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(pointer));
}

} // namespace Conformance
