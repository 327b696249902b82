#pragma once

#include <memory>

namespace Tovalin {
class ContentPresenter;
class TemplateBuildContext;
class Visual;
} // namespace Tovalin

namespace Tovalin::Themes::Fluent {

// The toggle families' presenter: recognises access keys and follows the
// templated control's content, content template, padding and content alignments.
void BindContentPresenter(TemplateBuildContext& context, const std::shared_ptr<ContentPresenter>& presenter);

// The toggle families' root: the indicator in an auto-sized first column and
// the bound presenter taking the rest, registered as "PART_Root" and
// "PART_ContentPresenter".
std::shared_ptr<Visual> BuildIndicatorRow(TemplateBuildContext& context, const std::shared_ptr<Visual>& indicator,
    const std::shared_ptr<ContentPresenter>& presenter);

} // namespace Tovalin::Themes::Fluent
