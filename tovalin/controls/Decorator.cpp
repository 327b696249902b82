/*
 * Hosts a single child visual that lives only in the Child property. SetChild checks a candidate
 * and writes the property; the overrides for that property check it again and prepare the exchange
 * of the old child for the new one, while other properties go to Control. Measure, arrange and
 * render read the current child afresh and pass the work on to it, so no second copy of the
 * pointer has to be kept in step.
 */
#include "tovalin/controls/Decorator.h"

#include "tovalin/runtime/Dispatcher.h"

#include <stdexcept>
#include <utility>

namespace Tovalin {

namespace {

using ChildPointer = std::shared_ptr<Visual>;

// A box that yields no child pointer reads as null, the same as having no child.
ChildPointer ChildIn(const ValueBox& value)
{
    const ChildPointer* child = value.TryUnbox<ChildPointer>();
    return child != nullptr ? *child : nullptr;
}

bool IsOnVisualParentChain(const Visual* start, const Visual* element)
{
    // The walk begins with start itself, so an element counts as being on its own chain.
    for (const Visual* visual = start; visual != nullptr; visual = visual->GetVisualParent()) {
        if (visual == element)
            return true;
    }
    return false;
}

bool IsOnLogicalParentChain(const LogicalObject* start, const LogicalObject* element)
{
    for (const LogicalObject* node = start; node != nullptr; node = node->GetLogicalParent()) {
        if (node == element)
            return true;
    }
    return false;
}

} // namespace

Decorator::Decorator() = default;
Decorator::~Decorator() = default;

const StyledProperty<std::shared_ptr<Visual>>& Decorator::ChildProperty()
{
    static const auto& property = *StyledProperty<ChildPointer>::Register<Decorator>(
        "Child", StyledPropertyMetadata<ChildPointer>(nullptr, PropertyFlags { .AffectsMeasure = true, .AffectsRender = true }));
    return property;
}

std::shared_ptr<Visual> Decorator::GetChild() const
{
    return GetValue<ChildPointer>(ChildProperty());
}

// Checked here as well as before the commit: a write from inside a change
// handler of this decorator is committed only after that handler, and its
// refusal belongs to this call.
void Decorator::SetChild(std::shared_ptr<Visual> child)
{
    // Null and the present child need no adoption check, but the write below still takes place.
    if (child != nullptr && child != GetChild()) {
        VerifyOwnerThread(*child);
        VerifyChildCanBeAdopted(*child);
    }
    SetValue(ChildProperty(), std::move(child));
}

bool Decorator::RequiresPreparedChange(const PropertyBase& property) const
{
    return &property == &ChildProperty() || Control::RequiresPreparedChange(property);
}

void Decorator::ValidatePropertyChange(const PropertyChangedEventArgs& args)
{
    if (args.property != &ChildProperty()) {
        Control::ValidatePropertyChange(args);
        return;
    }
    // A direct SetValue on the property does not pass through SetChild, so the checks are repeated
    // here.
    const ChildPointer child = ChildIn(args.newValue);
    if (child == nullptr)
        return;
    VerifyOwnerThread(*child);
    VerifyChildCanBeAdopted(*child);
}

// The rules are tested in this order; the first that applies names the fault.
void Decorator::VerifyChildCanBeAdopted(Visual& child) const
{
    if (&child == this)
        throw std::invalid_argument("Decorator child would create a parent cycle.");
    // This decorator is accepted as the parent, so its present child passes.
    if (child.GetVisualParent() != nullptr && child.GetVisualParent() != this)
        throw std::invalid_argument("Decorator child already has a visual parent.");
    if (child.GetLogicalParent() != nullptr && child.GetLogicalParent() != this)
        throw std::invalid_argument("Decorator child already has a logical parent.");
    // The root of a tree has no parent and gets past the two tests above; having a root without a
    // parent gives it away.
    if ((child.GetVisualParent() == nullptr && child.GetVisualRoot() != nullptr)
        || (child.GetLogicalParent() == nullptr && child.GetLogicalRoot() != nullptr))
        throw std::invalid_argument("Decorator child must be detached from every tree root before adoption.");
    // Catches the top of a detached tree that contains this decorator. If A holds B and B holds
    // this, A has neither parent nor root, but the walk from this through B reaches A.
    if (IsOnVisualParentChain(this, &child))
        throw std::invalid_argument("Decorator child would create a visual parent cycle.");
    if (IsOnLogicalParentChain(this, &child))
        throw std::invalid_argument("Decorator child would create a logical parent cycle.");
}

std::unique_ptr<PropertyObject::PreparedEffectiveValueChange> Decorator::PrepareEffectiveValueChange(
    const PropertyChangedEventArgs& args)
{
    if (args.property != &ChildProperty())
        return Control::PrepareEffectiveValueChange(args);
    ChildPointer oldChild = ChildIn(args.oldValue);
    ChildPointer newChild = ChildIn(args.newValue);
    // With the same child on both sides there is nothing to detach or attach, so no prepared step
    // is returned.
    if (oldChild == newChild)
        return nullptr;
    return PrepareChildReplacement(std::move(oldChild), std::move(newChild));
}

Size Decorator::MeasureOverride(Size constraint)
{
    // The local pointer keeps the child alive through Measure even if the property is changed
    // meanwhile.
    const ChildPointer child = GetChild();
    if (child == nullptr)
        return Size {};
    child->Measure(constraint);
    // Measuring may have replaced the child; the old one's size no longer counts.
    if (GetChild() != child)
        return Size {};
    return child->GetDesiredSize();
}

void Decorator::ArrangeOverride(const Rect& finalRect)
{
    if (const ChildPointer child = GetChild())
        child->Arrange(finalRect);
}

void Decorator::Render(DrawingContext& context)
{
    if (const ChildPointer child = GetChild())
        Visual::RenderChild(*child, context);
}

} // namespace Tovalin
