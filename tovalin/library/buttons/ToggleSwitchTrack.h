#pragma once

#include "tovalin/controls/Control.h"

#include <memory>

namespace Tovalin {

// Lays out and draws a toggle switch: the track element fills the control,
// the thumb element sits at the left end when unchecked and at the right end
// when checked. Both elements are its children; it handles no input.
class ToggleSwitchTrack : public Control {
public:
    ToggleSwitchTrack();
    ~ToggleSwitchTrack() override;

    static const StyledProperty<bool>& IsCheckedProperty();
    static const StyledProperty<std::shared_ptr<Control>>& ThumbElementProperty();
    static const StyledProperty<std::shared_ptr<Control>>& TrackElementProperty();

    bool GetIsChecked() const;
    void SetIsChecked(bool value);
    std::shared_ptr<Control> GetThumbElement() const;
    void SetThumbElement(std::shared_ptr<Control> value);
    std::shared_ptr<Control> GetTrackElement() const;
    void SetTrackElement(std::shared_ptr<Control> value);

    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;
    void Render(DrawingContext& context) override;

protected:
    Size MeasureOverride(Size constraint) override;
    void ArrangeOverride(const Rect& finalRect) override;

private:
    void ReplaceChildElement(const ValueBox& oldValue, const ValueBox& newValue);
};

} // namespace Tovalin
