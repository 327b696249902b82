#pragma once

#include "tovalin/styling/Selector.h"

#include <memory>

namespace Tovalin {
class Border;
class ControlTheme;
class StyleRule;
class TemplateBuildContext;
} // namespace Tovalin

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The split button's look: one button face split into the content and a
// 32-wide chevron half, with a thin divider between them. The face follows
// the control's state as a whole; the two halves only take input.
void RegisterSplitButtonThemes(const FluentThemeBuildContext& context);

// The style classes that tell the parts of one split face family apart.
struct SplitButtonClasses {
    const char* root;
    const char* primary;
    const char* divider;
    const char* secondary;
    const char* glyph;
};

// The face both split families build: the root border ("PART_Root") around
// the primary half ("PART_PrimaryButton") under the unhittable content, the
// divider and the chevron half ("PART_SecondaryButton").
std::shared_ptr<Border> BuildSplitButtonFace(TemplateBuildContext& context, const SplitButtonClasses& classes);

// A bare theme for one half: no background, border or padding, so the face
// alone shows the state. A new theme on every call.
std::shared_ptr<ControlTheme> MakeSplitButtonHalfTheme();

// The face's brushes from the Button family's keys.
StyleRule MakeSplitButtonFaceRule(Selector selector, const char* background, const char* border);

// The face's resting look, the divider's line and the chevron's stroke,
// which both families share; the state rules lie between them.
StyleRule MakeSplitButtonRestRule(const char* rootClass);
StyleRule MakeSplitButtonDividerRule(const char* dividerClass);
StyleRule MakeSplitButtonGlyphRule(const char* glyphClass);

} // namespace Tovalin::Themes::Fluent
