#include "tovalin/platform/win32/compat/ShlObj.h"

#include "tovalin/platform/win32/compat/CompatText.h"
#include "tovalin/platform/win32/compat/Environment.h"
#include "tovalin/platform/win32/compat/Objbase.h"
#include "tovalin/platform/win32/compat/ShellDialogsInternal.h"
#include "tovalin/platform/win32/compat/ShellDialogsTesting.h"
#include "tovalin/platform/win32/compat/SmallTextFile.h"
#include "tovalin/platform/win32/compat/StringConversion.h"
#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/platform/win32/compat/XdgUserDirs.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A user-dirs file larger than this is not one the tools wrote; it is
// ignored rather than read whole.
constexpr std::size_t MaximumUserDirsFileSize = 64 * 1024;

struct KnownFolderOverrides {
    std::mutex mutex;
    std::optional<std::u16string> home;
    std::optional<std::u16string> configFolder;
};

KnownFolderOverrides& Overrides()
{
    static KnownFolderOverrides overrides;
    return overrides;
}

std::optional<std::string> ToUtf8Path(const std::u16string& path)
{
    std::optional<std::string> text = Win32Compat::Detail::Utf16ToUtf8Strict(path);
    if (!text || text->empty() || text->front() != '/' || text->find('\0') != std::string::npos)
        return std::nullopt;
    return text;
}

std::optional<std::u16string> ToWidePath(const std::string& path)
{
    if (path.empty() || path.size() > static_cast<std::size_t>(INT_MAX))
        return std::nullopt;
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
        nullptr, 0);
    if (length <= 0)
        return std::nullopt;
    std::u16string wide(static_cast<std::size_t>(length), u'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()), wide.data(), length);
    return wide;
}

std::optional<std::string> VariablePath(const char16_t* name)
{
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size <= 1)
        return std::nullopt;
    std::u16string value(size, u'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
    if (length == 0 || length >= size)
        return std::nullopt;
    value.resize(length);
    return ToUtf8Path(value);
}

std::optional<std::string> OverrideOrVariable(std::optional<std::u16string> KnownFolderOverrides::*field,
    const char16_t* variable)
{
    std::optional<std::u16string> overridden;
    {
        KnownFolderOverrides& overrides = Overrides();
        std::lock_guard lock(overrides.mutex);
        overridden = overrides.*field;
    }
    if (overridden)
        return ToUtf8Path(*overridden);
    return VariablePath(variable);
}

struct KnownFolderMapping {
    const KNOWNFOLDERID* id;
    const char* userDirKey; // null: the home folder itself
    const char* defaultName;
};

const KnownFolderMapping KnownFolderMappings[] = {
    {&FOLDERID_Desktop, "DESKTOP", "Desktop"},
    {&FOLDERID_Documents, "DOCUMENTS", "Documents"},
    {&FOLDERID_Downloads, "DOWNLOAD", "Downloads"},
    {&FOLDERID_Music, "MUSIC", "Music"},
    {&FOLDERID_Pictures, "PICTURES", "Pictures"},
    {&FOLDERID_Videos, "VIDEOS", "Videos"},
    {&FOLDERID_Profile, nullptr, nullptr},
};

std::optional<std::string> UserDir(const std::string& home, const char* key, const char* defaultName)
{
    if (std::optional<std::string> config = OverrideOrVariable(&KnownFolderOverrides::configFolder, u"APPDATA")) {
        if (std::optional<std::string> text = Win32Compat::Internal::ReadSmallTextFile(*config + "/user-dirs.dirs", MaximumUserDirsFileSize)) {
            auto folders = Win32Compat::Internal::ParseXdgUserDirs(*text, home);
            if (auto found = folders.find(key); found != folders.end())
                return found->second;
        }
    }
    return (home == "/" ? std::string() : home) + "/" + defaultName;
}

enum class KnownFolderLookup { Found, UnknownId, NoHome };

KnownFolderLookup LookUpKnownFolder(REFKNOWNFOLDERID id, std::string& path)
{
    const bool screenshots = IsEqualGUID(id, FOLDERID_Screenshots);
    const KnownFolderMapping* mapping = nullptr;
    for (const KnownFolderMapping& candidate : KnownFolderMappings) {
        if (IsEqualGUID(id, *candidate.id) || (screenshots && candidate.id == &FOLDERID_Pictures))
            mapping = &candidate;
    }
    if (mapping == nullptr)
        return KnownFolderLookup::UnknownId;
    // The profile Windows names, else the home folder Linux does.
    std::optional<std::string> home = OverrideOrVariable(&KnownFolderOverrides::home, u"USERPROFILE");
    if (!home)
        home = VariablePath(u"HOME");
    if (!home)
        return KnownFolderLookup::NoHome;
    path = mapping->userDirKey == nullptr ? *home : *UserDir(*home, mapping->userDirKey, mapping->defaultName);
    // Windows keeps screenshots in a folder of their own inside Pictures.
    if (screenshots)
        path += "/Screenshots";
    return KnownFolderLookup::Found;
}

bool IsDirectory(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Makes the folder and any missing parents, as KF_FLAG_CREATE asks.
bool CreateFolderPath(const std::string& path)
{
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = slash == std::string::npos ? path : path.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    return IsDirectory(path);
}

} // namespace

HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID rfid, DWORD dwFlags, HANDLE hToken, LPWSTR* ppszPath)
{
    if (ppszPath == nullptr)
        return E_POINTER;
    *ppszPath = nullptr;
    // Only the calling user's folders are known here.
    if (hToken != nullptr)
        return E_INVALIDARG;
    std::string path;
    switch (LookUpKnownFolder(rfid, path)) {
    case KnownFolderLookup::UnknownId:
        return E_INVALIDARG;
    case KnownFolderLookup::NoHome:
        return E_FAIL;
    case KnownFolderLookup::Found:
        break;
    }
    if ((dwFlags & KF_FLAG_CREATE) != 0 && !IsDirectory(path) && !CreateFolderPath(path))
        return HRESULT_FROM_WIN32(Win32Compat::ErrorFromErrno(errno));
    if ((dwFlags & (KF_FLAG_DONT_VERIFY | KF_FLAG_CREATE)) == 0 && !IsDirectory(path))
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    std::optional<std::u16string> wide = ToWidePath(path);
    if (!wide)
        return E_FAIL;
    *ppszPath = Win32Compat::Internal::CopyToTaskMemory(*wide);
    return *ppszPath == nullptr ? E_OUTOFMEMORY : S_OK;
}

namespace Win32Compat::Testing {

void SetKnownFolderRoots(std::optional<std::u16string> home, std::optional<std::u16string> configFolder)
{
    KnownFolderOverrides& overrides = Overrides();
    std::lock_guard lock(overrides.mutex);
    overrides.home = std::move(home);
    overrides.configFolder = std::move(configFolder);
}

} // namespace Win32Compat::Testing
