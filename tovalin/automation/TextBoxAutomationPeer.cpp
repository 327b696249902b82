#include "tovalin/automation/TextBoxAutomationPeer.h"

#include "tovalin/text/TextBox.h"

#include <stdexcept>
#include <utility>

namespace Tovalin {

TextBoxAutomationPeer::TextBoxAutomationPeer(TextBox& owner) noexcept
    : ControlAutomationPeer(owner)
{
}

TextBox& TextBoxAutomationPeer::RequireOwner() const
{
    Control* owner = TryGetOwner();
    if (owner == nullptr)
        throw std::runtime_error("The automation element is no longer available.");
    return static_cast<TextBox&>(*owner);
}

bool TextBoxAutomationPeer::IsReadOnly() const { return RequireOwner().IsReadOnly(); }

std::string TextBoxAutomationPeer::GetValue() const { return RequireOwner().Text(); }

void TextBoxAutomationPeer::SetValue(std::string text)
{
    TextBox& box = RequireOwner();
    if (!box.ComputeIsEffectivelyEnabled() || box.IsReadOnly())
        throw std::runtime_error("The automation element is not enabled.");
    box.SetText(std::move(text));
}

} // namespace Tovalin
