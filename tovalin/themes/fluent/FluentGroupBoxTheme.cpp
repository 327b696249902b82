/*
 * Builds the Fluent look of GroupBox: margins and brushes go into the resources, style rules
 * colour the parts, and a control theme carries the template and default alignments. The template
 * stacks a frame and a header host in one panel, and the header seems to interrupt the frame's
 * outline because its host paints the frame's own background over the line. That effect rests on
 * the margins, the opaque fill and the child order together, so change them with each other in
 * mind.
 */
#include "tovalin/themes/fluent/FluentGroupBoxTheme.h"

#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Panel.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/library/content/GroupBox.h"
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

using BrushPtr = std::shared_ptr<Brush>;

void AddGroupBoxResources(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    // The frame starts 10 below the panel's top while the header host has no top margin, so the
    // outline runs behind the header. Header text begins 12 + 4 = 16 from the left edge.
    writer.Add<Thickness>("GroupBoxFrameMargin", Thickness { 0, 10, 0, 0 });
    // The top padding of 26 is larger than the other sides to keep the content clear of the
    // header's lower part, which hangs into the frame.
    writer.Add<Thickness>("GroupBoxPadding", Thickness { 24, 26, 16, 16 });
    writer.Add<Thickness>("GroupBoxHeaderHostMargin", Thickness { 12, 0, 0, 0 });
    writer.Add<Thickness>("GroupBoxHeaderPadding", Thickness { 4, 0, 4, 0 });
    FluentSolidBrushRows brushes(writer, context.palette.Accent);
    // Both fills have full alpha, and they need it: a translucent brush on the header host would
    // let the frame line show through behind the header text.
    brushes.Themed("GroupBoxBackground", 0xFFFFFFFF, 0xFF2C2C2C);
    brushes.Themed("GroupBoxBorderBrush", 0x0F000000, 0x12FFFFFF);
    brushes.Themed("GroupBoxForeground", 0xFF1B1B1B, 0xFFFFFFFF);
}

void AddGroupBoxStyles(ThemePackage& target)
{
    StyleSheet& sheet = target.GetStyles();
    sheet.AddRule(StyleRule(Selector::OfType<Border>().Class("fluent-groupbox-frame"))
            .AddResourceSetter<BrushPtr>(Border::BackgroundProperty(), FluentThemeResource("GroupBoxBackground"))
            .AddResourceSetter<BrushPtr>(Border::BorderBrushProperty(), FluentThemeResource("GroupBoxBorderBrush"))
            .AddSetter<Thickness>(Border::BorderThicknessProperty(), Thickness { 1, 1, 1, 1 })
            .AddResourceSetter<CornerRadius>(Border::CornerRadiusProperty(), FluentThemeResource("ControlCornerRadius")));
    // Uses the frame's background key rather than one of its own, so the covered stretch of
    // outline blends into the box in either theme.
    sheet.AddRule(StyleRule(Selector::OfType<Border>().Class("fluent-groupbox-header-host"))
            .AddResourceSetter<BrushPtr>(Border::BackgroundProperty(), FluentThemeResource("GroupBoxBackground")));
    // Only the header's presenter gets this colour; the content's presenter has no class and no
    // rule here.
    sheet.AddRule(StyleRule(Selector::OfType<ContentPresenter>().Class("fluent-groupbox-header"))
            .AddResourceSetter<BrushPtr>(TextElement::ForegroundProperty(), FluentThemeResource("GroupBoxForeground")));
}

// A plain panel overlaps its children: the frame below a top margin, the
// header host over the frame's top edge because it comes later.
std::shared_ptr<Visual> BuildGroupBoxTemplate(GroupBox&, TemplateBuildContext& context)
{
    auto root = std::make_shared<Panel>();
    auto frame = std::make_shared<Border>();
    auto headerHost = std::make_shared<Border>();
    auto header = std::make_shared<ContentPresenter>();
    auto content = std::make_shared<ContentPresenter>();

    root->AddClass("fluent-groupbox-root");
    context.RegisterPart("PART_Root", root);
    frame->AddClass("fluent-groupbox-frame");
    // Margins and paddings are resource references, so their numbers stay in AddGroupBoxResources
    // and are not repeated in the template.
    frame->SetResourceReference<Thickness>(Control::MarginProperty(), FluentThemeResource("GroupBoxFrameMargin"), ValueSource::Local);
    frame->SetResourceReference<Thickness>(Border::PaddingProperty(), FluentThemeResource("GroupBoxPadding"), ValueSource::Local);
    context.RegisterPart("PART_Frame", frame);
    headerHost->AddClass("fluent-groupbox-header-host");
    headerHost->SetResourceReference<Thickness>(
        Control::MarginProperty(), FluentThemeResource("GroupBoxHeaderHostMargin"), ValueSource::Local);
    headerHost->SetResourceReference<Thickness>(
        Border::PaddingProperty(), FluentThemeResource("GroupBoxHeaderPadding"), ValueSource::Local);
    // Left and Top keep the host as small as the header. Stretched across the panel, it would
    // paint over the frame's whole top edge.
    headerHost->SetHorizontalAlignment(HorizontalAlignment::Left);
    headerHost->SetVerticalAlignment(VerticalAlignment::Top);
    context.RegisterPart("PART_HeaderHost", headerHost);
    header->AddClass("fluent-groupbox-header");
    // Only the header treats its text as able to hold an access key; the content presenter is left
    // at its default.
    header->SetRecognizesAccessKey(true);
    context.RegisterPart("PART_HeaderPresenter", header);
    context.RegisterPart("PART_ContentPresenter", content);

    context.AddTemplateBinding(HeaderedContentControl::HeaderProperty(), header, ContentPresenter::ContentProperty());
    context.AddTemplateBinding(
        HeaderedContentControl::HeaderTemplateProperty(), header, ContentPresenter::ContentTemplateProperty());
    context.AddTemplateBinding(ContentControl::ContentProperty(), content, ContentPresenter::ContentProperty());
    context.AddTemplateBinding(ContentControl::ContentTemplateProperty(), content, ContentPresenter::ContentTemplateProperty());
    // The two alignment bindings go to the content alone. The header's place is fixed by its host,
    // so a change of content alignment on the group box does not move it.
    context.AddTemplateBinding(ContentControl::HorizontalContentAlignmentProperty(), content,
        ContentPresenter::HorizontalContentAlignmentProperty());
    context.AddTemplateBinding(ContentControl::VerticalContentAlignmentProperty(), content,
        ContentPresenter::VerticalContentAlignmentProperty());

    headerHost->SetChild(header);
    frame->SetChild(content);
    root->AddChild(frame);
    root->AddChild(headerHost);
    return root;
}

std::shared_ptr<ControlTheme> MakeGroupBoxTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(GroupBox));
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const GroupBox*>(&control) != nullptr; });
    // These defaults reach the content presenter through the template's alignment bindings:
    // content fills the width and starts at the top.
    theme->AddSetter<HorizontalContentAlignment>(
        ContentControl::HorizontalContentAlignmentProperty(), HorizontalContentAlignment::Stretch);
    theme->AddSetter<VerticalContentAlignment>(ContentControl::VerticalContentAlignmentProperty(), VerticalContentAlignment::Top);
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<GroupBox>::Create(&BuildGroupBoxTemplate));
    return theme;
}

} // namespace

// Adds the resources, then the rules that name them, then the control theme, stored under
// GroupBox's type as its key.
void RegisterGroupBoxThemes(const FluentThemeBuildContext& context)
{
    AddGroupBoxResources(context);
    AddGroupBoxStyles(context.target);
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(GroupBox)), MakeGroupBoxTheme());
}

} // namespace Tovalin::Themes::Fluent
