#pragma once

#include <exception>
#include <utility>

namespace Tovalin::Internal {

// For use inside a catch block: keeps the exception being handled when it is
// the first of a series that must all run.
inline void KeepFirstException(std::exception_ptr& failure) noexcept
{
    if (!failure)
        failure = std::current_exception();
}

// Runs one call of a series that must all run: its exception is kept when it
// is the first of the series and dropped otherwise.
template <class Call>
void CollectFirstException(std::exception_ptr& failure, Call&& call)
{
    try {
        std::forward<Call>(call)();
    } catch (...) {
        KeepFirstException(failure);
    }
}

// Runs a call whose failure ends a series early: the exception is rethrown
// at once, unless the series kept an earlier one, which is rethrown instead.
template <class Call>
void RunOrRethrowFirstException(std::exception_ptr& failure, Call&& call)
{
    try {
        std::forward<Call>(call)();
    } catch (...) {
        KeepFirstException(failure);
        std::rethrow_exception(failure);
    }
}

// Ends a series: rethrows the exception kept from it, if any.
inline void RethrowIfFailed(const std::exception_ptr& failure)
{
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace Tovalin::Internal
