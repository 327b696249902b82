#include "tovalin/properties/StyledObject.h"
#include "tovalin/properties/StyledProperty.h"
#include "tovalin/tree/LogicalObject.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

namespace Tovalin {
namespace {

const StyledProperty<int>& PlainProperty()
{
    static const StyledProperty<int>* property =
        StyledProperty<int>::Register<StyledObject>("BenchPlain", StyledPropertyMetadata<int>(7));
    return *property;
}

const StyledProperty<int>& InheritedProperty()
{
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
        if (newValue == value)
            return;
        int oldValue = value;
        value = newValue;
        if (changed)
            changed(oldValue, newValue);
    }
};

void GetValueOfLocal(benchmark::State& state)
{
    auto element = std::make_shared<LogicalObject>();
    element->SetValue<int>(PlainProperty(), 42);
    for (auto _ : state)
        benchmark::DoNotOptimize(element->GetValue<int>(PlainProperty()));
}
BENCHMARK(GetValueOfLocal);

void GetValueOfDefault(benchmark::State& state)
{
    auto element = std::make_shared<LogicalObject>();
    for (auto _ : state)
        benchmark::DoNotOptimize(element->GetValue<int>(PlainProperty()));
}
BENCHMARK(GetValueOfDefault);

void GetValueInheritedFiveUp(benchmark::State& state)
{
    std::vector<std::shared_ptr<LogicalObject>> chain { std::make_shared<LogicalObject>() };
    for (int depth = 1; depth <= 5; ++depth) {
        chain.push_back(std::make_shared<LogicalObject>());
        chain[depth - 1]->AddLogicalChild(chain[depth]);
    }
    chain.front()->SetValue<int>(InheritedProperty(), 42);
    LogicalObject& leaf = *chain.back();
    if (leaf.GetValue<int>(InheritedProperty()) != 42)
        state.SkipWithError("the leaf does not inherit the root's value");
    for (auto _ : state)
        benchmark::DoNotOptimize(leaf.GetValue<int>(InheritedProperty()));
}
BENCHMARK(GetValueInheritedFiveUp);

void SetValueWithoutListener(benchmark::State& state)
{
    auto element = std::make_shared<LogicalObject>();
    int value = 0;
    for (auto _ : state)
        element->SetValue<int>(PlainProperty(), ++value);
}
BENCHMARK(SetValueWithoutListener);

void SetValueWithOneListener(benchmark::State& state)
{
    auto element = std::make_shared<LogicalObject>();
    int notifications = 0;
    Subscription listener =
        element->SubscribePropertyChanged(PlainProperty(), [&notifications](const PropertyChangedEventArgs&) { ++notifications; });
    int value = 0;
    for (auto _ : state)
        element->SetValue<int>(PlainProperty(), ++value);
    if (notifications != value)
        state.SkipWithError("the listener missed changes");
}
BENCHMARK(SetValueWithOneListener);

void PlainFieldRead(benchmark::State& state)
{
    PlainField field;
    field.value = 42;
    for (auto _ : state) {
        benchmark::DoNotOptimize(field);
        benchmark::DoNotOptimize(field.value);
    }
}
BENCHMARK(PlainFieldRead);

void PlainFieldWriteWithoutListener(benchmark::State& state)
{
    PlainField field;
    int value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(field);
        field.Set(++value);
    }
}
BENCHMARK(PlainFieldWriteWithoutListener);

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

} // namespace
} // namespace Tovalin
