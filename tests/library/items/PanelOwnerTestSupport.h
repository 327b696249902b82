/*
 * Gives the items tests an items control that writes a log entry for its container callbacks, and
 * a fixture that binds it to an editable source. The overrides call the base class first, then
 * log, then run the test's hook, so a hook that throws finds the base work done and its own entry
 * already in the log. The fixture builds both objects before it connects them through
 * SetItemsSource.
 */
#pragma once

#include "tovalin/library/items/ContainerRecord.h"
#include "tovalin/library/items/ItemsControl.h"

#include "tests/library/items/ItemsSourceTestSupport.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tovalin::Testing {

// An items control that logs its container lifecycle callbacks, remembers
// which item each live container shows, and lets a test throw or call back
// into the framework from any callback.
class CallbackLoggingItemsControl : public ItemsControl {
public:
    // Runs after the base callback; the name is "prepare", "prepared",
    // "index", "clear" or "cleared".
    using Hook = std::function<void(const std::string& callback, Control& container, std::uint64_t index)>;

    std::vector<std::string> log;
    Hook hook;
    // Keyed by address and owning nothing. The entry is written before the "prepare" hook and
    // erased before the "cleared" hook, so a throwing hook cannot leave it out of date.
    std::map<const Control*, int> shown;
    int created = 0;
    // The item at this index gets no container.
    std::uint64_t noContainerAt = std::numeric_limits<std::uint64_t>::max();

    std::shared_ptr<Control> CreateContainerForItem(
        const ContentValue& item, std::uint64_t index, const ContainerPolicy& policy) override
    {
        if (index == noContainerAt)
            return nullptr;
        // Counted before the base call, so a creation that throws there still counts, while an
        // item refused through noContainerAt does not.
        ++created;
        return ItemsControl::CreateContainerForItem(item, index, policy);
    }
    void PrepareContainerForItem(Control& container, const ContentValue& item, std::uint64_t index) override
    {
        ItemsControl::PrepareContainerForItem(container, item, index);
        shown[&container] = ItemNumber(item);
        Record("prepare", container, index);
    }
    void OnContainerPrepared(Control& container, const ContentValue& item, std::uint64_t index) override
    {
        ItemsControl::OnContainerPrepared(container, item, index);
        Record("prepared", container, index);
    }
    void OnContainerIndexChanged(Control& container, std::uint64_t oldIndex, std::uint64_t newIndex) override
    {
        ItemsControl::OnContainerIndexChanged(container, oldIndex, newIndex);
        // Logged here and not through Record because the entry needs both indices, as in "index
        // 7->4"; the hook receives just the new one.
        log.push_back("index " + std::to_string(oldIndex) + "->" + std::to_string(newIndex));
        if (hook)
            hook("index", container, newIndex);
    }
    void ClearContainerForItem(Control& container, const ContentValue& item, std::uint64_t index) override
    {
        ItemsControl::ClearContainerForItem(container, item, index);
        Record("clear", container, index);
    }
    void OnContainerCleared(Control& container, const ContentValue& item) override
    {
        ItemsControl::OnContainerCleared(container, item);
        shown.erase(&container);
        // This callback carries no index, so the hook gets a plain 0 and the log entry has no
        // number.
        Record("cleared", container, 0);
    }

    static int ItemNumber(const ContentValue& item)
    {
        // Data that is not a boxed int answers -1 instead of failing.
        const int* number = item.GetData().TryUnbox<int>();
        return number == nullptr ? -1 : *number;
    }

private:
    void Record(const std::string& callback, Control& container, std::uint64_t index)
    {
        log.push_back(callback == "cleared" ? callback : callback + " " + std::to_string(index));
        if (hook)
            hook(callback, container, index);
    }
};

inline std::vector<int> NumbersFrom(int first, int count)
{
    std::vector<int> numbers;
    // A count of zero or less gives an empty list; NumbersFrom(50, 1) gives { 50 }.
    for (int number = first; number < first + count; ++number)
        numbers.push_back(number);
    return numbers;
}

// An owner over an editable source of the numbered items 0 to count - 1.
struct PanelOwnerFixture {
    explicit PanelOwnerFixture(int count)
        : source(std::make_shared<ScriptedItemsSource>(NumbersFrom(0, count)))
        , owner(std::make_shared<CallbackLoggingItemsControl>())
    {
        owner->SetItemsSource(source);
    }

    std::shared_ptr<ScriptedItemsSource> source;
    std::shared_ptr<CallbackLoggingItemsControl> owner;
};

} // namespace Tovalin::Testing
