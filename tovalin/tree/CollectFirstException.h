#pragma once

#include <exception>
#include <utility>

namespace Tovalin::Internal {

// Runs one call of a series that must all run: its exception is kept when it
// is the first of the series and dropped otherwise.
template <class Call>
void CollectFirstException(std::exception_ptr& failure, Call&& call)
{
    try {
        std::forward<Call>(call)();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
}

} // namespace Tovalin::Internal
