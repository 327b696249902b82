// Versions come from the signed feed and from the settings file (the highest
// version seen). Any text must parse without a crash; an accepted one must
// format back to itself, and the order must be antisymmetric and agree with
// the one spelling each version has.

#include "app/update/UpdateFeed.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The first line is one version, the rest another.
    const std::size_t lineEnd = text.find('\n');
    const std::string_view first = text.substr(0, lineEnd);
    const std::string_view second = lineEnd == std::string_view::npos ? std::string_view() : text.substr(lineEnd + 1);

    const std::optional<ScrivletUpdate::Version> a = ScrivletUpdate::ParseVersion(first);
    const std::optional<ScrivletUpdate::Version> b = ScrivletUpdate::ParseVersion(second);
    (void)ScrivletUpdate::ParseVersion(text);
    for (const auto& [version, spelling] : {std::pair {a, first}, std::pair {b, second}}) {
        if (!version)
            continue;
        Require(ScrivletUpdate::FormatVersion(*version) == spelling);
        Require(ScrivletUpdate::CompareVersions(*version, *version) == 0);
        Require(!version->hasRc || version->rc != 0);
    }
    if (!a || !b)
        return 0;
    const int ab = ScrivletUpdate::CompareVersions(*a, *b);
    Require(ab >= -1 && ab <= 1);
    Require(ab == -ScrivletUpdate::CompareVersions(*b, *a));
    Require((ab == 0) == (first == second));
    // The floor is the greater of the running version and the highest seen.
    Require(ScrivletUpdate::IsOlderThanAccepted(*a, *a, second) == (ab < 0));
    return 0;
}
