#pragma once

#include "tovalin/controls/Control.h"
#include "tovalin/controls/Orientation.h"
#include "tovalin/runtime/Subscription.h"

#include <memory>
#include <vector>

namespace Tovalin {

class ButtonBase;
class Thumb;

// The layout element of a scroll bar's template: a decrease button, the thumb
// and an increase button along one axis. The thumb's length follows the
// viewport and its position the value; dragging the thumb moves the value.
// Draws nothing of its own.
class Track : public Control {
public:
    Track();
    ~Track() override;

    // Properties
    static const StyledProperty<double>& MinimumProperty();
    static const StyledProperty<double>& MaximumProperty();
    static const StyledProperty<double>& ValueProperty();
    static const StyledProperty<double>& ViewportSizeProperty();
    static const StyledProperty<double>& MinimumThumbLengthProperty();
    static const StyledProperty<Orientation>& OrientationProperty();
    static const StyledProperty<std::shared_ptr<ButtonBase>>& DecreaseButtonProperty();
    static const StyledProperty<std::shared_ptr<ButtonBase>>& IncreaseButtonProperty();
    static const StyledProperty<std::shared_ptr<Thumb>>& ThumbProperty();

    double GetMinimum() const;
    double GetMaximum() const;
    double GetValue() const;
    // NaN when there is no viewport.
    double GetViewportSize() const;
    double GetMinimumThumbLength() const;
    Orientation GetOrientation() const;
    std::shared_ptr<ButtonBase> GetDecreaseButton() const;
    std::shared_ptr<ButtonBase> GetIncreaseButton() const;
    std::shared_ptr<Thumb> GetThumb() const;

    void SetMinimum(double value);
    void SetMaximum(double value);
    void SetValue(double value);
    void SetViewportSize(double value);
    void SetMinimumThumbLength(double value);
    void SetOrientation(Orientation value);
    void SetDecreaseButton(std::shared_ptr<ButtonBase> value);
    void SetIncreaseButton(std::shared_ptr<ButtonBase> value);
    void SetThumb(std::shared_ptr<Thumb> value);

    // Value units per unit of thumb travel, from the last arrange; 0 when the
    // thumb cannot move.
    double GetValuePerPixel() const noexcept { return m_valuePerPixel; }

    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;
    void Render(DrawingContext& context) override;

    using PropertyObject::GetValue;
    using PropertyObject::SetValue;

protected:
    Size MeasureOverride(Size constraint) override;
    void ArrangeOverride(const Rect& finalRect) override;

private:
    void ReplaceTrackChild(const std::shared_ptr<Visual>& oldElement, const std::shared_ptr<Visual>& newElement);
    void SubscribeThumb(const std::shared_ptr<Thumb>& thumb);
    void OnThumbDragDelta(RoutedEventArgs& args);

    std::vector<Subscription> m_thumbSubscriptions;
    double m_valuePerPixel = 0.0;
};

} // namespace Tovalin
