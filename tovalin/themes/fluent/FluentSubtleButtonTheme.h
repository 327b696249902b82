#pragma once

#include <memory>
#include <string>

namespace Tovalin {
class IControlTemplate;
}

namespace Tovalin::Themes::Fluent {

// The subtle button's template: a Border named "PART_Root", given the class
// when it is not empty, around the bound "PART_ContentPresenter". Its text
// inherits the button's foreground only where no theme-wide text rule
// speaks; with `textFollowsPresenter` the presenter's text and icons take
// the presenter's foreground, for themes whose states recolour their text.
std::shared_ptr<IControlTemplate> MakeSubtleButtonTemplate(std::string rootClass, bool textFollowsPresenter = false);

} // namespace Tovalin::Themes::Fluent
