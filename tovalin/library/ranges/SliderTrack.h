#pragma once

#include "tovalin/controls/Orientation.h"
#include "tovalin/library/ranges/RangeTrackBase.h"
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
class SliderTrack : public RangeTrackBase<SliderTrack> {
public:
    SliderTrack();
    ~SliderTrack() override;

    static const StyledProperty<Orientation>& OrientationProperty();
    static const StyledProperty<std::shared_ptr<Thumb>>& ThumbProperty();
    static const StyledProperty<std::shared_ptr<Control>>& ValueElementProperty();

    Orientation GetOrientation() const;
    std::shared_ptr<Thumb> GetThumb() const;
    std::shared_ptr<Control> GetValueElement() const;

    void SetOrientation(Orientation value);
    void SetThumb(std::shared_ptr<Thumb> value);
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
