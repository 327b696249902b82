#pragma once

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The input method's candidate list: its resources and the control theme
// under the TextCandidatePresenter type key.
void RegisterTextCandidatePresenterThemes(const FluentThemeBuildContext& context);

} // namespace Tovalin::Themes::Fluent
