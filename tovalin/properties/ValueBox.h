#pragma once

#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace Tovalin {

// Types that fit the inline storage but must still live in a shared heap
// block specialise this to std::true_type (KeyGesture does).
template <class T>
struct ValueBoxForceHeap : std::false_type {};

// The type-erased value the property system passes around: 16 bytes of
// storage plus a pointer to one static table of operations per stored type.
class ValueBox {
public:
    static constexpr std::size_t StorageSize = 16;
    static constexpr std::size_t StorageAlignment = 8;

    struct TypeDescriptor {
        const std::type_info* Type;
        void (*Destroy)(void* storage) noexcept;
        void (*Copy)(void* destination, const void* source);
        void (*Clone)(void* destination, const void* source);
        void (*Move)(void* destination, void* source) noexcept;
        void* (*Address)(const void* storage) noexcept;
        // Compares two values of the type, given by their addresses.
        bool (*Equals)(const void* a, const void* b);
        std::uint8_t IsInline;
        // The box refers to a value it does not own (see Borrow).
        std::uint8_t isBorrowed;
        // The descriptor of a box copied or cloned from one of this descriptor.
        const TypeDescriptor* copiedAs;

        // The one descriptor of T in the program; created on first use.
        template <class T>
        static const TypeDescriptor& For() noexcept;
        template <class T>
        static const TypeDescriptor& ForBorrowed() noexcept;
    };

    struct HeapBlockHeader {
        std::atomic<std::int64_t> ReferenceCount;
    };
    template <class T>
    struct HeapBlock : HeapBlockHeader {
        T Value;
    };

    template <class T>
    static constexpr bool StoresInline =
        sizeof(T) <= StorageSize && alignof(T) <= StorageAlignment &&
        std::is_nothrow_copy_constructible_v<T> && std::is_nothrow_move_constructible_v<T> &&
        !ValueBoxForceHeap<T>::value;

    ValueBox() noexcept = default;
    ValueBox(const ValueBox& other);
    ValueBox(ValueBox&& other) noexcept;
    ValueBox& operator=(const ValueBox& other);
    ValueBox& operator=(ValueBox&& other) noexcept;
    ~ValueBox() { Reset(); }

    template <class T>
    static ValueBox Box(T&& value);
    template <class T>
    static ValueBox BoxCopy(const T& value);
    // A box that refers to a value it does not own, for a notification that
    // ends before the value does: reading it builds nothing, and every copy or
    // clone owns a copy of the value, so nothing kept outlives what it refers
    // to. A move keeps the reference.
    template <class T>
    static ValueBox Borrow(const T& value) noexcept;

    void Reset() noexcept;
    static void DestroyPair(ValueBox& first, ValueBox& second) noexcept;

    bool IsEmpty() const noexcept { return Descriptor == nullptr; }
    const std::type_info* Type() const noexcept { return Descriptor ? Descriptor->Type : nullptr; }
    const TypeDescriptor* GetDescriptor() const noexcept { return Descriptor; }

    template <class T>
    T& Unbox();
    template <class T>
    const T& Unbox() const;
    template <class T>
    T* TryUnbox() noexcept;
    template <class T>
    const T* TryUnbox() const noexcept;
    template <class T>
    T TryGet() const;

    // A box with its own heap block (inline values are simply copied).
    ValueBox Clone() const;
    // The shared block's reference count; 0 for inline and empty boxes.
    std::int64_t HeapReferenceCount() const noexcept;

    friend bool operator==(const ValueBox& a, const ValueBox& b);

    // Pointer comparison first; the name comparison lets a type boxed in one
    // module match the same type in another.
    static bool IsSameType(const std::type_info* a, const std::type_info* b) noexcept
    {
        return a == b || (a != nullptr && b != nullptr && *a == *b);
    }

private:
    template <class T>
    void* AddressIf() const noexcept;
    template <class T>
    void* AddressByTypeName() const noexcept;

    alignas(StorageAlignment) unsigned char Storage[StorageSize] {};
    const TypeDescriptor* Descriptor = nullptr;
};

namespace Detail {

template <class T>
bool ValueBoxEquals(const T& a, const T& b)
{
    if constexpr (std::equality_comparable<T>) {
        return static_cast<bool>(a == b);
    } else {
        // Without an equality every write counts as a change, which is the
        // safe answer for change detection.
        return false;
    }
}

template <class T>
struct InlineValueOperations {
    static T* At(const void* storage) noexcept { return std::launder(reinterpret_cast<T*>(const_cast<void*>(storage))); }
    static void Destroy(void* storage) noexcept { At(storage)->~T(); }
    static void Copy(void* destination, const void* source) { ::new (destination) T(*At(source)); }
    static void Move(void* destination, void* source) noexcept
    {
        ::new (destination) T(std::move(*At(source)));
        // The source box is emptied without Destroy, so finish the moved-from object here.
        At(source)->~T();
    }
    static void* Address(const void* storage) noexcept { return At(storage); }
};

// Equality of two values of T, given by their addresses; a missing value
// equals only another missing one.
template <class T>
bool ValueBoxEqualsAt(const void* a, const void* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return ValueBoxEquals(*static_cast<const T*>(a), *static_cast<const T*>(b));
}

template <class T>
struct HeapValueOperations {
    using Block = ValueBox::HeapBlock<T>;

    using Header = ValueBox::HeapBlockHeader;

    // The storage holds the block as a header pointer so the reference count
    // can be read without knowing T.
    static Header*& SlotAt(const void* storage) noexcept
    {
        return *std::launder(reinterpret_cast<Header**>(const_cast<void*>(storage)));
    }
    static Block* BlockAt(const void* storage) noexcept { return static_cast<Block*>(SlotAt(storage)); }
    static void Place(void* storage, Block* block) noexcept { ::new (storage) Header*(block); }
    static Block* MakeBlock(const T& value) { return new Block { { 1 }, value }; }
    static Block* MakeBlock(T&& value) { return new Block { { 1 }, std::move(value) }; }

    static void Destroy(void* storage) noexcept
    {
        Block* block = BlockAt(storage);
        if (block == nullptr)
            return;
        if (block->ReferenceCount.fetch_sub(1) == 1)
            delete block;
        SlotAt(storage) = nullptr;
    }
    static void Copy(void* destination, const void* source)
    {
        Block* block = BlockAt(source);
        if (block != nullptr)
            block->ReferenceCount.fetch_add(1);
        Place(destination, block);
    }
    static void Clone(void* destination, const void* source)
    {
        Block* block = BlockAt(source);
        Place(destination, block == nullptr ? nullptr : MakeBlock(block->Value));
    }
    static void Move(void* destination, void* source) noexcept
    {
        Place(destination, BlockAt(source));
        SlotAt(source) = nullptr;
    }
    static void* Address(const void* storage) noexcept
    {
        Block* block = BlockAt(storage);
        return block == nullptr ? nullptr : &block->Value;
    }
};

// The storage holds a pointer to a value owned elsewhere; copies build the
// owning representation of T.
template <class T>
struct BorrowedValueOperations {
    static const T*& PointerAt(const void* storage) noexcept
    {
        return *std::launder(reinterpret_cast<const T**>(const_cast<void*>(storage)));
    }
    static void Place(void* storage, const T* value) noexcept { ::new (storage) const T*(value); }
    static void Destroy(void* storage) noexcept { PointerAt(storage) = nullptr; }
    static void Copy(void* destination, const void* source)
    {
        const T& value = *PointerAt(source);
        if constexpr (ValueBox::StoresInline<T>)
            ::new (destination) T(value);
        else
            HeapValueOperations<T>::Place(destination, HeapValueOperations<T>::MakeBlock(value));
    }
    static void Move(void* destination, void* source) noexcept
    {
        Place(destination, PointerAt(source));
        PointerAt(source) = nullptr;
    }
    static void* Address(const void* storage) noexcept { return const_cast<T*>(PointerAt(storage)); }
};

} // namespace Detail

template <class T>
const ValueBox::TypeDescriptor& ValueBox::TypeDescriptor::For() noexcept
{
    static_assert(std::is_same_v<T, std::remove_cvref_t<T>>, "Box values by their plain type.");
    static_assert(std::is_copy_constructible_v<T>, "Boxed values must be copyable.");
    if constexpr (StoresInline<T>) {
        using Ops = Detail::InlineValueOperations<T>;
        static const TypeDescriptor descriptor { &typeid(T), &Ops::Destroy, &Ops::Copy, &Ops::Copy,
            &Ops::Move, &Ops::Address, &Detail::ValueBoxEqualsAt<T>, 1, 0, &descriptor };
        return descriptor;
    } else {
        using Ops = Detail::HeapValueOperations<T>;
        static const TypeDescriptor descriptor { &typeid(T), &Ops::Destroy, &Ops::Copy, &Ops::Clone,
            &Ops::Move, &Ops::Address, &Detail::ValueBoxEqualsAt<T>, 0, 0, &descriptor };
        return descriptor;
    }
}

template <class T>
const ValueBox::TypeDescriptor& ValueBox::TypeDescriptor::ForBorrowed() noexcept
{
    static_assert(std::is_same_v<T, std::remove_cvref_t<T>>, "Borrow values by their plain type.");
    using Ops = Detail::BorrowedValueOperations<T>;
    static const TypeDescriptor descriptor { &typeid(T), &Ops::Destroy, &Ops::Copy, &Ops::Copy, &Ops::Move,
        &Ops::Address, &Detail::ValueBoxEqualsAt<T>, 0, 1, &For<T>() };
    return descriptor;
}

inline ValueBox::ValueBox(const ValueBox& other)
{
    if (other.Descriptor == nullptr)
        return;
    other.Descriptor->Copy(Storage, other.Storage);
    Descriptor = other.Descriptor->copiedAs;
}

inline ValueBox::ValueBox(ValueBox&& other) noexcept
{
    if (other.Descriptor == nullptr)
        return;
    other.Descriptor->Move(Storage, other.Storage);
    Descriptor = other.Descriptor;
    other.Descriptor = nullptr;
}

inline ValueBox& ValueBox::operator=(const ValueBox& other)
{
    if (this == &other)
        return *this;
    Reset();
    if (other.Descriptor != nullptr) {
        other.Descriptor->Copy(Storage, other.Storage);
        Descriptor = other.Descriptor->copiedAs;
    }
    return *this;
}

inline ValueBox& ValueBox::operator=(ValueBox&& other) noexcept
{
    if (this == &other)
        return *this;
    Reset();
    if (other.Descriptor != nullptr) {
        other.Descriptor->Move(Storage, other.Storage);
        Descriptor = other.Descriptor;
        other.Descriptor = nullptr;
    }
    return *this;
}

template <class T>
ValueBox ValueBox::Box(T&& value)
{
    using U = std::remove_cvref_t<T>;
    ValueBox box;
    if constexpr (StoresInline<U>) {
        ::new (static_cast<void*>(box.Storage)) U(std::forward<T>(value));
    } else {
        using Ops = Detail::HeapValueOperations<U>;
        Ops::Place(box.Storage, Ops::MakeBlock(U(std::forward<T>(value))));
    }
    box.Descriptor = &TypeDescriptor::For<U>();
    return box;
}

template <class T>
ValueBox ValueBox::BoxCopy(const T& value)
{
    return Box(T(value));
}

template <class T>
ValueBox ValueBox::Borrow(const T& value) noexcept
{
    ValueBox box;
    Detail::BorrowedValueOperations<T>::Place(box.Storage, &value);
    box.Descriptor = &TypeDescriptor::ForBorrowed<T>();
    return box;
}

inline void ValueBox::Reset() noexcept
{
    if (Descriptor == nullptr)
        return;
    Descriptor->Destroy(Storage);
    Descriptor = nullptr;
}

inline void ValueBox::DestroyPair(ValueBox& first, ValueBox& second) noexcept
{
    second.Reset();
    first.Reset();
}

template <class T>
void* ValueBox::AddressIf() const noexcept
{
    // T's own descriptors tell where the value lives without an indirect call.
    if constexpr (std::is_same_v<T, std::remove_cvref_t<T>> && std::is_copy_constructible_v<T>) {
        if (Descriptor == &TypeDescriptor::For<T>()) {
            if constexpr (StoresInline<T>)
                return Detail::InlineValueOperations<T>::Address(Storage);
            else
                return Detail::HeapValueOperations<T>::Address(Storage);
        }
        if (Descriptor == &TypeDescriptor::ForBorrowed<T>())
            return Detail::BorrowedValueOperations<T>::Address(Storage);
    }
    return AddressByTypeName<T>();
}

// A box made in another module holds that module's descriptor of T.
template <class T>
void* ValueBox::AddressByTypeName() const noexcept
{
    if (Descriptor == nullptr)
        return nullptr;
    if (!IsSameType(Descriptor->Type, &typeid(T)))
        return nullptr;
    return Descriptor->Address(Storage);
}

template <class T>
T& ValueBox::Unbox()
{
    void* address = AddressIf<T>();
    if (address == nullptr)
        throw std::bad_cast();
    return *static_cast<T*>(address);
}

template <class T>
const T& ValueBox::Unbox() const
{
    return const_cast<ValueBox*>(this)->Unbox<T>();
}

template <class T>
T* ValueBox::TryUnbox() noexcept
{
    return static_cast<T*>(AddressIf<T>());
}

template <class T>
const T* ValueBox::TryUnbox() const noexcept
{
    return static_cast<const T*>(AddressIf<T>());
}

template <class T>
T ValueBox::TryGet() const
{
    const T* value = TryUnbox<T>();
    return value == nullptr ? T {} : *value;
}

inline ValueBox ValueBox::Clone() const
{
    ValueBox copy;
    if (Descriptor == nullptr)
        return copy;
    Descriptor->Clone(copy.Storage, Storage);
    copy.Descriptor = Descriptor->copiedAs;
    return copy;
}

inline std::int64_t ValueBox::HeapReferenceCount() const noexcept
{
    if (Descriptor == nullptr || Descriptor->IsInline != 0 || Descriptor->isBorrowed != 0)
        return 0;
    const HeapBlockHeader* block = *std::launder(reinterpret_cast<const HeapBlockHeader* const*>(Storage));
    return block == nullptr ? 0 : block->ReferenceCount.load();
}

inline bool operator==(const ValueBox& a, const ValueBox& b)
{
    if (a.Descriptor != nullptr && b.Descriptor != nullptr) {
        if (!ValueBox::IsSameType(a.Descriptor->Type, b.Descriptor->Type))
            return false;
        // Addresses, not storages: one side may be borrowed, or boxed by another module.
        return a.Descriptor->Equals(a.Descriptor->Address(a.Storage), b.Descriptor->Address(b.Storage));
    }
    return a.Descriptor == nullptr && b.Descriptor == nullptr;
}

} // namespace Tovalin
