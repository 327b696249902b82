#pragma once

#include "tovalin/controls/ScrollBarVisibility.h"
#include "tovalin/controls/TemplatedControl.h"
#include "tovalin/text/TextFormattingTypes.h"

#include <memory>

namespace Tovalin {

class Brush;

// A multi-line plain-text editor; its template shows a PlainTextPresenter in a
// scroll viewer that follows the two scroll-bar properties.
class PlainTextEditor : public TemplatedControl {
public:
    PlainTextEditor();
    ~PlainTextEditor() override;

    static const StyledProperty<std::shared_ptr<Brush>>& CaretBrushProperty();
    static const StyledProperty<std::shared_ptr<Brush>>& SelectionBackgroundProperty();
    static const StyledProperty<TextWrapping>& TextWrappingProperty();
    // Reads Disabled while TextWrapping is Wrap: wrapped lines never overflow sideways.
    static const StyledProperty<ScrollBarVisibility>& HorizontalScrollBarVisibilityProperty();
    static const StyledProperty<ScrollBarVisibility>& VerticalScrollBarVisibilityProperty();

protected:
    ControlThemeKey GetStyleKey() const override;
};

} // namespace Tovalin
