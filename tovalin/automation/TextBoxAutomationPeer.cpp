#include "tovalin/automation/TextBoxAutomationPeer.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"
#include "tovalin/text/TextBox.h"
#include "tovalin/text/TextEditingHelpers.h"

#include <cstdint>
#include <stdexcept>
#include <utility>

namespace Tovalin {

namespace {

// Whether a text has more characters (caret stops) than a box's MaxLength.
// Most texts are decided by their code points alone: never fewer than the
// characters they make.
bool TextBoxAutomationExceeds(const std::string& text, std::int32_t maxLength)
{
    std::uint64_t points = 0;
    for (const char byte : text)
        if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80)
            ++points;
    if (points <= static_cast<std::uint64_t>(maxLength))
        return false;
    std::string kept = text;
    TruncateToCaretStops(kept, static_cast<std::uint64_t>(maxLength));
    return kept.size() < text.size();
}

} // namespace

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
    // Typing stops at MaxLength; a client's whole new text beyond it is
    // refused rather than cut, so that it is never told it set what it did not.
    const std::int32_t maxLength = box.GetValue<std::int32_t>(TextBox::MaxLengthProperty());
    if (maxLength > 0 && TextBoxAutomationExceeds(text, maxLength))
        throw std::length_error("The automation text value is longer than the text box takes.");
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
