/*
 * Keeps the count in thread-local storage, so neither reading nor raising it needs synchronization
 * between threads.
 */
#include "tovalin/tree/FocusOrderVersion.h"

namespace Tovalin {

namespace {

thread_local std::uint64_t t_focusOrderVersion = 0;

} // namespace

std::uint64_t FocusOrderVersion::Current() noexcept
{
    return t_focusOrderVersion;
}

void FocusOrderVersion::Increment() noexcept
{
    ++t_focusOrderVersion;
}

} // namespace Tovalin
