#pragma once

#include "tovalin/controls/Control.h"
#include "tovalin/rendering/Stretch.h"
#include "tovalin/rendering/IImage.h"

#include <memory>

namespace Tovalin {

// Draws one image, scaled into its bounds by Stretch and StretchDirection,
// centred and cropped to them. It measures from the image's natural size and
// follows the image's change notifications.
class Image : public Control {
public:
    Image();
    // Drops the image's change subscription before the control goes away.
    ~Image() override;

    static const StyledProperty<std::shared_ptr<const IImage>>& SourceProperty();
    static const StyledProperty<Stretch>& StretchProperty();
    static const StyledProperty<StretchDirection>& StretchDirectionProperty();

    std::shared_ptr<const IImage> GetSource() const;
    void SetSource(std::shared_ptr<const IImage> source);

    // The axis scales (x, y) that fit an image of the natural size into the
    // space; an infinite or NaN axis follows the other one.
    static Size ComputeScale(Size space, Size natural, Stretch stretch, StretchDirection direction) noexcept;

    void Render(DrawingContext& context) override;
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override;

protected:
    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;
    Size MeasureOverride(Size available) override;
    ControlThemeKey GetStyleKey() const override;

private:
    void RenewSourceSubscription();
    void OnSourceChanged(int kind);

    Subscription m_sourceChanged;
};

} // namespace Tovalin
