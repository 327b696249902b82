#pragma once

#include "tovalin/controls/Panel.h"
#include "tovalin/library/buttons/ToggleButton.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include "tests/support/InertVisualRoot.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tovalin::Testing {

// A panel that is its own logical and visual root, standing in for a window.
class ToggleTestRoot final : public Panel, public InertVisualRoot {
public:
    static std::shared_ptr<ToggleTestRoot> Create()
    {
        auto root = std::make_shared<ToggleTestRoot>();
        root->AttachToVisualRoot(root.get());
        root->AttachToLogicalRoot(root.get());
        return root;
    }
    ~ToggleTestRoot() override
    {
        if (IsAttachedToVisualTree())
            DetachFromVisualRoot(this);
        if (IsAttachedToLogicalRoot())
            DetachFromLogicalRoot(this);
    }
};

// Records the toggle and click events a button raises, by name, in order.
class ToggleEventLog {
public:
    // Logs may share one list, to show the order across buttons.
    explicit ToggleEventLog(ToggleButton& button, std::string prefix = {},
        std::shared_ptr<std::vector<std::string>> shared = std::make_shared<std::vector<std::string>>())
        : m_prefix(std::move(prefix))
        , m_events(std::move(shared))
    {
        Record(button, ToggleButton::CheckedEvent(), "Checked");
        Record(button, ToggleButton::UncheckedEvent(), "Unchecked");
        Record(button, ToggleButton::IndeterminateEvent(), "Indeterminate");
        Record(button, ToggleButton::ClickEvent(), "Click");
    }

    const std::vector<std::string>& Events() const { return *m_events; }
    std::vector<std::string> Take() { return std::exchange(*m_events, {}); }

private:
    void Record(ToggleButton& button, const RoutedEventBase* event, std::string name)
    {
        // Only what the button itself raises, not what bubbles up from below.
        m_subscriptions.push_back(button.SubscribeHandler(
            event,
            [this, name = m_prefix + name, source = &button](LogicalObject&, RoutedEventArgs& args) {
                if (args.GetSource() == source)
                    m_events->push_back(name);
            },
            nullptr, RoutingStrategies::Bubble, true));
    }

    std::string m_prefix;
    std::shared_ptr<std::vector<std::string>> m_events;
    std::vector<Subscription> m_subscriptions;
};

} // namespace Tovalin::Testing
