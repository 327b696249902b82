/*
 * Checks that the property registry keeps names unique for each owner class and hands out
 * consecutive ids. The registry is one shared instance, so registrations made by one test are
 * still there for the next, and the tests ask for unique names to stay apart. Failed registrations
 * must leave neither a name nor an id behind, and registration from several threads must keep the
 * numbering intact.
 */
#include "DescriptorTestSupport.h"

#include "tovalin/properties/DirectProperty.h"
#include "tovalin/properties/PropertyRegistry.h"
#include "tovalin/properties/StyledProperty.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

using namespace DescriptorTesting;
using Tovalin::PropertyBase;
using Tovalin::PropertyId;
using Tovalin::PropertyRegistry;
using Tovalin::StyledProperty;
using Tovalin::StyledPropertyMetadata;

namespace {

// The owner is always Gadget, so calling this twice with one name provokes the duplicate error.
const StyledProperty<int>* RegisterInt(const std::string& name, DependencyList dependencies = {})
{
    return StyledProperty<int>::Register<Gadget>(name.c_str(), StyledPropertyMetadata<int>(), std::move(dependencies));
}

} // namespace

TEST(PropertyRegistry, RefusesASecondPropertyOfOneNameForOneOwner)
{
    const std::string name = UniqueName("Twice");
    const auto* first = RegisterInt(name);
    // The expected text uses the qualified name from the first descriptor, since the owner is part
    // of what must be unique.
    const std::string expected = "A property named '" + std::string(first->QualifiedName()) + "' is already registered.";
    EXPECT_EQ(ExceptionMessageOf([&] { RegisterInt(name); }), expected);
    EXPECT_THROW(RegisterInt(name), std::logic_error);

    EXPECT_NO_THROW(StyledProperty<int>::Register<Widget>(name.c_str(), StyledPropertyMetadata<int>()))
        << "the same simple name for another owner class is allowed";
    EXPECT_THROW(StyledProperty<double>::Register<Widget>(name.c_str(), StyledPropertyMetadata<double>()), std::logic_error)
        << "the value type does not matter";
}

TEST(PropertyRegistry, NumbersWithoutGapsAcrossFailedRegistrations)
{
    const std::string taken = UniqueName("Taken");
    const PropertyId first = RegisterInt(taken)->Id();
    // Two registrations fail here, one for a taken name and one for a name ending in a dot.
    // Neither may use up a number, so the next id is first + 1.
    EXPECT_THROW(RegisterInt(taken), std::logic_error);
    EXPECT_THROW(RegisterInt(UniqueName("Bad") + "."), std::invalid_argument);
    const PropertyId second = RegisterInt(UniqueName("Next"))->Id();
    const PropertyId third = RegisterInt(UniqueName("Next"))->Id();
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(third, first + 2);
}

TEST(PropertyRegistry, FailedDependencyLinkingTakesTheDescriptorBackOut)
{
    Tovalin::DirectProperty<Gadget, int> const* direct
        = Tovalin::DirectProperty<Gadget, int>::Register(UniqueName("Direct").c_str(), [](const Gadget&) { return 1; });
    const std::string name = UniqueName("Dependent");

    EXPECT_EQ(ExceptionMessageOf([&] { RegisterInt(name, Dependencies({ direct })); }),
        "DirectProperty cannot be used as a coercion dependency source.");
    EXPECT_FALSE(direct->HasCoercionDependents());

    // The same name can be registered now, which shows that the failed attempt gave it back.
    const auto* registered = RegisterInt(name);
    EXPECT_EQ(registered->Id(), direct->Id() + 1) << "the failed registration used up no id";
}

TEST(PropertyRegistry, RefusesANullDescriptor)
{
    EXPECT_EQ(ExceptionMessageOf([] { PropertyRegistry::Instance().Register(nullptr); }), "Cannot register a null property descriptor.");
    EXPECT_THROW(PropertyRegistry::Instance().Register(nullptr), std::invalid_argument);
}

TEST(PropertyRegistry, ConcurrentRegistrationsGetDistinctConsecutiveIds)
{
    constexpr int threadCount = 6;
    constexpr int perThread = 40;
    // The outer vector has its full size before any thread starts, and each thread appends only to
    // its own list, so no lock is needed.
    std::vector<std::vector<PropertyId>> ids(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i)
                ids[t].push_back(RegisterInt(UniqueName("Concurrent"))->Id());
        });
    }
    for (auto& thread : threads)
        thread.join();

    std::vector<PropertyId> all;
    for (const auto& list : ids) {
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
        all.insert(all.end(), list.begin(), list.end());
    }
    std::sort(all.begin(), all.end());
    // This check needs the next one beside it. Ids 1, 1, 3 would pass here, as 3 - 1 + 1 equals
    // their count of 3, despite a gap and a duplicate.
    EXPECT_EQ(all.back() - all.front() + 1, all.size()) << "no gaps";
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "no duplicates";
}
