#pragma once

#include "tovalin/styling/ControlTheme.h"

#include <memory>
#include <typeinfo>
#include <utility>

namespace Tovalin {
class Control;
class ContentPresenter;
class StyledObject;
class IControlTemplate;
class TemplateBuildContext;
class Visual;
} // namespace Tovalin

namespace Tovalin::Themes::Fluent {

// The presenter follows the templated control's content, content template,
// padding and content alignments.
void BindPresenterToContent(TemplateBuildContext& context, const std::shared_ptr<ContentPresenter>& presenter);

// The same for a presenter that also recognises access keys.
void BindContentPresenter(TemplateBuildContext& context, const std::shared_ptr<ContentPresenter>& presenter);

// The element's automation name follows the named text resource.
void SetAutomationNameResource(Control& element, const char* key);

// Four rules in the scope's own sheet (a presenter's, or a control's above
// its presenter) that make every text block and icon below it take the
// foreground of the nearest content presenter above it: the presenter
// follows its container's foreground, which state rules recolour, while the
// theme-wide text and icon rules would otherwise outrank the inherited value.
// The disabled rules outrank the theme-wide disabled text rule too.
void AddPresenterForegroundRules(StyledObject& scope);

// Width and height of a template element both follow the named size resource.
void SetSizeResource(Control& element, const char* key);

// The toggle families' root: the indicator in an auto-sized first column and
// the bound presenter taking the rest, registered as "PART_Root" and
// "PART_ContentPresenter".
std::shared_ptr<Visual> BuildIndicatorRow(TemplateBuildContext& context, const std::shared_ptr<Visual>& indicator,
    const std::shared_ptr<ContentPresenter>& presenter);

// The resources a toggle family's control theme takes its sizes from; a
// family without a padding resource leaves the control's own.
struct IndicatorRowThemeResources {
    const char* minWidth;
    const char* minHeight;
    const char* padding = nullptr;
};

// The toggle families' control theme: the sizes from the resources, content
// at the left and centred vertically, and the template.
std::shared_ptr<ControlTheme> MakeIndicatorRowTheme(const std::type_info& type, ControlTheme::TargetTest isTarget,
    const IndicatorRowThemeResources& resources, std::shared_ptr<IControlTemplate> controlTemplate);

// The same for T and the types derived from it.
template <class T>
std::shared_ptr<ControlTheme> MakeIndicatorRowTheme(
    const IndicatorRowThemeResources& resources, std::shared_ptr<IControlTemplate> controlTemplate)
{
    return MakeIndicatorRowTheme(
        typeid(T), [](const Control& control) { return dynamic_cast<const T*>(&control) != nullptr; }, resources,
        std::move(controlTemplate));
}

} // namespace Tovalin::Themes::Fluent
