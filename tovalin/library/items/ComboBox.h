#pragma once

#include "tovalin/library/items/SelectingItemsControl.h"
#include "tovalin/input/KeyGesture.h"
#include "tovalin/properties/ReadOnlyPropertyKey.h"
#include "tovalin/properties/SubscriptionGroup.h"
#include "tovalin/runtime/Subscription.h"
#include "tovalin/tree/RoutedEvent.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Tovalin {

class ContentPresenter;
class FocusEventArgs;
class FocusManager;
class KeyboardEventArgs;
class PointerEventArgs;
class Popup;
class TextBlock;
class TextBox;
class Visual;
struct ComboBoxEditableState;

// A selecting items control that shows its selected item in a selection box
// and lists every item in a drop-down popup. Made editable, it takes typed
// text in a text box of its template, selects the item whose text equals it
// and writes the selected item's text back.
class ComboBox : public SelectingItemsControl {
public:
    ComboBox();
    ~ComboBox() override;

    static const StyledProperty<bool>& IsDropDownOpenProperty();
    static const StyledProperty<bool>& IsEditableProperty();
    static const StyledProperty<double>& MaxDropDownHeightProperty();
    // Read-only: the arranged width of the combo box, for the drop-down's content.
    static const StyledProperty<double>& DropDownContentWidthProperty();
    static const StyledProperty<std::string>& PlaceholderTextProperty();
    static const StyledProperty<std::string>& TextProperty();
    // Read-only: what the closed combo box shows; empty for an element.
    static const StyledProperty<ContentValue>& SelectionBoxItemProperty();
    static RoutedEvent<ComboBox, RoutedEventArgs>* DropDownOpenedEvent();
    static RoutedEvent<ComboBox, RoutedEventArgs>* DropDownClosedEvent();

    bool GetIsDropDownOpen() const;
    void SetIsDropDownOpen(bool value);
    bool GetIsEditable() const;
    void SetIsEditable(bool value);
    double GetMaxDropDownHeight() const;
    void SetMaxDropDownHeight(double value);
    double GetDropDownContentWidth() const;
    std::string GetPlaceholderText() const;
    void SetPlaceholderText(std::string value);
    std::string GetText() const;
    void SetText(std::string value);
    ContentValue GetSelectionBoxItem() const;

    // Current values, so that a binding on IsDropDownOpen stays in place.
    void OpenDropDown();
    void CloseDropDown();
    void ToggleDropDown();

    // Selects SelectedIndex + delta, clamped to the items; from no selection,
    // the last item for a negative delta, else the first. False without items.
    bool MoveSelection(int delta);
    // Selects the first item whose text equals Text, or clears the selection
    // when none does. Gives up, changing nothing, when the items, the
    // selection or Text change while item texts are read.
    bool SelectItemMatchingText();
    // The text type-ahead search would match for the item; false when it has none.
    bool GetItemText(const ContentValue& item, std::string& text) const;

    // Template parts, empty when the applied template has none.
    const std::shared_ptr<Popup>& GetPopupPart() const noexcept { return m_popup; }
    std::shared_ptr<TextBox> GetEditableTextBox() const noexcept;

    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;
    void VisitTemplatePartNames(const TemplatePartVisitor& visitor) const override;

protected:
    void ArrangeOverride(const Rect& finalRect) override;
    ControlThemeKey GetStyleKey() const override;
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override;
    void OnPseudoClassChanged(std::string_view name, bool isSet) override;
    void OnTemplateChanging() override;
    void OnApplyTemplate(TemplateAppliedEventArgs& args) override;

    std::shared_ptr<Panel> CreateItemsPanel() override;
    bool GetContainerTypeForItem(const ContentValue& item, std::uint64_t index, ContainerPolicy& policy) override;
    std::shared_ptr<Control> CreateContainerForItem(
        const ContentValue& item, std::uint64_t index, const ContainerPolicy& policy) override;
    void PrepareContainerForItem(Control& container, const ContentValue& item, std::uint64_t index) override;
    void OnItemsViewChanged() override;
    void OnSelectedItemRefreshed() override;
    void OnSelectionStateChanged() override;

private:
    static const ReadOnlyPropertyKey<double>& DropDownContentWidthPropertyKey();
    static const ReadOnlyPropertyKey<ContentValue>& SelectionBoxItemPropertyKey();
    static void RegisterClassHandlers();

    void OnPointerPressed(PointerEventArgs& args);
    void OnKeyDown(KeyboardEventArgs& args);
    bool HandleTextBoxKey(Key key);
    bool HandleOwnKey(Key key);
    void OnGotFocus(FocusEventArgs& args);
    void OnLostFocus(FocusEventArgs& args);

    ComboBoxEditableState& EnsureEditableState();
    bool IsInsideTextBox(const LogicalObject* element) const;
    void FocusEditableTextBox();
    FocusManager* GetHostFocusManager() const;
    bool DropDownHoldsFocus() const;
    void ReconcileSelectionWithText();
    void UpdateTextFromSelection();
    bool SelectIndexFromText(int index);
    bool ClearSelectionFromText();
    void SyncTextBox();
    void OnTextBoxTextChanged(const LogicalObject* changed);
    void UpdateSelectionBox();
    void UpdatePseudoClasses();
    void SyncPopup();
    void SetIsDropDownOpenFromPopup(bool open);
    void ReleasePopup();
    void RaiseDropDownEvent(bool open);

    std::shared_ptr<Popup> m_popup;
    SubscriptionGroup m_popupSubscriptions;
    Subscription m_selectionContentWatch;
    std::shared_ptr<ContentPresenter> m_selectionBoxPresenter;
    std::shared_ptr<TextBlock> m_placeholderBlock;
    std::unique_ptr<ComboBoxEditableState> m_editableState;
    bool m_syncingFromPopup = false;
};

} // namespace Tovalin
