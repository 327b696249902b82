#pragma once

#include <memory>

namespace Tovalin {
class Path;
}

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The button face with the content on the left and a chevron at the right edge.
void RegisterDropDownButtonThemes(const FluentThemeBuildContext& context);

// The 12 by 12 downward chevron, stroked 1.5 wide; its stroke brush comes
// from the rules of the family that shows it.
std::shared_ptr<Path> MakeDropDownGlyph();

} // namespace Tovalin::Themes::Fluent
