/*
 * Keeps one counter per thread, starting at zero, so reading and incrementing need no lock.
 */
#include "tovalin/tree/TreeVersion.h"

namespace Tovalin {

namespace {

thread_local std::uint64_t t_treeVersion = 0;

} // namespace

std::uint64_t TreeVersion::Current() noexcept
{
    return t_treeVersion;
}

void TreeVersion::Increment() noexcept
{
    ++t_treeVersion;
}

} // namespace Tovalin
