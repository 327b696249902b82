/*
 * Builds the command bar's template and theme. Registration writes the minimum height and padding
 * as resources and adds the theme under the bar's type; the theme in turn carries the template
 * function, which builds a fresh element tree for a bar. In that tree a border holds a two-column
 * grid, with an empty row for the commands on the left and the overflow button on the right. The
 * registered part names and the template bindings are what tie these elements back to the bar.
 */
#include "tovalin/themes/fluent/FluentCommandBarTheme.h"

#include "tovalin/controls/Border.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/library/buttons/CommandBarButton.h"
#include "tovalin/library/content/CommandBar.h"
#include "tovalin/rendering/PathGeometry.h"
#include "tovalin/rendering/PathIcon.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"

#include <memory>
#include <typeinfo>

namespace Tovalin::Themes::Fluent {
namespace {

std::shared_ptr<ControlTheme> MakeCommandBarThemeBase()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(CommandBar));
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const CommandBar*>(&control) != nullptr; });
    return theme;
}

// Three 2 x 2 squares in the middle band of a 16 x 12 field.
std::shared_ptr<PathIcon> MakeOverflowGlyphIcon()
{
    auto icon = std::make_shared<PathIcon>();
    // The squares span x 2 to 4, 7 to 9 and 12 to 14, so the gaps are 3 and the sides 2; y 5 to 7
    // leaves 5 above and below. The field is passed along because the squares alone cover just 12
    // x 2 of it.
    icon->SetData(std::make_shared<PathGeometry>(
        PathGeometry::ParseSvg("M 2 5 L 4 5 L 4 7 L 2 7 Z M 7 5 L 9 5 L 9 7 L 7 7 Z M 12 5 L 14 5 L 14 7 L 12 7 Z",
            Rect { 0, 0, 16, 12 })));
    return icon;
}

// The overflow button takes the command-bar button theme; while compact, its
// compact width beats the width bound here.
std::shared_ptr<Visual> BuildCommandBarTemplate(CommandBar&, TemplateBuildContext& context)
{
    auto root = std::make_shared<Border>();
    root->AddClass("fluent-commandbar-root");
    root->SetResourceReference(
        Border::BackgroundProperty(), FluentThemeResource("ControlFillColorTransparentBrush"), ValueSource::Local);
    root->SetHorizontalAlignment(HorizontalAlignment::Stretch);
    root->SetVerticalAlignment(VerticalAlignment::Stretch);

    auto grid = std::make_shared<Grid>();
    // The button's column takes what the button needs and the star column gets the rest: with 400
    // to share and a button 48 wide, the commands have 352.
    grid->AddColumnDefinition(GridDefinition(GridLength::Star(1)));
    grid->AddColumnDefinition(GridDefinition(GridLength::Auto()));
    // Keeps a row of commands too long for its column from painting outside the grid.
    grid->SetIsClipToBoundsEnabled(true);
    grid->SetVerticalAlignment(VerticalAlignment::Center);

    auto host = std::make_shared<StackPanel>();
    host->SetOrientation(Orientation::Horizontal);
    host->SetHorizontalAlignment(HorizontalAlignment::Left);
    host->SetVerticalAlignment(VerticalAlignment::Center);
    // The row is left empty here; the part name is how it can be found and filled later.
    context.RegisterPart("PART_PrimaryCommandsHost", host);

    auto overflow = std::make_shared<CommandBarButton>();
    overflow->SetIsCompact(true);
    // Drops the lower bound, since a minimum above the width bound below would win over it.
    overflow->SetMinWidth(0);
    overflow->SetIcon(ContentValue(std::static_pointer_cast<Visual>(MakeOverflowGlyphIcon())));
    overflow->SetLabel("More");
    context.RegisterPart("PART_OverflowButton", overflow);
    context.AddTemplateBinding(CommandBar::OverflowButtonWidthProperty(), overflow, Control::WidthProperty());
    Grid::SetColumn(*overflow, 1);

    context.AddTemplateBinding(TemplatedControl::PaddingProperty(), root, Border::PaddingProperty());

    grid->AddChild(host);
    grid->AddChild(overflow);
    root->SetChild(grid);
    return root;
}

std::shared_ptr<ControlTheme> MakeCommandBarTheme()
{
    std::shared_ptr<ControlTheme> theme = MakeCommandBarThemeBase();
    // A minimum and not a fixed height, so taller content can still make the bar grow.
    theme->AddResourceSetter<double>(Control::MinHeightProperty(), FluentThemeResource("CommandBarMinHeight"));
    theme->AddResourceSetter<Thickness>(TemplatedControl::PaddingProperty(), FluentThemeResource("CommandBarPadding"));
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<CommandBar>::Create(&BuildCommandBarTemplate));
    return theme;
}

} // namespace

void RegisterCommandBarThemes(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    writer.Add<double>("CommandBarMinHeight", 64.0);
    writer.AddThemed<Thickness>("CommandBarPadding", Thickness { 4, 0, 0, 0 }, Thickness { 4, 0, 0, 0 });
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(CommandBar)), MakeCommandBarTheme());
}

} // namespace Tovalin::Themes::Fluent
