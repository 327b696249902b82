#pragma once

// The message a second launch sends to the primary: "TVL1", the
// application id and the launch arguments, each with a 32-bit little-endian
// length, in one pipe message of at most 32 KiB.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Tovalin::Platform::Win32 {

inline constexpr std::size_t ActivationMessageLimit = 32768;
inline constexpr std::size_t ActivationArgumentLimit = 4096;

// The whole message, or nothing when the arguments exceed the limits
// (more than 4096 arguments, a length beyond 32 bits, more than 32 KiB).
std::optional<std::vector<std::uint8_t>> BuildActivationMessage(
    std::string_view applicationId, const std::vector<std::string>& arguments);

// Reads one received message meant for `expectedId`. True only for a whole,
// well-formed message of that id with nothing after its last argument; on
// failure `arguments` is left empty. Stated lengths are checked against the
// bytes received before anything is allocated for them.
bool ParseActivationMessage(std::span<const std::uint8_t> bytes, std::string_view expectedId,
    std::vector<std::string>& arguments);

// The suffix of every single-instance object name: the 64-bit FNV-1a hash
// of the id as 16 lowercase hexadecimal digits, ".", the decimal session id.
std::string ApplicationSessionSuffix(std::string_view applicationId, std::uint32_t sessionId);

} // namespace Tovalin::Platform::Win32
