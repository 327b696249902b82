#pragma once

#include "tovalin/runtime/InlineVector.h"
#include "tovalin/runtime/SmallFunction.h"
#include "tovalin/runtime/Subscription.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

namespace Tovalin {

namespace Internal {

// Not polymorphic: always owned through a shared pointer made for the concrete
// stored node, which destroys the right type.
struct SignalCallbackNode {
    using ErasedInvoke = void (*)();

    explicit SignalCallbackNode(ErasedInvoke invokeFunction) noexcept : invoke(invokeFunction) {}

    ErasedInvoke invoke;
    std::atomic<bool> active{true};
};

struct SignalNodeEntry {
    std::uint64_t id = 0;
    std::shared_ptr<SignalCallbackNode> node;
};

// Plain pointers: a node is destroyed only while no emission runs (a
// disconnect during one only deactivates it), so an emission's snapshot needs
// no reference counts.
using SignalSnapshot = InlineVector<SignalCallbackNode*, 2>;

// Shared by every signature of signal; only the invoke function differs.
class SignalState : public std::enable_shared_from_this<SignalState> {
public:
    Subscription Connect(std::shared_ptr<SignalCallbackNode> node);

    // Takes the live callbacks for one emission: into `local` while at most two
    // entries exist, else as the cached shared snapshot. False when closed.
    bool BeginEmission(SignalSnapshot& local, std::shared_ptr<const SignalSnapshot>& shared);
    void EndEmission();
    void DisconnectById(std::uint64_t id);
    void DisconnectAll();
    // Whether a connected callable is still live; false once closed.
    bool HasLiveConnections();

private:
    void Compact();
    void SnapshotLiveCallbacks(SignalSnapshot& target) const;

    std::mutex m_mutex;
    InlineVector<SignalNodeEntry, 2> m_nodes;
    std::shared_ptr<const SignalSnapshot> m_cachedSnapshot;
    std::uint64_t m_nextId = 1;
    std::uint64_t m_emissionDepth = 0;
    bool m_closed = false;
};

class SignalEmissionScope {
public:
    explicit SignalEmissionScope(SignalState& state) noexcept : m_state(state) {}
    SignalEmissionScope(const SignalEmissionScope&) = delete;
    SignalEmissionScope& operator=(const SignalEmissionScope&) = delete;
    ~SignalEmissionScope() { m_state.EndEmission(); }

private:
    SignalState& m_state;
};

} // namespace Internal

// Multicast event: connected callables run on the emitting thread, in
// connection order, with no lock held, so they may connect, disconnect and
// emit again while an emission runs.
template <typename... Args>
class Signal {
public:
    using State = Internal::SignalState;
    using CallbackNode = Internal::SignalCallbackNode;
    using NodeEntry = Internal::SignalNodeEntry;

    template <typename F>
    struct StoredCallbackNode : CallbackNode {
        template <typename G>
        explicit StoredCallbackNode(G&& callable)
            : CallbackNode(reinterpret_cast<CallbackNode::ErasedInvoke>(&Invoke)), function(std::forward<G>(callable))
        {
        }

        static void Invoke(CallbackNode& node, Args&... args)
        {
            static_cast<StoredCallbackNode&>(node).function(args...);
        }

        F function;
    };

    Signal() noexcept = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    ~Signal()
    {
        DisconnectAll();
        m_state.store(nullptr);
    }

    template <typename F>
        requires std::is_invocable_v<std::decay_t<F>&, Args&...>
    Subscription Connect(F&& callable)
    {
        using Callable = std::decay_t<F>;
        if (IsEmptyCallable(callable))
            return {};
        std::shared_ptr<State> state = EnsureState();
        std::shared_ptr<CallbackNode> node = std::make_shared<StoredCallbackNode<Callable>>(std::forward<F>(callable));
        return state->Connect(std::move(node));
    }

    void Emit(Args... args)
    {
        EmitWhile([] { return true; }, std::forward<Args>(args)...);
    }

    // Emits like Emit, but asks keepGoing before each callback and stops at
    // the first false.
    template <typename KeepGoing>
    void EmitWhile(KeepGoing&& keepGoing, Args... args)
    {
        std::shared_ptr<State> state = m_state.load();
        if (state == nullptr)
            return;
        Internal::SignalSnapshot local;
        std::shared_ptr<const Internal::SignalSnapshot> shared;
        if (!state->BeginEmission(local, shared))
            return;
        Internal::SignalEmissionScope emission(*state);
        const Internal::SignalSnapshot& snapshot = shared != nullptr ? *shared : local;
        for (CallbackNode* node : snapshot) {
            if (!keepGoing())
                return;
            if (!node->active.load(std::memory_order_acquire))
                continue;
            auto invoke = reinterpret_cast<void (*)(CallbackNode&, Args&...)>(node->invoke);
            invoke(*node, args...);
        }
    }

    void DisconnectAll()
    {
        std::shared_ptr<State> state = m_state.load();
        if (state != nullptr)
            state->DisconnectAll();
    }

    // Whether an emission now would reach anyone.
    bool HasConnections() const
    {
        std::shared_ptr<State> state = m_state.load();
        return state != nullptr && state->HasLiveConnections();
    }

private:
    template <typename Callable>
    static bool IsEmptyCallable(const Callable& callable) noexcept
    {
        if constexpr (std::is_pointer_v<Callable>)
            return callable == nullptr;
        else if constexpr (IsNullableFunction<Callable>::value)
            return !callable;
        else
            return false;
    }

    template <typename T>
    struct IsNullableFunction : std::false_type {};
    template <typename Signature>
    struct IsNullableFunction<std::function<Signature>> : std::true_type {};
    template <typename Signature, std::size_t Size>
    struct IsNullableFunction<Internal::SmallFunction<Signature, Size>> : std::true_type {};

    std::shared_ptr<State> EnsureState()
    {
        std::shared_ptr<State> current = m_state.load();
        if (current != nullptr)
            return current;
        auto created = std::make_shared<State>();
        if (m_state.compare_exchange_strong(current, created))
            return created;
        return current;
    }

    std::atomic<std::shared_ptr<State>> m_state;
};

} // namespace Tovalin
