#pragma once

#include <filesystem>
#include <system_error>

namespace Tovalin::Internal {

// Creates `folder` and every missing parent so that only this user can enter
// them (0700); folders that already exist keep their permissions. The
// folder itself must end up a directory that this user owns: one that
// someone else made first is refused (EACCES) rather than written into.
std::error_code CreatePrivateFolders(const std::filesystem::path& folder);

} // namespace Tovalin::Internal
