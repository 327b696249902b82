#pragma once

#include "tovalin/properties/ContentValue.h"
#include "tovalin/properties/StyledProperty.h"
#include "tovalin/styling/Selector.h"

#include <memory>
#include <string>

namespace Tovalin {
class Border;
class StyleSheet;
class StyleRule;
class TemplateBuildContext;
} // namespace Tovalin

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The command-bar button's look: a 68 x 64 tile (48 x 48 compact) with a
// 20 x 20 icon over a small label, transparent at rest, with subtle fills
// under the pointer, pressed and while its flyout is open.
void RegisterCommandBarButtonThemes(const FluentThemeBuildContext& context);

// The style classes that tell the parts of one command-bar tile family apart.
struct CommandBarTileClasses {
    const char* root;
    const char* icon;
    const char* label;
};

// The tile both command-bar button families build: a stretched root border
// ("PART_Root") holding a centred column of the icon presenter
// ("PART_IconPresenter", Content from the icon property) and the label
// ("PART_LabelTextBlock", Text from the label property).
std::shared_ptr<Border> BuildCommandBarTile(TemplateBuildContext& context, const CommandBarTileClasses& classes,
    const StyledProperty<ContentValue>& icon, const StyledProperty<std::string>& label);

// Width and minimum height of a tile selected by `tile`, and the compact
// sizes while the tile's own IsCompact is true.
void AddCommandBarTileSizeRules(StyleSheet& sheet, const Selector& tile, const StyledProperty<bool>& isCompact);

// The transparent root border of a tile with the given class.
StyleRule MakeCommandBarTileRootRule(const char* rootClass);

// One brush resource for the text foreground (which icon elements share) of
// the elements the selector picks.
StyleRule MakeCommandBarTileForegroundRule(Selector selector, const char* brushKey);

} // namespace Tovalin::Themes::Fluent
