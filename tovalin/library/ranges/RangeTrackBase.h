#pragma once

#include "tovalin/controls/Control.h"

#include <initializer_list>
#include <memory>

namespace Tovalin {

class ProgressBarTrack;
class SliderTrack;

// What the template elements that repeat a range control's range share: their
// own "Minimum", "Maximum" and "Value" under the range rules, and a
// "TrackElement" child. The properties are registered for Derived, so that
// each element answers only to its own.
template <class Derived>
class RangeTrackBase : public Control {
public:
    ~RangeTrackBase() override;

    static const StyledProperty<double>& MinimumProperty();
    static const StyledProperty<double>& MaximumProperty();
    static const StyledProperty<double>& ValueProperty();
    static const StyledProperty<std::shared_ptr<Control>>& TrackElementProperty();

    // The typed property reads and writes stay reachable beside the
    // getter and setter of "Value".
    using PropertyObject::GetValue;
    using PropertyObject::SetValue;

    double GetMinimum() const;
    double GetMaximum() const;
    double GetValue() const;
    std::shared_ptr<Control> GetTrackElement() const;

    void SetMinimum(double value);
    void SetMaximum(double value);
    void SetValue(double value);
    void SetTrackElement(std::shared_ptr<Control> value);

protected:
    RangeTrackBase();

    // A child element property of Derived: null by default, and a change
    // measures and renders again.
    template <class T>
    static const StyledProperty<std::shared_ptr<T>>& RegisterElementProperty(const char* name)
    {
        return *StyledProperty<std::shared_ptr<T>>::template Register<Derived>(
            name, StyledPropertyMetadata<std::shared_ptr<T>>(nullptr, MeasureAndRenderFlags));
    }

    // Measures each element present with the whole constraint; the desired
    // size is the largest of theirs.
    static Size MeasureElements(Size constraint, std::initializer_list<std::shared_ptr<Visual>> elements);
};

extern template class RangeTrackBase<ProgressBarTrack>;
extern template class RangeTrackBase<SliderTrack>;

} // namespace Tovalin
