#pragma once

#include "tovalin/library/ranges/RangeBase.h"

namespace Tovalin {

// A horizontal progress bar: a range with an indeterminate state. Its theme
// template draws it with a ProgressBarTrack; the bar itself has no behaviour.
class ProgressBar : public RangeBase {
public:
    ProgressBar();
    ~ProgressBar() override;

    static const StyledProperty<bool>& IsIndeterminateProperty();

    bool GetIsIndeterminate() const;
    void SetIsIndeterminate(bool value);

protected:
    ControlThemeKey GetStyleKey() const override;
};

} // namespace Tovalin
