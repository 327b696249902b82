#pragma once

#include "tovalin/controls/Control.h"
#include "tovalin/controls/Orientation.h"
#include "tovalin/properties/Point.h"
#include "tovalin/properties/Rect.h"

#include <memory>

namespace Tovalin {

class Thumb;

// The layout element of a slider's template: places a groove (track
// element), a fill (value element) and a thumb along its length by "Value"
// between "Minimum" and "Maximum", and converts back: a point on the track
// into a value, a thumb drag distance into a value change. The conversions
// read the last arrange.
class SliderTrack : public Control {
public:
    SliderTrack();
    ~SliderTrack() override;

    static const StyledProperty<double>& MinimumProperty();
    static const StyledProperty<double>& MaximumProperty();
    static const StyledProperty<double>& ValueProperty();
    static const StyledProperty<Orientation>& OrientationProperty();
    static const StyledProperty<std::shared_ptr<Thumb>>& ThumbProperty();
    static const StyledProperty<std::shared_ptr<Control>>& TrackElementProperty();
    static const StyledProperty<std::shared_ptr<Control>>& ValueElementProperty();

    // The typed property reads and writes stay reachable beside the
    // getter and setter of "Value".
    using PropertyObject::GetValue;
    using PropertyObject::SetValue;

    double GetMinimum() const;
    double GetMaximum() const;
    double GetValue() const;
    Orientation GetOrientation() const;
    std::shared_ptr<Thumb> GetThumb() const;
    std::shared_ptr<Control> GetTrackElement() const;
    std::shared_ptr<Control> GetValueElement() const;

    void SetMinimum(double value);
    void SetMaximum(double value);
    void SetValue(double value);
    void SetOrientation(Orientation value);
    void SetThumb(std::shared_ptr<Thumb> value);
    void SetTrackElement(std::shared_ptr<Control> value);
    void SetValueElement(std::shared_ptr<Control> value);

    // A point in the track's coordinates; "Minimum" before the first arrange.
    double ValueFromPoint(Point point) const;
    // A thumb drag delta; 0 before the first arrange.
    double ValueDeltaFromDrag(Point delta) const;

    // Where the last arrange placed the thumb, also without one.
    const Rect& GetThumbRect() const noexcept { return m_thumbRect; }

    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;
    void Render(DrawingContext& context) override;

protected:
    Size MeasureOverride(Size constraint) override;
    void ArrangeOverride(const Rect& finalRect) override;

private:
    bool IsHorizontal() const;
    // Right to left, a horizontal track's children are placed mirrored, so
    // its conversions run from the right as well.
    bool IsMirrored() const;
    void ReplaceElement(const ValueBox& oldValue, const ValueBox& newValue);

    Rect m_arrangeRect;
    Rect m_thumbRect;
    double m_valuePerLength = 0.0;
};

} // namespace Tovalin
