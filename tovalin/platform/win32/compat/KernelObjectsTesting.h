#pragma once

// Test hooks for kernel objects and pipes. Not part of Win32.

#include "tovalin/platform/win32/compat/WinTypes.h"

#include <cstdint>
#include <optional>

namespace Win32Compat::Testing {

// The session id that ProcessIdToSessionId reports for this process (and so
// for this process as a pipe peer); none restores the real one.
void SetProcessSessionId(std::optional<DWORD> sessionId);

// Makes this process's peer-credential checks see a pipe peer as running
// under this user id, as if another user connected or served; none
// restores the real credentials.
void SetSimulatedPeerUid(std::optional<std::uint32_t> uid);

} // namespace Win32Compat::Testing
