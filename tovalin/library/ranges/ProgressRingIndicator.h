#pragma once

#include "tovalin/controls/Control.h"
#include "tovalin/rendering/PathGeometryBuilder.h"
#include "tovalin/runtime/Subscription.h"

#include <cstdint>
#include <memory>

namespace Tovalin {

// The root of a progress ring's template: strokes the background circle and
// the progress arc, and while it is active, indeterminate and in a window,
// turns the arc once every 0.64 seconds from the window's frame callbacks.
// The arc is built into one path kept with the indicator, so a turning ring
// allocates nothing per frame.
class ProgressRingIndicator : public Control {
public:
    ProgressRingIndicator();
    ~ProgressRingIndicator() override;

    // Properties
    static const StyledProperty<double>& MinimumProperty();
    static const StyledProperty<double>& MaximumProperty();
    static const StyledProperty<double>& ValueProperty();
    static const StyledProperty<bool>& IsActiveProperty();
    static const StyledProperty<bool>& IsIndeterminateProperty();
    static const StyledProperty<double>& StrokeThicknessProperty();
    static const StyledProperty<std::shared_ptr<Brush>>& BackgroundProperty();
    static const StyledProperty<std::shared_ptr<Brush>>& ForegroundProperty();

    double GetMinimum() const;
    double GetMaximum() const;
    double GetValue() const;
    bool GetIsActive() const;
    bool GetIsIndeterminate() const;
    double GetStrokeThickness() const;
    std::shared_ptr<Brush> GetBackground() const;
    std::shared_ptr<Brush> GetForeground() const;
    void SetMinimum(double value);
    void SetMaximum(double value);
    void SetValue(double value);
    void SetIsActive(bool value);
    void SetIsIndeterminate(bool value);
    void SetStrokeThickness(double value);
    void SetBackground(std::shared_ptr<Brush> value);
    void SetForeground(std::shared_ptr<Brush> value);

    using Control::GetValue;
    using Control::SetValue;

    // The fraction of the current turn, in [0, 1); 0 until the first frame.
    double GetRotationPhase() const noexcept { return m_phase; }
    bool IsAnimating() const noexcept { return !m_frameSubscription.IsEmpty(); }
    // Starts the frame callbacks when attached, active and indeterminate;
    // otherwise ends them.
    void UpdateAnimation();

    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;
    void Render(DrawingContext& context) override;

protected:
    void OnAttachedToVisualTree(const VisualTreeAttachmentArgs& args) override;
    void OnDetachedFromVisualTree(const VisualTreeAttachmentArgs& args) override;
    Size MeasureOverride(Size constraint) override;

private:
    void UpdatePseudoClasses();
    void OnFrame(std::int64_t frameNanoseconds, std::int64_t startNanoseconds);

    Subscription m_frameSubscription;
    PathGeometryBuilder m_arcPath;
    double m_phase = 0.0;
};

} // namespace Tovalin
