/*
 * Keeps the process-wide list of property descriptors and hands out their ids. Register works
 * under one mutex: it looks for the same owner type and simple name, gives the descriptor the next
 * id, stores it and then lets it finish its registration. The id comes from the length of the
 * list, so a failed registration takes its entry off again before the lock is released.
 */
#include "tovalin/properties/PropertyRegistry.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace Tovalin {

PropertyRegistry& PropertyRegistry::Instance()
{
    // Never destroyed: descriptors must outlive every object that refers to them.
    static auto* registry = new PropertyRegistry;
    return *registry;
}

PropertyBase* PropertyRegistry::Register(std::unique_ptr<PropertyBase> descriptor)
{
    if (descriptor == nullptr)
        throw std::invalid_argument("Cannot register a null property descriptor.");

    // A refused descriptor is destroyed after the lock is released: it holds
    // callbacks supplied by its declaring class.
    std::unique_ptr<PropertyBase> refused;
    std::lock_guard lock(m_mutex);
    if (FindSameOwnerAndName(*descriptor) != nullptr) {
        throw std::logic_error(
            std::string("A property named '") + descriptor->QualifiedName() + "' is already registered.");
    }
    if (m_descriptors.size() >= std::numeric_limits<PropertyId>::max())
        throw std::overflow_error("Property registry exhausted the PropertyId range.");

    // Ids start at 1: the first descriptor finds an empty list and gets 1, the fourth gets 4.
    descriptor->AssignId(static_cast<PropertyId>(m_descriptors.size() + 1));
    PropertyBase* registered = descriptor.get();
    m_descriptors.push_back(std::move(descriptor));
    try {
        registered->FinishRegistration();
    } catch (...) {
        refused = std::move(m_descriptors.back());
        m_descriptors.pop_back();
        throw;
    }
    return registered;
}

// Does not lock, so the caller must already hold m_mutex.
const PropertyBase* PropertyRegistry::FindSameOwnerAndName(const PropertyBase& descriptor) const
{
    const std::type_info& owner = descriptor.OwnerType();
    for (const auto& registered : m_descriptors) {
        if (ValueBox::IsSameType(&registered->OwnerType(), &owner)
            && std::strcmp(registered->SimpleName(), descriptor.SimpleName()) == 0)
            return registered.get();
    }
    return nullptr;
}

} // namespace Tovalin
