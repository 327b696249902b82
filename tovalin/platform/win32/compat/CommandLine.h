#pragma once

// The process's command line as Windows hands it over, and its splitting
// into arguments.

#include "tovalin/platform/win32/compat/FormatMessage.h"
#include "tovalin/platform/win32/compat/WinTypes.h"

#include <string>
#include <string_view>
#include <vector>

// The same text for the life of the process. Here it is rebuilt from the
// arguments Linux started the process with, quoted so that
// CommandLineToArgvW gives them back (an argument that is not UTF-8 has its
// ill-formed bytes replaced by U+FFFD; a program path holding a quotation
// mark cannot be quoted and is cut there).
LPWSTR GetCommandLineW();

// Splits a command line by Windows' rules. The first argument is the
// program name: up to the next quotation mark when it starts with one (no
// backslash escapes), else up to a space or tab; a line starting with white
// space has an empty program name. Later arguments are separated by spaces
// and tabs outside quotation marks; 2n backslashes before a quotation mark
// give n backslashes and the mark opens or closes quoting, 2n + 1 give n
// backslashes and a literal mark; other backslashes are literal; inside
// quoting, two quotation marks give one literal mark and end the quoting.
// An empty line gives the executable's path alone. The result is one
// LocalAlloc block (pointers, then a null pointer, then the texts) for
// LocalFree; null with ERROR_INVALID_PARAMETER when numArgs is null.
LPWSTR* CommandLineToArgvW(LPCWSTR cmdLine, int* numArgs);

namespace Win32Compat::Internal {

// The arguments of a command line by CommandLineToArgvW's rules, up to a
// null character; an empty line gives none.
std::vector<std::u16string> SplitWindowsCommandLine(std::u16string_view line);

// A command line that SplitWindowsCommandLine gives back as `arguments`;
// the program name is quoted only when it holds white space (it cannot hold
// a quotation mark: it is cut there).
std::u16string JoinWindowsCommandLine(const std::vector<std::u16string>& arguments);

} // namespace Win32Compat::Internal
