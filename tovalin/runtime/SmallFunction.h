/*
 * Stores a callable of a given signature, in a buffer inside the object when it fits and on the
 * heap otherwise. The constructor picks the place and records it as a pointer to a constant table
 * of functions for that callable type; calls, copies, moves and destruction then go through the
 * table without knowing the type. A non-null m_ops means that a callable is held, and m_target
 * points at it in either place. The table's copy and move build into a destination that must hold
 * nothing, so assignment empties the target before it takes over the new callable.
 */
#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace Tovalin::Internal {

template <typename Signature, std::size_t InlineSize = 16>
class SmallFunction;

// One constant table per stored callable type, used instead of a virtual table.
template <typename Function>
struct SmallFunctionOperations;

template <typename R, typename... Args, std::size_t InlineSize>
struct SmallFunctionOperations<SmallFunction<R(Args...), InlineSize>> {
    using Function = SmallFunction<R(Args...), InlineSize>;
    // Args&& collapses for reference parameters: an int parameter arrives as int&&, an int&
    // parameter stays int&, so passing through the table adds no copy.
    R (*invoke)(void* target, Args&&... args);
    void (*destroy)(void* target) noexcept;
    void (*copy)(const Function& source, Function& destination);
    // Leaves the source empty, so the source's own destructor then does nothing.
    void (*move)(Function& source, Function& destination) noexcept;
};

template <typename R, typename... Args, std::size_t InlineSize>
class SmallFunction<R(Args...), InlineSize> {
public:
    using Operations = SmallFunctionOperations<SmallFunction>;

    SmallFunction() noexcept = default;
    SmallFunction(std::nullptr_t) noexcept {}

    // SmallFunction itself is excluded so that copying from a non-const object reaches the copy
    // constructor instead of wrapping one function in another. The callable must be copyable
    // because both tables have a copy entry.
    template <typename F>
        requires(!std::same_as<std::decay_t<F>, SmallFunction> && std::copy_constructible<std::decay_t<F>>
                 && std::is_invocable_r_v<R, std::decay_t<F>&, Args...>)
    SmallFunction(F&& callable)
    {
        using Callable = std::decay_t<F>;
        // A null function pointer, null member pointer or empty std::function leaves this object
        // empty, so a call throws std::bad_function_call instead of reaching a stored null.
        if (IsNullCallable(callable))
            return;
        if constexpr (FitsInline<Callable>()) {
            m_target = ::new (static_cast<void*>(m_storage)) Callable(std::forward<F>(callable));
            m_ops = &InlineTable<Callable>;
        } else {
            m_target = new Callable(std::forward<F>(callable));
            m_ops = &HeapTable<Callable>;
        }
    }

    SmallFunction(const SmallFunction& other)
    {
        if (other.m_ops != nullptr)
            other.m_ops->copy(other, *this);
    }

    SmallFunction(SmallFunction&& other) noexcept { TakeFrom(other); }

    SmallFunction& operator=(const SmallFunction& other)
    {
        if (this == &other)
            return *this;
        // The copy is made first, so if it throws, the current callable is untouched; the
        // replacement itself is a noexcept move.
        SmallFunction copy(other);
        return *this = std::move(copy);
    }

    SmallFunction& operator=(SmallFunction&& other) noexcept
    {
        if (this == &other)
            return *this;
        Reset();
        TakeFrom(other);
        return *this;
    }

    SmallFunction& operator=(std::nullptr_t) noexcept
    {
        Reset();
        return *this;
    }

    ~SmallFunction() { Reset(); }

    // Const does not extend to the callable: m_target is a plain void*, so a mutable lambda can
    // change its state through a const SmallFunction.
    R operator()(Args... args) const
    {
        if (m_ops == nullptr)
            throw std::bad_function_call();
        return m_ops->invoke(m_target, std::forward<Args>(args)...);
    }

    bool IsEmpty() const noexcept { return m_ops == nullptr; }
    explicit operator bool() const noexcept { return m_ops != nullptr; }

    // The table pointer is cleared before the destroy call, so a destructor that
    // re-enters this function sees it empty.
    void Reset() noexcept
    {
        const Operations* ops = m_ops;
        if (ops == nullptr)
            return;
        m_ops = nullptr;
        ops->destroy(m_target);
        m_target = nullptr;
    }

private:
    template <typename Callable>
    static constexpr bool FitsInline()
    {
        // With 16 inline bytes and 8-byte pointers, a lambda capturing two pointers stays inline
        // and one capturing three (24 bytes) goes to the heap. A type whose move may throw also
        // goes to the heap, because MoveInline is noexcept while MoveHeap only hands over a
        // pointer.
        return sizeof(Callable) <= InlineSize && alignof(Callable) <= alignof(void*)
            && std::is_nothrow_move_constructible_v<Callable>;
    }

    template <typename Callable>
    static bool IsNullCallable(const Callable& callable) noexcept
    {
        if constexpr (std::is_pointer_v<Callable> || std::is_member_pointer_v<Callable>)
            return callable == nullptr;
        else if constexpr (IsStdFunction<Callable>::value)
            return !callable;
        else
            return false;
    }

    template <typename T>
    struct IsStdFunction : std::false_type {};
    template <typename Signature>
    struct IsStdFunction<std::function<Signature>> : std::true_type {};

    // This object must be empty on entry, since the move overwrites m_target without destroying
    // what it pointed at.
    void TakeFrom(SmallFunction& other) noexcept
    {
        if (other.m_ops != nullptr)
            other.m_ops->move(other, *this);
    }

    template <typename Callable>
    static R InvokeStored(void* target, Args&&... args)
    {
        // std::invoke also accepts member pointers, with the object as first argument. The
        // callable is passed as an lvalue, so it can be called repeatedly.
        return std::invoke(*static_cast<Callable*>(target), std::forward<Args>(args)...);
    }

    template <typename Callable>
    static void DestroyInline(void* target) noexcept
    {
        static_cast<Callable*>(target)->~Callable();
    }

    template <typename Callable>
    static void CopyInline(const SmallFunction& source, SmallFunction& destination)
    {
        destination.m_target =
            ::new (static_cast<void*>(destination.m_storage)) Callable(*static_cast<const Callable*>(source.m_target));
        destination.m_ops = source.m_ops;
    }

    // An inline buffer cannot change owner, so the callable is rebuilt in the destination's buffer
    // and the old one destroyed here. m_target must be the new address, not a copy of the
    // source's.
    template <typename Callable>
    static void MoveInline(SmallFunction& source, SmallFunction& destination) noexcept
    {
        auto* callable = static_cast<Callable*>(source.m_target);
        destination.m_target = ::new (static_cast<void*>(destination.m_storage)) Callable(std::move(*callable));
        destination.m_ops = source.m_ops;
        callable->~Callable();
        source.m_target = nullptr;
        source.m_ops = nullptr;
    }

    template <typename Callable>
    static void DestroyHeap(void* target) noexcept
    {
        delete static_cast<Callable*>(target);
    }

    template <typename Callable>
    static void CopyHeap(const SmallFunction& source, SmallFunction& destination)
    {
        destination.m_target = new Callable(*static_cast<const Callable*>(source.m_target));
        destination.m_ops = source.m_ops;
    }

    // Needs no callable type: only the pointer changes hands, so the callable keeps its address.
    static void MoveHeap(SmallFunction& source, SmallFunction& destination) noexcept
    {
        destination.m_target = source.m_target;
        destination.m_ops = source.m_ops;
        source.m_target = nullptr;
        source.m_ops = nullptr;
    }

    template <typename Callable>
    static constexpr Operations InlineTable{&InvokeStored<Callable>, &DestroyInline<Callable>, &CopyInline<Callable>,
                                            &MoveInline<Callable>};

    template <typename Callable>
    static constexpr Operations HeapTable{&InvokeStored<Callable>, &DestroyHeap<Callable>, &CopyHeap<Callable>,
                                          &MoveHeap};

    // Left uninitialized; it holds an object only while m_ops points at an InlineTable.
    alignas(void*) std::byte m_storage[InlineSize];
    void* m_target = nullptr;
    const Operations* m_ops = nullptr;
};

} // namespace Tovalin::Internal
