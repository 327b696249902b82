#pragma once

namespace Tovalin {

class TextLayoutCache;
class ShapedTextCache;

// The running application's text caches. Owner thread only; the caches live as long as the application.
class ITextServices {
public:
    virtual ~ITextServices() = default;

    virtual TextLayoutCache& GetTextLayoutCache() = 0;
    virtual ShapedTextCache& GetShapedTextCache() = 0;
};

} // namespace Tovalin
