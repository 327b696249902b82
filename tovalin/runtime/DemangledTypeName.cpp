/*
 * Demangles a runtime type's name through the C++ ABI.
 */
#include "tovalin/runtime/DemangledTypeName.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>

namespace Tovalin {

std::string DemangledTypeName(const std::type_info& type)
{
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so std::free must release it.
    const std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
}

} // namespace Tovalin
