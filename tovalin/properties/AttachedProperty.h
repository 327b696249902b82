#pragma once

#include "tovalin/properties/StyledProperty.h"

namespace Tovalin {

// A styled property declared by Owner (which names it) and set on objects of
// Host (which it applies to), such as Grid's row on any Visual.
template <class Owner, class Host, class T>
class AttachedProperty final : public StyledProperty<T> {
public:
    using Metadata = typename StyledProperty<T>::Metadata;
    using DependencyList = PropertyBase::DependencyList;

    static const AttachedProperty* Register(const char* simpleName, Metadata metadata, DependencyList&& coercionDependencies = {})
    {
        std::string qualifiedName = PropertyBase::MakeQualifiedName<Owner>(simpleName);
        std::unique_ptr<AttachedProperty> descriptor(new AttachedProperty(simpleName, std::move(qualifiedName),
            std::move(metadata), std::move(coercionDependencies)));
        return static_cast<const AttachedProperty*>(PropertyRegistry::Instance().Register(std::move(descriptor)));
    }

    bool IsAttached() const override { return true; }
    const std::type_info& OwnerType() const override { return typeid(Owner); }
    const std::type_info& HostType() const override { return typeid(Host); }

private:
    AttachedProperty(std::string simpleName, std::string qualifiedName, Metadata&& metadata, DependencyList&& dependencies)
        : StyledProperty<T>(std::move(simpleName), std::move(qualifiedName), typeid(Host),
            &Detail::IsInstanceOf<Host, PropertyObject>, std::move(metadata), std::move(dependencies), false)
    {
    }
};

} // namespace Tovalin
