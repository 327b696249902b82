/*
 * Draws InfoBadge as a small rounded fill whose colour follows the badge's severity. The template
 * is one Border around a ContentPresenter; a base rule gives the border the accent fill, and
 * conditional rules replace it for the other severities. Those conditions climb the logical tree
 * from the border to its badge to read the severity, so no pseudo-class or template binding
 * carries it.
 */
#include "tovalin/themes/fluent/FluentInfoBadgeTheme.h"

#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/library/content/InfoBadge.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleDependency.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/StyleSheet.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/styling/TrackedStyleCondition.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/themes/fluent/FluentSolidBrushes.h"
#include "tovalin/themes/fluent/FluentTemplateBinding.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"

#include <memory>
#include <typeinfo>

namespace Tovalin::Themes::Fluent {
namespace {

using BrushPtr = std::shared_ptr<Brush>;

void AddInfoBadgeResources(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    // One size serves as minimum width and height. With a corner radius of 8, half of 16, an empty
    // badge is a circle, and longer text stretches it into a pill.
    writer.Add<double>("InfoBadgeMinSize", 16.0);
    writer.Add<Thickness>("InfoBadgePadding", Thickness { 4, 0, 4, 0 });
    FluentSolidBrushRows brushes(writer, context.palette.Accent);
    // White in both themes, as the severity fills below are also the same in light and dark.
    brushes.Same("InfoBadgeForeground", 0xFFFFFFFF);
    // Fixed when the group is built: the accent of this theme build.
    brushes.Accent("InfoBadgeBackgroundAttention");
    // Informational is a fixed blue, while Attention follows the palette, so the two differ
    // wherever the accent is another colour.
    brushes.Same("InfoBadgeBackgroundInformational", 0xFF0078D4);
    brushes.Same("InfoBadgeBackgroundSuccess", 0xFF0F7B0F);
    brushes.Same("InfoBadgeBackgroundCaution", 0xFF9D5D00);
    brushes.Same("InfoBadgeBackgroundCritical", 0xFFC42B1C);
}

// The first badge above the element, the element itself not asked.
const InfoBadge* EnclosingInfoBadge(const Control& element)
{
    // Stops at the nearest badge, so with one badge inside another the inner one's severity counts
    // for its own parts.
    for (const LogicalObject* parent = element.GetLogicalParent(); parent != nullptr; parent = parent->GetLogicalParent()) {
        if (const auto* badge = dynamic_cast<const InfoBadge*>(parent))
            return badge;
    }
    return nullptr;
}

TrackedStyleCondition BadgeSeverityIs(InfoBadgeSeverity severity)
{
    // An element outside any badge gives false instead of failing. The dependency on Severity at
    // ancestor scope matters because the value read belongs to the badge, not to the element being
    // styled.
    return TrackedStyleCondition::Make(
        [severity](const Control& element) {
            const InfoBadge* badge = EnclosingInfoBadge(element);
            return badge != nullptr && badge->GetSeverity() == severity;
        },
        StyleDependency::Property(&InfoBadge::SeverityProperty(), StyleDependencyScope::LogicalAncestor));
}

void AddInfoBadgeStyles(ThemePackage& target)
{
    StyleSheet& sheet = target.GetStyles();
    // Returns a new selector on each call, so a condition added for one rule does not carry over
    // to the next.
    const auto root = [] { return Selector::OfType<Border>().Class("fluent-infobadge-root"); };
    // Attention has no row in the table below: this base fill is its colour, and also that of any
    // severity without a row. The radius must stay half of InfoBadgeMinSize for the round shape.
    sheet.AddRule(StyleRule(root())
            .AddResourceSetter<BrushPtr>(Border::BackgroundProperty(), FluentThemeResource("InfoBadgeBackgroundAttention"))
            .AddSetter<CornerRadius>(Border::CornerRadiusProperty(), CornerRadius { 8 }));
    const struct {
        InfoBadgeSeverity severity;
        const char* background;
    } severities[] = {
        { InfoBadgeSeverity::Informational, "InfoBadgeBackgroundInformational" },
        { InfoBadgeSeverity::Success, "InfoBadgeBackgroundSuccess" },
        { InfoBadgeSeverity::Caution, "InfoBadgeBackgroundCaution" },
        { InfoBadgeSeverity::Critical, "InfoBadgeBackgroundCritical" },
    };
    // A badge has one severity at a time, so the order of the rows is free, but all of them must
    // follow the base rule they override.
    for (const auto& row : severities) {
        sheet.AddRule(StyleRule(root().When(BadgeSeverityIs(row.severity)))
                .AddResourceSetter<BrushPtr>(Border::BackgroundProperty(), FluentThemeResource(row.background)));
    }
    sheet.AddRule(StyleRule(Selector::OfType<ContentPresenter>().Class("fluent-infobadge-presenter"))
            .AddResourceSetter<BrushPtr>(TextElement::ForegroundProperty(), FluentThemeResource("InfoBadgeForeground")));
    // Text blocks inside the badge are coloured directly as well, so a rule that sets a foreground
    // on text blocks in general does not leave them dark on the fill.
    sheet.AddRule(StyleRule(Selector::OfType<TextBlock>().DescendantOf<InfoBadge>())
            .AddResourceSetter<BrushPtr>(TextElement::ForegroundProperty(), FluentThemeResource("InfoBadgeForeground")));
}

std::shared_ptr<Visual> BuildInfoBadgeTemplate(InfoBadge&, TemplateBuildContext& context)
{
    auto root = std::make_shared<Border>();
    auto presenter = std::make_shared<ContentPresenter>();
    root->AddClass("fluent-infobadge-root");
    context.RegisterPart("PART_Root", root);
    presenter->AddClass("fluent-infobadge-presenter");
    context.RegisterPart("PART_ContentPresenter", presenter);
    BindPresenterToContent(context, presenter);
    root->SetChild(presenter);
    return root;
}

std::shared_ptr<ControlTheme> MakeInfoBadgeTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(InfoBadge));
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const InfoBadge*>(&control) != nullptr; });
    // Width and height read the same key, which keeps the smallest badge as wide as it is high.
    theme->AddResourceSetter<double>(Control::MinWidthProperty(), FluentThemeResource("InfoBadgeMinSize"));
    theme->AddResourceSetter<double>(Control::MinHeightProperty(), FluentThemeResource("InfoBadgeMinSize"));
    // Centres short text, such as one digit, within the minimum size.
    theme->AddSetter<HorizontalContentAlignment>(
        ContentControl::HorizontalContentAlignmentProperty(), HorizontalContentAlignment::Center);
    theme->AddSetter<VerticalContentAlignment>(
        ContentControl::VerticalContentAlignmentProperty(), VerticalContentAlignment::Center);
    theme->AddResourceSetter<Thickness>(TemplatedControl::PaddingProperty(), FluentThemeResource("InfoBadgePadding"));
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<InfoBadge>::Create(&BuildInfoBadgeTemplate));
    return theme;
}

} // namespace

// Puts the brushes, the rules and the type-keyed control theme into one package, where the rules
// and the theme find their resources by key.
void RegisterInfoBadgeThemes(const FluentThemeBuildContext& context)
{
    AddInfoBadgeResources(context);
    AddInfoBadgeStyles(context.target);
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(InfoBadge)), MakeInfoBadgeTheme());
}

} // namespace Tovalin::Themes::Fluent
