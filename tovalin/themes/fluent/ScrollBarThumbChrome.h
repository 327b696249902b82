#pragma once

#include "tovalin/controls/Border.h"

#include <string_view>

namespace Tovalin::Themes::Fluent {

// A scroll-bar thumb's look: a rounded bar inset from its bounds, thick while
// the bar is expanded, a thin line at the outer edge while it is compact, and
// nothing while the bar shows no indicator. The scroll bar copies those
// states onto it; the theme's rules choose its brushes. It never draws a child.
class ScrollBarThumbChrome : public Border {
public:
    ScrollBarThumbChrome();
    ~ScrollBarThumbChrome() override;

    void Render(DrawingContext& context) override;

protected:
    void OnPseudoClassChanged(std::string_view name, bool isSet) override;

private:
    // Horizontal only as the thumb of a horizontal bar; anything else is drawn upright.
    bool IsHorizontal() const;
};

} // namespace Tovalin::Themes::Fluent
