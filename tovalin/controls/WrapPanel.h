#pragma once

#include "tovalin/controls/Orientation.h"
#include "tovalin/controls/Panel.h"
#include "tovalin/input/INavigableContainer.h"

#include <cstdint>

namespace Tovalin {

// How each line of a WrapPanel uses the main extent of its final rectangle.
enum class WrapPanelItemsAlignment : std::int32_t {
    Start = 0,
    Center = 1,
    End = 2,
    // First item at the start, last at the end; a line of one item stays at the start.
    SpaceBetween = 3,
    // Items scaled along the line to fill it; the last line is placed as Start.
    StretchExceptLastLine = 4,
    Stretch = 5,
};

// Flows its visible children into lines along one axis, starting a new line
// when the next child no longer fits; lines stack along the other axis. The
// arrow keys move focus geometrically between items.
class WrapPanel : public Panel, public INavigableContainer {
public:
    WrapPanel();
    ~WrapPanel() override;

    static const StyledProperty<Orientation>& OrientationProperty();
    // NaN: each item takes its child's desired size.
    static const StyledProperty<double>& ItemWidthProperty();
    static const StyledProperty<double>& ItemHeightProperty();
    static const StyledProperty<double>& ItemSpacingProperty();
    static const StyledProperty<double>& LineSpacingProperty();
    static const StyledProperty<WrapPanelItemsAlignment>& ItemsAlignmentProperty();

    void SetItemSpacing(double spacing);
    void SetLineSpacing(double spacing);
    void SetItemsAlignment(WrapPanelItemsAlignment alignment);

    std::shared_ptr<Control> GetNavigationTarget(NavigationDirection direction, Control* current, bool wrap) override;

protected:
    Size MeasureOverride(Size available) override;
    void ArrangeOverride(const Rect& finalRect) override;

private:
    std::shared_ptr<Control> FindGeometricTarget(NavigationDirection direction, Control* current) const;
};

} // namespace Tovalin
