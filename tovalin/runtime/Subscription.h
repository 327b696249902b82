/*
 * Keeps a small payload of varying type inside a token and ends it through a static table of two
 * functions. Create builds the payload in the buffer and then sets m_ops, which is non-null while
 * the token holds one. A move rebuilds the payload in the other token's buffer, and Reset or the
 * destructor releases it. There is no heap fallback: a payload that is too large does not compile.
 */
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace Tovalin {

// One static table per kind of subscription.
struct SubscriptionOperations {
    void (*release)(void* payload) noexcept;
    void (*move)(void* source, void* destination) noexcept;
};

// Token moves and Reset are noexcept, so a payload whose move or Release() may throw is rejected
// at compile time.
template <typename Payload>
concept SubscriptionPayload = std::is_nothrow_move_constructible_v<Payload> && requires(Payload& payload) {
    { payload.Release() } noexcept;
};

// Move-only token that ends what it stands for (a signal connection, a delayed
// post, ...) when it is reset or destroyed.
class Subscription {
public:
    // Enough for three 8-byte pointers, for example.
    static constexpr std::size_t PayloadSize = 24;

    Subscription() noexcept = default;
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { Reset(); }

    // The payload's Release() runs once, when the subscription ends.
    template <SubscriptionPayload Payload>
    static Subscription Create(Payload payload)
    {
        static_assert(sizeof(Payload) <= PayloadSize && alignof(Payload) <= alignof(std::max_align_t));
        Subscription subscription;
        ::new (static_cast<void*>(subscription.m_payload)) Payload(std::move(payload));
        subscription.m_ops = &PayloadTable<Payload>;
        return subscription;
    }

    void Reset() noexcept;
    bool IsEmpty() const noexcept { return m_ops == nullptr; }
    explicit operator bool() const noexcept { return m_ops != nullptr; }

private:
    template <typename Payload>
    static void ReleasePayload(void* payload) noexcept
    {
        auto* typed = static_cast<Payload*>(payload);
        typed->Release();
        std::destroy_at(typed);
    }

    // Destroys the moved-from payload without calling Release(), because the subscription lives on
    // at the destination.
    template <typename Payload>
    static void MovePayload(void* source, void* destination) noexcept
    {
        auto* typed = static_cast<Payload*>(source);
        ::new (destination) Payload(std::move(*typed));
        std::destroy_at(typed);
    }

    template <typename Payload>
    static constexpr SubscriptionOperations PayloadTable{&ReleasePayload<Payload>, &MovePayload<Payload>};

    void TakeFrom(Subscription& other) noexcept;

    alignas(std::max_align_t) std::byte m_payload[PayloadSize];
    const SubscriptionOperations* m_ops = nullptr;
};

} // namespace Tovalin
