#pragma once

#include <string_view>

namespace Tovalin {

// Statuses of ShowFatalErrorMessage.
namespace FatalErrorMessageStatus {
inline constexpr int Shown = 0;
inline constexpr int NotInteractive = 3;
inline constexpr int InvalidText = 4;
inline constexpr int Failed = 7;
} // namespace FatalErrorMessageStatus

// Shows an error box when the application cannot start. Any thread; blocks until the box is closed; never
// throws. Caption and text are UTF-8.
int ShowFatalErrorMessage(std::string_view caption, std::string_view text) noexcept;

} // namespace Tovalin
