#pragma once

#include "tovalin/properties/DataContextValue.h"
#include "tovalin/properties/ValueBox.h"
#include "tovalin/runtime/Subscription.h"
#include "tovalin/runtime/TemplateTeardownStack.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Tovalin {

class Visual;

// What a data template builds for one content value. Members end in reverse
// order: the teardown stack, the subscriptions, the kept state, the root.
struct DataTemplateInstance {
    std::shared_ptr<Visual> root;
    std::shared_ptr<void> state;
    std::vector<Subscription> subscriptions;
    std::unique_ptr<TemplateTeardownStack> teardown;
};

// Turns content that is not itself an element into an element subtree.
class IDataTemplate {
public:
    // An existing instance may be rebound to new content with Recycle.
    static constexpr std::int32_t RecycleInstances = 1;

    virtual ~IDataTemplate() = default;

    // Breaks ties between equally good matches; higher wins.
    virtual std::int32_t Priority() const = 0;
    // 0: the template does not apply; a larger score is a better match.
    virtual std::int32_t Match(const ValueBox& content) const = 0;
    virtual DataTemplateInstance Build(const ValueBox& content) = 0;
    virtual DataContextValue GetDataContext(const ValueBox& content) const = 0;
    virtual std::int32_t GetRecyclePolicy() const = 0;
    // Rebinds the instance with this root to the content, registering the new
    // binding's subscriptions on the teardown stack.
    virtual void Recycle(const std::shared_ptr<Visual>& root, const ValueBox& content, TemplateTeardownStack& teardown) = 0;
};

} // namespace Tovalin
