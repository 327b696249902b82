#pragma once

#include "tovalin/library/ranges/RangeTrackBase.h"

#include <memory>

namespace Tovalin {

// The root of a progress bar's template: it adopts its track, indicator and
// indeterminate indicator elements as children, sizes the indicator from its
// own range, and shows either the indicator or the indeterminate indicator.
class ProgressBarTrack : public RangeTrackBase<ProgressBarTrack> {
public:
    ProgressBarTrack();
    ~ProgressBarTrack() override;

    // Properties
    static const StyledProperty<bool>& IsIndeterminateProperty();
    static const StyledProperty<std::shared_ptr<Control>>& IndicatorElementProperty();
    static const StyledProperty<std::shared_ptr<Control>>& IndeterminateIndicatorElementProperty();

    bool GetIsIndeterminate() const;
    std::shared_ptr<Control> GetIndicatorElement() const;
    std::shared_ptr<Control> GetIndeterminateIndicatorElement() const;
    void SetIsIndeterminate(bool value);
    void SetIndicatorElement(std::shared_ptr<Control> element);
    void SetIndeterminateIndicatorElement(std::shared_ptr<Control> element);

    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;
    void Render(DrawingContext& context) override;

protected:
    Size MeasureOverride(Size constraint) override;
    void ArrangeOverride(const Rect& finalRect) override;

private:
    void ReplaceElement(const std::shared_ptr<Control>& oldElement, const std::shared_ptr<Control>& newElement);
    void UpdatePseudoClasses();
};

} // namespace Tovalin
