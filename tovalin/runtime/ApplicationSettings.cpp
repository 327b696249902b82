#include "tovalin/runtime/ApplicationSettings.h"

#include "tovalin/runtime/HexDigitValue.h"
#include "tovalin/runtime/PrivateFolders.h"
#include "tovalin/services/storage/ReplaceFileAtomically.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace Tovalin {

namespace {

constexpr std::string_view HeaderLine = "# Tovalin application settings\n";
constexpr std::string_view BinaryPrefix = "hex:";
constexpr std::string_view HexDigits = "0123456789abcdef";
constexpr std::size_t MaximumBinaryBytes = 65536;
constexpr std::string_view WhiteSpace = " \t\n\v\f\r";

constexpr const char* EmptyPathMessage = "An application-settings path cannot be empty.";
constexpr const char* EmptyFileNameMessage = "An application-settings file name cannot be empty.";
constexpr const char* InvalidKeyMessage = "Application settings keys may contain letters, digits, '_', '.' and '-'.";
constexpr const char* InvalidValueMessage = "Application settings values cannot contain CR or LF.";
constexpr const char* BinaryTooLongMessage = "Application settings binary value exceeds 64 KiB.";

std::string_view Trim(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(WhiteSpace);
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(WhiteSpace);
    return text.substr(first, last - first + 1);
}

std::filesystem::path RequireNonEmptyPath(std::filesystem::path path)
{
    if (path.empty())
        throw std::invalid_argument(EmptyPathMessage);
    return path;
}

std::filesystem::path SettingsPathIn(const ApplicationPaths& paths, const std::string& fileName)
{
    if (fileName.empty())
        throw std::invalid_argument(EmptyFileNameMessage);
    const std::filesystem::path folder = EnsureApplicationDataFolder(paths);
    return folder / std::filesystem::path(std::u8string(fileName.begin(), fileName.end()));
}

// A key and its value as they stand in the text being read, with the key's
// first eight bytes as a big-endian number, zero-padded: numbers in order
// are keys in byte order, so most comparisons of a sort read no key.
struct SettingsLineEntry {
    std::uint64_t order;
    std::string_view key;
    std::string_view value;

    bool operator<(const SettingsLineEntry& other) const noexcept
    {
        return order != other.order ? order < other.order : key < other.key;
    }
};

std::uint64_t SettingsKeyOrder(std::string_view key) noexcept
{
    std::uint64_t order = 0;
    for (std::size_t index = 0; index < 8; ++index)
        order = (order << 8) | (index < key.size() ? static_cast<unsigned char>(key[index]) : 0u);
    return order;
}

// The entry one line holds; none for a malformed line, which is skipped silently.
std::optional<SettingsLineEntry> ReadLine(std::string_view line)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    line = Trim(line);
    if (line.empty() || line.front() == '#' || line.front() == ';')
        return std::nullopt;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    const std::string_view key = Trim(line.substr(0, equals));
    if (!ApplicationSettings::IsValidKey(key))
        return std::nullopt;
    return SettingsLineEntry { SettingsKeyOrder(key), key, Trim(line.substr(equals + 1)) };
}

// Editors may put a byte-order mark before the first key, and some end
// lines with CR alone; such a file has no LF at all, so a CR inside a value
// of an LF file stays part of it.
struct SettingsLines {
    std::string_view text;
    char lineEnd;
};

SettingsLines SplitSettingsLines(std::string_view text)
{
    constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
    if (text.starts_with(ByteOrderMark))
        text.remove_prefix(ByteOrderMark.size());
    return { text, text.find('\n') == std::string_view::npos ? '\r' : '\n' };
}

// Hands every line of `text` to `visit` in order; false, after the lines
// before it, at the first line longer than the line limit.
template <typename Visit>
bool ForEachSettingsLine(std::string_view text, Visit&& visit)
{
    SettingsLines lines = SplitSettingsLines(text);
    while (!lines.text.empty()) {
        const std::size_t end = lines.text.find(lines.lineEnd);
        const std::string_view line = lines.text.substr(0, end);
        if (line.size() > Internal::SettingsLineByteLimit)
            return false;
        visit(line);
        if (end == std::string_view::npos)
            break;
        lines.text.remove_prefix(end + 1);
    }
    return true;
}

bool CreateFolderOf(const std::filesystem::path& path)
{
    const std::filesystem::path folder = path.parent_path();
    if (folder.empty())
        return true;
    return !Internal::CreatePrivateFolders(folder);
}

// The settings file is the user's own: it is written readable by its owner
// only, whatever permissions an earlier copy had.
std::error_code MakeOwnerOnly(const std::filesystem::path& contents)
{
    using std::filesystem::perms;
    std::error_code error;
    std::filesystem::permissions(contents, perms::owner_read | perms::owner_write,
        std::filesystem::perm_options::replace, error);
    return error;
}

enum class ApplicationSettingsReading { Read, Unreadable, Oversized };

struct ApplicationSettingsFileText {
    ApplicationSettingsReading reading = ApplicationSettingsReading::Unreadable;
    std::string text;
};

class ApplicationSettingsDescriptor {
public:
    explicit ApplicationSettingsDescriptor(int descriptor) : m_descriptor(descriptor) {}
    ~ApplicationSettingsDescriptor()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    ApplicationSettingsDescriptor(const ApplicationSettingsDescriptor&) = delete;
    ApplicationSettingsDescriptor& operator=(const ApplicationSettingsDescriptor&) = delete;

private:
    int m_descriptor;
};

// Reads at most one byte past the size limit. Without O_NONBLOCK a FIFO put
// in the file's place would hold the open until a writer came.
ApplicationSettingsFileText ReadApplicationSettingsFile(const std::filesystem::path& path)
{
    ApplicationSettingsFileText result;
    int descriptor = -1;
    do {
        descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    const ApplicationSettingsDescriptor file(descriptor);
    struct stat status {};
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        return result;
    if (static_cast<std::uintmax_t>(status.st_size) > Internal::SettingsFileByteLimit) {
        result.reading = ApplicationSettingsReading::Oversized;
        return result;
    }
    // The size is only a hint: the file may grow while it is read, so one
    // byte more is asked for, and the buffer grows up to the limit.
    constexpr std::size_t most = Internal::SettingsFileByteLimit + 1;
    result.text.resize(static_cast<std::size_t>(status.st_size) + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == result.text.size()) {
            if (filled == most)
                break;
            result.text.resize(std::min(most, 2 * filled));
        }
        const ssize_t count = ::read(descriptor, result.text.data() + filled, result.text.size() - filled);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return {};
        if (count == 0)
            break;
        filled += static_cast<std::size_t>(count);
    }
    if (filled > Internal::SettingsFileByteLimit) {
        result.reading = ApplicationSettingsReading::Oversized;
        result.text.clear();
        return result;
    }
    result.text.resize(filled);
    result.reading = ApplicationSettingsReading::Read;
    return result;
}

bool IsOversizedSettingsFile(const std::filesystem::path& path)
{
    ApplicationSettingsFileText file = ReadApplicationSettingsFile(path);
    if (file.reading != ApplicationSettingsReading::Read)
        return file.reading == ApplicationSettingsReading::Oversized;
    return !ForEachSettingsLine(file.text, [](std::string_view) {});
}

// Moves an oversized file out of the way without replacing anything: an
// earlier file kept aside stays, and this one gets a numbered name.
bool KeepOversizedFileAside(const std::filesystem::path& path, const std::filesystem::path& aside)
{
    for (int number = 1; number <= 100; ++number) {
        std::filesystem::path target = aside;
        if (number > 1)
            target += "." + std::to_string(number);
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

std::string LowerAscii(std::string text)
{
    for (char& byte : text) {
        if (byte >= 'A' && byte <= 'Z')
            byte = static_cast<char>(byte - 'A' + 'a');
    }
    return text;
}

} // namespace

bool Internal::ReadSettings(std::string_view text, SettingsMap& values)
{
    // The entries are put in key order before the map is filled: a file this
    // program wrote already is, and each entry is then added at the map's end
    // without a search. The sort is stable, so the last line of a key wins.
    std::vector<SettingsLineEntry> entries;
    const bool read = ForEachSettingsLine(text, [&entries](std::string_view line) {
        if (const std::optional<SettingsLineEntry> entry = ReadLine(line))
            entries.push_back(*entry);
    });
    if (!std::is_sorted(entries.begin(), entries.end()))
        std::stable_sort(entries.begin(), entries.end());
    for (const SettingsLineEntry& entry : entries) {
        if (values.empty() || values.rbegin()->first < entry.key)
            values.emplace_hint(values.end(), entry.key, entry.value);
        else
            values.insert_or_assign(std::string(entry.key), std::string(entry.value));
    }
    return read;
}

std::string Internal::WriteSettings(const SettingsMap& values)
{
    std::size_t size = HeaderLine.size();
    for (const auto& [key, value] : values)
        size += key.size() + value.size() + 2;
    std::string buffer;
    buffer.reserve(size);
    buffer.append(HeaderLine);
    for (const auto& [key, value] : values) {
        buffer.append(key);
        buffer.push_back('=');
        buffer.append(value);
        buffer.push_back('\n');
    }
    return buffer;
}

ApplicationSettings::ApplicationSettings(std::filesystem::path path)
    : m_path(RequireNonEmptyPath(std::move(path)))
{
}

ApplicationSettings::ApplicationSettings(const ApplicationPaths& paths, const std::string& fileName)
    : m_path(SettingsPathIn(paths, fileName))
{
}

bool ApplicationSettings::Load()
{
    const ApplicationSettingsFileText file = ReadApplicationSettingsFile(m_path);
    Internal::SettingsMap values;
    const bool read = file.reading == ApplicationSettingsReading::Read && Internal::ReadSettings(file.text, values);
    m_loadFoundOversizedFile = file.reading == ApplicationSettingsReading::Oversized
        || (file.reading == ApplicationSettingsReading::Read && !read);
    if (!read)
        return false;
    m_values = std::move(values);
    return true;
}

std::filesystem::path ApplicationSettings::OversizedFilePath() const
{
    std::filesystem::path aside = m_path;
    aside += ".too-large";
    return aside;
}

bool ApplicationSettings::Save() const
{
    if (!CreateFolderOf(m_path))
        return false;
    // Checked on disk, not from the last Load: a copy of the store may have
    // saved since.
    if (IsOversizedSettingsFile(m_path) && !KeepOversizedFileAside(m_path, OversizedFilePath()))
        return false;
    // A file that Load would refuse is not written: it would cost every
    // setting at the next start, and the file in place is kept instead.
    const bool linesFit = std::all_of(m_values.begin(), m_values.end(), [](const auto& entry) {
        return entry.first.size() + 1 + entry.second.size() <= Internal::SettingsLineByteLimit;
    });
    if (!linesFit)
        return false;
    const std::string contents = Internal::WriteSettings(m_values);
    if (contents.size() > Internal::SettingsFileByteLimit)
        return false;
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size());
    return ReplaceFileAtomically(m_path, bytes, CancellationToken(), MakeOwnerOnly).status == StorageStatus::Success;
}

std::optional<std::string> ApplicationSettings::TryGetString(const std::string& key) const
{
    const auto found = m_values.find(key);
    if (found == m_values.end())
        return std::nullopt;
    return found->second;
}

std::optional<bool> ApplicationSettings::TryGetBool(const std::string& key) const
{
    const std::optional<std::string> value = TryGetString(key);
    if (!value)
        return std::nullopt;
    const std::string lowered = LowerAscii(*value);
    if (lowered == "true" || lowered == "1" || lowered == "yes")
        return true;
    if (lowered == "false" || lowered == "0" || lowered == "no")
        return false;
    return std::nullopt;
}

std::optional<std::int32_t> ApplicationSettings::TryGetInt(const std::string& key) const
{
    const std::optional<std::string> value = TryGetString(key);
    if (!value || value->empty())
        return std::nullopt;
    const char* begin = value->c_str();
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(begin, &end, 10);
    // The end must be the value's end, so a NUL byte inside the value counts
    // as a character left over.
    if (end == begin || errno == ERANGE || end != begin + value->size())
        return std::nullopt;
    if (parsed < std::numeric_limits<std::int32_t>::min() || parsed > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(parsed);
}

std::optional<std::vector<std::uint8_t>> ApplicationSettings::TryGetBinary(const std::string& key) const
{
    const std::optional<std::string> value = TryGetString(key);
    if (!value || !value->starts_with(BinaryPrefix))
        return std::nullopt;
    const std::string_view digits = std::string_view(*value).substr(BinaryPrefix.size());
    if (digits.size() % 2 != 0 || digits.size() > 2 * MaximumBinaryBytes)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(digits.size() / 2);
    for (std::size_t index = 0; index < digits.size(); index += 2) {
        const int high = Internal::HexDigitValue(digits[index]);
        const int low = Internal::HexDigitValue(digits[index + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

void ApplicationSettings::SetString(const std::string& key, std::string value)
{
    if (!IsValidKey(key))
        throw std::invalid_argument(InvalidKeyMessage);
    if (value.find_first_of("\r\n") != std::string::npos)
        throw std::invalid_argument(InvalidValueMessage);
    m_values[key] = std::move(value);
}

void ApplicationSettings::SetBool(const std::string& key, bool value)
{
    SetString(key, value ? "true" : "false");
}

void ApplicationSettings::SetInt(const std::string& key, std::int32_t value)
{
    SetString(key, std::to_string(value));
}

void ApplicationSettings::SetBinary(const std::string& key, std::span<const std::uint8_t> value)
{
    if (value.size() > MaximumBinaryBytes)
        throw std::length_error(BinaryTooLongMessage);
    std::string encoded;
    encoded.reserve(BinaryPrefix.size() + 2 * value.size());
    encoded.append(BinaryPrefix);
    for (const std::uint8_t byte : value) {
        encoded.push_back(HexDigits[byte >> 4]);
        encoded.push_back(HexDigits[byte & 0x0F]);
    }
    SetString(key, std::move(encoded));
}

void ApplicationSettings::Remove(const std::string& key)
{
    m_values.erase(key);
}

bool ApplicationSettings::IsValidKey(std::string_view key)
{
    if (key.empty())
        return false;
    return std::all_of(key.begin(), key.end(), [](char byte) {
        return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')
            || byte == '_' || byte == '.' || byte == '-';
    });
}

} // namespace Tovalin
