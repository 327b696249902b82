/*
 * Supplies the descriptors, builders and counting expression that the property store tests share.
 * A test property is registered on first use and then serves as the key for store calls, while the
 * builders box values and fill precedence keys so that a case fits on one line. The expression
 * makes detaches visible, including whether the owner pointer was already cleared at that moment.
 */
#pragma once

#include "tovalin/properties/IValueExpression.h"
#include "tovalin/properties/PropertyStore.h"
#include "tovalin/properties/PropertyRegistry.h"

#include <any>
#include <memory>
#include <string>
#include <vector>

namespace Tovalin::StoreTesting {

// A bare descriptor of value type T, so that the store is tested without the
// effective-value engine behind it.
template <class T>
class StoreTestProperty final : public PropertyBase {
public:
    explicit StoreTestProperty(const char* name)
        : PropertyBase(name, std::string("Tovalin::StoreTesting.") + name, typeid(T), PropertyFlags {}, DependencyList {})
    {
    }

    static const StoreTestProperty& Register(const char* name)
    {
        // The registry takes ownership and returns a base pointer; the cast back holds because the
        // descriptor passed in has exactly this type.
        auto* descriptor = PropertyRegistry::Instance().Register(std::make_unique<StoreTestProperty>(name));
        return static_cast<const StoreTestProperty&>(*descriptor);
    }

    bool IsApplicableTo(const PropertyObject&) const override { return true; }
    const std::type_info& OwnerType() const override { return typeid(StoreTestProperty); }
    const std::type_info& HostType() const override { return typeid(StoreTestProperty); }
    ValueBox GetDefaultValue() const override { return ValueBox::Box(T {}); }
    bool AreEqual(const ValueBox& a, const ValueBox& b) const override { return Detail::BoxesHoldEqualValues<T>(a, b); }
    ValueBox UnboxExpressionResult(const std::any& value) const override { return ValueBox::BoxCopy(std::any_cast<const T&>(value)); }
    std::any CheckStoredType(const ValueBox& value) const override { return value.Unbox<T>(); }
};

inline const PropertyBase& WidthProperty()
{
    // The local static registers the property once. Since the function is inline, test files
    // linked into one program share the same descriptor.
    static const auto& property = StoreTestProperty<int>::Register("Width");
    return property;
}

inline const PropertyBase& HeightProperty()
{
    static const auto& property = StoreTestProperty<int>::Register("Height");
    return property;
}

inline const PropertyBase& TitleProperty()
{
    static const auto& property = StoreTestProperty<std::string>::Register("Title");
    return property;
}

inline ValueBox Int(int value) { return ValueBox::Box(value); }

// Parameters follow the order of comparison. A lower tier wins, but for the other fields the
// higher number does, so (0, 2, 0) beats (0, 1, 9).
inline PropertyStore::PrecedenceKey PrecedenceKeyOf(std::uint32_t tier = 0, std::uint32_t rank = 0, std::uint32_t weight = 0,
    std::uint64_t order = 0, std::uint32_t index = 0)
{
    PropertyStore::PrecedenceKey key;
    key.Tier = tier;
    key.Rank = rank;
    key.Weight = weight;
    key.Order = order;
    key.Index = index;
    return key;
}

// The int held by a view, or -1 when the view is empty.
inline int IntOf(const PropertyStore::EntryView& view) { return view.Value == nullptr ? -1 : view.Value->Unbox<int>(); }

// Records its Detach calls and, optionally, whether the watched store pointer
// was already null when Detach ran.
class CountingExpression final : public IValueExpression {
public:
    void SetContext(const ExpressionContext&) override { }
    void Attach() override { }
    void Detach() override
    {
        ++DetachCount;
        if (WatchedOwner != nullptr)
            StoreWasGoneAtDetach = *WatchedOwner == nullptr;
    }

    int DetachCount = 0;
    // Points at the test's owner pointer, not at the store, so Detach sees its state at that
    // moment. The owner pointer must outlive the detach.
    const PropertyStore::OwnerPointer* WatchedOwner = nullptr;
    bool StoreWasGoneAtDetach = false;
};

inline std::shared_ptr<CountingExpression> MakeExpression() { return std::make_shared<CountingExpression>(); }

} // namespace Tovalin::StoreTesting
