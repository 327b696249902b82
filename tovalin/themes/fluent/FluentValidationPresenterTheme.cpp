/*
 * Gives the validation presenter its look: the content, with a wrapping message below it that
 * turns to the critical colour when the result is invalid. The template marks the message with a
 * class; two style rules match that class, and the second asks the nearest enclosing presenter for
 * its result. The control theme ties the template to the presenter's type.
 */
#include "tovalin/themes/fluent/FluentValidationPresenterTheme.h"

#include "tovalin/controls/AutomationProperties.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/library/content/ValidationPresenter.h"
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
#include "tovalin/themes/fluent/FluentTemplateBinding.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"

#include <memory>
#include <typeinfo>

namespace Tovalin::Themes::Fluent {
namespace {

// Only the nearest presenter above the message counts: a message inside a
// valid presenter nested in an invalid one keeps the secondary colour.
bool IsInInvalidValidationPresenter(const Control& element)
{
    // Starts above the message and returns at the first presenter, whatever its result, so the
    // loop goes on only past elements that are not presenters.
    for (const LogicalObject* parent = element.GetLogicalParent(); parent != nullptr; parent = parent->GetLogicalParent()) {
        if (const auto* presenter = dynamic_cast<const ValidationPresenter*>(parent))
            return presenter->GetResult().GetKind() == ValidationKind::Invalid;
    }
    // A text block with this class but no presenter above it counts as not invalid and keeps the
    // secondary colour.
    return false;
}

// Stacks the content over the message with a gap of 4 between them. It sets no message text: that
// is left to whoever looks up PART_Message.
std::shared_ptr<Visual> BuildValidationPresenterTemplate(ValidationPresenter&, TemplateBuildContext& context)
{
    auto root = std::make_shared<StackPanel>();
    root->SetSpacing(4);

    auto presenter = std::make_shared<ContentPresenter>();
    context.RegisterPart("PART_ContentPresenter", presenter);
    BindPresenterToContent(context, presenter);

    auto message = std::make_shared<TextBlock>();
    message->AddClass("fluent-validation-message");
    message->SetTextWrapping(TextWrapping::Wrap);
    // Polite lets a screen reader finish what it is saying before it reads out a changed message,
    // where an assertive setting would interrupt it.
    AutomationProperties::SetLiveSetting(*message, AutomationLiveSetting::Polite);
    AutomationProperties::SetAccessibilityView(*message, AccessibilityView::Content);
    context.RegisterPart("PART_Message", message);

    root->AddChild(presenter);
    root->AddChild(message);
    return root;
}

} // namespace

void RegisterValidationPresenterThemes(const FluentThemeBuildContext& context)
{
    using BrushPtr = std::shared_ptr<Brush>;
    StyleSheet& sheet = context.target.GetStyles();
    const auto message = [] { return Selector::OfType<TextBlock>().Class("fluent-validation-message"); };
    // The resting colour, declared first so that the invalid rule below can override it. Neither
    // colour key is written in this function; both have to be in the theme already or be added to
    // it.
    sheet.AddRule(StyleRule(message()).AddResourceSetter<BrushPtr>(
        TextElement::ForegroundProperty(), FluentThemeResource("TextFillColorSecondary")));
    // The dependency names the one property the predicate reads, the result of a presenter above
    // the message, so a new result leads to a fresh check of the colour. It has to be kept in step
    // with the predicate.
    sheet.AddRule(StyleRule(message().When(TrackedStyleCondition::Make(&IsInInvalidValidationPresenter,
                                StyleDependency::Property(
                                    &ValidationPresenter::ResultProperty(), StyleDependencyScope::LogicalAncestor))))
            .AddResourceSetter<BrushPtr>(TextElement::ForegroundProperty(), FluentThemeResource("SystemFillColorCritical")));

    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(ValidationPresenter));
    // Takes classes derived from ValidationPresenter as well as the type itself.
    theme->SetTargetTest(
        [](const Control& control) { return dynamic_cast<const ValidationPresenter*>(&control) != nullptr; });
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(TemplatedControl::TemplateProperty(),
        ControlTemplate<ValidationPresenter>::Create(&BuildValidationPresenterTemplate));
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(ValidationPresenter)), theme);
}

} // namespace Tovalin::Themes::Fluent
