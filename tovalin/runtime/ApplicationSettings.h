#pragma once

#include "tovalin/runtime/ApplicationPaths.h"

#include <cstdint>
#include <filesystem>
#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Tovalin {

namespace Internal {

// Kept in byte order of the keys, the order of the file: a file this
// program wrote loads by appending each entry at the end, and saves without
// a sort.
using SettingsMap = std::map<std::string, std::string>;

// The designed file is a few KiB; anything past these is not a settings file
// this program wrote, and reading it would hold start-up for as long as it is.
inline constexpr std::size_t SettingsFileByteLimit = 2 * 1024 * 1024;
// Room for the longest binary value (131,076 characters) and a long key.
inline constexpr std::size_t SettingsLineByteLimit = 256 * 1024;

// Applies every line of `text` to `values` by the file's line rules; true
// when every line was read, false when one is longer than the line limit.
// A leading UTF-8 byte-order mark is skipped; a text without any LF has its
// lines ended by CR.
bool ReadSettings(std::string_view text, SettingsMap& values);

// The whole file for `values`: the header line, then the entries in byte
// order of their keys.
std::string WriteSettings(const SettingsMap& values);

} // namespace Internal

// The framework's persistent key/value store: one small text file, read only
// by Load and written only, atomically and whole, by Save. The format:
// "# Tovalin application settings", then one key=value line per entry in
// byte order of the keys, every line ending in LF.
//
// Not synchronised and not bound to a thread: use it from one thread at a time.
class ApplicationSettings {
public:
    explicit ApplicationSettings(std::filesystem::path path);
    // Creates the local data folder and stores the file there.
    ApplicationSettings(const ApplicationPaths& paths, const std::string& fileName);

    const std::filesystem::path& Path() const { return m_path; }

    // True when the whole file was read; the store then holds exactly its
    // entries. False leaves the store as it was: also for anything but a
    // regular file (never a link, and a FIFO does not block) and for a file
    // over the size or line limits.
    bool Load();
    // Whether the last Load found a file over the limits.
    bool LoadFoundOversizedFile() const { return m_loadFoundOversizedFile; }
    // True when the file now holds every entry; the store is never changed.
    // The folder is created private to the user and the file readable by
    // its owner only. A file over the limits is not replaced but kept aside
    // as OversizedFilePath (or that name with a number added). False, and
    // nothing written, when the store itself would make a file over them.
    bool Save() const;

    // "settings.ini.too-large" for "settings.ini".
    std::filesystem::path OversizedFilePath() const;

    std::optional<std::string> TryGetString(const std::string& key) const;
    std::optional<bool> TryGetBool(const std::string& key) const;
    std::optional<std::int32_t> TryGetInt(const std::string& key) const;
    std::optional<std::vector<std::uint8_t>> TryGetBinary(const std::string& key) const;

    void SetString(const std::string& key, std::string value);
    void SetBool(const std::string& key, bool value);
    void SetInt(const std::string& key, std::int32_t value);
    void SetBinary(const std::string& key, std::span<const std::uint8_t> value);
    void Remove(const std::string& key);

    static bool IsValidKey(std::string_view key);

private:
    std::filesystem::path m_path;
    Internal::SettingsMap m_values;
    bool m_loadFoundOversizedFile = false;
};

} // namespace Tovalin
