/*
 * Gives GridSplitter its Fluent look by filling the context's theme package with brushes, style
 * rules and a control theme. The three parts meet through strings: the rules name brushes by
 * resource key, and they match the template's Border by the class "fluent-gridsplitter-root".
 * Renaming a key or class in one place alone therefore breaks the link without a compile error.
 */
#include "tovalin/themes/fluent/FluentGridSplitterTheme.h"

#include "tovalin/controls/Border.h"
#include "tovalin/library/content/GridSplitter.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/StyleSheet.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/FluentSolidBrushes.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"

#include <memory>
#include <typeinfo>

namespace Tovalin::Themes::Fluent {
namespace {

void AddGridSplitterResources(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    FluentSolidBrushRows brushes(writer, context.palette.Accent);
    // Colours are alpha first, light theme before dark. Under the pointer, 0x19 is 25 of 255,
    // about 10% black, and 0x23 about 14% white; at rest the alpha is zero in both.
    brushes.Themed("GridSplitterBackground", 0x00000000, 0x00000000);
    brushes.Themed("GridSplitterBackgroundPointerOver", 0x19000000, 0x23FFFFFF);
    brushes.Themed("GridSplitterBackgroundPressed", 0x33000000, 0x37FFFFFF);
}

void AddGridSplitterStyles(ThemePackage& target)
{
    StyleSheet& sheet = target.GetStyles();
    const struct {
        const char* pseudoClass;
        const char* background;
    } rows[] = {
        { nullptr, "GridSplitterBackground" },
        { "pointerover", "GridSplitterBackgroundPointerOver" },
        { "pressed", "GridSplitterBackgroundPressed" },
    };
    // The row without a pseudo-class makes the base rule. Pressed comes after pointerover because
    // both can hold at once and the later rule then wins.
    for (const auto& row : rows) {
        Selector selector = Selector::OfType<Border>().Class("fluent-gridsplitter-root");
        if (row.pseudoClass != nullptr)
            selector.PseudoClass(row.pseudoClass);
        sheet.AddRule(StyleRule(std::move(selector))
                .AddResourceSetter<std::shared_ptr<Brush>>(Border::BackgroundProperty(), FluentThemeResource(row.background)));
    }
}

std::shared_ptr<Visual> BuildGridSplitterTemplate(GridSplitter&, TemplateBuildContext& context)
{
    auto root = std::make_shared<Border>();
    root->AddClass("fluent-gridsplitter-root");
    // The drag preview moves only the drawn strip, through its render transform.
    context.AddTemplateBinding(GridSplitter::PreviewTransformProperty(), root, Visual::RenderTransformProperty());
    context.RegisterPart("PART_Root", root);
    return root;
}

std::shared_ptr<ControlTheme> MakeGridSplitterTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(GridSplitter));
    // The cast also accepts classes derived from GridSplitter, which a comparison with the exact
    // type would turn away.
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const GridSplitter*>(&control) != nullptr; });
    // Both minimums are set, so the strip keeps a thickness of 4 whether it lies between columns
    // or rows.
    theme->AddSetter<double>(Control::MinWidthProperty(), 4.0);
    theme->AddSetter<double>(Control::MinHeightProperty(), 4.0);
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<GridSplitter>::Create(&BuildGridSplitterTemplate));
    return theme;
}

} // namespace

void RegisterGridSplitterThemes(const FluentThemeBuildContext& context)
{
    AddGridSplitterResources(context);
    AddGridSplitterStyles(context.target);
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(GridSplitter)), MakeGridSplitterTheme());
}

} // namespace Tovalin::Themes::Fluent
