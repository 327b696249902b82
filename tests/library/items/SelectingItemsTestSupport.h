/*
 * Shared helpers that fill an items control, lay it out and turn its selection into text or plain
 * vectors that a test can compare. Items go in as boxed strings and are read back by ItemText,
 * which the log uses to name them. A SelectionLog attached before an action records what the
 * control announces during it, while the recording control counts the selected-state writes to its
 * containers. The containers are there to inspect once RealizeContainers has applied a template
 * and run layout.
 */
#pragma once

#include "tests/support/CodeTemplate.h"
#include "tovalin/library/items/ContainerRecord.h"
#include "tovalin/library/items/ItemsPresenter.h"
#include "tovalin/library/items/SelectingItemsControl.h"
#include "tovalin/library/items/SelectorItem.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tovalin::Testing {

// Boxes a std::string, not the pointer, because ItemText unboxes by that type.
inline ContentValue TextItem(const char* text) { return ContentValue::FromData(std::string(text)); }

inline void TextItems(ItemsControl& control, std::initializer_list<const char*> texts)
{
    for (const char* text : texts)
        control.AddItem(TextItem(text));
}

// A text item's text, an int item's number; empty for anything else.
inline std::string ItemText(const ContentValue& item)
{
    if (const auto* text = item.GetData().TryUnbox<std::string>())
        return *text;
    if (const auto* number = item.GetData().TryUnbox<int>())
        return std::to_string(*number);
    return std::string();
}

// Both ends of a run are included, so {4, 4} selects one index; primary and anchor are passed on
// as given.
inline Selection MakeSelection(std::initializer_list<std::pair<int, int>> runs, int primary, int anchor)
{
    IndexRangeSet ranges;
    for (const auto& run : runs)
        ranges.Add(IndexRange(run.first, run.second));
    return Selection(std::move(ranges), primary, anchor);
}

// "[1,2] [4,4]"; empty for no runs.
inline std::string FormatRanges(const IndexRangeSet& ranges)
{
    std::string text;
    for (const IndexRange& range : ranges.GetRanges()) {
        // The space goes before each run but the first, so nothing trails.
        if (!text.empty())
            text += ' ';
        text += '[' + std::to_string(range.Start) + ',' + std::to_string(range.End) + ']';
    }
    return text;
}

// What a selecting control announces, in order: "SelectedIndex 1>3",
// "SelectedItem b>d", "SelectionChanged 1>3 -{[1,1]} +{[3,3]}".
struct SelectionLog {
    // Both subscriptions write here, so the entries show how property changes and the event
    // interleave.
    std::vector<std::string> entries;
    // Both handlers capture this, so the log must stay at its address while subscribed; a copy or
    // a move would leave them writing to the old object.
    Subscription properties;
    Subscription changed;

    explicit SelectionLog(SelectingItemsControl& control)
    {
        properties = control.SubscribePropertyChanged([this](const PropertyChangedEventArgs& args) {
            if (args.property == &SelectingItemsControl::SelectedIndexProperty()) {
                entries.push_back("SelectedIndex " + std::to_string(args.oldValue.Unbox<int>()) + '>'
                    + std::to_string(args.newValue.Unbox<int>()));
            } else if (args.property == &SelectingItemsControl::SelectedItemProperty()) {
                entries.push_back("SelectedItem " + ItemText(args.oldValue.Unbox<ContentValue>()) + '>'
                    + ItemText(args.newValue.Unbox<ContentValue>()));
            }
        });
        changed = control.SubscribeHandler(SelectingItemsControl::SelectionChangedEvent(), [this](LogicalObject&, RoutedEventArgs& raised) {
            // The cast is unchecked and relies on this event being raised with
            // SelectionChangedEventArgs.
            const auto& args = static_cast<const SelectionChangedEventArgs&>(raised);
            entries.push_back("SelectionChanged " + std::to_string(args.GetOldSelectedIndex()) + '>'
                + std::to_string(args.GetNewSelectedIndex()) + " -{" + FormatRanges(args.GetRemovedIndexes()) + "} +{"
                + FormatRanges(args.GetAddedIndexes()) + '}');
        });
    }
};

// A selecting control whose containers are SelectorItems, counting the
// selected-state writes it makes to them.
class RecordingSelectingItemsControl : public SelectingItemsControl {
public:
    // Counts calls, so writing a state that the container already has counts too.
    int containerStateWrites = 0;

    bool GetContainerTypeForItem(const ContentValue&, std::uint64_t, ContainerPolicy& policy) override
    {
        // Names the type that CreateContainerForItem builds, whatever the item is; change the two
        // together.
        policy = ContainerPolicy { &typeid(SelectorItem), 0 };
        return true;
    }
    std::shared_ptr<Control> CreateContainerForItem(const ContentValue&, std::uint64_t, const ContainerPolicy&) override
    {
        return std::make_shared<SelectorItem>();
    }

protected:
    void SetContainerSelected(Control& container, bool selected) override
    {
        ++containerStateWrites;
        SelectingItemsControl::SetContainerSelected(container, selected);
    }
};

// Gives the control a template with an items presenter and lays it out, so
// that every item has a realised container.
template <class T>
void RealizeContainers(T& control)
{
    // The template has to come before layout, since it supplies the presenter that layout then
    // measures.
    ApplyCodeTemplate<T>(control, [](T&, TemplateBuildContext& context) {
        auto presenter = std::make_shared<ItemsPresenter>();
        context.RegisterPart("PART_ItemsPresenter", presenter);
        return std::static_pointer_cast<Visual>(presenter);
    });
    control.Measure(Size { 200, 10000 });
    control.Arrange(Rect { 0, 0, 200, 10000 });
}

// The indices of the realised containers that show themselves selected.
inline std::vector<int> SelectedContainers(const ItemsControl& control)
{
    std::vector<int> indices;
    for (const std::shared_ptr<Visual>& container : control.GetRealizedContainers()) {
        // A null container, or one that is not ISelectable, gives a null pointer here and is left
        // out.
        const auto* selectable = dynamic_cast<const ISelectable*>(container.get());
        if (selectable != nullptr && selectable->GetIsSelected())
            indices.push_back(static_cast<int>(control.IndexFromContainer(*container)));
    }
    // Sorted, so a test need not depend on the order in which the control lists its containers.
    std::sort(indices.begin(), indices.end());
    return indices;
}

} // namespace Tovalin::Testing
