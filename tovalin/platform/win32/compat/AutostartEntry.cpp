/*
 * Stores per-user autostart commands as desktop entry files and reads them back. Writing splits a
 * Windows command line into arguments, quotes them for Exec, escapes the result as a string value
 * and replaces the file in one rename; reading undoes these layers in the reverse order. The value
 * name gives the names of both the entry file and its icon, so it is checked before a path is
 * built from it. Folders are opened as descriptors and files are reached relative to them.
 * Failures are returned as Win32 error numbers.
 */
#include "tovalin/platform/win32/compat/AutostartEntry.h"

#include "tovalin/platform/win32/compat/CommandLine.h"
#include "tovalin/platform/win32/compat/CompatText.h"
#include "tovalin/platform/win32/compat/Environment.h"
#include "tovalin/platform/win32/compat/ProgramDescription.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>

namespace Win32Compat::Internal {

namespace {

constexpr char AutostartGroup[] = "[Desktop Entry]";
constexpr char AutostartFolderName[] = "autostart";
constexpr char AutostartSuffix[] = ".desktop";
// Icons are looked up by name below the data folder, or named by their path.
constexpr char AutostartIconFolderName[] = "icons";
constexpr char AutostartIconSuffix[] = ".png";
// Entries are a few lines; a larger file is not one of ours to read.
constexpr std::size_t AutostartLargestFile = 64 * 1024;
// Counted in UTF-8 bytes, before the suffix. The longest temporary name adds a dot, ".desktop", a
// dot, up to 10 digits and ".tmp": 200 + 24 = 224 bytes, below the usual limit of 255 for a file
// name.
constexpr std::size_t AutostartLongestName = 200;
// Characters that make an Exec argument need quoting.
constexpr std::string_view AutostartReserved = " \t\n\"'\\><~|&;$*?#()`";

std::string_view TrimmedAutostart(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Undoes the escapes of a string value: \s, \n, \t, \r and \\.
std::optional<std::string> UnescapedAutostartString(std::string_view value)
{
    std::string text;
    text.reserve(value.size());
    for (std::size_t index = 0; index < value.size(); ++index) {
        if (value[index] != '\\') {
            text += value[index];
            continue;
        }
        // A backslash at the very end escapes nothing, so the whole value is refused.
        if (++index == value.size())
            return std::nullopt;
        switch (value[index]) {
        case 's':
            text += ' ';
            break;
        case 'n':
            text += '\n';
            break;
        case 't':
            text += '\t';
            break;
        case 'r':
            text += '\r';
            break;
        case '\\':
            text += '\\';
            break;
        default:
            // Other escapes (\; in lists) stay as written.
            text += '\\';
            text += value[index];
        }
    }
    return text;
}

// Applied to an Exec value after QuotedAutostartArgument, so backslashes are doubled twice: the
// argument a\b is quoted as "a\\b" and stands in the file as "a\\\\b". ParseAutostartEntry must
// undo this layer before it splits the arguments.
std::string EscapedAutostartString(std::string_view text)
{
    std::string value;
    value.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '\\':
            value += "\\\\";
            break;
        case '\n':
            value += "\\n";
            break;
        case '\t':
            value += "\\t";
            break;
        case '\r':
            value += "\\r";
            break;
        default:
            value += c;
        }
    }
    // A leading space would be taken for the space after "=".
    if (!value.empty() && value.front() == ' ')
        value.replace(0, 1, "\\s");
    return value;
}

std::string QuotedAutostartArgument(std::string_view argument)
{
    std::string quoted;
    // An empty argument needs quotes too: written as "" it survives SplitAutostartExec, while a
    // bare empty one would vanish between two spaces.
    const bool plain = !argument.empty() && argument.find_first_of(AutostartReserved) == std::string_view::npos;
    if (!plain)
        quoted += '"';
    for (char c : argument) {
        // These four characters are the ones SplitAutostartExec accepts after a backslash inside
        // quotes; the two sets must stay the same or written entries stop reading back.
        if (!plain && (c == '"' || c == '`' || c == '$' || c == '\\'))
            quoted += '\\';
        quoted += c;
        // A literal percent sign is doubled, quoted or not.
        if (c == '%')
            quoted += '%';
    }
    if (!plain)
        quoted += '"';
    return quoted;
}

// The entry's file name, or none for a value name that is not one.
std::optional<std::string> AutostartFileName(std::u16string_view valueName)
{
    const std::optional<std::string> name = Detail::Utf16ToUtf8Strict(valueName);
    if (!name || name->empty() || name->size() > AutostartLongestName || *name == "." || *name == "..")
        return std::nullopt;
    // A slash would lead out of the autostart folder, and control characters have no place in a
    // file name. The check runs on the UTF-8 bytes, where bytes of 0x80 and above belong to longer
    // characters and pass.
    for (char c : *name)
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return std::nullopt;
    return *name + AutostartSuffix;
}

// An absolute folder that an environment variable names, with `child` below it.
std::optional<std::string> AutostartFolderBelow(const char16_t* variable, const char* child)
{
    // The first call gives the size with the terminator, the second the length without it. A
    // second result of `needed` or more means the variable grew between the calls, and the value
    // is then treated as absent.
    const DWORD needed = GetEnvironmentVariableW(variable, nullptr, 0);
    if (needed == 0)
        return std::nullopt;
    std::u16string value(needed, u'\0');
    const DWORD length = GetEnvironmentVariableW(variable, value.data(), needed);
    if (length == 0 || length >= needed)
        return std::nullopt;
    value.resize(length);
    std::optional<std::string> folder = Detail::Utf16ToUtf8Strict(value);
    // A relative path would depend on the process's working directory, so only absolute ones
    // count.
    if (!folder || folder->empty() || folder->front() != '/')
        return std::nullopt;
    return *folder + "/" + child;
}

// The folder opened as a directory that is not a link; created (with the
// folder above it) when `create`.
int OpenAutostartFolder(const std::optional<std::string>& folder, bool create, DWORD& error)
{
    if (!folder) {
        error = ERROR_PATH_NOT_FOUND;
        return -1;
    }
    // O_NOFOLLOW covers the last path component only; folders above it may still be links. `error`
    // is written on failure alone, so callers set it to ERROR_SUCCESS beforehand, and they close
    // the returned descriptor.
    int descriptor = open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0 && errno == ENOENT && create) {
        // Only one missing level above the folder is created: for /a/b/autostart that is /a/b,
        // while a missing /a makes the first mkdir fail. EEXIST is accepted because another
        // program may create the folder at the same moment; the second open then decides whether
        // it is a usable directory.
        const std::string parent = folder->substr(0, folder->rfind('/'));
        if (mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) {
            error = ErrorFromErrno(errno);
            return -1;
        }
        if (mkdir(folder->c_str(), 0700) != 0 && errno != EEXIST) {
            error = ErrorFromErrno(errno);
            return -1;
        }
        descriptor = open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (descriptor < 0)
        error = errno == ENOENT ? ERROR_FILE_NOT_FOUND : ErrorFromErrno(errno);
    return descriptor;
}

int OpenAutostartFolder(bool create, DWORD& error)
{
    return OpenAutostartFolder(AutostartFolderBelow(u"APPDATA", AutostartFolderName), create, error);
}

bool WriteAllAutostart(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        // A write may take only part of the bytes, so the loop goes on with the rest, and a call
        // interrupted by a signal is repeated.
        const ssize_t written = write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Writes `bytes` as the folder's file `fileName`: written beside it and
// renamed over it, so a desktop reading the folder sees the old file or the
// new one, never a part.
DWORD ReplaceAutostartFile(int folder, const std::string& fileName, std::string_view bytes)
{
    std::random_device random;
    // The name does not end in ".desktop", so a desktop does not take the half-written file for an
    // entry. With O_EXCL a name that is already taken fails instead of overwriting that file.
    const std::string temporary = "." + fileName + "." + std::to_string(random()) + ".tmp";
    const int file = openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (file < 0)
        return ErrorFromErrno(errno);
    DWORD error = ERROR_SUCCESS;
    // The data is flushed before the rename; otherwise a crash could leave the final name on a
    // file whose contents never reached the disk.
    bool written = WriteAllAutostart(file, bytes) && fsync(file) == 0;
    if (!written)
        error = ErrorFromErrno(errno);
    // A failed close counts as a failed write, but it must not replace an error that was recorded
    // earlier.
    if (close(file) != 0 && written) {
        written = false;
        error = ErrorFromErrno(errno);
    }
    if (written && renameat(folder, temporary.c_str(), folder, fileName.c_str()) != 0) {
        written = false;
        error = ErrorFromErrno(errno);
    }
    // After a failure the temporary file is removed and any earlier file stays as it was. After a
    // success the folder is flushed so the rename itself lasts; the result of that flush does not
    // change the answer.
    if (!written)
        unlinkat(folder, temporary.c_str(), 0);
    else
        fsync(folder);
    return error;
}

std::optional<std::string> AutostartIconFolder()
{
    return AutostartFolderBelow(u"LOCALAPPDATA", AutostartIconFolderName);
}

// The program's icon as "<entry name>.png" in the user's icon folder; its
// path, or empty when it could not be written (the entry then has no icon).
std::string WriteAutostartIcon(const std::string& entryName, std::string_view png)
{
    const std::optional<std::string> folderPath = AutostartIconFolder();
    DWORD error = ERROR_SUCCESS;
    // Fails when there is no folder path, so the dereference of folderPath below is reached only
    // with a value.
    const int folder = OpenAutostartFolder(folderPath, true, error);
    if (folder < 0)
        return {};
    const std::string fileName = entryName + AutostartIconSuffix;
    error = ReplaceAutostartFile(folder, fileName, png);
    close(folder);
    return error == ERROR_SUCCESS ? *folderPath + "/" + fileName : std::string();
}

void RemoveAutostartIcon(const std::string& entryName)
{
    DWORD error = ERROR_SUCCESS;
    // Opened without creating it: a missing folder means there is no icon to remove. Failures here
    // are not reported.
    const int folder = OpenAutostartFolder(AutostartIconFolder(), false, error);
    if (folder < 0)
        return;
    unlinkat(folder, (entryName + AutostartIconSuffix).c_str(), 0);
    close(folder);
}

} // namespace

// Walks the value once, one argument per turn of the outer loop. For example, "a b" %U c%%d gives
// two arguments, a b and c%d: the quotes go, %U is dropped as a field code alone, and %% becomes
// one percent sign.
std::optional<std::vector<std::string>> SplitAutostartExec(std::string_view exec)
{
    std::vector<std::string> arguments;
    std::size_t index = 0;
    while (index < exec.size()) {
        while (index < exec.size() && exec[index] == ' ')
            ++index;
        if (index == exec.size())
            break;
        std::string argument;
        // An argument that is a field code alone (%f, %U, ...) stands for nothing here.
        bool fieldCodeOnly = true;
        bool any = false;
        if (exec[index] == '"') {
            ++index;
            for (;;) {
                if (index == exec.size())
                    return std::nullopt;
                const char c = exec[index++];
                if (c == '"')
                    break;
                if (c == '\\') {
                    if (index == exec.size())
                        return std::nullopt;
                    const char escaped = exec[index++];
                    if (escaped != '"' && escaped != '`' && escaped != '$' && escaped != '\\')
                        return std::nullopt;
                    argument += escaped;
                } else if (c == '%') {
                    if (index == exec.size())
                        return std::nullopt;
                    if (exec[index++] == '%')
                        argument += '%';
                } else {
                    argument += c;
                }
            }
            // A quoted argument is kept even when nothing is left in it, so "" stays an empty
            // argument.
            fieldCodeOnly = false;
            any = true;
            // Text directly after a closing quote, as in "a"b, is refused rather than joined.
            if (index < exec.size() && exec[index] != ' ')
                return std::nullopt;
        } else {
            while (index < exec.size() && exec[index] != ' ') {
                const char c = exec[index++];
                any = true;
                if (c == '"')
                    return std::nullopt;
                if (c == '%') {
                    if (index == exec.size())
                        return std::nullopt;
                    // The character after the percent sign is consumed in either case, so a%fb
                    // becomes ab and %f alone leaves fieldCodeOnly set.
                    if (exec[index++] == '%') {
                        argument += '%';
                        fieldCodeOnly = false;
                    }
                    continue;
                }
                argument += c;
                fieldCodeOnly = false;
            }
        }
        if (any && !fieldCodeOnly)
            arguments.push_back(std::move(argument));
    }
    // A value of nothing but spaces or field codes names no program to start.
    if (arguments.empty())
        return std::nullopt;
    return arguments;
}

// Collects the main group's keys in one pass over the lines and judges them afterwards, so their
// order in the file does not matter. A malformed line or a repeated key in that group refuses the
// whole entry rather than being skipped.
std::optional<AutostartEntry> ParseAutostartEntry(std::string_view text)
{
    std::map<std::string, std::string, std::less<>> keys;
    bool inGroup = false;
    bool seenGroup = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // Without a newline `end` is npos, and the rest of the text is the last line.
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Accepts files with CRLF line ends; the trimming below takes off only spaces and tabs.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            if (line == AutostartGroup && seenGroup)
                return std::nullopt;
            inGroup = line == AutostartGroup;
            seenGroup = seenGroup || inGroup;
            continue;
        }
        // Lines before the main group or in other groups are not checked at all, so they cannot
        // spoil the entry.
        if (!inGroup)
            continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            return std::nullopt;
        const std::string_view key = TrimmedAutostart(line.substr(0, equals));
        const std::string_view value = TrimmedAutostart(line.substr(equals + 1));
        // emplace keeps the first value and reports a repeat, which is refused instead of choosing
        // between the two.
        if (key.empty() || !keys.emplace(std::string(key), std::string(value)).second)
            return std::nullopt;
    }
    const auto type = keys.find("Type");
    const auto exec = keys.find("Exec");
    if (type == keys.end() || type->second != "Application" || exec == keys.end())
        return std::nullopt;
    // String escapes come off first, then the Exec quoting, the reverse of the order in
    // AutostartEntryText.
    const std::optional<std::string> command = UnescapedAutostartString(exec->second);
    if (!command)
        return std::nullopt;
    std::optional<std::vector<std::string>> arguments = SplitAutostartExec(*command);
    if (!arguments)
        return std::nullopt;
    AutostartEntry entry;
    entry.arguments = std::move(*arguments);
    const auto hidden = keys.find("Hidden");
    const auto enabled = keys.find("X-GNOME-Autostart-enabled");
    // Only the exact words "true" for Hidden and "false" for the other key turn the entry off; a
    // missing key or another spelling leaves it on.
    entry.enabled = !(hidden != keys.end() && hidden->second == "true")
        && !(enabled != keys.end() && enabled->second == "false");
    return entry;
}

std::optional<std::string> AutostartEntryText(
    std::string_view name, const std::vector<std::string>& arguments, std::string_view iconPath)
{
    if (arguments.empty() || arguments.front().empty() || arguments.front().find('=') != std::string::npos)
        return std::nullopt;
    std::string exec;
    for (const std::string& argument : arguments) {
        // A tab may pass because EscapedAutostartString writes it as \t. A line feed is refused
        // here although it could be escaped as well.
        for (char c : argument)
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F)
                return std::nullopt;
        if (!exec.empty())
            exec += ' ';
        exec += QuotedAutostartArgument(argument);
    }
    for (std::string_view field : { name, iconPath })
        for (char c : field)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                return std::nullopt;
    std::string text = AutostartGroup;
    text += "\nType=Application\nName=";
    text += EscapedAutostartString(name);
    if (!iconPath.empty()) {
        text += "\nIcon=";
        text += EscapedAutostartString(iconPath);
    }
    text += "\nExec=";
    text += EscapedAutostartString(exec);
    // Both switches are written in the on position, so writing an entry again turns on one the
    // user had turned off.
    text += "\nX-GNOME-Autostart-enabled=true\nHidden=false\n";
    return text;
}

DWORD WriteAutostartEntry(std::u16string_view valueName, std::u16string_view commandLine)
{
    const std::optional<std::string> fileName = AutostartFileName(valueName);
    if (!fileName)
        return ERROR_INVALID_PARAMETER;
    std::vector<std::string> arguments;
    for (const std::u16string& argument : SplitWindowsCommandLine(commandLine)) {
        std::optional<std::string> utf8 = Detail::Utf16ToUtf8Strict(argument);
        if (!utf8)
            return ERROR_INVALID_PARAMETER;
        arguments.push_back(std::move(*utf8));
    }
    // sizeof counts the terminator, hence the subtraction: ".desktop" has sizeof 9, so
    // "Tool.desktop" loses 8 of its 12 characters and leaves "Tool".
    const std::string name = fileName->substr(0, fileName->size() - (sizeof(AutostartSuffix) - 1));
    // A desktop lists the entry by its Name and Icon: the program's own name
    // and icon where it stated them, else the value's name.
    const std::optional<ProgramDescription> program = StatedProgramDescription();
    std::string icon;
    // The icon comes before the entry because the entry's text needs its path. When it cannot be
    // written the path is empty, and the entry is written without an Icon line.
    if (program)
        icon = WriteAutostartIcon(name, program->iconPng);
    const std::optional<std::string> text = AutostartEntryText(program ? program->displayName : name, arguments, icon);
    if (!text)
        return ERROR_INVALID_PARAMETER;

    DWORD error = ERROR_SUCCESS;
    const int folder = OpenAutostartFolder(true, error);
    if (folder < 0)
        return error;
    error = ReplaceAutostartFile(folder, *fileName, *text);
    close(folder);
    return error;
}

DWORD RemoveAutostartEntry(std::u16string_view valueName)
{
    const std::optional<std::string> fileName = AutostartFileName(valueName);
    if (!fileName)
        return ERROR_INVALID_PARAMETER;
    DWORD error = ERROR_SUCCESS;
    const int folder = OpenAutostartFolder(false, error);
    if (folder < 0)
        return error;
    if (unlinkat(folder, fileName->c_str(), 0) != 0)
        error = errno == ENOENT ? ERROR_FILE_NOT_FOUND : ErrorFromErrno(errno);
    else
        fsync(folder);
    close(folder);
    // Once the folder could be opened, the icon goes even if the entry's file was already missing,
    // and the result for the entry is returned unchanged.
    RemoveAutostartIcon(fileName->substr(0, fileName->size() - (sizeof(AutostartSuffix) - 1)));
    return error;
}

DWORD ReadAutostartEntry(std::u16string_view valueName, std::u16string& commandLine)
{
    const std::optional<std::string> fileName = AutostartFileName(valueName);
    if (!fileName)
        return ERROR_INVALID_PARAMETER;
    DWORD error = ERROR_SUCCESS;
    const int folder = OpenAutostartFolder(false, error);
    if (folder < 0)
        return error;
    // O_NONBLOCK keeps the open from waiting when the name belongs to a pipe; the regular file
    // check below then refuses it.
    const int file = openat(folder, fileName->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // Saved at once because close may change errno.
    const int openError = errno;
    close(folder);
    // ELOOP is what O_NOFOLLOW gives for a symbolic link, so a link in place of the entry reads as
    // no entry.
    if (file < 0)
        return openError == ENOENT || openError == ELOOP ? ERROR_FILE_NOT_FOUND : ErrorFromErrno(openError);
    struct stat status {};
    std::string text;
    bool readable = fstat(file, &status) == 0 && S_ISREG(status.st_mode)
        && static_cast<std::size_t>(status.st_size) <= AutostartLargestFile;
    if (readable) {
        char buffer[4096];
        for (;;) {
            const ssize_t count = read(file, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                readable = false;
            if (count <= 0)
                break;
            text.append(buffer, static_cast<std::size_t>(count));
            // The size is checked again while reading because the file can grow after fstat; at
            // most one buffer beyond the limit is held in memory.
            if (text.size() > AutostartLargestFile) {
                readable = false;
                break;
            }
        }
    }
    close(file);
    const std::optional<AutostartEntry> entry = readable ? ParseAutostartEntry(text) : std::nullopt;
    if (!entry || !entry->enabled)
        return ERROR_FILE_NOT_FOUND;
    std::vector<std::u16string> arguments;
    for (const std::string& argument : entry->arguments)
        arguments.push_back(Detail::Utf8ToUtf16Lossy(argument));
    // The file holds the arguments, not the original command line, so the text is rebuilt and its
    // quoting may differ from what WriteAutostartEntry was given. The output is assigned only on
    // success.
    commandLine = JoinWindowsCommandLine(arguments);
    return ERROR_SUCCESS;
}

} // namespace Win32Compat::Internal
