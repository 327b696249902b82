#pragma once

#include "tovalin/automation/ITextProvider.h"
#include "tovalin/automation/IValueProvider.h"
#include "tovalin/automation/RoleAutomationPeer.h"

#include <string>

namespace Tovalin {

class TextBox;

// An edit control: its text is both the value and the document of the text
// pattern, which reads the box itself as a text document view.
class TextBoxAutomationPeer final : public RoleAutomationPeer, public IValueProvider, public ITextProvider {
public:
    explicit TextBoxAutomationPeer(TextBox& owner);

    bool IsReadOnly() const override;
    std::string GetValue() const override;
    // Throws AutomationElementNotEnabledException for a disabled box,
    // std::logic_error for a read-only one and std::length_error for a text
    // of more characters than its MaxLength.
    void SetValue(std::string text) override;
    const ITextDocumentView* GetDocumentView() const override;
    IEditableTextDocumentView* GetEditableDocumentView() override;

protected:
    void OnOwnerPropertyChanged(const PropertyChangedEventArgs& args) override;

private:
    TextBox& RequireTextBox() const;
};

} // namespace Tovalin
