#include "tovalin/runtime/ApplicationSettings.h"

#include "tovalin/runtime/HexDigitValue.h"
#include "tovalin/runtime/PrivateFolders.h"
#include "tovalin/services/storage/ReplaceFileAtomically.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <istream>
#include <limits>
#include <stdexcept>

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

// Applies one line to the map being read; malformed lines are skipped silently.
void ReadLine(std::string_view line, Internal::SettingsMap& values)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    line = Trim(line);
    if (line.empty() || line.front() == '#' || line.front() == ';')
        return;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return;
    const std::string_view key = Trim(line.substr(0, equals));
    if (!ApplicationSettings::IsValidKey(key))
        return;
    values[std::string(key)] = std::string(Trim(line.substr(equals + 1)));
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

std::string LowerAscii(std::string text)
{
    for (char& byte : text) {
        if (byte >= 'A' && byte <= 'Z')
            byte = static_cast<char>(byte - 'A' + 'a');
    }
    return text;
}

} // namespace

bool Internal::ReadSettings(std::istream& stream, SettingsMap& values)
{
    std::string line;
    while (std::getline(stream, line, '\n'))
        ReadLine(line, values);
    return !stream.bad() && stream.eof();
}

std::string Internal::WriteSettings(const SettingsMap& values)
{
    std::vector<const std::string*> keys;
    keys.reserve(values.size());
    std::size_t size = HeaderLine.size();
    for (const auto& [key, value] : values) {
        keys.push_back(&key);
        size += key.size() + value.size() + 2;
    }
    // std::string compares bytes as unsigned characters.
    std::sort(keys.begin(), keys.end(), [](const std::string* left, const std::string* right) { return *left < *right; });

    std::string buffer;
    buffer.reserve(size);
    buffer.append(HeaderLine);
    for (const std::string* key : keys) {
        buffer.append(*key);
        buffer.push_back('=');
        buffer.append(values.at(*key));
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
    std::ifstream stream(m_path, std::ios::in | std::ios::binary);
    if (!stream.is_open())
        return false;
    Internal::SettingsMap values;
    if (!Internal::ReadSettings(stream, values))
        return false;
    m_values = std::move(values);
    return true;
}

bool ApplicationSettings::Save() const
{
    if (!CreateFolderOf(m_path))
        return false;
    const std::string contents = Internal::WriteSettings(m_values);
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
