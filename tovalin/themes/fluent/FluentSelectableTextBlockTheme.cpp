/*
 * Registers a theme for selectable text that sets a single property, the selection background, and
 * leaves the rest of the control at its own defaults.
 */
#include "tovalin/themes/fluent/FluentSelectableTextBlockTheme.h"

#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/text/SelectableTextBlock.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"
#include "tovalin/tree/Brush.h"

#include <memory>
#include <typeinfo>

namespace Tovalin::Themes::Fluent {
namespace {

std::shared_ptr<ControlTheme> MakeSelectableTextBlockThemeBase()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(SelectableTextBlock));
    // The dynamic_cast lets classes derived from SelectableTextBlock pass the test too, while the
    // target type above names the exact class.
    theme->SetTargetTest(
        [](const Control& control) { return dynamic_cast<const SelectableTextBlock*>(&control) != nullptr; });
    return theme;
}

std::shared_ptr<ControlTheme> MakeSelectableTextBlockTheme()
{
    std::shared_ptr<ControlTheme> theme = MakeSelectableTextBlockThemeBase();
    // The brush lives with the text inputs, so both highlight alike and
    // follow the variant together.
    theme->AddResourceSetter<std::shared_ptr<Brush>>(SelectableTextBlock::SelectionBackgroundProperty(),
        FluentThemeResource("TextControlSelectionHighlightColor"));
    return theme;
}

} // namespace

void RegisterSelectableTextBlockThemes(const FluentThemeBuildContext& context)
{
    // The theme carries just the key of the highlight brush, which this code does not write. The
    // text input resources have to provide that key, or the lookup finds no brush.
    context.target.GetResources().AddControlTheme(
        ResourceKey<>::ForType(typeid(SelectableTextBlock)), MakeSelectableTextBlockTheme());
}

} // namespace Tovalin::Themes::Fluent
