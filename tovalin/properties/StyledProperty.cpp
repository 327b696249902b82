/*
 * Works out how deep each added owner lies in its chain of base owners, and holds the throwing
 * helpers the property template calls. Links name their base by type, so each step up is a linear
 * search. The template uses the depths to choose among registrations that match one object.
 */
#include "tovalin/properties/StyledProperty.h"

#include <stdexcept>
#include <string>

namespace Tovalin::Detail {

namespace {

constexpr std::size_t NotFound = static_cast<std::size_t>(-1);

std::size_t FindOwnerLink(std::span<const OwnerLink> links, const std::type_info* ownerType)
{
    for (std::size_t i = 0; i < links.size(); ++i) {
        if (ValueBox::IsSameType(links[i].ownerType, ownerType))
            return i;
    }
    return NotFound;
}

} // namespace

bool ComputeOwnerDepths(const std::type_info& propertyOwner, std::span<const OwnerLink> links, std::span<std::uint64_t> depths)
{
    for (std::size_t i = 0; i < links.size(); ++i) {
        std::uint64_t depth = 1;
        std::size_t steps = 0;
        const std::type_info* base = links[i].baseOwnerType;
        while (base != nullptr) {
            // With property class P, owner A based on P and owner B based on A, A gets depth 2 and
            // B gets depth 3.
            ++depth;
            // Tested before the search, since the property's own class ends a chain without
            // needing a link.
            if (ValueBox::IsSameType(base, &propertyOwner))
                break;
            const std::size_t next = FindOwnerLink(links, base);
            if (next == NotFound)
                return false;
            // A chain without a cycle takes at most links.size() - 1 steps, so exceeding the size
            // means a link came round again.
            if (++steps > links.size())
                throw std::logic_error("Property owner metadata contains a base-owner cycle.");
            base = links[next].baseOwnerType;
        }
        depths[i] = depth;
    }
    return true;
}

void ThrowDefaultValueFailedValidation()
{
    throw std::invalid_argument("Property default value failed validation.");
}

void ThrowOwnerDefaultValueFailedValidation()
{
    throw std::invalid_argument("Property owner default value failed validation.");
}

void ThrowOwnerMetadataSealed(const char* qualifiedName)
{
    throw std::logic_error(std::string("Property '") + qualifiedName
        + "' owner metadata is sealed; AddOwner must complete before the property is first used.");
}

void ThrowOwnerAlreadyRegistered()
{
    throw std::logic_error("The property is already registered for this owner type.");
}

void ThrowOwnerGraphIncomplete(const char* qualifiedName)
{
    throw std::logic_error(std::string("Property '") + qualifiedName
        + "' owner metadata graph is incomplete; all AddOwner registrations must finish before the property is used.");
}

void ThrowOwnerMetadataAmbiguous()
{
    throw std::logic_error("Property owner metadata is ambiguous for the runtime object type.");
}

} // namespace Tovalin::Detail
