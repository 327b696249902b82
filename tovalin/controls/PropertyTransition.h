#pragma once

#include <memory>
#include <vector>

namespace Tovalin {

class PropertyBase;

// The head of every entry of a control's transitions list: the property the
// entry animates. The animation subsystem derives its entries from it.
class PropertyTransition {
public:
    explicit PropertyTransition(const PropertyBase& property) noexcept : m_property(&property) {}
    PropertyTransition(const PropertyTransition&) = delete;
    PropertyTransition& operator=(const PropertyTransition&) = delete;
    virtual ~PropertyTransition() = default;

    const PropertyBase& GetProperty() const noexcept { return *m_property; }

private:
    const PropertyBase* m_property;
};

using PropertyTransitionList = std::vector<std::unique_ptr<PropertyTransition>>;

} // namespace Tovalin
