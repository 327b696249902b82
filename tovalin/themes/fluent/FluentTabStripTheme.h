#pragma once

#include <memory>

namespace Tovalin {
class Button;
class Grid;
class ItemsPresenter;
class Path;
class ScrollViewer;
class TemplateBuildContext;
} // namespace Tovalin

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The strip of tab headers that the tab strip, tab control and tab view
// templates share: a scroll viewer of the tabs between two scroll buttons.
struct TabStripHeaderParts {
    std::shared_ptr<Grid> headerGrid;
    std::shared_ptr<ScrollViewer> scrollViewer;
    std::shared_ptr<ItemsPresenter> itemsPresenter;
    std::shared_ptr<Button> decreaseButton;
    std::shared_ptr<Button> increaseButton;
};

// Builds the header and registers its four parts with the context; the tab
// panel's spacing follows the templated items control's.
TabStripHeaderParts BuildTabStripHeader(TemplateBuildContext& context);

// A hidden icon button that scrolls the strip a line left (decrease) or right.
std::shared_ptr<Button> CreateTabStripScrollButton(bool increase);
// The chevron of a scroll button, pointing the way it scrolls.
std::shared_ptr<Path> CreateTabStripScrollGlyph(bool increase);

// The tab strip family: its resources and its control theme under the TabStrip type key.
void RegisterTabStripTheme(const FluentThemeBuildContext& context);

} // namespace Tovalin::Themes::Fluent
