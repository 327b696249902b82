#pragma once

#include <filesystem>
#include <system_error>

namespace Tovalin::Internal {

// Creates `folder` and every missing parent so that only this user can enter
// them (0700); parents that already exist keep their permissions. The
// folder itself must end up a directory, not a link (ENOTDIR), that this
// user owns: one that someone else made first is refused (EACCES) rather
// than written into, and group and others lose every right to it.
std::error_code CreatePrivateFolders(const std::filesystem::path& folder);

} // namespace Tovalin::Internal
