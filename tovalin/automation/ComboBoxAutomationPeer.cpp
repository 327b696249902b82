/*
 * Adds two patterns to the selection peer of a combo box: expand/collapse for the drop-down and a
 * text value. The value comes from the typed text when the box is editable and from the selected
 * item otherwise, so several owner properties can alter it. The peer therefore remembers the last
 * text it reported, and each relevant change recomputes the text and raises an event when it
 * differs.
 */
#include "tovalin/automation/ComboBoxAutomationPeer.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/automation/AutomationPropertyId.h"
#include "tovalin/automation/AutomationValue.h"
#include "tovalin/text/AccessText.h"
#include "tovalin/library/items/ComboBox.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"

#include <stdexcept>
#include <utility>

namespace Tovalin {
namespace {

// An empty box, or one without a bool, counts as closed.
ValueBox ComboBoxPeerStateValueIn(const ValueBox& box)
{
    const bool* open = box.TryUnbox<bool>();
    return AutomationValue::FromExpandCollapseState(static_cast<std::int32_t>(
        open != nullptr && *open ? ExpandCollapseState::Expanded : ExpandCollapseState::Collapsed));
}

// Turns "editable" into "read-only", so the sense is inverted: true gives false, and a box without
// a bool gives true.
ValueBox ComboBoxPeerReadOnlyValueIn(const ValueBox& editableBox)
{
    const bool* editable = editableBox.TryUnbox<bool>();
    return AutomationValue::FromBool(editable == nullptr || !*editable);
}

} // namespace

ComboBoxAutomationPeer::ComboBoxAutomationPeer(ComboBox& owner)
    : SelectingAutomationPeer(owner, AutomationControlType::ComboBox, "ComboBox")
{
    // Sets the baseline for the first comparison in RefreshReportedValue; without it the first
    // event would carry an empty old value.
    m_reportedValue = ComputeValueText();
}

// The cast holds because the constructor accepts nothing but a ComboBox as owner.
ComboBox& ComboBoxAutomationPeer::RequireComboBox() const { return static_cast<ComboBox&>(RequireOwner()); }

ExpandCollapseState ComboBoxAutomationPeer::GetExpandCollapseState() const
{
    return RequireComboBox().GetIsDropDownOpen() ? ExpandCollapseState::Expanded : ExpandCollapseState::Collapsed;
}

void ComboBoxAutomationPeer::Expand()
{
    ComboBox& comboBox = RequireComboBox();
    ThrowIfNotEnabled();
    comboBox.SetIsDropDownOpen(true);
}

void ComboBoxAutomationPeer::Collapse()
{
    ComboBox& comboBox = RequireComboBox();
    ThrowIfNotEnabled();
    comboBox.SetIsDropDownOpen(false);
}

bool ComboBoxAutomationPeer::IsReadOnly() const { return !RequireComboBox().GetIsEditable(); }

std::string ComboBoxAutomationPeer::GetValue() const { return ComputeValueText(); }

void ComboBoxAutomationPeer::SetValue(std::string value)
{
    ComboBox& comboBox = RequireComboBox();
    ThrowIfNotEnabled();
    if (!comboBox.GetIsEditable())
        throw std::logic_error("The automation combo box value is read-only.");
    comboBox.SetText(std::move(value));
}

// Without editing, the value is what the selected item is called: its
// container's name, else the item itself as text or as a control's name.
std::string ComboBoxAutomationPeer::ComputeValueText() const
{
    ComboBox& comboBox = RequireComboBox();
    if (comboBox.GetIsEditable())
        return comboBox.GetText();
    if (const int index = comboBox.GetSelectedIndex(); index >= 0) {
        // An index may have no container, and a container may have a blank name; both cases fall
        // through to the item itself.
        if (const std::shared_ptr<Control> container = comboBox.ContainerFromIndex(static_cast<std::uint64_t>(index))) {
            std::string name = container->GetAutomationPeer()->GetName();
            if (!name.empty())
                return name;
        }
    }
    const ContentValue item = comboBox.GetSelectedItem();
    // Text items lose their access key markers, so the value reads as it is spoken rather than as
    // it was written.
    if (const std::string* text = item.GetData().TryUnbox<std::string>())
        return AccessText::StripAccessKeyMarkers(*text);
    if (auto* control = dynamic_cast<Control*>(item.GetElement().get()))
        return control->GetAutomationPeer()->GetName();
    return std::string();
}

void ComboBoxAutomationPeer::RefreshReportedValue()
{
    std::string value = ComputeValueText();
    if (value == m_reportedValue)
        return;
    // The new text is stored before the event goes out, so a listener that causes another refresh
    // compares against the current value and not the old one.
    std::string old = std::exchange(m_reportedValue, value);
    RaisePropertyChangedEvent(
        AutomationPropertyId::ValueValue, AutomationValue::FromString(std::move(old)), AutomationValue::FromString(std::move(value)));
}

void ComboBoxAutomationPeer::OnOwnerPropertyChanged(const PropertyChangedEventArgs& args)
{
    SelectingAutomationPeer::OnOwnerPropertyChanged(args);
    const PropertyBase* property = args.property;
    if (property == &ComboBox::IsDropDownOpenProperty()) {
        RaisePropertyChangedEvent(AutomationPropertyId::ExpandCollapseState, ComboBoxPeerStateValueIn(args.oldValue),
            ComboBoxPeerStateValueIn(args.newValue));
    } else if (property == &ComboBox::IsEditableProperty()) {
        RaisePropertyChangedEvent(AutomationPropertyId::ValueIsReadOnly, ComboBoxPeerReadOnlyValueIn(args.oldValue),
            ComboBoxPeerReadOnlyValueIn(args.newValue));
        // Switching the mode changes where the value comes from, so the text can differ though
        // neither Text nor the selection changed.
        RefreshReportedValue();
    } else if (property == &ComboBox::TextProperty()) {
        // Text is the value in editable mode only; in the other mode the selection branch below
        // does the refreshing.
        if (RequireComboBox().GetIsEditable())
            RefreshReportedValue();
    } else if (property == &SelectingItemsControl::SelectionRequestProperty()
        || property == &SelectingItemsControl::SelectedItemProperty()) {
        if (!RequireComboBox().GetIsEditable())
            RefreshReportedValue();
    }
}

std::shared_ptr<AutomationPeer> CreateComboBoxAutomationPeer(ComboBox& owner)
{
    return std::make_shared<ComboBoxAutomationPeer>(owner);
}

} // namespace Tovalin
