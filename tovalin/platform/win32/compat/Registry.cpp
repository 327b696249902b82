#include "tovalin/platform/win32/compat/Registry.h"

#include "tovalin/platform/win32/compat/AutostartEntry.h"
#include "tovalin/platform/win32/compat/CompatText.h"
#include "tovalin/platform/win32/compat/ConfigurationTesting.h"
#include "tovalin/platform/win32/compat/DesktopBridge.h"
#include "tovalin/platform/win32/compat/Environment.h"
#include "tovalin/platform/win32/compat/RegistryHive.h"
#include "tovalin/platform/win32/compat/RegistryTesting.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using Win32Compat::Internal::FoldRegistryName;
using Win32Compat::Internal::RegistryHive;
using Win32Compat::Internal::RegistryKey;
using Win32Compat::Internal::RegistryValue;

constexpr REGSAM MAXIMUM_ALLOWED_ACCESS = 0x02000000;
constexpr REGSAM GENERIC_READ_ACCESS = 0x80000000;
constexpr REGSAM GENERIC_WRITE_ACCESS = 0x40000000;
constexpr REGSAM GENERIC_EXECUTE_ACCESS = 0x20000000;
constexpr REGSAM GENERIC_ALL_ACCESS = 0x10000000;

constexpr const char* registryFolderName = "tovalin-registry";
constexpr const char* registryHiveFileName = "HKCU.hive";

// Where the hive lives: not decided until the registry is first used (the
// user's configuration folder), a file a test chose, or memory only.
enum class HiveStorage {
    Unresolved,
    File,
    MemoryOnly,
};

// Which file the hive in memory was read from or last saved as: another
// process replacing it (always by renaming a new file over it) changes it.
struct HiveFileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified = 0;

    bool operator==(const HiveFileStamp&) const = default;
};

struct OpenRegistryKey {
    bool currentUser = true;
    std::u16string folded;
    std::uint64_t id = 0;
    REGSAM access = 0;
};

struct SimulatedRegistry {
    std::mutex mutex;
    RegistryHive currentUser = Win32Compat::Internal::EmptyRegistryHive();
    HiveStorage storage = HiveStorage::Unresolved;
    bool chosenByTest = false;
    std::string hiveFolder;
    bool damaged = false;
    HiveFileStamp stamp;
    std::uint64_t nextKeyId = 1;
    std::map<std::uintptr_t, OpenRegistryKey> handles;
    std::uintptr_t nextHandle = 0x1000;
};

SimulatedRegistry& SimulatedRegistryHive()
{
    static SimulatedRegistry registry;
    return registry;
}

// "Software\\Vendor\\" and "software\\vendor" name the same key; empty
// components are dropped.
std::vector<std::u16string_view> RegistryPathComponents(std::u16string_view path)
{
    std::vector<std::u16string_view> components;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find(u'\\', start), path.size());
        if (end > start)
            components.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

std::u16string JoinRegistryPath(std::u16string_view base, std::u16string_view component)
{
    std::u16string joined(base);
    if (!joined.empty())
        joined.push_back(u'\\');
    joined += component;
    return joined;
}

std::u16string RegistryKeyOfPath(std::u16string_view path)
{
    std::u16string key;
    for (std::u16string_view component : RegistryPathComponents(path))
        key = JoinRegistryPath(key, FoldRegistryName(component));
    return key;
}

std::u16string_view OptionalRegistryText(LPCWSTR text)
{
    return text == nullptr ? std::u16string_view() : std::u16string_view(text);
}

bool IsRegistryStringType(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

std::u16string RegistryUnitsOf(const std::vector<BYTE>& data)
{
    std::u16string text(data.size() / sizeof(char16_t), u'\0');
    if (!text.empty())
        std::memcpy(text.data(), data.data(), text.size() * sizeof(char16_t));
    return text;
}

std::vector<BYTE> RegistryBytesOf(std::u16string_view text)
{
    std::vector<BYTE> data(text.size() * sizeof(char16_t));
    if (!data.empty())
        std::memcpy(data.data(), text.data(), data.size());
    return data;
}

// Strings as stored may lack their terminator (or end in half a unit);
// callers always get them terminated, lists of strings with two.
std::vector<BYTE> TerminatedString(const std::vector<BYTE>& data, DWORD type)
{
    std::u16string text = RegistryUnitsOf(data);
    if (text.empty() || text.back() != u'\0')
        text.push_back(u'\0');
    if (type == REG_MULTI_SZ && (text.size() < 2 || text[text.size() - 2] != u'\0'))
        text.push_back(u'\0');
    return RegistryBytesOf(text);
}

// %NAME% is replaced by the variable's value; an unknown variable or an
// unclosed % stays as written.
std::vector<BYTE> ExpandedString(const std::vector<BYTE>& data)
{
    std::u16string text = RegistryUnitsOf(data);
    if (const std::size_t end = text.find(u'\0'); end != std::u16string::npos)
        text.resize(end);
    std::u16string expanded;
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t open = text.find(u'%', position);
        const std::size_t close = open == std::u16string::npos ? open : text.find(u'%', open + 1);
        if (close == std::u16string::npos) {
            expanded += text.substr(position);
            break;
        }
        expanded += text.substr(position, open - position);
        const std::u16string name = text.substr(open + 1, close - open - 1);
        const DWORD needed = name.empty() ? 0 : GetEnvironmentVariableW(name.c_str(), nullptr, 0);
        if (needed == 0) {
            expanded += text.substr(open, close - open);
            position = close;
            continue;
        }
        std::u16string value(needed, u'\0');
        const DWORD length = GetEnvironmentVariableW(name.c_str(), value.data(), needed);
        value.resize(length < needed ? length : 0);
        expanded += value;
        position = close + 1;
    }
    expanded.push_back(u'\0');
    return RegistryBytesOf(expanded);
}

// The RRF_RT_* bit that admits a type; types without one pass only RRF_RT_ANY.
DWORD RestrictionOfType(DWORD type)
{
    switch (type) {
    case REG_NONE: return RRF_RT_REG_NONE;
    case REG_SZ: return RRF_RT_REG_SZ;
    case REG_EXPAND_SZ: return RRF_RT_REG_EXPAND_SZ;
    case REG_BINARY: return RRF_RT_REG_BINARY;
    case REG_DWORD: return RRF_RT_REG_DWORD;
    case REG_MULTI_SZ: return RRF_RT_REG_MULTI_SZ;
    case REG_QWORD: return RRF_RT_REG_QWORD;
    default: return 0;
    }
}

bool TypeAllowed(DWORD type, std::size_t size, DWORD flags)
{
    const DWORD restriction = flags & RRF_RT_ANY;
    if (restriction == RRF_RT_ANY)
        return true;
    // RRF_RT_DWORD and RRF_RT_QWORD also take binary data that fits.
    if (type == REG_BINARY && (restriction & RRF_RT_REG_BINARY) != 0) {
        if (restriction == RRF_RT_DWORD)
            return size <= sizeof(DWORD);
        if (restriction == RRF_RT_QWORD)
            return size <= sizeof(std::uint64_t);
        return true;
    }
    return (restriction & RestrictionOfType(type)) != 0;
}

constexpr DWORD knownRegGetValueFlags
    = RRF_RT_ANY | RRF_SUBKEY_WOW6464KEY | RRF_SUBKEY_WOW6432KEY | RRF_NOEXPAND | RRF_ZEROONFAILURE;

bool IsPredefinedKey(HKEY key)
{
    return key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE || key == HKEY_CLASSES_ROOT || key == HKEY_USERS;
}

// ---- Where the hive is kept ----

std::string HiveFilePath(const SimulatedRegistry& registry)
{
    return registry.hiveFolder + "/" + registryHiveFileName;
}

std::optional<std::string> DefaultHiveFolder()
{
    const DWORD needed = GetEnvironmentVariableW(u"APPDATA", nullptr, 0);
    if (needed == 0)
        return std::nullopt;
    std::u16string value(needed, u'\0');
    const DWORD length = GetEnvironmentVariableW(u"APPDATA", value.data(), needed);
    if (length == 0 || length >= needed)
        return std::nullopt;
    value.resize(length);
    std::optional<std::string> folder = Win32Compat::Detail::Utf16ToUtf8Strict(value);
    if (!folder || folder->empty())
        return std::nullopt;
    return *folder + "/" + registryFolderName;
}

HiveFileStamp HiveStampOf(const struct stat& status)
{
    return {true, status.st_dev, status.st_ino, status.st_size,
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

// None when the file cannot be looked at (as opposed to not being there).
std::optional<HiveFileStamp> StampOfHiveFile(const std::string& path)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return errno == ENOENT ? std::optional<HiveFileStamp>(HiveFileStamp {}) : std::nullopt;
    return HiveStampOf(status);
}

// Keys that were there before keep their ids, so handles open on them stay
// valid when the hive is read again.
void NumberRegistryKeys(SimulatedRegistry& registry, const RegistryHive* previous = nullptr)
{
    for (auto& [folded, key] : registry.currentUser) {
        const auto before = previous != nullptr ? previous->find(folded) : RegistryHive::const_iterator();
        key.id = previous != nullptr && before != previous->end() ? before->second.id : registry.nextKeyId++;
    }
}

std::optional<std::vector<std::uint8_t>> ReadHiveFile(int descriptor)
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)
        || static_cast<std::uint64_t>(status.st_size) > Win32Compat::Internal::RegistryHiveFileLimit)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::read(descriptor, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return std::nullopt;
        done += static_cast<std::size_t>(count);
    }
    return bytes;
}

// Replaces the hive in memory with the file's. A damaged file is moved
// aside and the hive starts empty: saving over it would silently destroy
// whatever the user had, while refusing to start would leave the program
// without settings for good; the copy lets someone recover it. A file that
// cannot be read or moved aside is left alone and the hive stays in memory
// only, for the same reason.
void LoadHiveLocked(SimulatedRegistry& registry, bool keepKeyIds = false)
{
    const RegistryHive previous = keepKeyIds ? std::move(registry.currentUser) : RegistryHive();
    registry.currentUser = Win32Compat::Internal::EmptyRegistryHive();
    registry.damaged = false;
    registry.stamp = {};
    const std::string path = HiveFilePath(registry);
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        if (errno != ENOENT)
            registry.storage = HiveStorage::MemoryOnly;
        NumberRegistryKeys(registry, keepKeyIds ? &previous : nullptr);
        return;
    }
    struct stat status {};
    if (::fstat(descriptor, &status) == 0)
        registry.stamp = HiveStampOf(status);
    const std::optional<std::vector<std::uint8_t>> bytes = ReadHiveFile(descriptor);
    ::close(descriptor);
    std::optional<RegistryHive> hive = bytes ? Win32Compat::Internal::ParseRegistryHive(*bytes) : std::nullopt;
    if (hive) {
        registry.currentUser = std::move(*hive);
    } else {
        registry.damaged = true;
        registry.stamp = {};
        if (::rename(path.c_str(), (path + ".damaged").c_str()) != 0)
            registry.storage = HiveStorage::MemoryOnly;
    }
    NumberRegistryKeys(registry, keepKeyIds ? &previous : nullptr);
}

bool MakePrivateHiveFolders(const std::string& folder)
{
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string prefix = folder.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

bool WriteAllToHiveFile(int descriptor, const std::vector<std::uint8_t>& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::write(descriptor, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        done += static_cast<std::size_t>(count);
    }
    return ::fsync(descriptor) == 0;
}

// Writes a temporary file beside the hive and renames it over the hive, so
// that a crash or a full disk leaves the old hive or the new one, never
// half of either. Returns the Windows error on failure.
DWORD SaveHiveLocked(SimulatedRegistry& registry)
{
    if (registry.storage != HiveStorage::File)
        return ERROR_SUCCESS;
    if (!MakePrivateHiveFolders(registry.hiveFolder))
        return Win32Compat::ErrorFromErrno(errno);
    const std::string path = HiveFilePath(registry);
    std::string temporary = path + ".XXXXXX";
    const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0)
        return Win32Compat::ErrorFromErrno(errno);
    const bool written = WriteAllToHiveFile(descriptor, Win32Compat::Internal::SerializeRegistryHive(registry.currentUser));
    const int writeError = errno;
    ::close(descriptor);
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = written ? errno : writeError;
        ::unlink(temporary.c_str());
        return Win32Compat::ErrorFromErrno(error != 0 ? error : EIO);
    }
    registry.stamp = StampOfHiveFile(path).value_or(HiveFileStamp {});
    const int folder = ::open(registry.hiveFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return ERROR_SUCCESS;
}

// The hive is shared with the user's other processes, as on Windows: what
// another one saved is read again before the next call uses the hive.
void RefreshHiveLocked(SimulatedRegistry& registry)
{
    if (registry.storage != HiveStorage::File)
        return;
    // A file that cannot be looked at now is not read again: the hive in
    // memory stays, and a change then fails to save and says so.
    const std::optional<HiveFileStamp> stamp = StampOfHiveFile(HiveFilePath(registry));
    if (stamp && *stamp != registry.stamp)
        LoadHiveLocked(registry, true);
}

// The first use of the registry reads the user's hive.
void EnsureHiveLocked(SimulatedRegistry& registry)
{
    if (registry.storage != HiveStorage::Unresolved) {
        RefreshHiveLocked(registry);
        return;
    }
    std::optional<std::string> folder = DefaultHiveFolder();
    if (!folder) {
        registry.storage = HiveStorage::MemoryOnly;
        return;
    }
    registry.storage = HiveStorage::File;
    registry.hiveFolder = std::move(*folder);
    LoadHiveLocked(registry);
}

// Serialises changes with the user's other processes: each reads the file
// again, changes it and saves it under the lock, so that none saves over
// what another just saved. Without a lock file the change goes ahead; the
// save then reports its own failure.
class HiveWriteLock {
public:
    explicit HiveWriteLock(SimulatedRegistry& registry)
    {
        EnsureHiveLocked(registry);
        if (registry.storage != HiveStorage::File || !MakePrivateHiveFolders(registry.hiveFolder))
            return;
        const std::string path = HiveFilePath(registry) + ".lock";
        m_descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        while (m_descriptor >= 0 && ::flock(m_descriptor, LOCK_EX) != 0 && errno == EINTR) {
        }
        RefreshHiveLocked(registry);
    }
    ~HiveWriteLock()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    HiveWriteLock(const HiveWriteLock&) = delete;
    HiveWriteLock& operator=(const HiveWriteLock&) = delete;

private:
    int m_descriptor = -1;
};

// A change either reaches the file or is undone, so that a caller never
// hears success for a value that the next process would not see.
template <typename Change>
LSTATUS ChangeHiveLocked(SimulatedRegistry& registry, Change change)
{
    if (registry.storage != HiveStorage::File)
        return change(registry.currentUser);
    RegistryHive before = registry.currentUser;
    const LSTATUS status = change(registry.currentUser);
    const DWORD saved = status == ERROR_SUCCESS ? SaveHiveLocked(registry) : ERROR_SUCCESS;
    if (status != ERROR_SUCCESS || saved != ERROR_SUCCESS)
        registry.currentUser = std::move(before);
    return status != ERROR_SUCCESS ? status : static_cast<LSTATUS>(saved);
}

// ---- Keys and handles ----

struct ResolvedRegistryKey {
    bool currentUser = true;
    std::u16string folded;
    REGSAM access = 0;
};

LSTATUS ResolveRegistryKeyLocked(SimulatedRegistry& registry, HKEY key, ResolvedRegistryKey& resolved)
{
    if (IsPredefinedKey(key)) {
        resolved = { key == HKEY_CURRENT_USER, std::u16string(), KEY_ALL_ACCESS };
        return ERROR_SUCCESS;
    }
    const auto handle = registry.handles.find(reinterpret_cast<std::uintptr_t>(key));
    if (handle == registry.handles.end())
        return ERROR_INVALID_HANDLE;
    const OpenRegistryKey& open = handle->second;
    const auto found = registry.currentUser.find(open.folded);
    if (found == registry.currentUser.end() || found->second.id != open.id)
        return ERROR_KEY_DELETED;
    resolved = { true, open.folded, open.access };
    return ERROR_SUCCESS;
}

std::u16string FoldedRegistryPathBelow(std::u16string_view base, const std::vector<std::u16string_view>& components)
{
    std::u16string path(base);
    for (std::u16string_view component : components)
        path = JoinRegistryPath(path, FoldRegistryName(component));
    return path;
}

REGSAM GrantedRegistryAccess(REGSAM desired)
{
    REGSAM access = desired;
    if ((desired & GENERIC_READ_ACCESS) != 0)
        access |= KEY_READ;
    if ((desired & GENERIC_WRITE_ACCESS) != 0)
        access |= KEY_WRITE;
    if ((desired & GENERIC_EXECUTE_ACCESS) != 0)
        access |= KEY_EXECUTE;
    if ((desired & (GENERIC_ALL_ACCESS | MAXIMUM_ALLOWED_ACCESS)) != 0)
        access |= KEY_ALL_ACCESS;
    return access & KEY_ALL_ACCESS;
}

HKEY NewRegistryHandleLocked(SimulatedRegistry& registry, const std::u16string& folded, REGSAM access)
{
    const std::uintptr_t value = registry.nextHandle;
    registry.nextHandle += 4;
    registry.handles[value] = { true, folded, registry.currentUser.at(folded).id, access };
    return reinterpret_cast<HKEY>(value);
}

bool HasRegistrySubKeys(const RegistryHive& hive, const std::u16string& folded)
{
    const std::u16string prefix = folded.empty() ? std::u16string() : folded + u'\\';
    const auto next = hive.upper_bound(folded);
    return next != hive.end() && next->first.compare(0, prefix.size(), prefix) == 0;
}

void EraseRegistrySubTree(RegistryHive& hive, const std::u16string& folded, bool includingKey)
{
    const std::u16string prefix = folded.empty() ? std::u16string() : folded + u'\\';
    for (auto entry = hive.upper_bound(folded); entry != hive.end() && entry->first.compare(0, prefix.size(), prefix) == 0;)
        entry = hive.erase(entry);
    if (includingKey)
        hive.erase(folded);
}

// Creates what is missing of `components` below `base`; the keys made
// take their names as written.
LSTATUS CreateRegistryKeysLocked(SimulatedRegistry& registry, const std::u16string& base,
    const std::vector<std::u16string_view>& components, bool isVolatile, bool& created)
{
    created = false;
    std::u16string folded = base;
    for (std::u16string_view component : components) {
        if (component.size() > Win32Compat::Internal::RegistryKeyNameLimit)
            return ERROR_INVALID_PARAMETER;
        const RegistryKey& parent = registry.currentUser.at(folded);
        folded = JoinRegistryPath(folded, FoldRegistryName(component));
        if (folded.size() > Win32Compat::Internal::RegistryKeyPathLimit)
            return ERROR_INVALID_PARAMETER;
        if (registry.currentUser.count(folded) != 0)
            continue;
        if (parent.isVolatile && !isVolatile)
            return ERROR_CHILD_MUST_BE_VOLATILE;
        RegistryKey key;
        key.path = JoinRegistryPath(parent.path, component);
        key.isVolatile = isVolatile;
        key.id = registry.nextKeyId++;
        registry.currentUser.emplace(folded, std::move(key));
        created = true;
    }
    return ERROR_SUCCESS;
}

LSTATUS FailRegGetValue(LSTATUS status, DWORD flags, PVOID data, LPDWORD dataSize)
{
    if ((flags & RRF_ZEROONFAILURE) != 0 && data != nullptr && dataSize != nullptr)
        std::memset(data, 0, *dataSize);
    return status;
}

LSTATUS FindRegistryValue(HKEY key, std::u16string_view subKey, std::u16string_view valueName, RegistryValue& value)
{
    SimulatedRegistry& registry = SimulatedRegistryHive();
    std::lock_guard lock(registry.mutex);
    EnsureHiveLocked(registry);
    ResolvedRegistryKey base;
    if (const LSTATUS status = ResolveRegistryKeyLocked(registry, key, base); status != ERROR_SUCCESS)
        return status;
    const std::vector<std::u16string_view> components = RegistryPathComponents(subKey);
    if (components.empty() && (base.access & KEY_QUERY_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    if (!base.currentUser)
        return ERROR_FILE_NOT_FOUND;
    const auto foundKey = registry.currentUser.find(FoldedRegistryPathBelow(base.folded, components));
    if (foundKey == registry.currentUser.end())
        return ERROR_FILE_NOT_FOUND;
    const auto foundValue = foundKey->second.values.find(FoldRegistryName(valueName));
    if (foundValue == foundKey->second.values.end())
        return ERROR_FILE_NOT_FOUND;
    value = foundValue->second;
    return ERROR_SUCCESS;
}

// ---- The Run key on a real desktop ----

// While a desktop is connected, the per-user Run key's values are its
// autostart entries (AutostartEntry.h): what the user's desktop starts at
// sign-in, not values in the hive.
const std::u16string& RunKeyFolded()
{
    static const std::u16string folded = RegistryKeyOfPath(u"Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    return folded;
}

// The handle's access when `key` is the Run key and a desktop is connected.
// The desktop is asked with the registry's lock released.
std::optional<REGSAM> DesktopRunKeyAccess(HKEY key)
{
    ResolvedRegistryKey base;
    {
        SimulatedRegistry& registry = SimulatedRegistryHive();
        std::lock_guard lock(registry.mutex);
        EnsureHiveLocked(registry);
        if (ResolveRegistryKeyLocked(registry, key, base) != ERROR_SUCCESS || !base.currentUser
            || base.folded != RunKeyFolded())
            return std::nullopt;
    }
    if (!Win32Compat::Internal::DesktopBridge::Connected())
        return std::nullopt;
    return base.access;
}

bool NamesDesktopRunKey(HKEY key, LPCWSTR subKey)
{
    return key == HKEY_CURRENT_USER && RegistryKeyOfPath(OptionalRegistryText(subKey)) == RunKeyFolded()
        && Win32Compat::Internal::DesktopBridge::Connected();
}

LSTATUS SetDesktopRunValue(std::u16string_view name, DWORD type, const BYTE* data, DWORD dataSize)
{
    // The desktop starts command lines only.
    if (type != REG_SZ || dataSize % sizeof(char16_t) != 0)
        return ERROR_INVALID_PARAMETER;
    std::u16string commandLine(dataSize / sizeof(char16_t), u'\0');
    if (dataSize != 0)
        std::memcpy(commandLine.data(), data, dataSize);
    commandLine.resize(std::min(commandLine.size(), commandLine.find(u'\0')));
    return static_cast<LSTATUS>(Win32Compat::Internal::WriteAutostartEntry(name, commandLine));
}

LSTATUS QueryDesktopRunValue(std::u16string_view name, LPDWORD type, LPBYTE data, LPDWORD dataSize)
{
    std::u16string commandLine;
    if (const DWORD status = Win32Compat::Internal::ReadAutostartEntry(name, commandLine); status != ERROR_SUCCESS)
        return status == ERROR_INVALID_PARAMETER ? ERROR_FILE_NOT_FOUND : static_cast<LSTATUS>(status);
    const auto size = static_cast<DWORD>((commandLine.size() + 1) * sizeof(char16_t));
    if (type != nullptr)
        *type = REG_SZ;
    if (dataSize == nullptr)
        return ERROR_SUCCESS;
    if (data != nullptr && *dataSize < size) {
        *dataSize = size;
        return ERROR_MORE_DATA;
    }
    if (data != nullptr)
        std::memcpy(data, commandLine.c_str(), size);
    *dataSize = size;
    return ERROR_SUCCESS;
}

// The test interface writes as a hostile process could; it never writes
// the user's own hive, only one a test chose.
template <typename Change>
void ChangeHiveForTest(Change change)
{
    SimulatedRegistry& registry = SimulatedRegistryHive();
    std::lock_guard lock(registry.mutex);
    if (!registry.chosenByTest && registry.storage != HiveStorage::MemoryOnly)
        registry.storage = HiveStorage::MemoryOnly;
    change(registry);
    SaveHiveLocked(registry);
}

} // namespace

LSTATUS RegGetValueW(
    HKEY key, LPCWSTR subKey, LPCWSTR valueName, DWORD flags, LPDWORD type, PVOID data, LPDWORD dataSize)
{
    const bool bothViews = (flags & RRF_SUBKEY_WOW6464KEY) != 0 && (flags & RRF_SUBKEY_WOW6432KEY) != 0;
    if ((flags & RRF_RT_ANY) == 0 || (flags & ~knownRegGetValueFlags) != 0 || bothViews)
        return ERROR_INVALID_PARAMETER;
    // Expandable strings are only returned as written when asked for as such.
    if ((flags & RRF_RT_ANY) != RRF_RT_ANY && (flags & RRF_RT_REG_EXPAND_SZ) != 0 && (flags & RRF_NOEXPAND) == 0)
        return ERROR_INVALID_PARAMETER;
    if (data != nullptr && dataSize == nullptr)
        return ERROR_INVALID_PARAMETER;

    RegistryValue value;
    const LSTATUS found = FindRegistryValue(key, OptionalRegistryText(subKey), OptionalRegistryText(valueName), value);
    if (found == ERROR_INVALID_HANDLE)
        return found;
    if (found != ERROR_SUCCESS)
        return FailRegGetValue(found, flags, data, dataSize);
    if (value.type == REG_EXPAND_SZ && (flags & RRF_NOEXPAND) == 0) {
        value.type = REG_SZ;
        value.data = ExpandedString(value.data);
    } else if (IsRegistryStringType(value.type)) {
        value.data = TerminatedString(value.data, value.type);
    }
    if (!TypeAllowed(value.type, value.data.size(), flags))
        return FailRegGetValue(ERROR_UNSUPPORTED_TYPE, flags, data, dataSize);

    const auto size = static_cast<DWORD>(value.data.size());
    if (type != nullptr)
        *type = value.type;
    if (data == nullptr) {
        if (dataSize != nullptr)
            *dataSize = size;
        return ERROR_SUCCESS;
    }
    if (*dataSize < size) {
        FailRegGetValue(ERROR_MORE_DATA, flags, data, dataSize);
        *dataSize = size;
        return ERROR_MORE_DATA;
    }
    if (size != 0)
        std::memcpy(data, value.data.data(), size);
    *dataSize = size;
    return ERROR_SUCCESS;
}

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, PHKEY result)
{
    if (result == nullptr || (options & ~REG_OPTION_OPEN_LINK) != 0)
        return ERROR_INVALID_PARAMETER;
    // Entries in the autostart folder are there without a key in the hive.
    const bool desktopRunKey = NamesDesktopRunKey(key, subKey);
    SimulatedRegistry& registry = SimulatedRegistryHive();
    std::lock_guard lock(registry.mutex);
    EnsureHiveLocked(registry);
    if (desktopRunKey && registry.currentUser.count(RunKeyFolded()) == 0) {
        bool created = false;
        const LSTATUS status = ChangeHiveLocked(registry, [&](RegistryHive&) {
            return CreateRegistryKeysLocked(
                registry, std::u16string(), RegistryPathComponents(OptionalRegistryText(subKey)), true, created);
        });
        if (status != ERROR_SUCCESS)
            return status;
    }
    ResolvedRegistryKey base;
    if (const LSTATUS status = ResolveRegistryKeyLocked(registry, key, base); status != ERROR_SUCCESS)
        return status;
    const std::vector<std::u16string_view> components = RegistryPathComponents(OptionalRegistryText(subKey));
    if (components.empty() && IsPredefinedKey(key)) {
        *result = key;
        return ERROR_SUCCESS;
    }
    if (!base.currentUser)
        return ERROR_FILE_NOT_FOUND;
    const std::u16string target = FoldedRegistryPathBelow(base.folded, components);
    if (registry.currentUser.count(target) == 0)
        return ERROR_FILE_NOT_FOUND;
    *result = NewRegistryHandleLocked(registry, target, GrantedRegistryAccess(desired));
    return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD options, REGSAM desired,
    const SECURITY_ATTRIBUTES*, PHKEY result, LPDWORD disposition)
{
    if (result == nullptr || subKey == nullptr || (options & ~(REG_OPTION_VOLATILE | REG_OPTION_BACKUP_RESTORE | REG_OPTION_CREATE_LINK)) != 0)
        return ERROR_INVALID_PARAMETER;
    if ((options & REG_OPTION_CREATE_LINK) != 0)
        return ERROR_NOT_SUPPORTED;
    SimulatedRegistry& registry = SimulatedRegistryHive();
    std::lock_guard lock(registry.mutex);
    const HiveWriteLock writeLock(registry);
    ResolvedRegistryKey base;
    if (const LSTATUS status = ResolveRegistryKeyLocked(registry, key, base); status != ERROR_SUCCESS)
        return status;
    if (!base.currentUser)
        return ERROR_ACCESS_DENIED;
    const std::vector<std::u16string_view> components = RegistryPathComponents(subKey);
    const std::u16string target = FoldedRegistryPathBelow(base.folded, components);
    const bool exists = registry.currentUser.count(target) != 0;
    if (!exists && (base.access & KEY_CREATE_SUB_KEY) == 0)
        return ERROR_ACCESS_DENIED;
    bool created = false;
    if (!exists) {
        const bool isVolatile = (options & REG_OPTION_VOLATILE) != 0;
        const LSTATUS status = ChangeHiveLocked(registry, [&](RegistryHive&) {
            return CreateRegistryKeysLocked(registry, base.folded, components, isVolatile, created);
        });
        if (status != ERROR_SUCCESS)
            return status;
    }
    *result = NewRegistryHandleLocked(registry, target, GrantedRegistryAccess(desired));
    if (disposition != nullptr)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key)
{
    if (IsPredefinedKey(key))
        return ERROR_SUCCESS;
    SimulatedRegistry& registry = SimulatedRegistryHive();
    std::lock_guard lock(registry.mutex);
    return registry.handles.erase(reinterpret_cast<std::uintptr_t>(key)) != 0 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize)
{
    if (data == nullptr && dataSize != 0)
        return ERROR_NOACCESS;
    const std::u16string_view name = OptionalRegistryText(valueName);
    if (name.size() > Win32Compat::Internal::RegistryValueNameLimit)
        return ERROR_INVALID_PARAMETER;
    if (const std::optional<REGSAM> access = DesktopRunKeyAccess(key)) {
        if ((*access & KEY_SET_VALUE) == 0)
            return ERROR_ACCESS_DENIED;
        return SetDesktopRunValue(name, type, data, dataSize);
    }
    SimulatedRegistry& registry = SimulatedRegistryHive();
    std::lock_guard lock(registry.mutex);
    const HiveWriteLock writeLock(registry);
    ResolvedRegistryKey base;
    if (const LSTATUS status = ResolveRegistryKeyLocked(registry, key, base); status != ERROR_SUCCESS)
        return status;
    if (!base.currentUser || (base.access & KEY_SET_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    return ChangeHiveLocked(registry, [&](RegistryHive& hive) {
        RegistryValue& value = hive.at(base.folded).values[FoldRegistryName(name)];
        if (value.name.empty())
            value.name = std::u16string(name);
        value.type = type;
        value.data.assign(data, data + dataSize);
        return static_cast<LSTATUS>(ERROR_SUCCESS);
    });
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize)
{
    if (reserved != nullptr || (data != nullptr && dataSize == nullptr))
        return ERROR_INVALID_PARAMETER;
    if (const std::optional<REGSAM> access = DesktopRunKeyAccess(key)) {
        if ((*access & KEY_QUERY_VALUE) == 0)
            return ERROR_ACCESS_DENIED;
        return QueryDesktopRunValue(OptionalRegistryText(valueName), type, data, dataSize);
    }
    SimulatedRegistry& registry = SimulatedRegistryHive();
    std::lock_guard lock(registry.mutex);
    EnsureHiveLocked(registry);
    ResolvedRegistryKey base;
    if (const LSTATUS status = ResolveRegistryKeyLocked(registry, key, base); status != ERROR_SUCCESS)
        return status;
    if ((base.access & KEY_QUERY_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    if (!base.currentUser)
        return ERROR_FILE_NOT_FOUND;
    const RegistryKey& found = registry.currentUser.at(base.folded);
    const auto value = found.values.find(FoldRegistryName(OptionalRegistryText(valueName)));
    if (value == found.values.end())
        return ERROR_FILE_NOT_FOUND;
    const auto size = static_cast<DWORD>(value->second.data.size());
    if (type != nullptr)
        *type = value->second.type;
    if (dataSize == nullptr)
        return ERROR_SUCCESS;
    if (data != nullptr && *dataSize < size) {
        *dataSize = size;
        return ERROR_MORE_DATA;
    }
    if (data != nullptr && size != 0)
        std::memcpy(data, value->second.data.data(), size);
    *dataSize = size;
    return ERROR_SUCCESS;
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName)
{
    if (const std::optional<REGSAM> access = DesktopRunKeyAccess(key)) {
        if ((*access & KEY_SET_VALUE) == 0)
            return ERROR_ACCESS_DENIED;
        const DWORD status = Win32Compat::Internal::RemoveAutostartEntry(OptionalRegistryText(valueName));
        return status == ERROR_INVALID_PARAMETER ? ERROR_FILE_NOT_FOUND : static_cast<LSTATUS>(status);
    }
    SimulatedRegistry& registry = SimulatedRegistryHive();
    std::lock_guard lock(registry.mutex);
    const HiveWriteLock writeLock(registry);
    ResolvedRegistryKey base;
    if (const LSTATUS status = ResolveRegistryKeyLocked(registry, key, base); status != ERROR_SUCCESS)
        return status;
    if (!base.currentUser || (base.access & KEY_SET_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    const std::u16string folded = FoldRegistryName(OptionalRegistryText(valueName));
    if (registry.currentUser.at(base.folded).values.count(folded) == 0)
        return ERROR_FILE_NOT_FOUND;
    return ChangeHiveLocked(registry, [&](RegistryHive& hive) {
        hive.at(base.folded).values.erase(folded);
        return static_cast<LSTATUS>(ERROR_SUCCESS);
    });
}

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey)
{
    if (subKey == nullptr)
        return ERROR_INVALID_PARAMETER;
    SimulatedRegistry& registry = SimulatedRegistryHive();
    std::lock_guard lock(registry.mutex);
    const HiveWriteLock writeLock(registry);
    ResolvedRegistryKey base;
    if (const LSTATUS status = ResolveRegistryKeyLocked(registry, key, base); status != ERROR_SUCCESS)
        return status;
    if (!base.currentUser)
        return ERROR_FILE_NOT_FOUND;
    const std::u16string target = FoldedRegistryPathBelow(base.folded, RegistryPathComponents(subKey));
    if (registry.currentUser.count(target) == 0)
        return ERROR_FILE_NOT_FOUND;
    if (target.empty() || HasRegistrySubKeys(registry.currentUser, target))
        return ERROR_ACCESS_DENIED;
    return ChangeHiveLocked(registry, [&](RegistryHive& hive) {
        hive.erase(target);
        return static_cast<LSTATUS>(ERROR_SUCCESS);
    });
}

LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey)
{
    SimulatedRegistry& registry = SimulatedRegistryHive();
    std::lock_guard lock(registry.mutex);
    const HiveWriteLock writeLock(registry);
    ResolvedRegistryKey base;
    if (const LSTATUS status = ResolveRegistryKeyLocked(registry, key, base); status != ERROR_SUCCESS)
        return status;
    if (!base.currentUser)
        return ERROR_FILE_NOT_FOUND;
    const std::vector<std::u16string_view> components = RegistryPathComponents(OptionalRegistryText(subKey));
    const std::u16string target = FoldedRegistryPathBelow(base.folded, components);
    if (registry.currentUser.count(target) == 0)
        return ERROR_FILE_NOT_FOUND;
    // Without a sub-key the key itself stays, emptied; so does the root.
    const bool includingKey = !components.empty() && !target.empty();
    return ChangeHiveLocked(registry, [&](RegistryHive& hive) {
        EraseRegistrySubTree(hive, target, includingKey);
        if (!includingKey)
            hive.at(target).values.clear();
        return static_cast<LSTATUS>(ERROR_SUCCESS);
    });
}

namespace Win32Compat::Testing {

void SetRegistryValue(std::u16string_view keyPath, std::u16string_view valueName, DWORD type, std::vector<BYTE> data)
{
    ChangeHiveForTest([&](SimulatedRegistry& registry) {
        bool created = false;
        const std::vector<std::u16string_view> components = RegistryPathComponents(keyPath);
        if (CreateRegistryKeysLocked(registry, std::u16string(), components, false, created) != ERROR_SUCCESS)
            return;
        RegistryValue& value = registry.currentUser.at(FoldedRegistryPathBelow(std::u16string(), components)).values[FoldRegistryName(valueName)];
        value.name = std::u16string(valueName);
        value.type = type;
        value.data = std::move(data);
    });
}

void SetRegistryDword(std::u16string_view keyPath, std::u16string_view valueName, DWORD value)
{
    std::vector<BYTE> data(sizeof value);
    std::memcpy(data.data(), &value, sizeof value);
    SetRegistryValue(keyPath, valueName, REG_DWORD, std::move(data));
}

void SetRegistryString(std::u16string_view keyPath, std::u16string_view valueName, std::u16string_view value)
{
    std::u16string terminated(value);
    terminated.push_back(u'\0');
    SetRegistryValue(keyPath, valueName, REG_SZ, RegistryBytesOf(terminated));
}

void SetRegistryBinary(std::u16string_view keyPath, std::u16string_view valueName, std::vector<BYTE> value)
{
    SetRegistryValue(keyPath, valueName, REG_BINARY, std::move(value));
}

void RemoveRegistryValue(std::u16string_view keyPath, std::u16string_view valueName)
{
    ChangeHiveForTest([&](SimulatedRegistry& registry) {
        const auto key = registry.currentUser.find(RegistryKeyOfPath(keyPath));
        if (key != registry.currentUser.end())
            key->second.values.erase(FoldRegistryName(valueName));
    });
}

void ClearRegistry()
{
    SimulatedRegistry& registry = SimulatedRegistryHive();
    std::lock_guard lock(registry.mutex);
    registry.storage = HiveStorage::MemoryOnly;
    registry.chosenByTest = false;
    registry.damaged = false;
    registry.handles.clear();
    registry.currentUser = Win32Compat::Internal::EmptyRegistryHive();
    NumberRegistryKeys(registry);
}

void SetRegistryHiveFolder(std::optional<std::string> folder)
{
    SimulatedRegistry& registry = SimulatedRegistryHive();
    std::lock_guard lock(registry.mutex);
    if (!folder) {
        registry.storage = HiveStorage::MemoryOnly;
        registry.chosenByTest = false;
        return;
    }
    registry.storage = HiveStorage::File;
    registry.chosenByTest = true;
    registry.hiveFolder = std::move(*folder);
    LoadHiveLocked(registry);
}

void UseDefaultRegistryHiveFolder()
{
    SimulatedRegistry& registry = SimulatedRegistryHive();
    std::lock_guard lock(registry.mutex);
    registry.storage = HiveStorage::Unresolved;
    registry.chosenByTest = false;
}

std::string RegistryHiveFileName()
{
    return registryHiveFileName;
}

bool RegistryHiveWasDamaged()
{
    SimulatedRegistry& registry = SimulatedRegistryHive();
    std::lock_guard lock(registry.mutex);
    return registry.damaged;
}

} // namespace Win32Compat::Testing
