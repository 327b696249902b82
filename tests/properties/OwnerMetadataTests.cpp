/*
 * Exercises how a styled property picks metadata for a runtime object when other classes have been
 * added as owners. AddOwner calls build a graph in which a registration may name a base owner, and
 * the deepest registration that accepts the object supplies its default, flags and callbacks. The
 * first successful lookup seals the graph, so a test must finish its AddOwner calls before it
 * reads anything from the property. Lookups on an incomplete graph throw and leave it open for
 * further registrations.
 */
#include "DescriptorTestSupport.h"

#include "tovalin/properties/StyledProperty.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace DescriptorTesting;
using Tovalin::PropertyBase;
using Tovalin::PropertyFlags;
using Tovalin::StyledProperty;
using Tovalin::StyledPropertyMetadata;
using Tovalin::ValueBox;

namespace {

using IntProperty = StyledProperty<int>;
using IntMetadata = StyledPropertyMetadata<int>;

// A fresh property of Widget per test: owner metadata is sealed for good once used.
const IntProperty* NewIntProperty(IntMetadata metadata = IntMetadata(0))
{
    // The unique name lets each call register on Widget again without meeting an earlier
    // registration.
    return IntProperty::Register<Widget>(UniqueName("Owned").c_str(), std::move(metadata));
}

// This lookup counts as a use of the property: once it succeeds, AddOwner is refused, so call it
// only after the registrations under test.
int DefaultFor(const IntProperty& property, const Tovalin::PropertyObject& object)
{
    return property.GetDefaultValueFor(object).Unbox<int>();
}

std::string IncompleteMessage(const IntProperty& property)
{
    return std::string("Property '") + property.QualifiedName()
        + "' owner metadata graph is incomplete; all AddOwner registrations must finish before the property is used.";
}

} // namespace

TEST(OwnerMetadata, WithoutRegistrationsPropertyAppliesToItsOwnClassOnly)
{
    const auto* property = NewIntProperty(IntMetadata(3));
    Grid grid;
    Gadget gadget;
    // Grid derives from Widget, so it counts as an instance of the property's own class. No added
    // owner is involved, which is why the registration pointer stays null.
    EXPECT_TRUE(property->FindOwnerMetadata(grid).IsOwnerInstance);
    EXPECT_EQ(property->FindOwnerMetadata(grid).Registration, nullptr);
    EXPECT_FALSE(property->FindOwnerMetadata(gadget).IsOwnerInstance);
    EXPECT_FALSE(property->IsApplicableTo(gadget));
    EXPECT_EQ(DefaultFor(*property, grid), 3);
}

TEST(OwnerMetadata, AddedOwnerOfAnotherClassGetsThePropertysOwnMetadata)
{
    // The default, flag and validator are all set to recognisable values, because AddOwner without
    // metadata must carry over every one of them.
    const auto* property = NewIntProperty(IntMetadata(3, PropertyFlags { .AffectsRender = true })
            .SetValidator([](const int& value) { return value != 13; }));
    property->AddOwner<Gadget>();
    Gadget gadget;
    const auto match = property->FindOwnerMetadata(gadget);
    // Gadget is unrelated to Widget, so it is applicable through the added registration alone and
    // not as an instance of the owner class.
    EXPECT_FALSE(match.IsOwnerInstance);
    ASSERT_NE(match.Registration, nullptr);
    EXPECT_TRUE(property->IsApplicableTo(gadget));
    EXPECT_EQ(DefaultFor(*property, gadget), 3);
    EXPECT_TRUE(property->GetOwnerFlags(gadget).AffectsRender);
    EXPECT_FALSE(property->IsValidValueFor(gadget, ValueBox::Box(13)));
    EXPECT_TRUE(property->MatchesOwnerRegistration(gadget, match.Registration));
    // A null key stands for no particular registration and matches any object the property applies
    // to, even one that was matched through an added owner.
    EXPECT_TRUE(property->MatchesOwnerRegistration(gadget, nullptr));
}

TEST(OwnerMetadata, GraphWithAnUnresolvedBaseOwnerIsUnusableUntilCompleted)
{
    struct Case {
        const char* Name;
        const std::type_info* PanelBase;
    };
    // Both rows must end up the same: the property's own class is a valid base owner without an
    // AddOwner call for it.
    const Case cases[] = {
        { "Panel without a base owner", nullptr },
        { "Panel refining the property's own class", &typeid(Widget) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto* property = NewIntProperty(IntMetadata(0));
        // Grid names Panel as its base before Panel is registered, which is allowed but leaves the
        // graph incomplete until Panel arrives.
        property->AddOwner<Grid>(IntMetadata(20), &typeid(Panel));

        Grid grid;
        // The second attempt shows that the failure is repeated rather than turned into an answer,
        // and the AddOwner below shows that neither attempt sealed the metadata.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                property->GetDefaultValueFor(grid);
                ADD_FAILURE() << "an incomplete graph was used";
            } catch (const std::logic_error& error) {
                EXPECT_EQ(error.what(), IncompleteMessage(*property));
            }
        }

        property->AddOwner<Panel>(IntMetadata(10), c.PanelBase);
        // Grid matches both registrations. Its own sits one level below Panel's because it names
        // Panel as base, so 20 wins over 10; UniformGrid inherits that choice.
        EXPECT_EQ(DefaultFor(*property, grid), 20) << "the deeper registration wins";
        EXPECT_EQ(DefaultFor(*property, UniformGrid()), 20);
        EXPECT_EQ(DefaultFor(*property, Panel()), 10);
        EXPECT_EQ(DefaultFor(*property, Widget()), 0);
    }
}

TEST(OwnerMetadata, EqualDepthsForOneObjectAreAmbiguous)
{
    // Depth comes from the declared base owners, not from the C++ hierarchy. Panel and Grid name
    // no base and so tie for a Grid object, although Grid derives from Panel.
    const auto* property = NewIntProperty();
    property->AddOwner<Panel>(IntMetadata(1));
    property->AddOwner<Grid>(IntMetadata(2));
    property->AddOwner<UniformGrid>(IntMetadata(3), &typeid(Grid));

    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            property->IsApplicableTo(Grid());
            ADD_FAILURE() << "an ambiguous lookup answered";
        } catch (const std::logic_error& error) {
            EXPECT_STREQ(error.what(), "Property owner metadata is ambiguous for the runtime object type.");
        }
    }
    EXPECT_EQ(DefaultFor(*property, Panel()), 1) << "only one registration accepts a Panel";
    // A UniformGrid is accepted by all three registrations, but only its own has a base owner, so
    // it is the single deepest match.
    EXPECT_EQ(DefaultFor(*property, UniformGrid()), 3) << "ties below the greatest depth do not matter";
}

TEST(OwnerMetadata, AddOwnerFailuresLeaveTheMetadataUnchanged)
{
    const auto* property = NewIntProperty();
    // The base link runs against the class hierarchy on purpose: Panel refines Grid. Grid is still
    // unregistered, so the graph stays open for the failing calls that follow.
    property->AddOwner<Panel>(IntMetadata(1), &typeid(Grid));

    EXPECT_THROW(property->AddOwner<Panel>(IntMetadata(2)), std::logic_error);
    try {
        property->AddOwner<Panel>(IntMetadata(2));
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "The property is already registered for this owner type.");
    }
    try {
        // Panel already names Grid as base, so accepting this would close the loop Grid, Panel,
        // Grid and leave no finite depth.
        property->AddOwner<Grid>(IntMetadata(3), &typeid(Panel));
        ADD_FAILURE() << "a base-owner cycle was accepted";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Property owner metadata contains a base-owner cycle.");
    }
    try {
        property->AddOwner<Gadget>(IntMetadata(-1).SetValidator([](const int& value) { return value >= 0; }));
        ADD_FAILURE() << "an owner default that fails its validator was accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Property owner default value failed validation.");
    }

    // The same owner type that failed in the cycle case is accepted once it names no base, so the
    // refused attempt left no entry behind. Panel is then the deeper of the two and gives 1.
    property->AddOwner<Grid>(IntMetadata(3));
    EXPECT_EQ(DefaultFor(*property, UniformGrid()), 1) << "Panel refines Grid";
    EXPECT_FALSE(property->IsApplicableTo(Gadget()));
}

TEST(OwnerMetadata, FirstUseSealsTheMetadata)
{
    const auto* property = NewIntProperty();
    property->AddOwner<Panel>(IntMetadata(1));
    EXPECT_EQ(DefaultFor(*property, Grid()), 1);
    try {
        property->AddOwner<Gadget>(IntMetadata(2));
        ADD_FAILURE() << "AddOwner after first use was accepted";
    } catch (const std::logic_error& error) {
        EXPECT_EQ(error.what(), std::string("Property '") + property->QualifiedName()
                + "' owner metadata is sealed; AddOwner must complete before the property is first used.");
    }

    // A separate property is needed here because the one above is already sealed.
    const auto* inheritable = NewIntProperty();
    EXPECT_FALSE(inheritable->IsInheritable());
    EXPECT_THROW(inheritable->AddOwner<Panel>(), std::logic_error) << "IsInheritable is a use too";
}

TEST(OwnerMetadata, RegistrationCallbacksReplaceThePropertysOwn)
{
    const auto* property = NewIntProperty(IntMetadata(0)
            .SetValidator([](const int& value) { return value >= 0; })
            .SetNormalizer([](int value) { return value * 2; })
            .SetCoercer([](const Tovalin::PropertyObject&, int value) { return value + 1; }));
    // No validator is set here, so the property's own is taken over, while the normalizer and
    // coercer given here replace the property's rather than run after them.
    property->AddOwner<Gadget>(IntMetadata(-5, PropertyFlags { .Inherits = true })
            .SetNormalizer([](int value) { return value * 10; })
            .SetCoercer([](const Tovalin::PropertyObject&, int value) { return value + 100; }));
    Gadget gadget;
    Widget widget;

    EXPECT_EQ(DefaultFor(*property, gadget), -5) << "the inherited validator is not applied to the owner's default";
    EXPECT_FALSE(property->IsValidValueFor(gadget, ValueBox::Box(-1))) << "the property's validator was copied";
    // With input 3 the registration's normalizer gives 3 * 10 = 30 for a Gadget, and the
    // property's own gives 3 * 2 = 6 for a Widget.
    EXPECT_EQ(property->NormalizeValue(gadget, ValueBox::Box(3)).Unbox<int>(), 30);
    EXPECT_EQ(property->NormalizeValue(widget, ValueBox::Box(3)).Unbox<int>(), 6);
    EXPECT_EQ(property->CoerceForOwner(gadget, ValueBox::Box(3)).Unbox<int>(), 103);
    EXPECT_EQ(property->CoerceForOwner(widget, ValueBox::Box(3)).Unbox<int>(), 4);
    EXPECT_EQ(property->Coerce(gadget, ValueBox::Box(3)).Unbox<int>(), 4) << "Coerce ignores owner metadata";
    EXPECT_TRUE(property->GetOwnerFlags(gadget).Inherits);
    EXPECT_FALSE(property->GetOwnerFlags(widget).Inherits);
    EXPECT_TRUE(property->IsInheritable()) << "any published registration that inherits";
}

TEST(OwnerMetadata, OwnerDependenciesAreLinkedOnceWhenTheGraphCompletes)
{
    const PropertyBase* source = IntProperty::Register<Gadget>(UniqueName("Source").c_str(), IntMetadata());
    const auto* property = NewIntProperty();
    // The dependency belongs to the Grid registration. It can be linked to the source only when
    // the Panel base is known.
    property->AddOwner<Grid>(IntMetadata(), &typeid(Panel), Dependencies({ source }));
    EXPECT_FALSE(source->HasCoercionDependents()) << "not while the graph is incomplete";

    property->AddOwner<Panel>(IntMetadata());
    // Another registration on a graph that is already complete must not link the Grid dependency a
    // second time, hence the count of exactly one below.
    property->AddOwner<UniformGrid>(IntMetadata(), &typeid(Grid));
    int links = 0;
    const void* key = nullptr;
    for (const auto* node = source->CoercionDependents(); node != nullptr; node = node->Next, ++links) {
        EXPECT_EQ(node->Dependent, property);
        key = node->OwnerKey;
    }
    EXPECT_EQ(links, 1);

    Grid grid;
    // The link is keyed by the address of the registration that declared it, so a change of the
    // source can be matched to the objects governed by that registration.
    EXPECT_EQ(key, property->FindOwnerMetadata(grid).Registration);
    EXPECT_TRUE(property->MatchesOwnerRegistration(grid, key));
    // Panel falls back to the base registration and UniformGrid has a deeper one of its own, so
    // neither is governed by Grid's.
    EXPECT_FALSE(property->MatchesOwnerRegistration(Panel(), key));
    EXPECT_FALSE(property->MatchesOwnerRegistration(UniformGrid(), key));
}

// Lookups seal and read the metadata without the lock while AddOwner and the
// sealing lookup write it under the lock; either AddOwner wins before the seal
// and every reader sees it, or it is refused and no reader does.
TEST(OwnerMetadata, ConcurrentFirstUsesAgreeWithAConcurrentAddOwner)
{
    constexpr int rounds = 30;
    constexpr int readerCount = 4;
    for (int round = 0; round < rounds; ++round) {
        // Sealing happens once per property, so each round needs a new one to run the race again.
        const auto* property = NewIntProperty(IntMetadata(0));
        std::atomic<bool> start { false };
        std::atomic<bool> added { false };
        // Each reader appends to its own inner vector and the outer one is never resized while
        // they run, so no lock is needed.
        std::vector<std::vector<int>> seen(readerCount);

        std::vector<std::thread> threads;
        threads.emplace_back([&] {
            while (!start.load()) {}
            try {
                property->AddOwner<Gadget>(IntMetadata(7));
                added = true;
            } catch (const std::logic_error&) {
            }
        });
        for (int r = 0; r < readerCount; ++r) {
            threads.emplace_back([&, r] {
                const Gadget gadget;
                const Grid grid;
                while (!start.load()) {}
                for (int i = 0; i < 20; ++i) {
                    // The value -1 records that the property did not apply. Both 7 and -1 are
                    // legal outcomes of a round, but a mix of them is not.
                    seen[r].push_back(property->IsApplicableTo(gadget) ? DefaultFor(*property, gadget) : -1);
                    EXPECT_TRUE(property->IsApplicableTo(grid));
                }
            });
        }
        start = true;
        // Joining comes before the assertions: it makes the recorded values safe to read, and a
        // failed ASSERT returns from the test, which must not destroy running threads.
        for (auto& thread : threads)
            thread.join();

        const int expected = added ? 7 : -1;
        for (const auto& values : seen) {
            for (int value : values)
                ASSERT_EQ(value, expected) << "round " << round;
        }
    }
}
