/*
 * Registers the split view's brushes and a control theme whose template stacks the content, a
 * dimming layer and the pane in one grid cell. RegisterSplitViewThemes adds the brushes first,
 * then completes the theme with its template and stores it under the SplitView type key. The
 * template binds the control's content and pane to two separate presenters and registers the parts
 * by name. It sets no pane width, placement or visibility itself.
 */
#include "tovalin/themes/fluent/FluentSplitViewTheme.h"

#include "tovalin/controls/AutomationProperties.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/KeyboardNavigation.h"
#include "tovalin/library/content/SplitView.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/FluentSolidBrushes.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"

#include <memory>
#include <typeinfo>

namespace Tovalin::Themes::Fluent {
namespace {

void AddSplitViewResources(const FluentThemeBuildContext& context)
{
    // The pane brushes are opaque, while the dismiss brush is black at alpha 0x40, 64 of 255 or
    // about a quarter, so the content stays visible through it.
    ThemeResourceWriter writer(context);
    writer.AddThemed<std::shared_ptr<Brush>>(
        "SplitViewPaneBackground", FluentSolidBrush(0xFFF3F3F3), FluentSolidBrush(0xFF272727));
    // One brush object serves both variants.
    writer.Add<std::shared_ptr<Brush>>("SplitViewLightDismissBrush", FluentSolidBrush(0x40000000));
}

std::shared_ptr<Visual> BuildSplitViewTemplate(SplitView&, TemplateBuildContext& context)
{
    auto root = std::make_shared<Grid>();
    // Clipping keeps a pane that reaches past the view's edges from being drawn outside them.
    root->SetIsClipToBoundsEnabled(true);
    context.AddTemplateBinding(TemplatedControl::BackgroundProperty(), root, Panel::BackgroundProperty());

    auto content = std::make_shared<ContentPresenter>();
    auto paneRoot = std::make_shared<Border>();
    auto pane = std::make_shared<ContentPresenter>();
    auto lightDismiss = std::make_shared<Border>();

    // The pane can hold focus for its content, but Tab never stops on the
    // pane itself.
    paneRoot->SetIsClipToBoundsEnabled(true);
    paneRoot->SetIsFocusable(true);
    KeyboardNavigation::SetIsTabStop(*paneRoot, false);
    paneRoot->SetResourceReference<std::shared_ptr<Brush>>(
        Border::BackgroundProperty(), FluentThemeResource("SplitViewPaneBackground"), ValueSource::Local);
    lightDismiss->SetResourceReference<std::shared_ptr<Brush>>(
        Border::BackgroundProperty(), FluentThemeResource("SplitViewLightDismissBrush"), ValueSource::Local);
    // Raw keeps the two helper borders out of the control and content views that assistive tools
    // read. It is set on the borders alone, not on the pane's presenter.
    AutomationProperties::SetAccessibilityView(*paneRoot, AccessibilityView::Raw);
    AutomationProperties::SetAccessibilityView(*lightDismiss, AccessibilityView::Raw);

    // Two pairs of bindings feed two presenters: the control's own content goes to the lower one,
    // its Pane value to the one inside the pane border. Each template travels with its content.
    context.AddTemplateBinding(ContentControl::ContentProperty(), content, ContentPresenter::ContentProperty());
    context.AddTemplateBinding(ContentControl::ContentTemplateProperty(), content, ContentPresenter::ContentTemplateProperty());
    context.AddTemplateBinding(SplitView::PaneProperty(), pane, ContentPresenter::ContentProperty());
    context.AddTemplateBinding(SplitView::PaneTemplateProperty(), pane, ContentPresenter::ContentTemplateProperty());

    // The content presenter is registered under two names, so whatever is changed through one of
    // these parts also shows on the other.
    context.RegisterPart("PART_ContentPresenter", content);
    context.RegisterPart("PART_ContentRoot", content);
    context.RegisterPart("PART_PaneRoot", paneRoot);
    context.RegisterPart("PART_PanePresenter", pane);
    context.RegisterPart("PART_LightDismissLayer", lightDismiss);

    // The presenter sits inside the pane border, so the border's background lies behind the pane's
    // content and its clipping cuts that content off at the edge.
    paneRoot->SetChild(pane);
    // One cell: the pane over the dimming layer over the content.
    root->AddChild(content);
    root->AddChild(lightDismiss);
    root->AddChild(paneRoot);
    return root;
}

// Gives only the target: the SplitView type and a test that also accepts derived classes. The
// caller must add the template before the theme is of use.
std::shared_ptr<ControlTheme> MakeSplitViewTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(SplitView));
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const SplitView*>(&control) != nullptr; });
    return theme;
}

} // namespace

// The template refers to both brushes by key, so the names in AddSplitViewResources and
// BuildSplitViewTemplate must match. The template setter is the theme's only one.
void RegisterSplitViewThemes(const FluentThemeBuildContext& context)
{
    AddSplitViewResources(context);
    std::shared_ptr<ControlTheme> theme = MakeSplitViewTheme();
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<SplitView>::Create(&BuildSplitViewTemplate));
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(SplitView)), theme);
}

} // namespace Tovalin::Themes::Fluent
