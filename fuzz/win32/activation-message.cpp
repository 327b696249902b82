// The primary's reader of forwarded launches: any bytes must parse or fail
// without a crash, a failure leaves no arguments behind, and a message that
// parses is exactly the one the sender would have written for them.

#include "tovalin/win32/Win32ActivationMessage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

void CheckAgainstId(std::span<const std::uint8_t> bytes, std::string_view id)
{
    using namespace Tovalin::Platform::Win32;
    std::vector<std::string> arguments { "left over" };
    if (!ParseActivationMessage(bytes, id, arguments)) {
        Require(arguments.empty());
        return;
    }
    Require(arguments.size() <= ActivationArgumentLimit);
    const std::optional<std::vector<std::uint8_t>> rebuilt = BuildActivationMessage(id, arguments);
    // The parser accepts what a sender could not have written only when it is
    // longer than the pipe's buffer would ever deliver.
    if (bytes.size() <= ActivationMessageLimit) {
        Require(rebuilt.has_value());
        Require(std::equal(bytes.begin(), bytes.end(), rebuilt->begin(), rebuilt->end()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    CheckAgainstId(bytes, "com.tovalin.fuzz");
    CheckAgainstId(bytes, "");
    // The id the message itself states, so that the argument list is reached
    // for inputs that name another application.
    if (size >= 8) {
        const std::uint32_t length = static_cast<std::uint32_t>(data[4]) | static_cast<std::uint32_t>(data[5]) << 8
            | static_cast<std::uint32_t>(data[6]) << 16 | static_cast<std::uint32_t>(data[7]) << 24;
        if (length <= size - 8)
            CheckAgainstId(bytes, std::string_view(reinterpret_cast<const char*>(data) + 8, length));
    }
    return 0;
}
