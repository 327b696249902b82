#pragma once

#include "tovalin/automation/IAutomationProvider.h"

namespace Tovalin {

class ITextDocumentView;
class IEditableTextDocumentView;

// The text pattern: the control's document, read through its text view.
class ITextProvider : public virtual IAutomationProvider {
public:
    virtual bool IsReadOnly() const = 0;
    virtual const ITextDocumentView* GetDocumentView() const = 0;
    // The same object as GetDocumentView, seen as editable.
    virtual IEditableTextDocumentView* GetEditableDocumentView() = 0;
};

} // namespace Tovalin
