#pragma once

#include "tovalin/controls/Panel.h"
#include "tovalin/library/items/SelectingItemsControl.h"
#include "tovalin/input/IKeyboardNavigationOverride.h"

#include <cstdint>
#include <span>

namespace Tovalin {

class KeyboardEventArgs;
class ListBoxItem;
class PointerEventArgs;

// The scrolling list: a selecting items control of ListBoxItem containers on
// a virtualising stack panel. Beyond the selecting control's own keys it
// pages with PageUp and PageDown, selects everything with the command
// modifier and A, and activates an item on Enter or a double click.
class ListBox : public SelectingItemsControl, public IKeyboardNavigationOverride {
public:
    ListBox();
    ~ListBox() override;

    NavigationOverrideResult Navigate(const NavigationRequest& request) override;

protected:
    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;
    ControlThemeKey GetStyleKey() const override;
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override;

    std::shared_ptr<Panel> CreateItemsPanel() override;
    bool GetContainerTypeForItem(const ContentValue& item, std::uint64_t index, ContainerPolicy& policy) override;
    std::shared_ptr<Control> CreateContainerForItem(
        const ContentValue& item, std::uint64_t index, const ContainerPolicy& policy) override;
    void PrepareContainerForItem(Control& container, const ContentValue& item, std::uint64_t index) override;
    void OnItemsChanged(std::span<const ItemsChange> changes) override;
    void OnItemsViewChanged() override;

private:
    static void RegisterClassHandlers();
    void OnKeyDown(KeyboardEventArgs& args);
    void OnActivationKeyDown(KeyboardEventArgs& args);
    void OnPointerPressed(PointerEventArgs& args);
    void HandlePageKey(KeyboardEventArgs& args);
    // The page size in items for the list's visible height.
    std::int32_t GetPageSize() const;
    // The list-box item that holds the element, when it belongs to this list.
    ListBoxItem* FindOwnItemContainer(LogicalObject* element) const;
    static bool HasInteractiveElementBetween(const ListBoxItem& item, Visual* source);
    bool TryGetSourceItemIndex(LogicalObject* source, std::int64_t& index) const;
    void ActivateItemAt(std::int64_t index, std::uint32_t kind, KeyModifiers modifiers, RoutedEventArgs& args);

    // Non-zero while an item change runs, so that the selection it moves does not scroll.
    std::uint32_t m_changeDepth = 0;
};

} // namespace Tovalin
