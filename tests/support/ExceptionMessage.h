#pragma once

#include <exception>
#include <string>

namespace Tovalin::Testing {

// The text of the exception of the given type that the call throws, or
// "<no exception>" when it returns normally.
template <class Exception = std::exception, class Call>
std::string ExceptionMessageOf(Call&& call)
{
    try {
        call();
    } catch (const Exception& error) {
        return error.what();
    }
    return "<no exception>";
}

} // namespace Tovalin::Testing
