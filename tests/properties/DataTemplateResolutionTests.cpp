/*
 * Tests how a template is chosen for a piece of content, from a single reference through one
 * collection to the full search. A collection ranks its templates by match score, then by
 * priority, and reports a tie at the top as ambiguous. The full search starts at an element,
 * climbs its logical ancestors, then asks the application and last the theme; a level that finds a
 * template or is ambiguous ends it. The templates used here have a fixed score and priority, so
 * the outcome depends on those numbers and on where each one was added.
 */
#include "tovalin/properties/DataTemplateCollection.h"
#include "tovalin/properties/DataTemplateRef.h"
#include "tovalin/properties/DataTemplateResolution.h"

#include "tovalin/runtime/ApplicationBase.h"
#include "tovalin/runtime/FrameworkScopes.h"
#include "tovalin/runtime/ObservableObject.h"
#include "tovalin/styling/ThemeBuilder.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/tree/LogicalObject.h"
#include "tovalin/tree/Visual.h"
#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Tovalin::DataTemplateTesting {

// Named outside an anonymous namespace so that its printed type name is stable.
struct Person : ObservableObject {};

} // namespace Tovalin::DataTemplateTesting

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;

using DataTemplateTesting::Person;

// Ignores the content when matching, so a test sets the ranking by numbers alone. The recycle
// count shows whether a call made through a reference arrived here.
class FakeDataTemplate final : public IDataTemplate {
public:
    FakeDataTemplate(std::int32_t score, std::int32_t priority = 0) : score(score), priority(priority) {}

    std::int32_t Priority() const override { return priority; }
    // A score of 0 means that the template does not apply, whatever its priority.
    std::int32_t Match(const ValueBox&) const override { return score; }
    DataTemplateInstance Build(const ValueBox&) override
    {
        DataTemplateInstance instance;
        instance.root = std::make_shared<Visual>();
        return instance;
    }
    DataContextValue GetDataContext(const ValueBox& content) const override
    {
        // Only the value and the type are filled in; the other fields keep their defaults, so
        // tests compare the type and not the whole context.
        DataContextValue value;
        value.value = std::make_shared<ValueBox>(content);
        value.type = content.Type();
        return value;
    }
    std::int32_t GetRecyclePolicy() const override { return IDataTemplate::RecycleInstances; }
    void Recycle(const std::shared_ptr<Visual>&, const ValueBox&, TemplateTeardownStack& teardown) override
    {
        ++recycles;
        // An empty subscription still counts as an entry, which gives the test something to count
        // on the stack it passed in.
        teardown.Add(Subscription {});
    }

    std::int32_t score;
    std::int32_t priority;
    int recycles = 0;
};

std::shared_ptr<FakeDataTemplate> Template(std::int32_t score, std::int32_t priority = 0)
{
    return std::make_shared<FakeDataTemplate>(score, priority);
}

// The queries on an empty reference return results that mean nothing applies: score 0, policy 0,
// an empty context and an empty instance. Recycling throws instead, because there is no template
// that could take the visual back.
TEST(DataTemplateRef, EmptyReferenceAnswersNeutrallyButCannotRecycle)
{
    DataTemplateRef empty;
    ValueBox content = ValueBox::Box(7);
    EXPECT_EQ(empty.Match(content), 0);
    EXPECT_EQ(empty.GetRecyclePolicy(), 0);
    EXPECT_TRUE(empty.GetDataContext(content).IsEmpty());
    DataTemplateInstance instance = empty.Build(content);
    EXPECT_FALSE(instance.root || instance.state || instance.teardown);
    EXPECT_TRUE(instance.subscriptions.empty());

    TemplateTeardownStack teardown;
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { empty.Recycle(nullptr, content, teardown); }),
        "Cannot recycle with an empty DataTemplateRef.");
}

TEST(DataTemplateRef, ForwardsToItsTemplateAndComparesByIdentity)
{
    auto fake = Template(4);
    DataTemplateRef ref(fake);
    ValueBox content = ValueBox::Box(std::string("note"));
    EXPECT_EQ(ref.Match(content), 4);
    // This is the value of RecycleInstances, which the template returns; an empty reference gives
    // 0.
    EXPECT_EQ(ref.GetRecyclePolicy(), 1);
    EXPECT_NE(ref.Build(content).root, nullptr);
    EXPECT_EQ(ref.GetDataContext(content).type, &typeid(std::string));

    TemplateTeardownStack teardown;
    ref.Recycle(std::make_shared<Visual>(), content, teardown);
    EXPECT_EQ(fake->recycles, 1);
    EXPECT_EQ(teardown.EntryCount(), 1u);

    EXPECT_EQ(ref, DataTemplateRef(fake));
    // Equal scores do not make references equal, since this one holds another template object.
    EXPECT_NE(ref, DataTemplateRef(Template(4)));
    // Boxing keeps the rule: two boxes are equal when their references lead to the same template.
    EXPECT_EQ(ValueBox::Box(ref), ValueBox::Box(DataTemplateRef(fake)));
}

TEST(DataTemplateContent, RuntimeTypeSeesThroughObservableObjects)
{
    std::shared_ptr<ObservableObject> person = std::make_shared<Person>();
    // Only a box that holds a non-null pointer to ObservableObject is looked into, and it yields
    // the type of the object. A null pointer has no object to ask, and a pointer to Person is a
    // different boxed type, so both cases report the pointer type. An empty box has no type at all
    // and gives null.
    struct Case {
        const char* name;
        ValueBox content;
        const std::type_info* expected;
    } cases[] = {
        {"empty", ValueBox(), nullptr},
        {"int", ValueBox::Box(3), &typeid(int)},
        {"observable", ValueBox::Box(person), &typeid(Person)},
        {"null observable", ValueBox::Box(std::shared_ptr<ObservableObject>()), &typeid(std::shared_ptr<ObservableObject>)},
        {"derived pointer", ValueBox::Box(std::make_shared<Person>()), &typeid(std::shared_ptr<Person>)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetContentRuntimeType(c.content), c.expected) << c.name;
}

TEST(DataTemplateCollection, ResolvesByScoreThenPriority)
{
    struct Candidate {
        std::int32_t score;
        std::int32_t priority;
    };
    // A tie counts only if it is still at the top once all candidates are ranked. In "priority
    // breaks a tie" the best score is 3, held by indexes 1 and 2; priority 2 beats 0, so index 2
    // wins, and the priority 5 of the first candidate never matters because its score is 1. In
    // "later score clears a tie" the score 4 wins in spite of priority -7.
    struct Case {
        const char* name;
        std::vector<Candidate> candidates;
        DataTemplateResolutionStatus status;
        int winner; // index into candidates when found
        const char* message;
    } cases[] = {
        {"nothing", {}, DataTemplateResolutionStatus::None, -1, nullptr},
        {"no score", {{0, 9}, {0, 0}}, DataTemplateResolutionStatus::None, -1, nullptr},
        {"tie", {{3, 0}, {3, 0}}, DataTemplateResolutionStatus::Ambiguous, -1,
            "Ambiguous DataTemplate resolution for runtime type int at priority 0."},
        {"priority breaks a tie", {{1, 5}, {3, 0}, {3, 2}}, DataTemplateResolutionStatus::Found, 2, nullptr},
        {"score beats priority", {{2, 10}, {4, 0}, {3, 20}}, DataTemplateResolutionStatus::Found, 1, nullptr},
        {"later priority clears a tie", {{3, 0}, {3, 0}, {3, 1}}, DataTemplateResolutionStatus::Found, 2, nullptr},
        {"later score clears a tie", {{3, 0}, {3, 0}, {4, -7}}, DataTemplateResolutionStatus::Found, 2, nullptr},
        {"lower priority leaves a tie", {{3, -1}, {3, -1}, {3, -2}}, DataTemplateResolutionStatus::Ambiguous, -1,
            "Ambiguous DataTemplate resolution for runtime type int at priority -1."},
    };
    for (const Case& c : cases) {
        DataTemplateCollection collection;
        // A null template must be passed over: the case with no candidates still ends in None.
        collection.Add(nullptr);
        std::vector<std::shared_ptr<FakeDataTemplate>> templates;
        for (const Candidate& candidate : c.candidates) {
            // Kept in candidate order, without the null entry, so that the winner index of a case
            // leads to the very object the collection should return.
            templates.push_back(Template(candidate.score, candidate.priority));
            collection.Add(templates.back());
        }
        DataTemplateResolution result = collection.Resolve(ValueBox::Box(1));
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.runtimeType, &typeid(int)) << c.name;
        // A collection asked directly names no source element; the search through the tree reports
        // one.
        EXPECT_EQ(result.source, nullptr) << c.name;
        EXPECT_EQ(result.dataTemplate.Get(), c.winner >= 0 ? templates[c.winner] : nullptr) << c.name;
        EXPECT_EQ(result.message.value_or(""), c.message ? c.message : "") << c.name;
        // The comparison above turns a missing message into empty text, so this one tells a
        // missing message from an empty one.
        EXPECT_EQ(result.message.has_value(), c.message != nullptr) << c.name;
    }
}

TEST(DataTemplateCollection, AmbiguityNamesTheContentType)
{
    DataTemplateCollection collection;
    collection.Add(Template(3, 4));
    collection.Add(Template(3, 4));
    // Boxed as a pointer to the base class, so that the message names Person and not a pointer
    // type.
    EXPECT_EQ(collection.Resolve(ValueBox::Box(std::shared_ptr<ObservableObject>(std::make_shared<Person>()))).message,
        "Ambiguous DataTemplate resolution for runtime type Tovalin::DataTemplateTesting::Person at priority 4.");
    // An empty box has no type to print. The templates still tie, because their scores do not
    // depend on the content.
    EXPECT_EQ(collection.Resolve(ValueBox()).message, "Ambiguous DataTemplate resolution for runtime type <invalid> at priority 4.");

    DataTemplateResolution moved = collection.Resolve(ValueBox::Box(1));
    DataTemplateResolution target;
    // Assigns over an existing result, which must take on both the status and the message.
    target = std::move(moved);
    EXPECT_EQ(target.status, DataTemplateResolutionStatus::Ambiguous);
    EXPECT_TRUE(target.message.has_value());
}

TEST(DataTemplateCollection, AddingTellsSubscribersAndSealingRefusesIt)
{
    DataTemplateCollection collection;
    int changes = 0;
    Subscription subscription = collection.SubscribeChanged([&changes] { ++changes; });
    EXPECT_TRUE(collection.IsEmpty());
    collection.Add(Template(1));
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(collection.IsEmpty());

    collection.Seal();
    EXPECT_TRUE(collection.IsSealed());
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { collection.Add(Template(2)); }),
        "A sealed DataTemplateCollection cannot be modified.");
    // The refused addition did not notify anyone. Sealing stops changes only, so resolving still
    // works afterwards.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(collection.Resolve(ValueBox::Box(1)).status, DataTemplateResolutionStatus::Found);
}

TEST(DataTemplateCollection, SubscriptionsOutliveTheCollectionSafely)
{
    int changes = 0;
    Subscription subscription;
    {
        DataTemplateCollection collection;
        subscription = collection.SubscribeChanged([&changes] { ++changes; });
    }
    // The collection is already destroyed here, so the subscription has nothing left to detach
    // from and its reset must cope with that.
    subscription.Reset();
    EXPECT_EQ(changes, 0);
}

TEST(DataTemplateCollection, RefusesOtherThreads)
{
    DataTemplateCollection collection;
    // The thread is checked even by a plain read and by the addition of a null template, which the
    // owner thread could make without effect.
    std::vector<std::function<void()>> operations {
        [&] { collection.IsEmpty(); },
        [&] { collection.Seal(); },
        [&] { collection.Add(nullptr); },
        [&] { collection.SubscribeChanged([] {}); },
        [&] { collection.Resolve(ValueBox()); },
    };
    std::vector<std::string> messages;
    // Joining at once means the worker has finished with the vector before this thread reads it,
    // so no lock is needed.
    std::thread([&] {
        for (const auto& operation : operations)
            messages.push_back(ExceptionMessageOf<std::runtime_error>(operation));
    }).join();
    for (const std::string& message : messages)
        EXPECT_EQ(message, "Tovalin UI object was accessed from a non-owner thread.");
    // The worker tried both to seal and to add, so these checks show that the refusal came before
    // any change.
    EXPECT_FALSE(collection.IsSealed());
    EXPECT_TRUE(collection.IsEmpty());
}

// Puts templates into the theme package it builds.
class TemplateThemeBuilder final : public ThemeBuilder {
public:
    explicit TemplateThemeBuilder(std::vector<std::shared_ptr<IDataTemplate>> templates) : templates(std::move(templates)) {}

    void Build(const std::optional<PlatformColorValues>&, ThemePackage& package) override
    {
        // The list is read and not emptied, so a further build would put the same templates into
        // its package.
        for (const auto& dataTemplate : templates)
            package.GetDataTemplates().Add(dataTemplate);
    }

private:
    std::vector<std::shared_ptr<IDataTemplate>> templates;
};

// An application with a theme, and a logical tree root > middle > leaf.
class ResolveDataTemplateTest : public ::testing::Test {
protected:
    // Theme templates have to be given here, because the builder moves into the options and then
    // into the application. Tests that use ApplicationTemplates call this first.
    void StartApplication(std::vector<std::shared_ptr<IDataTemplate>> themeTemplates = {})
    {
        ApplicationOptions options;
        options.theme = std::make_unique<TemplateThemeBuilder>(std::move(themeTemplates));
        app = std::make_unique<ApplicationBase>(std::move(options));
    }

    DataTemplateCollection& ApplicationTemplates()
    {
        // The scope belongs to the calling thread and the result is used without a null check, so
        // call this only on the thread that started the application.
        return FrameworkApplicationScope::CurrentOnThisThread()->GetDataTemplates();
    }

    // Asking creates the collection if the element has none, so elements that a test does not pass
    // here stay without one.
    static DataTemplateCollection& OwnTemplates(LogicalObject& element) { return element.GetOrCreateDataTemplates(); }

    // Builds the tree only. Each test starts the application itself, since the theme's templates
    // differ from test to test.
    void SetUp() override
    {
        root->AddLogicalChild(middle);
        middle->AddLogicalChild(leaf);
    }

    // Declared before the elements and therefore destroyed after them.
    std::unique_ptr<ApplicationBase> app;
    std::shared_ptr<LogicalObject> root = std::make_shared<LogicalObject>();
    std::shared_ptr<LogicalObject> middle = std::make_shared<LogicalObject>();
    std::shared_ptr<LogicalObject> leaf = std::make_shared<LogicalObject>();
    ValueBox content = ValueBox::Box(std::string("text"));
};

TEST_F(ResolveDataTemplateTest, NearestElementCollectionShadowsTheApplication)
{
    StartApplication();
    auto atRoot = Template(1);
    // Scores are compared within one collection and not across levels: this 9 loses to the 1 at
    // the root, because the root is reached first.
    auto inApplication = Template(9);
    OwnTemplates(*root).Add(atRoot);
    OwnTemplates(*middle).Add(Template(0)); // has a collection, but nothing applies
    ApplicationTemplates().Add(inApplication);

    // The leaf has no collection and the one on the middle element scores 0, so the climb goes on
    // to the root.
    DataTemplateResolution result = ResolveDataTemplate(leaf.get(), content);
    EXPECT_EQ(result.status, DataTemplateResolutionStatus::Found);
    EXPECT_EQ(result.dataTemplate.Get(), atRoot);
    EXPECT_EQ(result.source, root.get());
    EXPECT_EQ(result.runtimeType, &typeid(std::string));

    // An ambiguity on the way up ends the search where it is found.
    OwnTemplates(*middle).Add(Template(2));
    OwnTemplates(*middle).Add(Template(2));
    result = ResolveDataTemplate(leaf.get(), content);
    EXPECT_EQ(result.status, DataTemplateResolutionStatus::Ambiguous);
    // The source names the element whose collection is ambiguous even though no template is
    // returned, so a caller can tell where the tie lies.
    EXPECT_EQ(result.source, middle.get());
    EXPECT_TRUE(result.dataTemplate.IsEmpty());
}

TEST_F(ResolveDataTemplateTest, ApplicationComesBeforeTheTheme)
{
    auto inTheme = Template(5);
    StartApplication({inTheme});
    OwnTemplates(*middle).Add(Template(0));

    // The middle element's template scores 0 and the application has no templates yet, so the
    // search falls through to the theme.
    DataTemplateResolution result = ResolveDataTemplate(leaf.get(), content);
    EXPECT_EQ(result.status, DataTemplateResolutionStatus::Found);
    EXPECT_EQ(result.dataTemplate.Get(), inTheme);
    // Null because the template came from no element. The application gives null too, so the
    // source cannot tell these two levels apart.
    EXPECT_EQ(result.source, nullptr);

    // A score of 1 is enough to hide the theme's 5, as the application is asked first.
    auto inApplication = Template(1);
    ApplicationTemplates().Add(inApplication);
    result = ResolveDataTemplate(leaf.get(), content);
    EXPECT_EQ(result.dataTemplate.Get(), inApplication);
    EXPECT_EQ(result.source, nullptr);

    // A start that is not a logical element goes straight to the application.
    StyledObject detached;
    // A plain styled object has no logical parents to climb, and a null start is treated the same
    // way.
    EXPECT_EQ(ResolveDataTemplate(&detached, content).dataTemplate.Get(), inApplication);
    EXPECT_EQ(ResolveDataTemplate(nullptr, content).dataTemplate.Get(), inApplication);
}

TEST_F(ResolveDataTemplateTest, NothingFoundKeepsTheContentType)
{
    // The theme's only template scores 0, so even the last level is asked and yields nothing.
    StartApplication({Template(0)});
    DataTemplateResolution result = ResolveDataTemplate(leaf.get(), content);
    EXPECT_EQ(result.status, DataTemplateResolutionStatus::None);
    EXPECT_TRUE(result.dataTemplate.IsEmpty());
    EXPECT_EQ(result.source, nullptr);
    EXPECT_EQ(result.runtimeType, &typeid(std::string));
    EXPECT_FALSE(result.message.has_value());
}

TEST_F(ResolveDataTemplateTest, WithoutAScopeOnThisThreadOnlyTheTreeIsSearched)
{
    // Both the application and the theme hold a template that would match. If the worker thread
    // could reach this thread's scope, its first search would return Found and not None.
    StartApplication({Template(5)});
    ApplicationTemplates().Add(Template(5));

    DataTemplateResolutionStatus withoutTree {};
    DataTemplateResolutionStatus withTree {};
    std::thread([&] {
        // Made on the worker because a collection refuses calls from a thread that does not own
        // it.
        auto element = std::make_shared<LogicalObject>();
        withoutTree = ResolveDataTemplate(element.get(), ValueBox::Box(1)).status;
        // With a matching template on the element itself, the search succeeds although this thread
        // has no application.
        OwnTemplates(*element).Add(Template(1));
        withTree = ResolveDataTemplate(element.get(), ValueBox::Box(1)).status;
    }).join();
    EXPECT_EQ(withoutTree, DataTemplateResolutionStatus::None);
    EXPECT_EQ(withTree, DataTemplateResolutionStatus::Found);
}

} // namespace
} // namespace Tovalin
