/*
 * Checks how a styled object finds resources and how it hears about changes to them. The lookup
 * tests build small logical trees, put entries into dictionaries at different distances and read
 * the outcome through FindAccent. The notification tests subscribe, change a dictionary, a theme
 * variant or the application, and compare what the handlers recorded.
 * FakeFrameworkApplicationScope plays the application while it is in scope, so the place where a
 * test constructs it matters: an earlier subscriber sees it appear as a reset. Subscriptions are
 * kept in local variables because a handler stays connected only as long as its Subscription
 * lives.
 */
#include "tests/support/FakeFrameworkApplicationScope.h"
#include "StyledObjectTestSupport.h"
#include "tests/support/InertVisualRoot.h"

#include "tovalin/properties/ResourceObserver.h"
#include "tovalin/tree/Visual.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace Tovalin::Testing {
namespace {

// Most tests look up or watch the first key; the second supplies entries and changes that must not
// be mistaken for it.
const ResourceKey<int> AccentKey("Accent");
const ResourceKey<int> OtherKey("Other");

struct Lookup {
    ResourceLookupStatus status;
    int value;
};

// Unboxes only after Found. For the other statuses it answers -1, a value no test stores, so a
// failed lookup cannot pass for a stored one.
Lookup FindAccent(StyledObject& object)
{
    ValueBox value;
    ResourceLookupStatus status = object.TryFindResource(AccentKey, &typeid(int), value);
    return Lookup { status, status == ResourceLookupStatus::Found ? value.Unbox<int>() : -1 };
}

// The root is a function static, so attaching and detaching get the same pointer and it outlives
// the visuals that the tests create.
IVisualRoot* SomeVisualRoot()
{
    static InertVisualRoot root;
    return &root;
}

TEST(StyledObjectResources, LookupSearchesOutwardsAndStopsAtTheFirstEntry)
{
    FakeFrameworkApplicationScope application;
    auto grandparent = MakeElement();
    auto parent = MakeElement();
    auto child = MakeElement();
    grandparent->AddLogicalChild(parent);
    parent->AddLogicalChild(child);
    application.themePackage.GetResources().Add(AccentKey, 1);

    struct Step {
        const char* name;
        std::function<void()> change;
        ResourceLookupStatus status;
        int value;
    };
    // The steps build on one another: each adds an entry nearer to the child and leaves the
    // farther ones in place. After the third step the theme holds 1, the application 2 and the
    // grandparent 3, and the child must see 3. Reordering them would break the expected values.
    const Step steps[] = {
        { "theme", [] {}, ResourceLookupStatus::Found, 1 },
        { "application hides theme", [&] { application.resources.Add(AccentKey, 2); }, ResourceLookupStatus::Found, 2 },
        { "ancestor hides application", [&] { grandparent->GetOrCreateResources().Add(AccentKey, 3); }, ResourceLookupStatus::Found, 3 },
        { "nearer ancestor hides farther", [&] { parent->GetOrCreateResources().Add(AccentKey, 4); }, ResourceLookupStatus::Found, 4 },
        { "own hides ancestors", [&] { child->GetOrCreateResources().Add(AccentKey, 5); }, ResourceLookupStatus::Found, 5 },
    };
    for (const Step& step : steps) {
        step.change();
        Lookup result = FindAccent(*child);
        EXPECT_EQ(result.status, step.status) << step.name;
        EXPECT_EQ(result.value, step.value) << step.name;
    }
}

TEST(StyledObjectResources, AWrongTypeNearbyHidesTheRightTypeFarther)
{
    FakeFrameworkApplicationScope application;
    auto parent = MakeElement();
    auto child = MakeElement();
    parent->AddLogicalChild(child);
    application.resources.Add(AccentKey, 2);
    // Same name, other type. The application's int 2 would satisfy the request, yet the search
    // ends at the parent's entry and reports the mismatch instead of looking further.
    parent->GetOrCreateResources().Add(ResourceKey<std::string>("Accent"), std::string("text"));

    EXPECT_EQ(FindAccent(*child).status, ResourceLookupStatus::TypeMismatch);
}

TEST(StyledObjectResources, ThemeSpecificValuesFollowTheActualVariant)
{
    FakeFrameworkApplicationScope application;
    application.actualThemeVariant = ThemeVariant::Dark();
    auto parent = MakeElement();
    auto child = MakeElement();
    parent->AddLogicalChild(child);
    const ThemeVariant light = ThemeVariant::Light();
    const ThemeVariant dark = ThemeVariant::Dark();
    // Both entries share one key and coexist because each belongs to its own variant. With Dark in
    // force the child reads 20; once it requests Light itself it reads 10, although the
    // application stays Dark.
    parent->GetOrCreateResources().Add(AccentKey, 10, &light);
    parent->GetOrCreateResources().Add(AccentKey, 20, &dark);

    EXPECT_EQ(FindAccent(*child).value, 20) << "a Default object takes the application's variant";
    child->SetRequestedThemeVariant(ThemeVariant::Light());
    EXPECT_EQ(FindAccent(*child).value, 10);
}

// Wherever the theme-specific entry lies, the lookup with the variant finds
// it there, past dictionaries that hold other keys only.
TEST(StyledObjectResources, ThemeSpecificValuesAreFoundInEveryDictionaryOfTheLookup)
{
    enum class Holder { Own, Parent, Grandparent, Application, ThemePackage };
    const Holder holders[] = { Holder::Own, Holder::Parent, Holder::Grandparent, Holder::Application, Holder::ThemePackage };
    for (Holder holder : holders) {
        // The application and the tree are rebuilt for every holder, so an entry from an earlier
        // round cannot answer a later lookup.
        FakeFrameworkApplicationScope application;
        application.actualThemeVariant = ThemeVariant::Dark();
        auto grandparent = MakeElement();
        auto parent = MakeElement();
        auto child = MakeElement();
        grandparent->AddLogicalChild(parent);
        parent->AddLogicalChild(child);
        // Must keep the order of Holder, because the enumerator is used as the index below:
        // Holder::Application has the value 3 and selects application.resources.
        ResourceDictionary* const dictionaries[] = { &child->GetOrCreateResources(), &parent->GetOrCreateResources(),
            &grandparent->GetOrCreateResources(), &application.resources, &application.themePackage.GetResources() };
        for (ResourceDictionary* dictionary : dictionaries)
            dictionary->Add(OtherKey, 0);
        const ThemeVariant light = ThemeVariant::Light();
        const ThemeVariant dark = ThemeVariant::Dark();
        ResourceDictionary& holding = *dictionaries[static_cast<int>(holder)];
        holding.Add(AccentKey, 10, &light);
        holding.Add(AccentKey, 20, &dark);

        EXPECT_EQ(FindAccent(*child).value, 20) << "holder " << static_cast<int>(holder);
        child->SetRequestedThemeVariant(ThemeVariant::Light());
        EXPECT_EQ(FindAccent(*child).value, 10) << "holder " << static_cast<int>(holder);
    }
}

TEST(StyledObjectResources, WithoutAnApplicationAMissingKeyIsNotFound)
{
    // No application scope exists here, so the search has nowhere to go beyond the element.
    auto element = MakeElement();
    EXPECT_EQ(FindAccent(*element).status, ResourceLookupStatus::NotFound);
    // An empty dictionary has to give the same answer as no dictionary at all.
    element->GetOrCreateResources();
    EXPECT_EQ(FindAccent(*element).status, ResourceLookupStatus::NotFound);
    ValueBox value;
    // An empty key is a mistake of the caller and throws, whereas a key that merely has no entry
    // is reported through the status.
    EXPECT_THROW(element->TryFindResource(ResourceKey<> {}, &typeid(int), value), std::invalid_argument);
}

TEST(StyledObjectResources, KeySubscriptionsSeeTheirKeyAndEveryReset)
{
    auto element = MakeElement();
    ResourceDictionary& resources = element->GetOrCreateResources();
    std::vector<ResourceChangeKind> seen;
    Subscription subscription = element->SubscribeResourceChanged(AccentKey, [&seen](const ResourceChangedEventArgs& args) {
        seen.push_back(args.kind);
    });

    // Outside an update, a change to another key is not passed to this subscriber.
    resources.Add(OtherKey, 1);
    EXPECT_TRUE(seen.empty());
    resources.Add(AccentKey, 1);
    // Adding under a key that already has an entry replaces it, so this second Add is reported as
    // Replaced and not as Added.
    resources.Add(AccentKey, 2);
    // The batch ends in a single Reset. It reaches this subscriber although only the other key
    // changed inside the update, because a reset goes to the handlers of every key.
    resources.BeginUpdate();
    resources.Add(OtherKey, 2);
    resources.EndUpdate();
    element->SetRequestedThemeVariant(ThemeVariant::Dark());

    // The variant change arrives twice: as a reset from the observer and as
    // kind 5 from OnResourcesChanged, which only the hook receives.
    EXPECT_EQ(seen, (std::vector<ResourceChangeKind> { ResourceChangeKind::Added, ResourceChangeKind::Replaced,
                        ResourceChangeKind::Reset, ResourceChangeKind::Reset }));
    // Unlike the lookup, subscribing with an empty key or an empty handler does not throw; it
    // returns a Subscription that tests as false.
    EXPECT_FALSE(element->SubscribeResourceChanged(ResourceKey<> {}, [](const ResourceChangedEventArgs&) {}));
    EXPECT_FALSE(element->SubscribeResourceChanged(AccentKey, {}));
}

TEST(StyledObjectResources, VariantChangesReachOnlyMatchingObjects)
{
    auto root = MakeElement();
    auto darkChild = MakeElement();
    auto lightChild = MakeElement();
    root->AddLogicalChild(darkChild);
    root->AddLogicalChild(lightChild);
    darkChild->SetRequestedThemeVariant(ThemeVariant::Dark());
    lightChild->SetRequestedThemeVariant(ThemeVariant::Light());
    // The new variant is based on Dark, so an entry made for Dark concerns its objects as well.
    const ThemeVariant dimmed = ThemeVariantRegistry::Instance().Register("P4Dimmed", ThemeVariant::Dark());
    auto dimmedChild = MakeElement();
    root->AddLogicalChild(dimmedChild);
    dimmedChild->SetRequestedThemeVariant(dimmed);
    int darkSeen = 0;
    int lightSeen = 0;
    int dimmedSeen = 0;
    // Subscribed only after the variants were requested, since each request sends a reset that
    // would otherwise be counted.
    Subscription s1 = darkChild->SubscribeResourceChanged(AccentKey, [&](const ResourceChangedEventArgs&) { ++darkSeen; });
    Subscription s2 = lightChild->SubscribeResourceChanged(AccentKey, [&](const ResourceChangedEventArgs&) { ++lightSeen; });
    Subscription s3 = dimmedChild->SubscribeResourceChanged(AccentKey, [&](const ResourceChangedEventArgs&) { ++dimmedSeen; });

    const ThemeVariant dark = ThemeVariant::Dark();
    // An entry bound to Dark can alter the lookup of the dark and the dimmed child, so each is
    // told once; the light child could never resolve to it and hears nothing.
    root->GetOrCreateResources().Add(AccentKey, 1, &dark);

    EXPECT_EQ(darkSeen, 1);
    EXPECT_EQ(dimmedSeen, 1);
    EXPECT_EQ(lightSeen, 0);
}

TEST(StyledObjectResources, SubscriptionsShareOneObserver)
{
    auto element = MakeElement();
    auto noop = [](const ResourceChangedEventArgs&) {};
    Subscription first = element->SubscribeResourceChanged(AccentKey, noop);
    Subscription second = element->SubscribeAnyResourceChanged(noop);
    // A weak pointer watches the observer without prolonging its life. The shared pointer returned
    // by the call is gone at the end of the statement, which leaves the subscriptions to decide
    // when the observer dies.
    std::weak_ptr<StyledObject::ResourceObserver> shared = element->GetOrCreateResourceObserver();
    EXPECT_EQ(element->GetOrCreateResourceObserver(), shared.lock());

    first.Reset();
    EXPECT_FALSE(shared.expired());
    // Releasing one of two subscriptions kept the observer; releasing the last one must let it go.
    second.Reset();
    EXPECT_TRUE(shared.expired());

    Subscription third = element->SubscribeResourceChanged(AccentKey, noop);
    std::weak_ptr<StyledObject::ResourceObserver> fresh = element->GetOrCreateResourceObserver();
    EXPECT_FALSE(fresh.expired());
    // Compares ownership and not addresses, because the new observer may be allocated where the
    // old one was. The expired weak pointer still holds its control block, so two distinct
    // observers cannot compare as equal here.
    EXPECT_TRUE(fresh.owner_before(shared) || shared.owner_before(fresh));
}

TEST(StyledObjectResources, ApplicationChangesReachDetachedObjectsDirectly)
{
    FakeFrameworkApplicationScope application;
    auto element = MakeElement();
    std::vector<ResourceChangeKind> seen;
    Subscription subscription = element->SubscribeAnyResourceChanged([&seen](const ResourceChangedEventArgs& args) {
        seen.push_back(args.kind);
    });

    // The element hangs under no visual root, so its observer listens to the application itself.
    // The entry arrives as Added, the theme change and the replaced dictionary each as Reset.
    application.resources.Add(AccentKey, 1);
    application.themeChanged.Emit();
    application.resourcesReplaced.Emit();

    EXPECT_EQ(seen, (std::vector<ResourceChangeKind> { ResourceChangeKind::Added, ResourceChangeKind::Reset, ResourceChangeKind::Reset }));
}

TEST(StyledObjectResources, ObjectsUnderAnAttachedVisualLeaveApplicationChangesToTheFanOut)
{
    FakeFrameworkApplicationScope application;
    auto top = std::make_shared<Visual>();
    auto element = MakeElement();
    top->AddLogicalChild(element);
    int seen = 0;
    Subscription subscription = element->SubscribeResourceChanged(AccentKey, [&seen](const ResourceChangedEventArgs&) { ++seen; });

    top->AttachToVisualRoot(SomeVisualRoot());
    // The element's observer learns of the attachment from its next reset.
    top->NotifyResourcesChanged(ResourceChangedEventArgs {});
    // Discards the reset just sent, so that only the application's change is counted next.
    seen = 0;
    // An attached element must not hear this directly, or the fan-out below would deliver the same
    // change a second time.
    application.resources.Add(AccentKey, 1);
    EXPECT_EQ(seen, 0);

    // What the application does for each of its windows.
    ResourceChangedEventArgs change;
    change.kind = ResourceChangeKind::Added;
    change.key = AccentKey;
    top->NotifyResourcesChanged(change);
    EXPECT_EQ(seen, 1);

    top->DetachFromVisualRoot(SomeVisualRoot());
    // After detaching, too, the element needs a reset before its observer goes back to listening
    // to the application.
    top->NotifyResourcesChanged(ResourceChangedEventArgs {});
    seen = 0;
    application.resources.Add(AccentKey, 2);
    EXPECT_EQ(seen, 1);
}

TEST(StyledObjectResources, AnAttachingVisualResubscribesItsOwnObserver)
{
    FakeFrameworkApplicationScope application;
    auto top = std::make_shared<Visual>();
    int seen = 0;
    // The subscription sits on the visual itself and not on an element below it, so attaching and
    // detaching must switch its observer without any reset in between.
    Subscription subscription = top->SubscribeResourceChanged(AccentKey, [&seen](const ResourceChangedEventArgs&) { ++seen; });

    top->AttachToVisualRoot(SomeVisualRoot());
    application.resources.Add(AccentKey, 1);
    EXPECT_EQ(seen, 0);
    top->DetachFromVisualRoot(SomeVisualRoot());
    application.resources.Add(AccentKey, 2);
    EXPECT_EQ(seen, 1);
}

TEST(StyledObjectResources, APublishedScopeIsPickedUpWithAReset)
{
    auto element = MakeElement();
    std::vector<ResourceChangeKind> seen;
    Subscription subscription = element->SubscribeAnyResourceChanged([&seen](const ResourceChangedEventArgs& args) {
        seen.push_back(args.kind);
    });

    // Constructed after the subscription on purpose: the existing observer has to notice the new
    // application, and answers with one Reset because lookups may now resolve differently.
    FakeFrameworkApplicationScope application;
    ASSERT_EQ(seen, std::vector<ResourceChangeKind> { ResourceChangeKind::Reset });
    application.resources.Add(AccentKey, 1);
    // The second notification shows that the observer has also connected to the new application's
    // dictionary.
    EXPECT_EQ(seen.size(), 2u);
}

TEST(StyledObjectResources, AScopePublishedOnAnotherThreadIsIgnored)
{
    auto element = MakeElement();
    int seen = 0;
    Subscription subscription = element->SubscribeAnyResourceChanged([&seen](const ResourceChangedEventArgs&) { ++seen; });

    // The join ensures that the scope has come and gone on the other thread before the counter is
    // read, so the check below does not race with it.
    std::thread([] { FakeFrameworkApplicationScope elsewhere; }).join();

    EXPECT_EQ(seen, 0);
    FakeFrameworkApplicationScope application;
    EXPECT_EQ(seen, 1) << "a later generation on the owner thread still counts";
}

TEST(StyledObjectResources, SubscribersAfterTheOwnerDiedAreNotCalled)
{
    auto element = MakeElement();
    std::weak_ptr<RecordingElement> weak = element;
    int later = 0;
    // Drops the last strong reference to the element in the middle of the delivery.
    Subscription first = element->SubscribeResourceChanged(AccentKey, [&element](const ResourceChangedEventArgs&) { element.reset(); });
    Subscription second = element->SubscribeResourceChanged(AccentKey, [&later](const ResourceChangedEventArgs&) { ++later; });
    // Keeps the observer alive while Forward runs, even though its element is destroyed by the
    // first handler.
    std::shared_ptr<StyledObject::ResourceObserver> observer = element->GetOrCreateResourceObserver();

    ResourceChangedEventArgs change;
    change.kind = ResourceChangeKind::Added;
    change.key = AccentKey;
    observer->Forward(change);

    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(later, 0);
}

} // namespace
} // namespace Tovalin::Testing
