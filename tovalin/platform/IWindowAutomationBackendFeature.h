#pragma once

#include <memory>

namespace Tovalin {

class AutomationPeer;

// Exposes the window's automation tree to the platform's accessibility clients.
class IWindowAutomationBackendFeature {
public:
    virtual ~IWindowAutomationBackendFeature() = default;
    // Null clears the root.
    virtual void SetAutomationRoot(std::shared_ptr<AutomationPeer> root) = 0;
};

} // namespace Tovalin
