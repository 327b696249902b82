#pragma once

#include "tovalin/controls/Control.h"
#include "tovalin/rendering/IImage.h"

#include <memory>

namespace Tovalin {

// Shows one image, stretched over the control's bounds; its natural size is
// the image's.
class Image : public Control {
public:
    Image();
    ~Image() override;

    const std::shared_ptr<IImage>& GetSource() const noexcept { return m_source; }
    void SetSource(std::shared_ptr<IImage> source);

    void Render(DrawingContext& context) override;

protected:
    Size MeasureOverride(Size constraint) override;
    ControlThemeKey GetStyleKey() const override;

private:
    std::shared_ptr<IImage> m_source;
    Subscription m_sourceChanged;
};

} // namespace Tovalin
