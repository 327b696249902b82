/*
 * Keys the theme to View itself, so a derived class keeps that key unless it overrides
 * GetStyleKey.
 */
#include "tovalin/library/content/View.h"

#include <typeinfo>

namespace Tovalin {

View::View() = default;

View::~View() { DetachTemplate(); }

Control::ControlThemeKey View::GetStyleKey() const { return ControlThemeKey::ForType(typeid(View)); }

} // namespace Tovalin
