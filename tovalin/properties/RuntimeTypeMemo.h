#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <typeinfo>
#include <utility>

namespace Tovalin::Detail {

// Answers computed once per runtime type of the objects a descriptor is asked
// about, so that the next question is a short walk comparing type pointers
// instead of an RTTI cast. Readers take no lock: nodes are complete before they
// are published at the front of the list and live as long as the memo.
template <class Answer>
class RuntimeTypeMemo {
public:
    RuntimeTypeMemo() = default;
    RuntimeTypeMemo(const RuntimeTypeMemo&) = delete;
    RuntimeTypeMemo& operator=(const RuntimeTypeMemo&) = delete;

    ~RuntimeTypeMemo()
    {
        Node* node = m_head.load(std::memory_order_acquire);
        while (node != nullptr) {
            Node* next = node->next;
            delete node;
            node = next;
        }
    }

    const Answer* Find(const std::type_info& type) const noexcept
    {
        // A memo asked about many types (a property every element carries)
        // would walk far down its list: the node last found for a type is
        // kept in a slot chosen by the type's address.
        std::atomic<const Node*>& recent = m_recent[RecentSlotOf(type)];
        if (const Node* node = recent.load(std::memory_order_acquire); node != nullptr && node->type == &type)
            return &node->value;
        const Node* found = FindNodeFrom(m_head.load(std::memory_order_acquire), type);
        if (found == nullptr)
            return nullptr;
        recent.store(found, std::memory_order_release);
        return &found->value;
    }

    // Racing additions of one type both compute the answer; the first
    // published one is kept and returned.
    const Answer& Add(const std::type_info& type, Answer answer) const
    {
        Node* head = m_head.load(std::memory_order_acquire);
        auto node = std::make_unique<Node>(Node { &type, std::move(answer), nullptr });
        for (;;) {
            if (const Answer* existing = FindFrom(head, type))
                return *existing;
            node->next = head;
            if (m_head.compare_exchange_weak(head, node.get(), std::memory_order_release, std::memory_order_acquire))
                return node.release()->value;
        }
    }

private:
    struct Node {
        const std::type_info* type;
        Answer value;
        Node* next;
    };

    static const Node* FindNodeFrom(const Node* node, const std::type_info& type) noexcept
    {
        for (; node != nullptr; node = node->next) {
            if (node->type == &type)
                return node;
        }
        return nullptr;
    }

    static const Answer* FindFrom(const Node* node, const std::type_info& type) noexcept
    {
        const Node* found = FindNodeFrom(node, type);
        return found != nullptr ? &found->value : nullptr;
    }

    // The top bits of a multiplicative hash pick one of the 8 slots.
    static constexpr std::size_t kRecentSlots = 8;
    static constexpr unsigned kRecentSlotShift = 61;

    static std::size_t RecentSlotOf(const std::type_info& type) noexcept
    {
        const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&type));
        return static_cast<std::size_t>((address * 0x9E3779B97F4A7C15ull) >> kRecentSlotShift);
    }

    mutable std::atomic<Node*> m_head { nullptr };
    // Nodes live as long as the memo, so a slot never points at a freed one.
    mutable std::array<std::atomic<const Node*>, kRecentSlots> m_recent {};
};

} // namespace Tovalin::Detail
