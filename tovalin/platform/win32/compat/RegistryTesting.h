#pragma once

// The layer's test interface for where the per-user hive is kept. Values
// are seeded through ConfigurationTesting.h. Not part of Win32.
//
// A process that never calls these reads and saves the hive in the user's
// configuration folder. A test process must not touch that file: seeding
// or clearing the registry (and so ResetState()) detaches the hive from any
// file unless a test folder was given here.

#include <optional>
#include <string>

namespace Win32Compat::Testing {

// Keeps the hive in `folder` (created when missing): the hive is read from
// its file now, replacing what is in memory (no file: empty), and saved
// there after every change, seeded values included. None: memory only,
// nothing read or saved.
void SetRegistryHiveFolder(std::optional<std::string> folder);

// Back to the user's configuration folder as a process that never called
// these would have it: resolved and read on the next registry call. Tests
// that use it point $XDG_CONFIG_HOME somewhere of their own first.
void UseDefaultRegistryHiveFolder();

// The file the hive is kept in, inside its folder.
std::string RegistryHiveFileName();

// Whether the last read found the hive file damaged. The damaged file is
// then kept beside it with ".damaged" appended and the hive starts empty.
bool RegistryHiveWasDamaged();

} // namespace Win32Compat::Testing
