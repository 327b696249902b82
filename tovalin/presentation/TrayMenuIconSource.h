#pragma once

#include "tovalin/rendering/IImage.h"

#include <memory>

namespace Tovalin {

class DesktopIcon;

// A tray menu entry's icon as an image: sized from the icon's first
// representation at the display's scale, drawn from the representation that
// best fits the pixels it covers.
class TrayMenuIconSource final : public IImage {
public:
    // A scale that is not finite or not positive counts as 1.
    TrayMenuIconSource(std::shared_ptr<DesktopIcon> icon, double scaleX, double scaleY);

    Size GetSize() const override { return Size { m_width, m_height }; }
    bool IsEmpty() const override;
    void Draw(DrawingContext& context, const Rect& source, const Rect& destination) const override;
    // The image never changes; the handler is dropped.
    Subscription SubscribeChanged(std::function<void(int)> handler) const override;

private:
    std::shared_ptr<DesktopIcon> m_icon;
    double m_scaleX;
    double m_scaleY;
    double m_width = 0;
    double m_height = 0;
};

} // namespace Tovalin
