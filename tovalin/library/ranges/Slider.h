#pragma once

#include "tovalin/controls/Orientation.h"
#include "tovalin/library/ranges/RangeBase.h"
#include "tovalin/library/ranges/TickPlacement.h"

#include <memory>

namespace Tovalin {

class KeyboardEventArgs;
class PointerEventArgs;
class SliderTrack;
class ThumbDragEventArgs;

// The range control set by dragging its thumb along a track, pressing on the
// track, or the keyboard. Its template's "PART_Track" lays out the thumb; the
// slider keeps the track's range, value and orientation in step, turns thumb
// drags into values through "DragValue" and optionally snaps values to ticks.
class Slider : public RangeBase {
public:
    Slider();
    ~Slider() override;

    static const StyledProperty<Orientation>& OrientationProperty();
    static const StyledProperty<TickPlacement>& TickPlacementProperty();
    static const StyledProperty<double>& TickFrequencyProperty();
    static const StyledProperty<bool>& IsSnapToTickEnabledProperty();
    static const StyledProperty<double>& DragValueProperty();

    Orientation GetOrientation() const;
    TickPlacement GetTickPlacement() const;
    double GetTickFrequency() const;
    bool GetIsSnapToTickEnabled() const;
    double GetDragValue() const;
    void SetOrientation(Orientation value);
    void SetTickPlacement(TickPlacement value);
    void SetTickFrequency(double value);
    void SetIsSnapToTickEnabled(bool value);

    // The value "Value" would take for a requested value: clamped, and with
    // snapping on, moved to the nearest tick or to "Maximum".
    double SnapToTick(double value) const;
    // Moves "Value" by a signed step; with snapping on, a step that the
    // snapping would swallow goes to the neighbouring tick instead.
    void StepValue(double delta);

    // The track part, or null while no template is applied.
    const std::shared_ptr<SliderTrack>& GetTrack() const noexcept { return m_track; }

    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;
    void VisitTemplatePartNames(const TemplatePartVisitor& visitor) const override;

protected:
    ControlThemeKey GetStyleKey() const override;
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override;
    void OnPseudoClassChanged(std::string_view name, bool isSet) override;
    void OnTemplateChanging() override;
    void OnApplyTemplate(TemplateAppliedEventArgs& args) override;
    void OnValueChanged(RangeValueChangedEventArgs& args) override;

private:
    static void RegisterClassHandlers();

    void OnPointerPressed(PointerEventArgs& args);
    void OnKeyDown(KeyboardEventArgs& args);
    void OnDragStarted(ThumbDragEventArgs& args);
    void OnDragDelta(ThumbDragEventArgs& args);
    void OnDragCompleted(ThumbDragEventArgs& args);
    void SetValueFromInput(double value);
    void SyncTrack();
    void UpdatePseudoClasses();
    bool IsMirrored() const;

    std::shared_ptr<SliderTrack> m_track;
};

} // namespace Tovalin
