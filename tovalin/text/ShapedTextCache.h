#pragma once

#include "tovalin/text/TextCacheLimits.h"

namespace Tovalin {

// Least-recently-used cache of shaped text runs, bounded by an entry count and a byte count.
class ShapedTextCache : public TextCacheLimits {
};

} // namespace Tovalin
