/*
 * Times reads and writes of styled properties on logical objects, paired with the same kind of
 * work on plain structs. Two int properties, one that inherits and one that does not, are
 * registered on first use and shared by the engine cases. Each case prepares its objects before
 * the timed loop and keeps the loop down to one read or write. Several engine cases also check a
 * value or a notification count and report an error when the property system did not do the work
 * being timed.
 */
#include "tovalin/controls/Control.h"
#include "tovalin/properties/StyledObject.h"
#include "tovalin/properties/StyledProperty.h"
#include "tovalin/tree/LogicalObject.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

// Each engine case is registered right after its floor: the same work done on
// plain fields, so that both figures come from the same run.

namespace Tovalin {
namespace {

const StyledProperty<int>& PlainProperty()
{
    // The static registers the property once, on the first call; later calls only return the
    // stored pointer, so the cases share one property.
    static const StyledProperty<int>* property =
        StyledProperty<int>::Register<StyledObject>("BenchPlain", StyledPropertyMetadata<int>(7));
    return *property;
}

const StyledProperty<int>& InheritedProperty()
{
    // Inherits must stay true: without it the leaf in GetValueInherited would read the default 7
    // instead of 42 and that case would report an error.
    static const StyledProperty<int>* property = StyledProperty<int>::Register<StyledObject>(
        "BenchInherited", StyledPropertyMetadata<int>(7, PropertyFlags { .Inherits = true }));
    return *property;
}

// The floor: a field with an optional change listener.
struct PlainField {
    int value = 7;
    std::function<void(int, int)> changed;

    void Set(int newValue)
    {
        // An equal value returns before the store and the listener call. A new field holds 7, so
        // Set(7) on it does nothing.
        if (newValue == value)
            return;
        // The old value is saved before the store because the listener receives both; by the time
        // it runs, the field already holds the new value.
        int oldValue = value;
        value = newValue;
        // Calling an empty std::function throws, so this test is required. It is also the whole
        // listener cost in the case without one.
        if (changed)
            changed(oldValue, newValue);
    }
};

// The floor of an inherited read: parents walked until one holds the value.
struct PlainNode {
    const PlainNode* parent = nullptr;
    // Decides whether value counts; a node with false is passed over even though its value field
    // reads 7.
    bool hasValue = false;
    int value = 7;
};

// The walk starts at the leaf itself, so a leaf with its own value ends it after one test. With 5
// parents and the value at the root, six nodes are tested.
int ReadPlainInherited(const PlainNode& leaf)
{
    for (const PlainNode* node = &leaf; node != nullptr; node = node->parent) {
        if (node->hasValue)
            return node->value;
    }
    // Must match the default of InheritedProperty, so that both walks end in the same answer when
    // no node holds a value.
    return 7;
}

// ---- Reads ----

void PlainFieldRead(benchmark::State& state)
{
    PlainField field;
    field.value = 42;
    for (auto _ : state) {
        // Handing over the whole field makes the compiler assume it was changed, so the value is
        // loaded again in each iteration instead of being folded to 42.
        benchmark::DoNotOptimize(field);
        benchmark::DoNotOptimize(field.value);
    }
}
BENCHMARK(PlainFieldRead);

void GetValueOfLocal(benchmark::State& state)
{
    auto element = std::make_shared<LogicalObject>();
    element->SetValue<int>(PlainProperty(), 42);
    for (auto _ : state)
        benchmark::DoNotOptimize(element->GetValue<int>(PlainProperty()));
}
BENCHMARK(GetValueOfLocal);

// Nothing is set on the element, so the read has to fall back to the registered default.
void GetValueOfDefault(benchmark::State& state)
{
    auto element = std::make_shared<LogicalObject>();
    for (auto _ : state)
        benchmark::DoNotOptimize(element->GetValue<int>(PlainProperty()));
}
BENCHMARK(GetValueOfDefault);

// The argument is the number of parents between the reader and the holder.
void PlainInheritedRead(benchmark::State& state)
{
    // The vector gets its full size at once, 6 nodes for an argument of 5. Growing it later could
    // move the nodes and leave the parent pointers dangling.
    std::vector<PlainNode> chain(static_cast<std::size_t>(state.range(0)) + 1);
    for (std::size_t index = 1; index < chain.size(); ++index)
        chain[index].parent = &chain[index - 1];
    chain.front().hasValue = true;
    chain.front().value = 42;
    const PlainNode* leaf = &chain.back();
    for (auto _ : state) {
        benchmark::DoNotOptimize(leaf);
        benchmark::DoNotOptimize(ReadPlainInherited(*leaf));
    }
}
BENCHMARK(PlainInheritedRead)->Arg(1)->Arg(5)->Arg(20)->Arg(100);

void GetValueInherited(benchmark::State& state)
{
    std::vector<std::shared_ptr<LogicalObject>> chain { std::make_shared<LogicalObject>() };
    for (std::int64_t depth = 1; depth <= state.range(0); ++depth) {
        chain.push_back(std::make_shared<LogicalObject>());
        // After the push the new node is last, so size() - 2 is the node before it, which becomes
        // its parent.
        chain[chain.size() - 2]->AddLogicalChild(chain.back());
    }
    chain.front()->SetValue<int>(InheritedProperty(), 42);
    const LogicalObject& leaf = *chain.back();
    // A leaf that did not inherit would give 7, and the loop would then time a default read.
    if (leaf.GetValue<int>(InheritedProperty()) != 42)
        state.SkipWithError("the leaf does not inherit the root's value");
    for (auto _ : state)
        benchmark::DoNotOptimize(leaf.GetValue<int>(InheritedProperty()));
}
BENCHMARK(GetValueInherited)->Arg(1)->Arg(5)->Arg(20)->Arg(100);

// ---- Writes ----

void PlainFieldWriteWithoutListener(benchmark::State& state)
{
    PlainField field;
    int value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(field);
        // Counting up makes each write a change: the first stores 1 over 7, and the seventh stores
        // 7 over 6.
        field.Set(++value);
    }
}
BENCHMARK(PlainFieldWriteWithoutListener);

void SetValueWithoutListener(benchmark::State& state)
{
    auto element = std::make_shared<LogicalObject>();
    int value = 0;
    for (auto _ : state)
        element->SetValue<int>(PlainProperty(), ++value);
}
BENCHMARK(SetValueWithoutListener);

void PlainFieldWriteWithOneListener(benchmark::State& state)
{
    PlainField field;
    int notifications = 0;
    field.changed = [&notifications](int, int) { ++notifications; };
    int value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(field);
        field.Set(++value);
    }
    benchmark::DoNotOptimize(notifications);
}
BENCHMARK(PlainFieldWriteWithOneListener);

void SetValueWithOneListener(benchmark::State& state)
{
    auto element = std::make_shared<LogicalObject>();
    int notifications = 0;
    Subscription listener =
        element->SubscribePropertyChanged(PlainProperty(), [&notifications](const PropertyChangedEventArgs&) { ++notifications; });
    int value = 0;
    for (auto _ : state)
        element->SetValue<int>(PlainProperty(), ++value);
    // Writes start at 1 over the default 7 and each differs from the last, so n iterations must
    // give exactly n notifications.
    if (notifications != value)
        state.SkipWithError("the listener missed changes");
}
BENCHMARK(SetValueWithOneListener);

void PlainFieldWriteOfSameValue(benchmark::State& state)
{
    PlainField field;
    int notifications = 0;
    field.changed = [&notifications](int, int) { ++notifications; };
    field.Set(42);
    for (auto _ : state) {
        benchmark::DoNotOptimize(field);
        field.Set(42);
    }
    benchmark::DoNotOptimize(notifications);
}
BENCHMARK(PlainFieldWriteOfSameValue);

void SetValueOfSameValue(benchmark::State& state)
{
    auto element = std::make_shared<LogicalObject>();
    int notifications = 0;
    Subscription listener =
        element->SubscribePropertyChanged(PlainProperty(), [&notifications](const PropertyChangedEventArgs&) { ++notifications; });
    element->SetValue<int>(PlainProperty(), 42);
    for (auto _ : state)
        element->SetValue<int>(PlainProperty(), 42);
    // The write before the loop, 7 to 42, accounts for the one notification. A count of 0 would
    // mean the listener never ran, and 2 or more that an equal write was announced.
    if (notifications != 1)
        state.SkipWithError("a write of the same value notified");
}
BENCHMARK(SetValueOfSameValue);

// ---- Memory ----


} // namespace
} // namespace Tovalin
