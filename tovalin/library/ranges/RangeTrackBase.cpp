/*
 * Implements the range properties and the measuring helper shared by the track elements of
 * progress bars and sliders. Each property is registered on first use for the concrete element,
 * with the same rules that RangeBase uses. The helper only measures; adopting children and
 * arranging them is left to the derived class. The bodies live here and not in the header, so the
 * instantiations at the end are what make them available elsewhere.
 */
#include "tovalin/library/ranges/RangeTrackBase.h"

#include "tovalin/library/ranges/ProgressBarTrack.h"
#include "tovalin/library/ranges/RangeRules.h"
#include "tovalin/library/ranges/SliderTrack.h"

#include <algorithm>
#include <utility>

namespace Tovalin {

namespace {

// Value is bound two-way unless a binding says otherwise.
constexpr PropertyFlags RangeTrackBaseValueFlags {
    .AffectsMeasure = true, .AffectsArrange = true, .AffectsRender = true, .DefaultBindingMode = 1
};

} // namespace

template <class Derived>
RangeTrackBase<Derived>::RangeTrackBase() = default;

template <class Derived>
RangeTrackBase<Derived>::~RangeTrackBase() = default;

template <class Derived>
const StyledProperty<double>& RangeTrackBase<Derived>::MinimumProperty()
{
    // A static inside a template member exists once per Derived, so ProgressBarTrack and
    // SliderTrack each get a separate property object.
    static const auto& property = *StyledProperty<double>::template Register<Derived>(
        "Minimum", RangeRules::Finite(0.0, MeasureAndRenderFlags));
    return property;
}

template <class Derived>
const StyledProperty<double>& RangeTrackBase<Derived>::MaximumProperty()
{
    static const auto& property = *StyledProperty<double>::template Register<Derived>("Maximum",
        RangeRules::Maximum(100.0, MeasureAndRenderFlags, MinimumProperty()), RangeRules::DependsOn(MinimumProperty()));
    return property;
}

template <class Derived>
const StyledProperty<double>& RangeTrackBase<Derived>::ValueProperty()
{
    // Unlike the Value of RangeBase, this one has measure, arrange and render flags, so a new
    // value lays the element out again as well as redrawing it.
    static const auto& property = *StyledProperty<double>::template Register<Derived>("Value",
        RangeRules::Value(0.0, RangeTrackBaseValueFlags, MinimumProperty(), MaximumProperty()),
        RangeRules::DependsOn(MinimumProperty(), MaximumProperty()));
    return property;
}

template <class Derived>
const StyledProperty<std::shared_ptr<Control>>& RangeTrackBase<Derived>::TrackElementProperty()
{
    // Setting this property stores the pointer and requests layout; it doesn't by itself make the
    // control a child.
    static const auto& property = RegisterElementProperty<Control>("TrackElement");
    return property;
}

template <class Derived>
double RangeTrackBase<Derived>::GetMinimum() const { return GetValue<double>(MinimumProperty()); }
template <class Derived>
double RangeTrackBase<Derived>::GetMaximum() const { return GetValue<double>(MaximumProperty()); }
template <class Derived>
double RangeTrackBase<Derived>::GetValue() const { return GetValue<double>(ValueProperty()); }

template <class Derived>
std::shared_ptr<Control> RangeTrackBase<Derived>::GetTrackElement() const
{
    return GetValue<std::shared_ptr<Control>>(TrackElementProperty());
}

template <class Derived>
void RangeTrackBase<Derived>::SetMinimum(double value) { SetValue(MinimumProperty(), value); }
template <class Derived>
void RangeTrackBase<Derived>::SetMaximum(double value) { SetValue(MaximumProperty(), value); }
template <class Derived>
void RangeTrackBase<Derived>::SetValue(double value) { SetValue(ValueProperty(), value); }

template <class Derived>
void RangeTrackBase<Derived>::SetTrackElement(std::shared_ptr<Control> value)
{
    SetValue(TrackElementProperty(), std::move(value));
}

template <class Derived>
Size RangeTrackBase<Derived>::MeasureElements(Size constraint, std::initializer_list<std::shared_ptr<Visual>> elements)
{
    // Width and height are maximised separately, so the result may match no single element: 100 by
    // 4 and 30 by 20 give 100 by 20. Null entries are skipped, which lets callers pass optional
    // elements unchecked.
    Size desired;
    for (const std::shared_ptr<Visual>& element : elements) {
        if (element == nullptr)
            continue;
        element->Measure(constraint);
        const Size size = element->GetDesiredSize();
        desired.width = std::max(desired.width, size.width);
        desired.height = std::max(desired.height, size.height);
    }
    return desired;
}

// The header declares these two instantiations extern, so other files rely on the code generated
// here. A further derived element needs its own line here, or its use of these members won't link.
template class RangeTrackBase<ProgressBarTrack>;
template class RangeTrackBase<SliderTrack>;

} // namespace Tovalin
