#pragma once

#include "tovalin/library/ranges/RangeBase.h"

namespace Tovalin {

// A progress ring: a range with an active and an indeterminate state. Its
// theme template draws it with a ProgressRingIndicator; the ring itself has
// no behaviour.
class ProgressRing : public RangeBase {
public:
    ProgressRing();
    ~ProgressRing() override;

    static const StyledProperty<bool>& IsActiveProperty();
    static const StyledProperty<bool>& IsIndeterminateProperty();

    bool GetIsActive() const;
    bool GetIsIndeterminate() const;
    void SetIsActive(bool value);
    void SetIsIndeterminate(bool value);

protected:
    ControlThemeKey GetStyleKey() const override;
};

} // namespace Tovalin
