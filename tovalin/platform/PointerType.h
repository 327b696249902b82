#pragma once

#include <cstdint>

namespace Tovalin {

enum class PointerType : std::int32_t {
    Mouse = 0,
    Touch = 1,
    Pen = 2,
};

enum class PointerCaptureKind : std::int32_t {
    Explicit = 0, // asked for by a control
    Implicit = 1, // made by a press
    None = 2,     // released by a forced release
};

} // namespace Tovalin
