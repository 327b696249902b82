#pragma once

#include "tovalin/library/buttons/ButtonBase.h"
#include "tovalin/runtime/DispatcherTimer.h"

#include <memory>

namespace Tovalin {

// A button that keeps clicking while it is held: "Delay" milliseconds after
// the press it clicks, then again every "Interval" milliseconds until the
// press ends. Pressing, releasing and the click on release stay ButtonBase's.
class RepeatButton : public ButtonBase {
public:
    // The scheduler arms the repeat timer's ticks; the default posts to the
    // window's dispatcher, tests pass one on a manual clock.
    explicit RepeatButton(DispatcherTimer::DelayedCallbackScheduler scheduler = {});
    ~RepeatButton() override;

    static const StyledProperty<std::int32_t>& DelayProperty();
    static const StyledProperty<std::int32_t>& IntervalProperty();

    std::int32_t GetDelay() const;
    std::int32_t GetInterval() const;
    void SetDelay(std::int32_t value);
    void SetInterval(std::int32_t value);

    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;

protected:
    void OnDetachedFromVisualTree(const VisualTreeAttachmentArgs& args) override;
    ControlThemeKey GetStyleKey() const override;
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override;

private:
    // Starts or restarts the wait for the first repeat click.
    void StartRepeat();
    void StopRepeat();
    void DestroyTimer();
    void OnRepeatTick();

    DispatcherTimer::DelayedCallbackScheduler m_scheduler;
    // Created by the first press in a visual tree, on that tree's dispatcher.
    std::unique_ptr<DispatcherTimer> m_timer;
    // Set from the start of a press until the first repeat click: the timer
    // runs with "Delay" while it is set, with "Interval" after.
    bool m_firstRepeat = false;
};

} // namespace Tovalin
