#include "tovalin/themes/fluent/FluentTemplateBinding.h"

#include "tovalin/controls/ContentControl.h"
#include "tovalin/controls/ContentPresenter.h"
#include "tovalin/controls/TemplatedControl.h"
#include "tovalin/styling/TemplateBuildContext.h"

#include <stdexcept>

namespace Tovalin::Themes::Fluent {

void BindContentPresenter(TemplateBuildContext& context, const std::shared_ptr<ContentPresenter>& presenter)
{
    if (!presenter)
        throw std::invalid_argument("Template binding target cannot be null.");
    presenter->SetRecognizesAccessKey(true);
    context.AddTemplateBinding(ContentControl::ContentProperty(), presenter, ContentPresenter::ContentProperty());
    context.AddTemplateBinding(
        ContentControl::ContentTemplateProperty(), presenter, ContentPresenter::ContentTemplateProperty());
    context.AddTemplateBinding(TemplatedControl::PaddingProperty(), presenter, ContentPresenter::PaddingProperty());
    context.AddTemplateBinding(ContentControl::HorizontalContentAlignmentProperty(), presenter,
        ContentPresenter::HorizontalContentAlignmentProperty());
    context.AddTemplateBinding(ContentControl::VerticalContentAlignmentProperty(), presenter,
        ContentPresenter::VerticalContentAlignmentProperty());
}

} // namespace Tovalin::Themes::Fluent
