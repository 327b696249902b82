/*
 * Gives the headered content control a theme key of its own and detaches its template on
 * destruction.
 */
#include "tovalin/library/content/GroupBox.h"

#include <typeinfo>

namespace Tovalin {

GroupBox::GroupBox() = default;

GroupBox::~GroupBox() { DetachTemplate(); }

Control::ControlThemeKey GroupBox::GetStyleKey() const { return ControlThemeKey::ForType(typeid(GroupBox)); }

} // namespace Tovalin
