#pragma once

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// Declares one deferred group per control family on the context's package, in table order.
void RegisterDeferredControlThemes(const FluentThemeBuildContext& context);

} // namespace Tovalin::Themes::Fluent
