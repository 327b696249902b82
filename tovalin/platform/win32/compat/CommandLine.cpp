/*
 * Rebuilds a Windows command line from the arguments Linux gave the process, and splits such lines
 * into arguments again. The appending functions and the splitting functions are two halves of one
 * set of quoting rules, so a change to one side must be matched on the other. The program name has
 * simpler rules than later arguments on both sides. The process's line is built on first use and
 * kept, guarded by the mutex together with the override that takes precedence over it.
 */
#include "tovalin/platform/win32/compat/CommandLine.h"

#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/CompatText.h"
#include "tovalin/platform/win32/compat/Environment.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

std::mutex commandLineMutex;
std::optional<std::u16string> commandLineOverride;
std::u16string commandLineText;
bool commandLineBuilt = false;

bool IsCommandLineBlank(char16_t character)
{
    return character == u' ' || character == u'\t';
}

// The program name takes quotation marks only: no escapes.
void AppendProgramName(std::u16string& line, std::u16string_view name)
{
    line += u'"';
    line += name.substr(0, name.find(u'"'));
    line += u'"';
}

void AppendQuotedArgument(std::u16string& line, std::u16string_view argument)
{
    // An empty argument has to be written as a pair of marks, or it would vanish between the
    // blanks.
    if (!argument.empty() && argument.find_first_of(u" \t\n\v\"") == std::u16string_view::npos) {
        line += argument;
        return;
    }
    line += u'"';
    // Held back until the next character shows whether they need doubling. The argument a\"b gets
    // 1 * 2 + 1 = 3 backslashes before its mark and becomes "a\\\"b"; SplitArgument halves the
    // three to one and takes the mark literally.
    std::size_t backslashes = 0;
    for (const char16_t character : argument) {
        if (character == u'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quotation mark are doubled and the mark escaped.
        line.append(character == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
        backslashes = 0;
        line += character;
    }
    // Doubled before the closing mark, so that they stay literal.
    line.append(backslashes * 2, u'\\');
    line += u'"';
}

std::u16string BuildCommandLineFromProcess()
{
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    std::size_t start = 0;
    // Each argument ends with a null byte, so two in a row give an empty argument, which is kept.
    // When the file cannot be read there are no arguments and the line is empty.
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\0', start);
        if (end == std::string::npos)
            end = bytes.size();
        arguments.emplace_back(bytes, start, end - start);
        start = end + 1;
    }
    std::u16string line;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::u16string argument = Win32Compat::Detail::Utf8ToUtf16Lossy(arguments[index]);
        if (index == 0) {
            AppendProgramName(line, argument);
            continue;
        }
        line += u' ';
        AppendQuotedArgument(line, argument);
    }
    return line;
}

// Reads the program name at the start of the line; returns where the
// arguments begin.
const char16_t* SplitProgramName(const char16_t* cursor, std::u16string& name)
{
    if (*cursor == u'"') {
        ++cursor;
        while (*cursor != u'\0' && *cursor != u'"')
            name += *cursor++;
        return *cursor == u'"' ? cursor + 1 : cursor;
    }
    while (*cursor != u'\0' && !IsCommandLineBlank(*cursor))
        name += *cursor++;
    return cursor;
}

const char16_t* SplitArgument(const char16_t* cursor, std::u16string& argument)
{
    bool quoting = false;
    while (*cursor != u'\0' && (quoting || !IsCommandLineBlank(*cursor))) {
        if (*cursor == u'\\') {
            std::size_t backslashes = 0;
            while (*cursor == u'\\') {
                ++backslashes;
                ++cursor;
            }
            if (*cursor != u'"') {
                argument.append(backslashes, u'\\');
                continue;
            }
            argument.append(backslashes / 2, u'\\');
            // An odd count uses up the mark here as text; an even one leaves it for the next pass,
            // which treats it as quoting.
            if (backslashes % 2 == 1) {
                argument += u'"';
                ++cursor;
            }
            continue;
        }
        if (*cursor == u'"') {
            // Looking one ahead stays in bounds, since the terminator follows at the latest. In
            // "a""b c" the doubled mark ends the quoting, so the blank after b separates: the
            // arguments are a"b and c.
            if (quoting && cursor[1] == u'"') {
                argument += u'"';
                cursor += 2;
                quoting = false;
                continue;
            }
            quoting = !quoting;
            ++cursor;
            continue;
        }
        argument += *cursor++;
    }
    return cursor;
}

std::vector<std::u16string> SplitCommandLine(const char16_t* line)
{
    // The program name takes the first place even when empty. Text directly after a quoted name's
    // closing mark starts the second argument, with no blank needed.
    std::vector<std::u16string> arguments(1);
    const char16_t* cursor = SplitProgramName(line, arguments.front());
    for (;;) {
        while (IsCommandLineBlank(*cursor))
            ++cursor;
        if (*cursor == u'\0')
            return arguments;
        arguments.emplace_back();
        cursor = SplitArgument(cursor, arguments.back());
    }
}

std::u16string ExecutablePathForCommandLine()
{
    std::u16string path(260, u'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        // A result that fills the buffer means the path was cut, so the buffer doubles (260, 520,
        // ...) until there is room to spare.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

} // namespace

namespace Win32Compat::Internal {

std::vector<std::u16string> SplitWindowsCommandLine(std::u16string_view line)
{
    // The splitting functions run to a null character, which a string_view need not have, hence
    // the terminated copy.
    const std::u16string terminated(line.substr(0, line.find(u'\0')));
    if (terminated.empty())
        return {};
    return SplitCommandLine(terminated.c_str());
}

std::u16string JoinWindowsCommandLine(const std::vector<std::u16string>& arguments)
{
    std::u16string line;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        if (index == 0) {
            const std::u16string_view name = arguments[index];
            // An empty name is quoted too: standing alone it would otherwise give an empty line,
            // which splits into no arguments instead of one empty one.
            if (name.empty() || name.find_first_of(u" \t\"") != std::u16string_view::npos)
                AppendProgramName(line, name);
            else
                line += name;
            continue;
        }
        line += u' ';
        AppendQuotedArgument(line, arguments[index]);
    }
    return line;
}

} // namespace Win32Compat::Internal

LPWSTR GetCommandLineW()
{
    std::lock_guard lock(commandLineMutex);
    // The pointer leads into the stored string and is used after the lock is gone. The built text
    // stays unchanged once made, but a pointer into an override must not be used after
    // SetCommandLine replaces it.
    if (commandLineOverride)
        return commandLineOverride->data();
    if (!commandLineBuilt) {
        commandLineText = BuildCommandLineFromProcess();
        commandLineBuilt = true;
    }
    return commandLineText.data();
}

LPWSTR* CommandLineToArgvW(LPCWSTR cmdLine, int* numArgs)
{
    if (numArgs == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<std::u16string> arguments;
    if (cmdLine == nullptr || *cmdLine == u'\0')
        arguments.push_back(ExecutablePathForCommandLine());
    else
        arguments = SplitCommandLine(cmdLine);

    // The pointers come first so that they are aligned at the block's start. For the arguments a
    // and bc with 8-byte pointers this is 3 * 8 = 24 bytes, followed by (2 + 3) * 2 = 10 bytes of
    // text.
    const std::size_t pointerBytes = (arguments.size() + 1) * sizeof(LPWSTR);
    std::size_t textBytes = 0;
    for (const std::u16string& argument : arguments)
        textBytes += (argument.size() + 1) * sizeof(WCHAR);
    auto* block = static_cast<unsigned char*>(LocalAlloc(LMEM_FIXED, pointerBytes + textBytes));
    if (block == nullptr)
        return nullptr;
    auto* pointers = reinterpret_cast<LPWSTR*>(block);
    auto* text = reinterpret_cast<WCHAR*>(block + pointerBytes);
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        pointers[index] = text;
        std::memcpy(text, arguments[index].data(), arguments[index].size() * sizeof(WCHAR));
        text += arguments[index].size();
        *text++ = u'\0';
    }
    pointers[arguments.size()] = nullptr;
    *numArgs = static_cast<int>(arguments.size());
    return pointers;
}

namespace Win32Compat::Testing {

void SetCommandLine(std::optional<std::u16string> commandLine)
{
    std::lock_guard lock(commandLineMutex);
    commandLineOverride = std::move(commandLine);
}

} // namespace Win32Compat::Testing
