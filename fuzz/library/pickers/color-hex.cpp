// Colour text comes from users typing into colour pickers and from
// automation clients. Any text must parse without a crash; an accepted one
// must hold six or eight hexadecimal digits, and writing the colour back
// out must give text that parses to the same colour.

#include "tovalin/library/pickers/ColorHexString.h"
#include "tovalin/library/pickers/HsvColor.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

std::size_t HexDigitCount(std::string_view text)
{
    std::size_t count = 0;
    for (const char c : text)
        count += std::isxdigit(static_cast<unsigned char>(c)) != 0 ? 1 : 0;
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<Tovalin::Color> parsed = Tovalin::TryParseColorHexString(text);
    if (!parsed)
        return 0;

    const std::size_t digits = HexDigitCount(text);
    Require(digits == 6 || digits == 8);
    if (digits == 6)
        Require(parsed->a == 255);

    const std::string argb = Tovalin::ColorToHexString(*parsed, true);
    Require(argb.size() == 9 && argb[0] == '#');
    Require(Tovalin::TryParseColorHexString(argb) == parsed);
    const std::string rgb = Tovalin::ColorToHexString(*parsed, false);
    Require(rgb.size() == 7 && argb.substr(3) == rgb.substr(1));

    // What a picker does next with typed text.
    Require(Tovalin::HsvColor::FromColor(*parsed).ToColor() == *parsed);
    return 0;
}
