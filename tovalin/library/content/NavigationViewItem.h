#pragma once

#include "tovalin/library/items/ListBoxItem.h"

namespace Tovalin {

// An entry of a navigation view's list: selectable content with an icon,
// which the view can show in a compact form (the icon alone).
class NavigationViewItem : public ListBoxItem {
public:
    NavigationViewItem();
    ~NavigationViewItem() override;

    static const StyledProperty<bool>& IsCompactProperty();
    static const StyledProperty<ContentValue>& IconProperty();

    // The template's presenter of "Icon"; optional.
    static const TemplatePartKey& IconPresenterPartName();

    bool GetIsCompact() const;
    void SetIsCompact(bool value);
    ContentValue GetIcon() const;
    void SetIcon(ContentValue value);

    void VisitTemplatePartNames(const TemplatePartVisitor& visitor) const override;

protected:
    ControlThemeKey GetStyleKey() const override;
};

} // namespace Tovalin
