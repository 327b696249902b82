#pragma once

#include "tovalin/controls/Control.h"

#include <memory>

namespace Tovalin {

// The root of a progress bar's template: it adopts its track, indicator and
// indeterminate indicator elements as children, sizes the indicator from its
// own range, and shows either the indicator or the indeterminate indicator.
class ProgressBarTrack : public Control {
public:
    ProgressBarTrack();
    ~ProgressBarTrack() override;

    // Properties
    static const StyledProperty<double>& MinimumProperty();
    static const StyledProperty<double>& MaximumProperty();
    static const StyledProperty<double>& ValueProperty();
    static const StyledProperty<bool>& IsIndeterminateProperty();
    static const StyledProperty<std::shared_ptr<Control>>& TrackElementProperty();
    static const StyledProperty<std::shared_ptr<Control>>& IndicatorElementProperty();
    static const StyledProperty<std::shared_ptr<Control>>& IndeterminateIndicatorElementProperty();

    double GetMinimum() const;
    double GetMaximum() const;
    double GetValue() const;
    bool GetIsIndeterminate() const;
    std::shared_ptr<Control> GetTrackElement() const;
    std::shared_ptr<Control> GetIndicatorElement() const;
    std::shared_ptr<Control> GetIndeterminateIndicatorElement() const;
    void SetMinimum(double value);
    void SetMaximum(double value);
    void SetValue(double value);
    void SetIsIndeterminate(bool value);
    void SetTrackElement(std::shared_ptr<Control> element);
    void SetIndicatorElement(std::shared_ptr<Control> element);
    void SetIndeterminateIndicatorElement(std::shared_ptr<Control> element);

    using Control::GetValue;
    using Control::SetValue;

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
