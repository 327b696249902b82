/*
 * Gives the property engine tests a small tree of property objects, a shared set of registered
 * properties, and helpers that box, write, read and compare values. A Node keeps raw links to its
 * parent and children and answers the engine's inheritance queries from them, while its
 * replaceable functions let a test step into a commit. The properties are registered on the first
 * call of their accessor and shared by the tests that use them, so a test may change values on its
 * own nodes but not the registrations.
 */
#pragma once

#include "tovalin/properties/DirectProperty.h"
#include "tovalin/properties/PropertyObject.h"
#include "tovalin/properties/StyledProperty.h"
#include "tests/support/ExceptionMessage.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace EngineTesting {

using namespace Tovalin;

// A property object with a parent pointer and children, standing in for a
// styled tree, and with every commit hook replaceable by a test.
class Node : public PropertyObject {
public:
    explicit Node(Node* parent = nullptr) { SetParent(parent); }
    ~Node() override
    {
        // Both directions of the link are cut. A child that dies first leaves its parent's list,
        // and a parent that dies first turns its children into roots, so a test can destroy nodes
        // in either order.
        if (m_parent)
            m_parent->RemoveChild(this);
        for (Node* child : m_children)
            child->m_parent = nullptr;
    }

    // Only relinks the node; inherited values are not re-evaluated here, which is what MoveTo
    // adds. The node leaves the old list before it joins the new one, so passing the current
    // parent again moves it to the end of the list instead of entering it twice. Null makes it a
    // root.
    void SetParent(Node* parent)
    {
        if (m_parent)
            m_parent->RemoveChild(this);
        m_parent = parent;
        if (parent)
            parent->m_children.push_back(this);
    }

    // Moves the node and re-evaluates what it inherits, as a styled tree does.
    void MoveTo(Node* parent)
    {
        // The old parent has to be read before SetParent overwrites it, because the re-evaluation
        // takes it as an argument and runs against the new links.
        Node* old = m_parent;
        SetParent(parent);
        ReevaluateInheritedValues(old);
    }

    PropertyObject* GetInheritanceParent() const override { return m_parent; }
    void VisitInheritanceChildren(const InheritanceChildVisitor& visitor) override
    {
        // A visitor may add or remove children, so the loop runs over a copy of the list. Before
        // each visit the live list is searched by pointer value alone: a child that an earlier
        // visit removed or destroyed is skipped without being dereferenced. Children added
        // meanwhile are not visited.
        const std::vector<Node*> children = m_children;
        for (Node* child : children) {
            if (std::find(m_children.begin(), m_children.end(), child) != m_children.end())
                visitor(*child);
        }
    }

    bool RequiresPreparedChange(const PropertyBase& property) const override
    {
        return requiresPrepared && requiresPrepared(property);
    }
    void ValidatePropertyChange(const PropertyChangedEventArgs& args) override
    {
        if (validate)
            validate(args);
    }
    std::unique_ptr<PreparedEffectiveValueChange> PrepareEffectiveValueChange(const PropertyChangedEventArgs& args) override
    {
        // Without a test function the answer is null, meaning that nothing was prepared.
        return prepare ? prepare(args) : nullptr;
    }
    void OnPropertyChanged(const PropertyChangedEventArgs& args) override
    {
        if (onChanged)
            onChanged(args);
    }

    // These hooks start out empty, and an empty one is neutral: no preparation is required,
    // nothing is checked, nothing is prepared and no change is reacted to.
    std::function<bool(const PropertyBase&)> requiresPrepared;
    std::function<void(const PropertyChangedEventArgs&)> validate;
    std::function<std::unique_ptr<PreparedEffectiveValueChange>(const PropertyChangedEventArgs&)> prepare;
    std::function<void(const PropertyChangedEventArgs&)> onChanged;

private:
    void RemoveChild(Node* child) { std::erase(m_children, child); }

    // Links without ownership. SetParent and the destructor keep both sides in step, so nothing
    // else should write to them.
    Node* m_parent = nullptr;
    std::vector<Node*> m_children;
};

// A node class to which the Node properties do not apply.
class Foreign : public PropertyObject {};

// A node class with an inheritable property of its own, which plain nodes
// between two special ones do not carry.
class Special : public Node {
public:
    using Node::Node;
};

// Each accessor keeps its property in a function static, whose initialiser runs once, so later
// calls return the same pointer and properties can be compared by address.
struct Properties {
    // Non-negative; values above 1000 are normalised to 1000.
    static const StyledProperty<double>* Width()
    {
        // A value of 1500 is cut to 1000 and 950 stays as it is. The validator refuses negative
        // numbers, and also NaN, for which the comparison is false.
        static const auto* property = StyledProperty<double>::Register<Node>("EngineWidth",
            StyledPropertyMetadata<double>(0.0)
                .SetValidator([](const double& value) { return value >= 0.0; })
                .SetNormalizer([](double value) { return std::min(value, 1000.0); }));
        return property;
    }
    static const StyledProperty<int>* Maximum()
    {
        static const auto* property = StyledProperty<int>::Register<Node>("EngineMaximum", StyledPropertyMetadata<int>(100));
        return property;
    }
    // Coerced into [0, Maximum] on every read.
    static const StyledProperty<int>* Clamped()
    {
        // Calling Maximum() while the list is built registers that property first. The dependency
        // is declared because the coercer reads Maximum from the same object.
        static const auto* property = [] {
            PropertyBase::DependencyList dependencies;
            dependencies.push_back(Maximum());
            return StyledProperty<int>::Register<Node>("EngineClamped",
                StyledPropertyMetadata<int>(0).SetCoercer([](const PropertyObject& object, int value) {
                    // With Maximum at 100, a stored 150 reads as 100 and -5 reads as 0. std::clamp
                    // needs a lower bound no greater than the upper one, so tests must keep
                    // Maximum at 0 or more.
                    const int maximum = object.GetValue(*Maximum()).value.Unbox<int>();
                    return std::clamp(value, 0, maximum);
                }),
                std::move(dependencies));
        }();
        return property;
    }
    static const StyledProperty<double>* FontSize()
    {
        // A node without a value of its own reads the nearest ancestor's; 12 shows when no
        // ancestor has one either.
        static const auto* property = StyledProperty<double>::Register<Node>(
            "EngineFontSize", StyledPropertyMetadata<double>(12.0, PropertyFlags { .Inherits = true }));
        return property;
    }
    static const StyledProperty<std::string>* Label()
    {
        static const auto* property =
            StyledProperty<std::string>::Register<Node>("EngineLabel", StyledPropertyMetadata<std::string>(""));
        return property;
    }
    static const StyledProperty<int>* Count()
    {
        static const auto* property = StyledProperty<int>::RegisterReadOnly<Node>("EngineCount", StyledPropertyMetadata<int>(0));
        return property;
    }
    static const StyledProperty<int>* ForeignOnly()
    {
        static const auto* property = StyledProperty<int>::Register<Foreign>("EngineForeignOnly", StyledPropertyMetadata<int>(0));
        return property;
    }
    static const StyledProperty<double>* SpecialSize()
    {
        static const auto* property = StyledProperty<double>::Register<Special>(
            "EngineSpecialSize", StyledPropertyMetadata<double>(1.0, PropertyFlags { .Inherits = true }));
        return property;
    }
    static const DirectProperty<Node, int>* Direct()
    {
        // The getter ignores the node and answers 7, so there is no stored state to set up.
        static const auto* property = DirectProperty<Node, int>::Register("EngineDirect", [](const Node&) { return 7; });
        return property;
    }
};

// The literal picks the boxed type: Box(3.0) holds a double and Box(3) an int.
inline ValueBox Box(double value) { return ValueBox::Box(double(value)); }
inline ValueBox Box(int value) { return ValueBox::Box(int(value)); }

template <class T>
T ValueOf(const PropertyObject& object, const StyledProperty<T>& property)
{
    return object.GetValue(property).value.template Unbox<T>();
}

inline void SetLocal(PropertyObject& object, const PropertyBase& property, ValueBox value)
{
    object.SetValue(property, std::move(value), ValueSource::Local, ValueKind::Constant, {});
}

// What one notification said, in a form that is easy to compare.
struct Change {
    const PropertyBase* Property;
    double OldValue;
    double NewValue;
    ValueSource Source;

    bool operator==(const Change&) const = default;
};

// Tries double, then int. Every other box, an empty one included, gives -1, which cannot be told
// from a real -1.
inline double AsDouble(const ValueBox& box)
{
    if (const double* value = box.TryUnbox<double>())
        return *value;
    if (const int* value = box.TryUnbox<int>())
        return *value;
    return -1;
}

// Numbers pass through AsDouble, so a change of a string property would show -1 on both sides.
inline Change ChangeOf(const PropertyChangedEventArgs& args)
{
    return { args.property, AsDouble(args.oldValue), AsDouble(args.newValue), args.source };
}

// A node under shared ownership, as elements are.
class SharedNode : public Node, public std::enable_shared_from_this<SharedNode> {
public:
    using Node::Node;
    // The weak pointer is empty until a shared_ptr owns the node, so a test that depends on it has
    // to create the node with std::make_shared.
    std::weak_ptr<PropertyObject> WeakSelf() override { return weak_from_this(); }
};

using Tovalin::Testing::ExceptionMessageOf;

} // namespace EngineTesting
