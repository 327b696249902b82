#pragma once

#include "tovalin/controls/Orientation.h"
#include "tovalin/library/items/VirtualizingPanel.h"

#include <cstdint>

namespace Tovalin {

// A virtualising items panel whose items all have one extent, so the item
// under a point follows from arithmetic alone. The list box uses that to
// activate an item double-clicked where no container catches the press.
// It realises nothing itself.
class DirectItemsPanel : public VirtualizingPanel {
public:
    DirectItemsPanel();
    ~DirectItemsPanel() override;

    static const StyledProperty<double>& ItemExtentProperty();
    // NaN: the panel's own size across, else its viewport's.
    static const StyledProperty<double>& CrossExtentProperty();
    static const StyledProperty<Orientation>& OrientationProperty();
    static const StyledProperty<double>& SpacingProperty();

    void SetItemExtent(double extent);
    void SetCrossExtent(double extent);
    void SetOrientation(Orientation orientation);
    void SetItemSpacing(double spacing) override;

    static double GetCrossExtent(const DirectItemsPanel& panel);
    // The point is in the panel's coordinates.
    static bool TryGetIndexAt(const DirectItemsPanel& panel, Point point, std::uint64_t& index);
};

} // namespace Tovalin
