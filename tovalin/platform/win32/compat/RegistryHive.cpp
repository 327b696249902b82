/*
 * Turns the in-memory hive into the bytes of its file and back. Writing walks the map in its own
 * order, by folded path and folded name, so equal hives give equal bytes. Reading rebuilds the
 * maps by appending at their ends, and refuses a file as soon as something is out of order, cut
 * short or left over. Both directions rest on FoldRegistryName: a change to the folding changes
 * the sort order, and files saved before it may then be refused.
 */
#include "tovalin/platform/win32/compat/RegistryHive.h"

#include <unicode/uchar.h>

#include <cstring>

namespace Win32Compat::Internal {

namespace {

constexpr char hiveFileMagic[8] = {'T', 'V', 'L', 'R', 'E', 'G', '0', '1'};

// Low byte first whatever the machine's own order: 0x01020304 is stored as 04 03 02 01.
void AppendHiveWord(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The length counts UTF-16 units, not bytes: "AB" takes 4 + 2 * 2 = 8 bytes.
void AppendHiveText(std::vector<std::uint8_t>& bytes, std::u16string_view text)
{
    AppendHiveWord(bytes, static_cast<std::uint32_t>(text.size()));
    for (char16_t unit : text) {
        bytes.push_back(static_cast<std::uint8_t>(unit));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
}

// Reads the file front to back; every read checks what is left first, so
// no length in the file can make it read outside the bytes.
class HiveReader {
public:
    explicit HiveReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    // Cannot wrap below zero, because each read moves m_position only after checking that the
    // bytes are there.
    std::size_t Remaining() const { return m_bytes.size() - m_position; }

    std::optional<std::uint32_t> Word()
    {
        if (Remaining() < 4)
            return std::nullopt;
        std::uint32_t value = 0;
        for (int index = 0; index < 4; ++index)
            value |= static_cast<std::uint32_t>(m_bytes[m_position + index]) << (8 * index);
        m_position += 4;
        return value;
    }

    std::optional<std::u16string> Text(std::size_t limit)
    {
        const std::optional<std::uint32_t> length = Word();
        // Halving what is left, rather than doubling the length, cannot overflow; with 5 bytes
        // left at most 2 units pass. The test comes before the string is allocated, so a false
        // length costs no memory.
        if (!length || *length > limit || Remaining() / 2 < *length)
            return std::nullopt;
        std::u16string text(*length, u'\0');
        for (char16_t& unit : text) {
            unit = static_cast<char16_t>(m_bytes[m_position] | m_bytes[m_position + 1] << 8);
            m_position += 2;
        }
        return text;
    }

    std::optional<std::vector<BYTE>> Bytes(std::uint32_t size)
    {
        if (Remaining() < size)
            return std::nullopt;
        std::vector<BYTE> data(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_position),
            m_bytes.begin() + static_cast<std::ptrdiff_t>(m_position + size));
        m_position += size;
        return data;
    }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_position = 0;
};

// A path the registry itself could have made: components of 1 to 255 units
// without terminators, joined by single backslashes.
bool IsWellFormedRegistryKeyPath(std::u16string_view path)
{
    if (path.empty() || path.size() > RegistryKeyPathLimit)
        return false;
    std::size_t componentLength = 0;
    for (char16_t unit : path) {
        if (unit == u'\0')
            return false;
        if (unit != u'\\') {
            if (++componentLength > RegistryKeyNameLimit)
                return false;
            continue;
        }
        // Nothing since the last separator: the path starts with a backslash or has two in a row.
        if (componentLength == 0)
            return false;
        componentLength = 0;
    }
    // Zero here means that the path ended in a backslash.
    return componentLength != 0;
}

// For "software\app" this gives "software"; for "software" it gives the empty string, which is the
// root's own key in the map.
std::u16string RegistryParentPathOf(std::u16string_view foldedPath)
{
    const std::size_t separator = foldedPath.rfind(u'\\');
    return separator == std::u16string_view::npos ? std::u16string() : std::u16string(foldedPath.substr(0, separator));
}

bool ParseHiveValues(HiveReader& reader, RegistryKey& key)
{
    const std::optional<std::uint32_t> count = reader.Word();
    if (!count)
        return false;
    for (std::uint32_t index = 0; index < *count; ++index) {
        std::optional<std::u16string> name = reader.Text(RegistryValueNameLimit);
        const std::optional<std::uint32_t> type = reader.Word();
        // Without a type the size is not read either, so testing the size below covers both.
        const std::optional<std::uint32_t> size = type ? reader.Word() : std::nullopt;
        if (!name || !size || name->find(u'\0') != std::u16string::npos)
            return false;
        std::optional<std::vector<BYTE>> data = reader.Bytes(*size);
        if (!data)
            return false;
        std::u16string folded = FoldRegistryName(*name);
        // Strictly ascending order also rules out duplicates, including names that differ only in
        // case, and makes the end of the map the right place to insert.
        if (!key.values.empty() && !(key.values.rbegin()->first < folded))
            return false;
        key.values.emplace_hint(key.values.end(), std::move(folded), RegistryValue {std::move(*name), *type, std::move(*data)});
    }
    return true;
}

} // namespace

// Folds unit by unit, so the result is as long as the input and separators keep their positions;
// the parser relies on this when it compares a path with its parent's. Surrogate halves have no
// folding and pass through unchanged.
std::u16string FoldRegistryName(std::u16string_view name)
{
    std::u16string folded;
    folded.reserve(name.size());
    for (char16_t unit : name)
        folded.push_back(static_cast<char16_t>(u_foldCase(unit, U_FOLD_CASE_DEFAULT)));
    return folded;
}

RegistryHive EmptyRegistryHive()
{
    RegistryHive hive;
    hive.emplace(std::u16string(), RegistryKey {});
    return hive;
}

std::vector<std::uint8_t> SerializeRegistryHive(const RegistryHive& hive)
{
    std::vector<std::uint8_t> bytes(std::begin(hiveFileMagic), std::end(hiveFileMagic));
    // Must leave out the same keys as the loop below, since the reader takes exactly this many and
    // refuses any bytes after them.
    std::uint32_t count = 0;
    for (const auto& entry : hive)
        count += entry.second.isVolatile ? 0 : 1;
    AppendHiveWord(bytes, count);
    for (const auto& [folded, key] : hive) {
        // Skipping one key cannot orphan a saved one, as long as everything below a volatile key
        // is volatile too.
        if (key.isVolatile)
            continue;
        // The path goes out as first spelled; the reader folds it again to get the map key.
        AppendHiveText(bytes, key.path);
        AppendHiveWord(bytes, static_cast<std::uint32_t>(key.values.size()));
        for (const auto& [foldedName, value] : key.values) {
            AppendHiveText(bytes, value.name);
            AppendHiveWord(bytes, value.type);
            AppendHiveWord(bytes, static_cast<std::uint32_t>(value.data.size()));
            bytes.insert(bytes.end(), value.data.begin(), value.data.end());
        }
    }
    return bytes;
}

std::optional<RegistryHive> ParseRegistryHive(std::span<const std::uint8_t> bytes)
{
    // The size is checked before the comparison, which would otherwise read past the end of a
    // short file.
    if (bytes.size() > RegistryHiveFileLimit || bytes.size() < sizeof hiveFileMagic
        || std::memcmp(bytes.data(), hiveFileMagic, sizeof hiveFileMagic) != 0)
        return std::nullopt;
    HiveReader reader(bytes.subspan(sizeof hiveFileMagic));
    const std::optional<std::uint32_t> count = reader.Word();
    if (!count || *count == 0)
        return std::nullopt;
    RegistryHive hive;
    for (std::uint32_t index = 0; index < *count; ++index) {
        std::optional<std::u16string> path = reader.Text(RegistryKeyPathLimit);
        if (!path)
            return std::nullopt;
        // The root comes first and only there.
        if ((index == 0) != path->empty() || (index != 0 && !IsWellFormedRegistryKeyPath(*path)))
            return std::nullopt;
        std::u16string folded = FoldRegistryName(*path);
        if (!hive.empty() && !(hive.rbegin()->first < folded))
            return std::nullopt;
        if (index != 0) {
            // A parent's path is a prefix of its child's and so sorts before it: if the parent is
            // not in the map by now, it is not in the file ahead of its child.
            const auto parent = hive.find(RegistryParentPathOf(folded));
            if (parent == hive.end())
                return std::nullopt;
            const std::u16string& parentPath = parent->second.path;
            const std::size_t prefix = parentPath.empty() ? 0 : parentPath.size() + 1;
            // The child must repeat its parent's spelling, case included: below "Software", the
            // path "software\App" is refused although it folds to the right parent. Children of
            // the root have no separator to check.
            if (path->compare(0, parentPath.size(), parentPath) != 0 || (prefix != 0 && (*path)[parentPath.size()] != u'\\'))
                return std::nullopt;
        }
        RegistryKey key;
        key.path = std::move(*path);
        if (!ParseHiveValues(reader, key))
            return std::nullopt;
        hive.emplace_hint(hive.end(), std::move(folded), std::move(key));
    }
    if (reader.Remaining() != 0)
        return std::nullopt;
    return hive;
}

} // namespace Win32Compat::Internal
