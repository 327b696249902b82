#pragma once

#include <memory>

namespace Tovalin {
class ContentPresenter;
class TemplateBuildContext;
} // namespace Tovalin

namespace Tovalin::Themes::Fluent {

// The toggle families' presenter: recognises access keys and follows the
// templated control's content, content template, padding and content alignments.
void BindContentPresenter(TemplateBuildContext& context, const std::shared_ptr<ContentPresenter>& presenter);

} // namespace Tovalin::Themes::Fluent
