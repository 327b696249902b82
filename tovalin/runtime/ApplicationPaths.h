#pragma once

#include "tovalin/runtime/ApplicationIdentity.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Tovalin {

// Where the application keeps its files. Built once from the identity;
// nothing is created until a writer asks for the local data folder.
struct ApplicationPaths {
    ApplicationIdentity identity; // company and product replaced by their folder-safe forms
    std::filesystem::path localDataFolder;
    std::filesystem::path roamingDataFolder;
    std::filesystem::path temporaryFolder;
    std::filesystem::path cacheFolder;

    // Reads the environment anew for every folder. Only the system
    // temporary-folder query, the last fallback, can fail
    // (std::filesystem::filesystem_error), also when this user has no
    // temporary folder of their own: per-user files never go to a shared one.
    static ApplicationPaths Create(ApplicationIdentity identity);
};

// Creates the local data folder with its parents, private to this user, and
// returns it; throws std::filesystem::filesystem_error "Failed to create the
// application data folder." also when the folder belongs to someone else.
std::filesystem::path EnsureApplicationDataFolder(const ApplicationPaths& paths);

// Keeps ASCII letters, digits, '-', '.' and '_'; a space, '/' or '\' becomes
// '-'; every other byte is dropped; leading and trailing '.' and '-' go.
// Returns `fallback` when nothing is left.
std::string SanitizeFolderName(std::string_view name, std::string_view fallback);

std::filesystem::path GetLocalAppDataFolder();
std::filesystem::path GetRoamingAppDataFolder();
std::filesystem::path GetTemporaryFolder();

// Empty when neither USERPROFILE nor HOMEDRIVE with HOMEPATH is set.
std::filesystem::path GetUserHomeFolder();

// UTF-8 value of a variable; none when the name is empty or not convertible,
// or the variable is unset or empty.
std::optional<std::string> ReadEnvironmentVariable(std::string_view name);

// The running executable's full path; empty on failure.
std::filesystem::path GetExecutablePath();

} // namespace Tovalin
