/*
 * Provides two recorders for control tests: a visual root that logs the calls controls make to it,
 * and a listener that keeps the old and new values of one property. A test attaches a control to
 * the root or builds the listener on an object, acts, and then reads the public vectors. Two
 * switches make the root throw, so a test can see how a control copes with a failing host.
 */
#pragma once

#include "tests/support/InertVisualRoot.h"
#include "tovalin/controls/Control.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/tree/IVisualRoot.h"

#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin::Testing {

// A window-side root with a real dispatcher that records the style requests,
// focus revalidations and property reports controls send it.
class LifecycleVisualRoot final : public InertVisualRoot {
public:
    struct StyleRequest {
        // Not owned; valid only while the element lives, and mainly useful for comparing identity.
        const LogicalObject* element = nullptr;
        StyleUpdateScope scope = StyleUpdateScope::Self;
        StyleUpdateReason reason = StyleUpdateReason::State;
        StyleStateChange change;
    };

    Dispatcher dispatcher;
    std::vector<StyleRequest> styleRequests;
    std::vector<const Visual*> focusRevalidations;
    std::vector<const PropertyBase*> reportedProperties;
    // Both switches act after the call has been recorded, so a failed call still appears in its
    // vector.
    bool failStyleRequests = false;
    bool failPropertyReports = false;

    const DispatcherHandle* GetDispatcher() const override { return &m_handle; }
    bool QueueStyleUpdate(LogicalObject& element, StyleUpdateScope scope, StyleUpdateReason reason,
        StyleStateChange change) override
    {
        styleRequests.push_back(StyleRequest { &element, scope, reason, change });
        if (failStyleRequests)
            throw std::logic_error("TopLevel presentation services are not attached.");
        return true;
    }
    void NotifyPropertyChanged(LogicalObject&, const PropertyChangedEventArgs& args) override
    {
        reportedProperties.push_back(args.property);
        if (failPropertyReports)
            throw std::logic_error("TopLevel presentation services are not attached.");
    }
    void RevalidateFocus(Visual& element) override { focusRevalidations.push_back(&element); }

    // Compares names as text and skips null entries, which NotifyPropertyChanged stores as they
    // come.
    bool Reported(const char* simpleName) const
    {
        for (const PropertyBase* property : reportedProperties) {
            if (property != nullptr && std::strcmp(property->SimpleName(), simpleName) == 0)
                return true;
        }
        return false;
    }

private:
    // Built from dispatcher, which must stay declared above it because members are initialised in
    // declaration order.
    DispatcherHandle m_handle = dispatcher.GetHandle();
};

// The changes published for the property of that simple name on one object,
// as (old, new) pairs of the boxed values.
class PublishedChanges {
public:
    // The handler captures this, so the object must keep its address while subscribed. It uses
    // m_name and changes, both declared before m_subscription and therefore ready when subscribing
    // starts.
    PublishedChanges(PropertyObject& object, std::string simpleName)
        : m_name(std::move(simpleName))
        , m_subscription(object.SubscribePropertyChanged([this](const PropertyChangedEventArgs& args) {
            if (args.property != nullptr && m_name == args.property->SimpleName())
                changes.push_back({ args.oldValue, args.newValue });
        }))
    {
    }

    struct Change {
        ValueBox oldValue;
        ValueBox newValue;
    };
    std::vector<Change> changes;

private:
    std::string m_name;
    Subscription m_subscription;
};

} // namespace Tovalin::Testing
