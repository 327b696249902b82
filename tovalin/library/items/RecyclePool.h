#pragma once

#include "tovalin/library/items/ContainerRecord.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Tovalin {

// Hashes a policy consistently with its equality: every policy without a
// container type hashes alike, whatever its qualifier.
struct ContainerPolicyHash {
    std::size_t operator()(const ContainerPolicy& policy) const noexcept;
};

// Cleared containers kept for reuse, one stack per container policy. The
// most recently pooled record of a policy is taken first, and a policy whose
// stack runs empty leaves the pool.
class RecyclePool {
public:
    using Stacks = std::unordered_map<ContainerPolicy, std::vector<ContainerRecord>, ContainerPolicyHash>;

    RecyclePool();
    RecyclePool(RecyclePool&&) noexcept;
    RecyclePool& operator=(RecyclePool&&) noexcept;
    ~RecyclePool();

    // An empty record when nothing is pooled for the policy.
    ContainerRecord Take(const ContainerPolicy& policy);
    void Put(ContainerRecord record);
    // Empties the pool, handing over every record.
    std::vector<ContainerRecord> TakeAll();

    bool IsEmpty() const noexcept { return m_stacks.empty(); }
    // The number of pooled records, over every policy.
    std::size_t GetCount() const noexcept;
    std::size_t GetCount(const ContainerPolicy& policy) const noexcept;
    bool Contains(const ContainerPolicy& policy) const noexcept { return m_stacks.contains(policy); }
    const Stacks& GetStacks() const noexcept { return m_stacks; }

private:
    Stacks m_stacks;
};

} // namespace Tovalin
