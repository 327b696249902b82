#pragma once

#include "tovalin/text/TextCacheLimits.h"

namespace Tovalin {

// Least-recently-used cache of text layouts, bounded by an entry count and a byte count.
class TextLayoutCache : public TextCacheLimits {
};

} // namespace Tovalin
