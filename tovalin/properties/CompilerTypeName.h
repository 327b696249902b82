#pragma once

#include <string>
#include <string_view>

namespace Tovalin::Detail {

// Cuts the type's name out of a compiler-provided function signature and
// drops a leading "class ", "struct " or "enum ".
std::string ExtractCompilerTypeName(std::string_view signature);

// The namespace-qualified name of T as the compiler spells it, computed once.
template <class T>
std::string_view CompilerTypeName()
{
    static const std::string name = ExtractCompilerTypeName(__PRETTY_FUNCTION__);
    return name;
}

} // namespace Tovalin::Detail
