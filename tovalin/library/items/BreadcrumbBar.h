#pragma once

#include "tovalin/library/items/ItemsControl.h"

namespace Tovalin {

// A navigation path shown as a row of items, with overflow buttons at both
// ends for the items that do not fit and an overflow list styled by its own
// control theme.
class BreadcrumbBar : public ItemsControl {
public:
    BreadcrumbBar();
    ~BreadcrumbBar() override;

    // Both finite and above 0.
    static const StyledProperty<double>& MinimumItemWidthProperty();
    static const StyledProperty<double>& OverflowButtonWidthProperty();

    static const TemplatePartKey& LeadingOverflowButtonPartName();
    static const TemplatePartKey& TrailingOverflowButtonPartName();
    // Where the theme keeps the control theme of the overflow list.
    static ControlThemeKey OverflowListThemeKey();

    double GetMinimumItemWidth() const;
    void SetMinimumItemWidth(double value);
    double GetOverflowButtonWidth() const;
    void SetOverflowButtonWidth(double value);

    void VisitTemplatePartNames(const TemplatePartVisitor& visitor) const override;
    // The path runs left to right.
    std::shared_ptr<Panel> CreateItemsPanel() override;

protected:
    ControlThemeKey GetStyleKey() const override;
    void OnApplyTemplate(TemplateAppliedEventArgs& args) override;
    // Each item is shown in a BreadcrumbBarItem unless it is one.
    bool GetContainerTypeForItem(const ContentValue& item, std::uint64_t index, ContainerPolicy& policy) override;
    std::shared_ptr<Control> CreateContainerForItem(
        const ContentValue& item, std::uint64_t index, const ContainerPolicy& policy) override;
    // The path's final item is both its last shown step and the current
    // location: it carries "last" and "current", and keeps them in step as
    // items come, go and move.
    void OnContainerPrepared(Control& container, const ContentValue& item, std::uint64_t index) override;
    void OnContainerIndexChanged(Control& container, std::uint64_t oldIndex, std::uint64_t newIndex) override;
    void ClearContainerForItem(Control& container, const ContentValue& item, std::uint64_t index) override;
    void OnItemsChanged(std::span<const ItemsChange> changes) override;
    void OnItemsViewChanged() override;

private:
    void MarkPathEnd(Control& container, std::uint64_t index);
    void MarkRealizedContainers();
};

} // namespace Tovalin
