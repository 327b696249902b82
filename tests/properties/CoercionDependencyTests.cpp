/*
 * Tests the links that run from a source property to the properties whose coercion depends on it.
 * The tests register fresh properties, link them at registration or by a later call, and walk a
 * source's list to compare its nodes. Links stay once made, so sharing properties between tests
 * would mix up their lists. For refused links the tests compare the message and check that the
 * lists did not change.
 */
#include "DescriptorTestSupport.h"

#include "tovalin/properties/DirectProperty.h"
#include "tovalin/properties/StyledProperty.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace DescriptorTesting;
using Tovalin::PropertyBase;
using Tovalin::StyledProperty;
using Tovalin::StyledPropertyMetadata;

namespace {

using Group = PropertyBase::CoercionDependencyGroup;

// The dependencies are the sources of the new property: it appears in the list of each of them,
// and its own list starts empty.
const PropertyBase* NewProperty(DependencyList dependencies = {})
{
    return StyledProperty<int>::Register<Gadget>(
        UniqueName("Coerced").c_str(), StyledPropertyMetadata<int>(), std::move(dependencies));
}

// A copy of a node's two fields with memberwise equality, so whole lists can be compared. The
// owner key counts by its address alone.
struct Link {
    const PropertyBase* Dependent;
    const void* OwnerKey;
    bool operator==(const Link&) const = default;
};

std::vector<Link> DependentsOf(const PropertyBase& source)
{
    std::vector<Link> links;
    for (const auto* node = source.CoercionDependents(); node != nullptr; node = node->Next)
        links.push_back({ node->Dependent, node->OwnerKey });
    return links;
}

void LinkTo(const PropertyBase& property, std::initializer_list<const PropertyBase*> sources, const void* ownerKey = nullptr)
{
    const DependencyList list = Dependencies(sources);
    // The group points to the list and does not hold it, so the list has to stay alive as a local
    // until the call returns. The span presents this one group as an array of length one.
    const Group group { &list, ownerKey };
    PropertyBase::RegisterCoercionDependencies(property, std::span(&group, 1));
}

} // namespace

TEST(CoercionDependencies, RegistrationLinksEachSourceOnceInFirstOccurrenceOrder)
{
    const PropertyBase* a = NewProperty();
    const PropertyBase* b = NewProperty();
    const PropertyBase* target = NewProperty(Dependencies({ a, b, a }));

    EXPECT_EQ(DependentsOf(*a), (std::vector<Link> { { target, nullptr } }));
    EXPECT_EQ(DependentsOf(*b), (std::vector<Link> { { target, nullptr } }));
    EXPECT_TRUE(a->HasCoercionDependents());
    // Links are kept on the source side only, so depending on others gives the target no
    // dependents.
    EXPECT_FALSE(target->HasCoercionDependents());

    LinkTo(*target, { a });
    EXPECT_EQ(DependentsOf(*a).size(), 1u) << "a link that exists is not added again";
    int key = 0;
    // The owner key is part of what makes a link distinct: the same pair under another key is a
    // second node, not a duplicate.
    LinkTo(*target, { a }, &key);
    EXPECT_EQ(DependentsOf(*a), (std::vector<Link> { { target, &key }, { target, nullptr } })) << "new nodes go to the front";
}

TEST(CoercionDependencies, RefusesCyclesAndLeavesTheGraphUnchanged)
{
    const PropertyBase* b = NewProperty();
    // These two registrations form the chain b, a, c, where each is a source of the next. Making b
    // depend on c would close the loop through a.
    const PropertyBase* a = NewProperty(Dependencies({ b }));
    const PropertyBase* c = NewProperty(Dependencies({ a }));
    const std::string acyclic = "Styled-property coercion dependencies must form an acyclic graph.";

    EXPECT_EQ(ExceptionMessageOf([&] { LinkTo(*b, { a }); }), acyclic);
    EXPECT_EQ(ExceptionMessageOf([&] { LinkTo(*b, { c }); }), acyclic) << "a longer cycle";
    EXPECT_EQ(ExceptionMessageOf([&] { LinkTo(*a, { a }); }), acyclic) << "a property depending on itself";
    EXPECT_THROW(LinkTo(*b, { a }), std::logic_error);

    EXPECT_EQ(DependentsOf(*b), (std::vector<Link> { { a, nullptr } }));
    EXPECT_EQ(DependentsOf(*a), (std::vector<Link> { { c, nullptr } }));
    EXPECT_TRUE(DependentsOf(*c).empty());
}

TEST(CoercionDependencies, RefusesNullAndDirectSourcesAllOrNothing)
{
    const PropertyBase* target = NewProperty();
    const PropertyBase* fine = NewProperty();
    const auto* direct = Tovalin::DirectProperty<Gadget, int>::Register(
        UniqueName("DirectSource").c_str(), [](const Gadget&) { return 0; });

    // The good source stands first on purpose. If links were made while the list was still being
    // checked, it would already have a dependent when the second entry is refused.
    EXPECT_EQ(ExceptionMessageOf([&] { LinkTo(*target, { fine, direct }); }),
        "DirectProperty cannot be used as a coercion dependency source.");
    EXPECT_EQ(ExceptionMessageOf([&] { LinkTo(*target, { fine, nullptr }); }),
        "A coercion dependency cannot reference a null source property.");
    EXPECT_THROW(LinkTo(*target, { nullptr }), std::invalid_argument);
    EXPECT_FALSE(fine->HasCoercionDependents()) << "a failure links nothing";

    EXPECT_EQ(ExceptionMessageOf([&] { NewProperty(Dependencies({ fine, nullptr })); }),
        "A coercion dependency cannot reference a null source property.");
}

// The engine walks a source's dependents on its own thread while registrations
// on other threads link new dependents at the front.
TEST(CoercionDependencies, DependentsCanBeWalkedWhileOthersAreLinked)
{
    const PropertyBase* source = NewProperty();
    constexpr int linkCount = 50;
    std::atomic<bool> done { false };
    std::thread linker([&] {
        for (int i = 0; i < linkCount; ++i)
            NewProperty(Dependencies({ source }));
        done = true;
    });
    std::size_t lastSeen = 0;
    // The linker may finish before this condition is first tested, and then the body never runs.
    // The count after the join is the check that holds in every run.
    while (!done.load()) {
        const std::size_t seen = source->HasCoercionDependents() ? DependentsOf(*source).size() : 0;
        EXPECT_GE(seen, lastSeen) << "nodes are never removed";
        lastSeen = seen;
    }
    linker.join();
    EXPECT_EQ(DependentsOf(*source).size(), static_cast<std::size_t>(linkCount));
}
