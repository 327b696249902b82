#pragma once

#include <string_view>

namespace Scrivlet {

// The running program's version: the log records it at every opening and the
// update checker compares offered versions with it.
inline constexpr std::string_view ApplicationVersion = "1.2.3";

} // namespace Scrivlet
