#pragma once

#include <atomic>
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
        return FindFrom(m_head.load(std::memory_order_acquire), type);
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

    static const Answer* FindFrom(const Node* node, const std::type_info& type) noexcept
    {
        for (; node != nullptr; node = node->next) {
            if (node->type == &type)
                return &node->value;
        }
        return nullptr;
    }

    mutable std::atomic<Node*> m_head { nullptr };
};

} // namespace Tovalin::Detail
