/*
 * Pools container records by policy in a hash map of stacks, so that a container is handed out
 * again only for an equal policy. Put and Take work on the end of a stack, while TakeAll drains
 * them all.
 */
#include "tovalin/library/items/RecyclePool.h"

#include <typeinfo>
#include <utility>

namespace Tovalin {

namespace {

constexpr std::size_t RecyclePoolInitialBuckets = 8;

} // namespace

std::size_t ContainerPolicyHash::operator()(const ContainerPolicy& policy) const noexcept
{
    // The qualifier is left out here because policies without a type must hash alike to be found
    // as equal keys.
    if (policy.type == nullptr)
        return 0;
    const std::uint64_t h = policy.type->hash_code();
    return static_cast<std::size_t>(h ^ (policy.qualifier + 0x9E3779B9u + (h << 6) + (h >> 2)));
}

RecyclePool::RecyclePool()
    : m_stacks(RecyclePoolInitialBuckets)
{
    m_stacks.max_load_factor(1.0f);
}

RecyclePool::RecyclePool(RecyclePool&&) noexcept = default;
RecyclePool& RecyclePool::operator=(RecyclePool&&) noexcept = default;
RecyclePool::~RecyclePool() = default;

ContainerRecord RecyclePool::Take(const ContainerPolicy& policy)
{
    const auto found = m_stacks.find(policy);
    if (found == m_stacks.end())
        return ContainerRecord {};
    std::vector<ContainerRecord>& stack = found->second;
    ContainerRecord record = std::move(stack.back());
    stack.pop_back();
    // An emptied stack must go: the next Take would call back() on an empty vector, and IsEmpty
    // and Contains look only at the map's entries.
    if (stack.empty())
        m_stacks.erase(found);
    return record;
}

void RecyclePool::Put(ContainerRecord record)
{
    // The policy is looked up, and copied for a new key, before push_back moves the record away.
    m_stacks[record.policy].push_back(std::move(record));
}

std::vector<ContainerRecord> RecyclePool::TakeAll()
{
    std::vector<ContainerRecord> records;
    // Reserving the total first spares the loop any reallocation.
    records.reserve(GetCount());
    for (auto& [policy, stack] : m_stacks)
        for (ContainerRecord& record : stack)
            records.push_back(std::move(record));
    m_stacks.clear();
    return records;
}

std::size_t RecyclePool::GetCount() const noexcept
{
    std::size_t count = 0;
    for (const auto& [policy, stack] : m_stacks)
        count += stack.size();
    return count;
}

std::size_t RecyclePool::GetCount(const ContainerPolicy& policy) const noexcept
{
    const auto found = m_stacks.find(policy);
    return found == m_stacks.end() ? 0 : found->second.size();
}

} // namespace Tovalin
