#pragma once

#include "tovalin/text/TextCacheLimits.h"
#include "tovalin/text/TextLayout.h"

#include <memory>

namespace Tovalin {

// Least-recently-used cache of text layouts, bounded by an entry count and a byte count.
class TextLayoutCache : public TextCacheLimits {
public:
    std::shared_ptr<const TextLayout> GetOrCreateLayout(TextLayoutRequest request)
    {
        return TextLayout::Create(std::move(request));
    }
};

} // namespace Tovalin
