#include "tovalin/platform/win32/compat/Registry.h"

#include "tovalin/platform/win32/compat/ConfigurationTesting.h"
#include "tovalin/platform/win32/compat/Environment.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <unicode/uchar.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>

namespace {

struct RegistryValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// Keys by folded path, values by folded name. Keys exist only while they
// hold values: nothing here tells an empty key from a missing one.
using RegistryHive = std::map<std::u16string, std::map<std::u16string, RegistryValue>>;

struct SimulatedRegistry {
    std::mutex mutex;
    RegistryHive currentUser;
};

SimulatedRegistry& SimulatedRegistryHive()
{
    static SimulatedRegistry registry;
    return registry;
}

std::u16string FoldRegistryName(std::u16string_view name)
{
    std::u16string folded;
    folded.reserve(name.size());
    for (char16_t unit : name)
        folded.push_back(static_cast<char16_t>(u_foldCase(unit, U_FOLD_CASE_DEFAULT)));
    return folded;
}

// "Software\\Vendor\\" and "software\\vendor" name the same key; empty
// components are dropped.
std::u16string RegistryKeyOfPath(std::u16string_view path)
{
    std::u16string key;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find(u'\\', start), path.size());
        if (end > start) {
            if (!key.empty())
                key.push_back(u'\\');
            key += FoldRegistryName(path.substr(start, end - start));
        }
        start = end + 1;
    }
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

std::optional<RegistryValue> FindRegistryValue(HKEY key, std::u16string_view subKey, std::u16string_view valueName)
{
    if (key != HKEY_CURRENT_USER)
        return std::nullopt;
    SimulatedRegistry& registry = SimulatedRegistryHive();
    std::lock_guard lock(registry.mutex);
    const auto foundKey = registry.currentUser.find(RegistryKeyOfPath(subKey));
    if (foundKey == registry.currentUser.end())
        return std::nullopt;
    const auto foundValue = foundKey->second.find(FoldRegistryName(valueName));
    if (foundValue == foundKey->second.end())
        return std::nullopt;
    return foundValue->second;
}

LSTATUS FailRegGetValue(LSTATUS status, DWORD flags, PVOID data, LPDWORD dataSize)
{
    if ((flags & RRF_ZEROONFAILURE) != 0 && data != nullptr && dataSize != nullptr)
        std::memset(data, 0, *dataSize);
    return status;
}

} // namespace

LSTATUS RegGetValueW(
    HKEY key, LPCWSTR subKey, LPCWSTR valueName, DWORD flags, LPDWORD type, PVOID data, LPDWORD dataSize)
{
    if (!IsPredefinedKey(key))
        return ERROR_INVALID_HANDLE;
    const bool bothViews = (flags & RRF_SUBKEY_WOW6464KEY) != 0 && (flags & RRF_SUBKEY_WOW6432KEY) != 0;
    if ((flags & RRF_RT_ANY) == 0 || (flags & ~knownRegGetValueFlags) != 0 || bothViews)
        return ERROR_INVALID_PARAMETER;
    // Expandable strings are only returned as written when asked for as such.
    if ((flags & RRF_RT_ANY) != RRF_RT_ANY && (flags & RRF_RT_REG_EXPAND_SZ) != 0 && (flags & RRF_NOEXPAND) == 0)
        return ERROR_INVALID_PARAMETER;
    if (data != nullptr && dataSize == nullptr)
        return ERROR_INVALID_PARAMETER;

    std::optional<RegistryValue> value = FindRegistryValue(key, OptionalRegistryText(subKey), OptionalRegistryText(valueName));
    if (!value)
        return FailRegGetValue(ERROR_FILE_NOT_FOUND, flags, data, dataSize);
    if (value->type == REG_EXPAND_SZ && (flags & RRF_NOEXPAND) == 0) {
        value->type = REG_SZ;
        value->data = ExpandedString(value->data);
    } else if (IsRegistryStringType(value->type)) {
        value->data = TerminatedString(value->data, value->type);
    }
    if (!TypeAllowed(value->type, value->data.size(), flags))
        return FailRegGetValue(ERROR_UNSUPPORTED_TYPE, flags, data, dataSize);

    const auto size = static_cast<DWORD>(value->data.size());
    if (type != nullptr)
        *type = value->type;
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
        std::memcpy(data, value->data.data(), size);
    *dataSize = size;
    return ERROR_SUCCESS;
}

namespace Win32Compat::Testing {

void SetRegistryValue(std::u16string_view keyPath, std::u16string_view valueName, DWORD type, std::vector<BYTE> data)
{
    SimulatedRegistry& registry = SimulatedRegistryHive();
    std::lock_guard lock(registry.mutex);
    registry.currentUser[RegistryKeyOfPath(keyPath)][FoldRegistryName(valueName)] = { type, std::move(data) };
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
    SimulatedRegistry& registry = SimulatedRegistryHive();
    std::lock_guard lock(registry.mutex);
    const auto key = registry.currentUser.find(RegistryKeyOfPath(keyPath));
    if (key == registry.currentUser.end())
        return;
    key->second.erase(FoldRegistryName(valueName));
    if (key->second.empty())
        registry.currentUser.erase(key);
}

void ClearRegistry()
{
    SimulatedRegistry& registry = SimulatedRegistryHive();
    std::lock_guard lock(registry.mutex);
    registry.currentUser.clear();
}

} // namespace Win32Compat::Testing
