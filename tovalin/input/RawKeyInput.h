#pragma once

#include "tovalin/input/KeyGesture.h"

#include <cstdint>
#include <string>

namespace Tovalin {

enum class RawKeyInputKind : std::uint8_t {
    KeyDown = 0,
    KeyUp = 1,
};

// One key message as the window backend reports it, with the text that the
// character messages following it produced.
struct RawKeyInput {
    RawKeyInputKind kind = RawKeyInputKind::KeyDown;
    Key logicalKey = Key::None;
    KeyModifiers modifiers = 0;
    bool isRepeat = false;
    std::string text;
};

} // namespace Tovalin
