#pragma once

#include "tovalin/library/items/ItemsControl.h"
#include "tovalin/library/items/SelectionChangedEventArgs.h"
#include "tovalin/library/items/SelectionModel.h"
#include "tovalin/library/items/TextSearchState.h"
#include "tovalin/input/IKeyboardNavigationOverride.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace Tovalin {

class TextInputEventArgs;

// An items control that keeps a selection of its items by index. The
// requested selection is the stylable, bindable "SelectionRequest"; the
// selection in force is the model committed from it, the mode and the items.
// A change of the request, the mode or the items source is computed ahead as
// a SelectionChangePlan, committed with the property change and announced:
// "SelectedIndex", "SelectedItem", the containers' selected state, a redraw
// and "SelectingItemsControl.SelectionChanged". Item containers, the keyboard
// and type-ahead all end in a new request.
class SelectingItemsControl : public ItemsControl {
public:
    class SelectionChangePlan;

    SelectingItemsControl();
    ~SelectingItemsControl() override;

    static const StyledProperty<Selection>& SelectionRequestProperty();
    static const StyledProperty<SelectionMode>& SelectionModeProperty();
    static const StyledProperty<bool>& IsTextSearchEnabledProperty();
    static const DirectProperty<SelectingItemsControl, int>& SelectedIndexProperty();
    static const DirectProperty<SelectingItemsControl, ContentValue>& SelectedItemProperty();
    static RoutedEvent<SelectingItemsControl, SelectionChangedEventArgs>* SelectionChangedEvent();

    // Properties
    int GetSelectedIndex() const;
    ContentValue GetSelectedItem() const;
    // -1 requests nothing; another negative index throws.
    void SetSelectedIndex(int index);
    // An item not found in the items requests nothing.
    void SetSelectedItem(const ContentValue& item);
    Selection GetSelectionRequest() const;
    void SetSelectionRequest(Selection request);
    SelectionMode GetSelectionMode() const;
    void SetSelectionMode(SelectionMode mode);
    bool IsMultipleSelection() const;
    bool GetIsTextSearchEnabled() const;
    void SetIsTextSearchEnabled(bool value);

    // The committed selection.
    int GetCurrentIndex() const;
    IndexRangeSet GetSelectionRanges() const;
    const SelectionModel& GetSelectionModel() const noexcept { return m_model; }
    std::uint64_t GetSelectionVersion() const noexcept { return m_selectionVersion; }

    // Selection requests. Each builds the selection of a model copy and sets
    // it as the current value of "SelectionRequest", so bindings and styles of
    // the property stay in place. An invalid index answers false.
    bool SelectIndex(int index);
    bool SelectContainer(Control& container);
    // The range replaces the selection.
    bool SelectRange(int anchor, int index);
    // The range joins the selection in Multiple mode.
    bool ExtendSelectionRange(int anchor, int index);
    bool ToggleIndex(int index);
    bool SelectAdditional(int index);
    bool Deselect(int index);
    bool SelectAll();
    bool ClearSelection();
    // Moves only the current index; the selection and its notifications stay.
    bool MoveCurrent(int index);
    int GetRangeAnchor(int fallback) const;
    bool ScrollSelectionIntoView();

    // Input
    bool HandleSelectionRequest(int index, RoutedEventArgs& args);
    // Called by an item container for its nearest selecting ancestor.
    bool OnContainerSelectionRequest(Control& container, RoutedEventArgs& args);
    NavigationOverrideResult NavigateFromKeyboard(const NavigationRequest& request);

    // Type-ahead search
    void OnTextInput(TextInputEventArgs& args);
    TextSearchState& EnsureTextSearchState();
    int FindTextSearchMatch(std::string_view prefix, int start, std::uint64_t generation);
    ItemTextCallback GetItemTextProvider() const;

    // Overrides
    bool RequiresPreparedChange(const PropertyBase& property) const override;
    std::unique_ptr<PreparedEffectiveValueChange> PrepareEffectiveValueChange(
        const PropertyChangedEventArgs& args) override;
    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;
    void SetItemEqualityComparer(ItemEqualityComparer comparer) override;
    void OnItemsChanged(std::span<const ItemsChange> changes) override;
    void OnItemsViewChanged() override;
    ItemSelectionState GetItemSelectionState(std::uint64_t index) const override;
    std::uint64_t GetSelectionCount() const override;
    std::unique_ptr<PreparedEffectiveValueChange> PrepareItemsSourceReplacement(
        const IItemsSource& snapshot, std::unique_ptr<ItemsSourceChangePlan> plan) override;

protected:
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override;
    void OnContainerPrepared(Control& container, const ContentValue& item, std::uint64_t index) override;
    void OnContainerIndexChanged(Control& container, std::uint64_t oldIndex, std::uint64_t newIndex) override;
    void ClearContainerForItem(Control& container, const ContentValue& item, std::uint64_t index) override;

    // Virtual operations SelectingItemsControl adds, in slot order.
    // The selected item was refreshed in place by an items change.
    virtual void OnSelectedItemRefreshed();
    virtual bool IsContainerSelected(Control& container);
    // Pushes the state to a container that implements ISelectable.
    virtual void SetContainerSelected(Control& container, bool selected);
    virtual bool IsValidIndex(int index) const;
    // Never called here; for subclasses that track their own state.
    virtual void OnSelectionStateChanged();

private:
    friend class SelectionChangePlan;

    static void RegisterClassHandlers();
    const IItemsSource& RequireCommittedSource() const;
    // Requests the selection of a model copy, as a current value.
    void RequestSelectionOf(const SelectionModel& planned);
    void AnnounceSelectionChange(const SelectionDelta& delta);
    void RaiseSelectionChanged(const SelectionDelta& delta);
    void UpdateContainerStates(const SelectionDelta& delta);
    void CommitDirectly(SelectionModel&& planned, const SelectionDelta& delta);
    void ResetTextSearch();
    void InvalidateItemsPanel();

    SelectionModel m_model;
    std::unique_ptr<TextSearchState> m_textSearch;
    std::uint64_t m_selectionVersion = 0;
    std::uint64_t m_itemsChangeNesting = 0;
    std::uint64_t m_resetSkipStamp = 0;
};

// The prepared change of the selection: the model as it will be, the delta it
// announces, and (for an items-source replacement) the source's own plan. A
// plan made for an older selection version commits nothing of its own, so a
// re-entrant change cannot be overwritten by a stale plan.
class SelectingItemsControl::SelectionChangePlan : public PropertyObject::PreparedEffectiveValueChange {
public:
    SelectionChangePlan(SelectingItemsControl& control, SelectionModel planned, SelectionDelta delta,
        std::unique_ptr<ItemsControl::PreparedItemsSourceChange> inner);
    ~SelectionChangePlan() override;

    void Apply() override;
    void Cancel() override;
    void Complete() override;

    std::uint64_t GetCommittedVersion() const noexcept { return m_committedVersion; }

private:
    SelectingItemsControl& m_control;
    SelectionModel m_planned;
    SelectionDelta m_delta;
    std::uint64_t m_version;
    std::uint64_t m_committedVersion = 0;
    std::unique_ptr<ItemsControl::PreparedItemsSourceChange> m_inner;
};

} // namespace Tovalin
