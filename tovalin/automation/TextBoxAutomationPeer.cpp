#include "tovalin/automation/TextBoxAutomationPeer.h"

#include "tovalin/automation/AutomationElementExceptions.h"
#include "tovalin/text/TextBox.h"

#include <utility>

namespace Tovalin {

TextBoxAutomationPeer::TextBoxAutomationPeer(TextBox& owner) : ControlAutomationPeer(owner) {}

TextBox& TextBoxAutomationPeer::RequireTextBox() const { return static_cast<TextBox&>(RequireOwner()); }

bool TextBoxAutomationPeer::IsReadOnly() const { return RequireTextBox().IsReadOnly(); }

std::string TextBoxAutomationPeer::GetValue() const { return RequireTextBox().Text(); }

void TextBoxAutomationPeer::SetValue(std::string text)
{
    TextBox& box = RequireTextBox();
    if (!box.ComputeIsEffectivelyEnabled() || box.IsReadOnly())
        throw AutomationElementNotEnabledException();
    box.SetText(std::move(text));
}

} // namespace Tovalin
