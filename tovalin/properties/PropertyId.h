#pragma once

#include <cstdint>

namespace Tovalin {

// 0 means not registered; the registry numbers descriptors 1, 2, 3, ...
using PropertyId = std::uint32_t;

} // namespace Tovalin
