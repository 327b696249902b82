#pragma once

#include "tovalin/properties/ContentValue.h"
#include "tovalin/controls/TemplatedControl.h"

#include <string>

namespace Tovalin {

// A text box with a drop-down of suggestions and a message shown when none
// matches. The theme's template supplies the text box, the drop-down and
// the message presenter and binds them to these properties.
class AutoCompleteBox : public TemplatedControl {
public:
    AutoCompleteBox();
    ~AutoCompleteBox() override;

    static const StyledProperty<std::string>& TextProperty();
    static const StyledProperty<std::string>& PlaceholderTextProperty();
    static const StyledProperty<ContentValue>& NoResultsContentProperty();
    // A negative height becomes 0; NaN is kept.
    static const StyledProperty<double>& MaxDropDownHeightProperty();
    // Read-only; NaN until the drop-down has a width of its own.
    static const StyledProperty<double>& DropDownContentWidthProperty();

    std::string GetText() const;
    void SetText(std::string value);
    std::string GetPlaceholderText() const;
    void SetPlaceholderText(std::string value);
    ContentValue GetNoResultsContent() const;
    void SetNoResultsContent(ContentValue value);
    double GetMaxDropDownHeight() const;
    void SetMaxDropDownHeight(double value);
    double GetDropDownContentWidth() const;

protected:
    ControlThemeKey GetStyleKey() const override;
};

} // namespace Tovalin
