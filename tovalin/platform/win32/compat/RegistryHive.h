#pragma once

// The per-user hive as the registry keeps it, and its file form. Internal
// to the layer; the parser is exposed for its fuzz target.
//
// The file (little-endian): the 8 bytes "TVLREG01", a 32-bit key count,
// then each key as its path (32-bit length in UTF-16 units, the units), a
// 32-bit value count and each value as its name (length, units), 32-bit
// type, 32-bit data size and the data. Keys come in order of their folded
// paths, the root (empty path) first and every key after its parent;
// values in order of their folded names. Nothing may follow the last key.

#include "tovalin/platform/win32/compat/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Win32Compat::Internal {

struct RegistryValue {
    std::u16string name;
    DWORD type = 0;
    std::vector<BYTE> data;
};

struct RegistryKey {
    // As first created; a key's path begins with its parent's.
    std::u16string path;
    // By folded name.
    std::map<std::u16string, RegistryValue> values;
    bool isVolatile = false;
    // Tells a re-created key from the one a handle was opened on.
    std::uint64_t id = 0;
};

// Keys by folded path; the root has the empty path and is always there.
using RegistryHive = std::map<std::u16string, RegistryKey>;

inline constexpr std::size_t RegistryKeyNameLimit = 255;
inline constexpr std::size_t RegistryKeyPathLimit = 32767;
inline constexpr std::size_t RegistryValueNameLimit = 16383;
inline constexpr std::size_t RegistryHiveFileLimit = 64u * 1024 * 1024;

std::u16string FoldRegistryName(std::u16string_view name);

// The hive with only its root.
RegistryHive EmptyRegistryHive();

// Volatile keys are left out.
std::vector<std::uint8_t> SerializeRegistryHive(const RegistryHive& hive);

// None for anything that SerializeRegistryHive could not have written; the
// keys of a parsed hive have id 0.
std::optional<RegistryHive> ParseRegistryHive(std::span<const std::uint8_t> bytes);

} // namespace Win32Compat::Internal
