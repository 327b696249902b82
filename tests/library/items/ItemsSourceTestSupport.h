/*
 * Supplies a scriptable list of ints and the means to observe what it announces. Each edit changes
 * the values first and then sends one change record with the next version number, so a listener
 * that reads the source during the call sees the finished edit. A recorder subscribes to any
 * source and keeps the notifications for later comparison, while ValuesOf reads a source back as
 * plain ints.
 */
#pragma once

#include "tovalin/library/items/IItemsSource.h"
#include "tovalin/runtime/Signal.h"

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <vector>

namespace Tovalin {

// Readable failure messages for change records.
inline void PrintTo(const ItemsChange& change, std::ostream* out)
{
    *out << "{kind " << static_cast<int>(change.Kind) << ", old " << change.OldStartingIndex << "+" << change.OldCount
         << ", new " << change.NewStartingIndex << "+" << change.NewCount << "}";
}

namespace Testing {

inline ContentValue ItemOf(int value)
{
    return ContentValue::FromData(value);
}

// Meant for items whose data is an int, as ItemOf makes them.
inline int ValueOf(const ContentValue& item)
{
    return item.GetData().Unbox<int>();
}

inline std::vector<int> ValuesOf(const IItemsSource& source)
{
    std::vector<int> values;
    for (std::uint64_t i = 0; i < source.GetCount(); ++i)
        values.push_back(ValueOf(source.GetAt(i)));
    return values;
}

// Every notification a source raised, in order.
struct ItemsChangeRecorder {
    std::vector<ItemsChangedEventArgs> notifications;
    // Declared after the list its callback writes to, and therefore destroyed before it.
    Subscription subscription;

    explicit ItemsChangeRecorder(IItemsSource& source)
    {
        // The callback holds the address of this recorder, so the recorder must stay where it was
        // built while subscribed.
        subscription = source.Subscribe([this](const ItemsChangedEventArgs& args) { notifications.push_back(args); });
    }

    // Joins the changes of all notifications into one list, which loses the borders between
    // notifications and their versions.
    std::vector<ItemsChange> Changes() const
    {
        std::vector<ItemsChange> changes;
        for (const ItemsChangedEventArgs& args : notifications)
            changes.insert(changes.end(), args.Changes.begin(), args.Changes.end());
        return changes;
    }
};

// A source of ints with every kind of change, and a way to announce anything,
// well formed or not.
class ScriptedItemsSource : public IItemsSource {
public:
    explicit ScriptedItemsSource(std::vector<int> values = {}) : values(std::move(values)) {}

    std::uint64_t GetCount() const override
    {
        VerifyOwnerThread();
        return values.size();
    }
    ContentValue GetAt(std::uint64_t index) const override
    {
        VerifyOwnerThread();
        if (index >= values.size())
            throw std::out_of_range("scripted index");
        // Counted after the range check, so only reads that return an item are included.
        ++reads;
        const int value = values[static_cast<std::size_t>(index)];
        // Looked up by value, not by index, so an element follows its value when items move.
        if (const auto element = elements.find(value); element != elements.end())
            return ContentValue(element->second);
        return ItemOf(value);
    }
    std::uint64_t GetVersion() const override { return version; }
    Subscription Subscribe(ItemsChangedCallback callback) override { return changed.Connect(std::move(callback)); }

    void Insert(std::size_t at, const std::vector<int>& added)
    {
        // An index equal to the size appends; anything larger is outside the vector and not
        // allowed.
        values.insert(values.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
        Announce(ItemsChange::Add(at, added.size()));
    }
    void Remove(std::size_t at, std::size_t count)
    {
        Erase(at, count);
        Announce(ItemsChange::Remove(at, count));
    }
    // The new items take the place of the old ones and may differ in number: replacing one item by
    // three lengthens the list by two.
    void Replace(std::size_t at, std::size_t count, const std::vector<int>& added)
    {
        Erase(at, count);
        values.insert(values.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
        Announce(ItemsChange::Replace(at, count, added.size()));
    }
    void Move(std::size_t from, std::size_t count, std::size_t to)
    {
        // Copied out first, because erasing destroys the originals. The destination counts in the
        // shortened list: moving two items from 0 to 3 in {0, 1, 2, 3, 4} leaves {2, 3, 4}, then
        // gives {2, 3, 4, 0, 1}.
        std::vector<int> moved(values.begin() + static_cast<std::ptrdiff_t>(from),
            values.begin() + static_cast<std::ptrdiff_t>(from + count));
        Erase(from, count);
        values.insert(values.begin() + static_cast<std::ptrdiff_t>(to), moved.begin(), moved.end());
        Announce(ItemsChange::Move(from, count, to));
    }
    // Changes items in place.
    void Refresh(std::size_t at, const std::vector<int>& replacement)
    {
        // Overwrites in place and never lengthens the list, so the replacement must fit between
        // the start index and the end.
        std::copy(replacement.begin(), replacement.end(), values.begin() + static_cast<std::ptrdiff_t>(at));
        Announce(ItemsChange::Refresh(at, replacement.size()));
    }
    // Raises the version even if no value changed, and does not check the record against the
    // values. A test can therefore announce a change that never took place.
    void Announce(const ItemsChange& change)
    {
        ItemsChangedEventArgs args;
        args.OldVersion = version;
        args.Version = ++version;
        args.Changes.push_back(change);
        changed.Emit(args);
    }
    // Sends the arguments as they are and leaves the version alone, so several changes or odd
    // version numbers can go out in one notification.
    void Emit(const ItemsChangedEventArgs& args) { changed.Emit(args); }

    std::vector<int> values;
    std::uint64_t version = 0;
    mutable std::uint64_t reads = 0;
    // Values listed here stand for these elements, as items that are their own containers.
    std::map<int, std::shared_ptr<Visual>> elements;
    Signal<const ItemsChangedEventArgs&> changed;

private:
    // The range must lie within the values. Nothing is announced here, so that a caller can finish
    // its whole edit before listeners hear of it.
    void Erase(std::size_t at, std::size_t count)
    {
        values.erase(values.begin() + static_cast<std::ptrdiff_t>(at),
            values.begin() + static_cast<std::ptrdiff_t>(at + count));
    }
};

} // namespace Testing
} // namespace Tovalin
