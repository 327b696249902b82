/*
 * Supplies the elements and helpers from which binding tests are assembled: a source whose
 * property caps what is written to it, a control target whose property can refuse a value, and an
 * int property for plain styled objects. A test makes a source, describes a binding to its number,
 * and attaches the resulting expression to a target property. The test supplies the expression
 * handle itself and also gets the expression back, so it can hold both.
 */
#pragma once

#include "tovalin/controls/TemplatedControl.h"
#include "tovalin/properties/BindingExpression.h"
#include "tovalin/properties/ExpressionHandle.h"
#include "tovalin/properties/StyledProperty.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/runtime/Signal.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>

namespace Tovalin::BindingTesting {

// A source element whose Number never exceeds 100: the source adjusts what
// a binding writes into it.
class SourceElement : public LogicalObject {
public:
    static const StyledProperty<int>& NumberProperty()
    {
        // Registration runs on the first call only; later calls return the same property. The
        // coercer limits from above and has no lower bound: 150 becomes 100, while -5 stays -5.
        static const StyledProperty<int>* property = StyledProperty<int>::Register<SourceElement>("Number",
            StyledPropertyMetadata<int>(0).SetCoercer([](const PropertyObject&, int value) { return std::min(value, 100); }));
        return *property;
    }

    int Number() const { return GetValue<int>(NumberProperty()); }
    void SetNumber(int value) { SetValue<int>(NumberProperty(), value); }
};

class OtherElement : public LogicalObject { };

// A control target: it shows validation errors, raises lost focus on demand,
// may belong to a dispatcher, and names template parts from a table.
class TargetControl : public TemplatedControl {
public:
    static constexpr int RejectedValue = -1;

    // Rejects RejectedValue, so that a binding's property check can fail.
    static const StyledProperty<int>& ValueProperty()
    {
        // The validator judges a value and does not adjust it, unlike the coercer on the source:
        // -1 is refused, 0 and -2 pass.
        static const StyledProperty<int>* property = StyledProperty<int>::Register<TargetControl>("Value",
            StyledPropertyMetadata<int>(0).SetValidator([](const int& value) { return value != RejectedValue; }));
        return *property;
    }

    int Value() const { return GetValue<int>(ValueProperty()); }

    void SetDispatcher(const Dispatcher& dispatcher) { m_dispatcher = dispatcher.GetHandle(); m_hasDispatcher = true; }
    // A separate flag is needed because the handle member exists from the start. Until
    // SetDispatcher has run the answer is null; after that the pointer refers to a member and is
    // valid only while this control lives.
    const DispatcherHandle* GetDispatcher() const override { return m_hasDispatcher ? &m_dispatcher : nullptr; }

    Subscription SubscribeLostFocus(NotifyCallback callback) override { return lostFocus.Connect(std::move(callback)); }
    void LoseFocus() { lostFocus.Emit(); }

    std::shared_ptr<LogicalObject> FindTemplatePart(std::string_view name) const override
    {
        // The map compares std::string keys, so the view is copied into a string for the lookup.
        // An unknown name gives null.
        auto found = parts.find(std::string(name));
        return found == parts.end() ? nullptr : found->second;
    }

    std::map<std::string, std::shared_ptr<LogicalObject>> parts;
    Signal<> lostFocus;

private:
    DispatcherHandle m_dispatcher;
    bool m_hasDispatcher = false;
};

// An int every styled object carries, for targets that are not controls.
inline const StyledProperty<int>& PlainValueProperty()
{
    static const StyledProperty<int>* property =
        StyledProperty<int>::Register<StyledObject>("BindingPlainValue", StyledPropertyMetadata<int>(0));
    return *property;
}

using IntDescriptor = BindingDescriptor<SourceElement, int, int>;
using IntBinding = BindingExpression<SourceElement, int, int>;

inline BindingPath<SourceElement, int> NumberPath()
{
    return BindingPath<SourceElement, int>::FromProperty(SourceElement::NumberProperty(), "Number");
}

inline IntDescriptor MakeDescriptor(BindingSourceKind kind, std::shared_ptr<SourceElement> strong = nullptr,
    std::weak_ptr<SourceElement> weak = {})
{
    // Both conversions return their input, so the binding itself changes no number in either
    // direction.
    return IntDescriptor(kind, NumberPath(), std::move(strong), std::move(weak), [](const int& value) { return value; },
        [](const int& value) { return value; });
}

template <class S, class P, class T>
std::shared_ptr<BindingExpression<S, P, T>> Attach(PropertyObject& target, const PropertyBase& property,
    BindingDescriptor<S, P, T> descriptor, ExpressionHandle& handle, ValueSource source = ValueSource::Local,
    BindingMode defaultMode = BindingMode::OneWay)
{
    auto expression = BindingExpression<S, P, T>::Create(std::move(descriptor), defaultMode);
    target.AttachExpression(property, expression, source, ValueKind::Binding, {}, handle);
    return expression;
}

inline std::shared_ptr<SourceElement> MakeSource(int number)
{
    // The number goes through the property and its coercer, so MakeSource(120) returns a source
    // that holds 100.
    auto source = std::make_shared<SourceElement>();
    source->SetNumber(number);
    return source;
}

} // namespace Tovalin::BindingTesting
