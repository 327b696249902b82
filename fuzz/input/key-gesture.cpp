// Key gestures come from the settings file (hot keys), from users typing
// them and from automation clients. Any text must parse without a crash or
// an exception; a refused text must leave the result alone, and an accepted
// one must format to text that parses back to the same gesture.

#include "tovalin/input/KeyGesture.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

bool ParseThrows(std::string_view text)
{
    try {
        (void)Tovalin::KeyGesture::Parse(text);
        return false;
    } catch (const std::invalid_argument&) {
        return true;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Tovalin::KeyGesture sentinel(Tovalin::Key::Q, Tovalin::KeyModifier::Alt);
    Tovalin::KeyGesture parsed = sentinel;
    const bool accepted = Tovalin::KeyGesture::TryParse(text, parsed);
    Require(ParseThrows(text) == !accepted);
    if (!accepted) {
        Require(parsed == sentinel);
        return 0;
    }

    Require(!parsed.IsEmpty());
    const std::string formatted = parsed.ToString();
    Require(!formatted.empty());
    Tovalin::KeyGesture reparsed;
    Require(Tovalin::KeyGesture::TryParse(formatted, reparsed) && reparsed == parsed);
    Require(reparsed.ToString() == formatted);
    (void)parsed.ToPlatformString(Tovalin::WindowsKeyModifierRoles);
    return 0;
}
