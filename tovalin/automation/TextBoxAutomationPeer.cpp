#include "tovalin/automation/TextBoxAutomationPeer.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"
#include "tovalin/text/TextBox.h"

#include <stdexcept>
#include <utility>

namespace Tovalin {

TextBoxAutomationPeer::TextBoxAutomationPeer(TextBox& owner) : RoleAutomationPeer(owner, AutomationControlType::Edit, "TextBox") {}

TextBox& TextBoxAutomationPeer::RequireTextBox() const { return static_cast<TextBox&>(RequireOwner()); }

bool TextBoxAutomationPeer::IsReadOnly() const { return RequireTextBox().IsReadOnly(); }

std::string TextBoxAutomationPeer::GetValue() const { return RequireTextBox().Text(); }

void TextBoxAutomationPeer::SetValue(std::string text)
{
    TextBox& box = RequireTextBox();
    ThrowIfNotEnabled();
    if (box.IsReadOnly())
        throw std::logic_error("The automation text value is read-only.");
    box.SetText(std::move(text));
}

const ITextDocumentView* TextBoxAutomationPeer::GetDocumentView() const { return &RequireTextBox(); }

IEditableTextDocumentView* TextBoxAutomationPeer::GetEditableDocumentView() { return &RequireTextBox(); }

void TextBoxAutomationPeer::OnOwnerPropertyChanged(const PropertyChangedEventArgs& args)
{
    RoleAutomationPeer::OnOwnerPropertyChanged(args);
    const PropertyBase* property = args.property;
    if (property == &TextBox::TextProperty())
        RaisePropertyChangedEvent(AutomationPropertyId::ValueValue, args.oldValue, args.newValue);
    else if (property == &TextBox::CaretIndexProperty() || property == &TextBox::SelectionStartProperty()
        || property == &TextBox::SelectionEndProperty())
        RaisePropertyChangedEvent(AutomationPropertyId::TextSelection, args.oldValue, args.newValue);
    else if (property == &TextBox::IsReadOnlyProperty())
        RaisePropertyChangedEvent(AutomationPropertyId::ValueIsReadOnly, args.oldValue, args.newValue);
}

std::shared_ptr<AutomationPeer> CreateTextBoxAutomationPeer(TextBox& owner)
{
    return std::make_shared<TextBoxAutomationPeer>(owner);
}

} // namespace Tovalin
