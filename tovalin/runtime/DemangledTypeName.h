#pragma once

#include <string>
#include <typeinfo>

namespace Tovalin {

// The compiler's readable spelling of the type ("Tovalin::Control"); the raw
// name where it cannot be demangled.
std::string DemangledTypeName(const std::type_info& type);

} // namespace Tovalin
