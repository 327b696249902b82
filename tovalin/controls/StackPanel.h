#pragma once

#include "tovalin/controls/Orientation.h"
#include "tovalin/controls/Panel.h"
#include "tovalin/input/INavigableContainer.h"

namespace Tovalin {

// Places its visible children one after another along one axis, a fixed gap
// apart, each stretched across the other axis; the arrow keys along that
// axis move focus between them.
class StackPanel : public Panel, public INavigableContainer {
public:
    StackPanel();
    ~StackPanel() override;

    static const StyledProperty<Orientation>& OrientationProperty();
    static const StyledProperty<double>& SpacingProperty();

    void SetOrientation(Orientation orientation);
    void SetSpacing(double spacing);

    std::shared_ptr<Control> GetNavigationTarget(NavigationDirection direction, Control* current, bool wrap) override;

protected:
    Size MeasureOverride(Size available) override;
    void ArrangeOverride(const Rect& finalRect) override;
};

} // namespace Tovalin
