/*
 * Works out the per-user folders of an application from environment variables, with the home
 * folder and then the system's temporary folder as fallbacks. Create first turns the company and
 * product names into safe folder names, then appends them to each base folder; it only computes
 * paths, and EnsureApplicationDataFolder is the step that touches the disk. Text is UTF-8 inside
 * the program and UTF-16 at the Windows calls, so names and values pass through the two converters
 * on the way in and out.
 */
#include "tovalin/runtime/ApplicationPaths.h"

#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/runtime/PrivateFolders.h"

#include <climits>
#include <system_error>
#include <vector>

namespace Tovalin {

namespace {

constexpr std::string_view FolderNameFallback = "App";
constexpr const char* DataFolderFailureMessage = "Failed to create the application data folder.";
constexpr const char* NoTemporaryFolderMessage = "No temporary folder of this user's own is available.";
constexpr DWORD InitialModuleNameBuffer = 260;
constexpr DWORD InitialTemporaryPathBuffer = MAX_PATH + 1;

std::u16string Utf8ToUtf16(std::string_view text)
{
    // The Windows call takes an int length, so longer text is refused rather than cut by the cast.
    // An empty result therefore stands for empty input and for failure alike.
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX))
        return {};
    const int length = static_cast<int>(text.size());
    // The first call only measures. MB_ERR_INVALID_CHARS makes malformed UTF-8 fail instead of
    // being turned into replacement characters, which could name a different variable.
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (size <= 0)
        return {};
    std::u16string converted(static_cast<std::size_t>(size), u'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, converted.data(), size) != size)
        return {};
    return converted;
}

std::string Utf16ToUtf8(std::u16string_view text, DWORD flags)
{
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX))
        return {};
    const int length = static_cast<int>(text.size());
    // The caller picks the strictness through flags: WC_ERR_INVALID_CHARS refuses an unpaired
    // surrogate, while 0 lets it become a replacement character.
    const int size = WideCharToMultiByte(CP_UTF8, flags, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string converted(static_cast<std::size_t>(size), '\0');
    if (WideCharToMultiByte(CP_UTF8, flags, text.data(), length, converted.data(), size, nullptr, nullptr) != size)
        return {};
    return converted;
}

std::filesystem::path PathFromUtf8(const std::string& text)
{
    // Going through u8string makes the path read the bytes as UTF-8; a plain std::string would be
    // read in the platform's narrow encoding.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

bool IsKeptFolderByte(char byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')
        || byte == '-' || byte == '.' || byte == '_';
}

bool IsSeparatorLike(char byte)
{
    return byte == ' ' || byte == '/' || byte == '\\';
}

// The system's temporary folder as Windows reports it: the user's own, never
// one shared with other users. Fails, as the standard query does, when no
// such folder exists.
std::filesystem::path SystemTemporaryFolder()
{
    std::vector<WCHAR> buffer(InitialTemporaryPathBuffer);
    DWORD length = GetTempPath2W(static_cast<DWORD>(buffer.size()), buffer.data());
    // On success the length leaves out the terminator; when the buffer is too small it is the size
    // needed with the terminator. A length equal to or above the buffer size thus means nothing
    // usable was written, and one retry with that size follows.
    if (length >= buffer.size()) {
        buffer.resize(length);
        length = GetTempPath2W(static_cast<DWORD>(buffer.size()), buffer.data());
    }
    if (length == 0 || length >= buffer.size())
        throw std::filesystem::filesystem_error(NoTemporaryFolderMessage,
            std::error_code(static_cast<int>(GetLastError()), Win32Compat::SystemCategory()));
    std::string folder = Utf16ToUtf8(std::u16string_view(buffer.data(), length), 0);
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const std::filesystem::path path = PathFromUtf8(folder);
    std::error_code error;
    // The query reports a path without promising that the folder exists. When is_directory answers
    // false without an error, not_a_directory is supplied so that the exception still carries a
    // reason.
    if (!std::filesystem::is_directory(path, error))
        throw std::filesystem::filesystem_error(NoTemporaryFolderMessage, path,
            error ? error : std::make_error_code(std::errc::not_a_directory));
    return path;
}

// The first rule that has a value wins; the system temporary folder is the
// last resort of every chain.
std::filesystem::path FolderFromVariableOrHome(std::string_view variable, const char* first, const char* second)
{
    // A value that is set is taken as it stands, with no check that the folder exists.
    if (std::optional<std::string> value = ReadEnvironmentVariable(variable))
        return PathFromUtf8(*value);
    const std::filesystem::path home = GetUserHomeFolder();
    if (!home.empty())
        return home / first / second;
    return SystemTemporaryFolder();
}

} // namespace

ApplicationPaths ApplicationPaths::Create(ApplicationIdentity identity)
{
    // Cleaning must come before the names are joined to a base folder: "Acme/Tools" becomes the
    // single folder "Acme-Tools", and ".." is trimmed to nothing and becomes "App", so neither
    // name can add a level or climb out.
    identity.companyName = SanitizeFolderName(identity.companyName, FolderNameFallback);
    identity.productName = SanitizeFolderName(identity.productName, FolderNameFallback);
    const std::filesystem::path company = PathFromUtf8(identity.companyName);
    const std::filesystem::path product = PathFromUtf8(identity.productName);

    ApplicationPaths paths;
    paths.cacheFolder = GetLocalAppDataFolder() / company / product / "Cache";
    paths.temporaryFolder = GetTemporaryFolder() / company / product;
    paths.roamingDataFolder = GetRoamingAppDataFolder() / company / product;
    paths.localDataFolder = GetLocalAppDataFolder() / company / product;
    paths.identity = std::move(identity);
    return paths;
}

std::filesystem::path EnsureApplicationDataFolder(const ApplicationPaths& paths)
{
    if (const std::error_code error = Internal::CreatePrivateFolders(paths.localDataFolder))
        throw std::filesystem::filesystem_error(DataFolderFailureMessage, paths.localDataFolder, error);
    return paths.localDataFolder;
}

std::string SanitizeFolderName(std::string_view name, std::string_view fallback)
{
    std::string result;
    result.reserve(name.size());
    for (const char byte : name) {
        // The test runs byte by byte, so a non-ASCII letter loses all its UTF-8 bytes: "Café"
        // becomes "Caf".
        if (IsKeptFolderByte(byte))
            result.push_back(byte);
        else if (IsSeparatorLike(byte))
            result.push_back('-');
    }
    // Trimming works on the replaced text, so outer spaces go as well: " My App! " first becomes
    // "-My-App-", then "My-App". A name made only of dots and dashes finds no first character and
    // yields the fallback.
    const std::size_t first = result.find_first_not_of(".-");
    if (first == std::string::npos)
        return std::string(fallback);
    const std::size_t last = result.find_last_not_of(".-");
    return result.substr(first, last - first + 1);
}

std::filesystem::path GetLocalAppDataFolder()
{
    return FolderFromVariableOrHome("LOCALAPPDATA", "AppData", "Local");
}

std::filesystem::path GetRoamingAppDataFolder()
{
    return FolderFromVariableOrHome("APPDATA", "AppData", "Roaming");
}

std::filesystem::path GetTemporaryFolder()
{
    if (std::optional<std::string> temp = ReadEnvironmentVariable("TEMP"))
        return PathFromUtf8(*temp);
    if (std::optional<std::string> tmp = ReadEnvironmentVariable("TMP"))
        return PathFromUtf8(*tmp);
    return SystemTemporaryFolder();
}

std::filesystem::path GetUserHomeFolder()
{
    if (std::optional<std::string> profile = ReadEnvironmentVariable("USERPROFILE"))
        return PathFromUtf8(*profile);
    const std::optional<std::string> drive = ReadEnvironmentVariable("HOMEDRIVE");
    const std::optional<std::string> path = ReadEnvironmentVariable("HOMEPATH");
    // Either half alone does not make a full home path, so both must be present; otherwise the
    // empty path tells callers to use their next fallback.
    if (drive && path)
        return PathFromUtf8(*drive) / PathFromUtf8(*path);
    return {};
}

std::optional<std::string> ReadEnvironmentVariable(std::string_view name)
{
    if (name.empty())
        return std::nullopt;
    const std::u16string wideName = Utf8ToUtf16(name);
    if (wideName.empty())
        return std::nullopt;
    // The size counts the terminator, and 0 means unset. An empty variable gives 1 here and length
    // 0 below, so it also ends as no value.
    const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0)
        return std::nullopt;
    std::u16string value(size, u'\0');
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
    // A length that reaches size means the value grew between the two calls and was not copied
    // whole.
    if (length == 0 || length >= size)
        return std::nullopt;
    value.resize(length);
    return Utf16ToUtf8(value, WC_ERR_INVALID_CHARS);
}

std::filesystem::path GetExecutablePath()
{
    std::vector<WCHAR> buffer(InitialModuleNameBuffer);
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
        if (length == 0)
            return {};
        // A cut-off path fills the buffer, so only a length with room to spare is accepted. With
        // 260 characters, 258 is the longest length taken; 259 or 260 doubles the buffer to 520
        // and asks again.
        if (length < size - 1)
            return PathFromUtf8(Utf16ToUtf8(std::u16string_view(buffer.data(), length), 0));
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace Tovalin
