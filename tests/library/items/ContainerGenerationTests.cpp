/*
 * Drives ItemsControl through the life of its item containers and checks the callbacks, the record
 * and the container after each stage. Most tests go through Realize, which asks for a policy,
 * creates or reuses a container and then announces it; the resulting ContainerRecord is passed on
 * to index changes, clearing, reuse or updating. Two test doubles make the path visible: a control
 * that logs callbacks and a container that logs default steps, and both can be made to throw at a
 * chosen point. The callback flag on the control is shared state: it must be down again after
 * success and after failure, or later generation would be refused.
 */
#include "tests/support/ExceptionMessage.h"
#include "tests/support/InertDataTemplate.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/IContentControl.h"
#include "tovalin/controls/IHeadered.h"
#include "tovalin/library/items/ContainerCallbackGuard.h"
#include "tovalin/library/items/ContainerPolicy.h"
#include "tovalin/library/items/ContainerRecord.h"
#include "tovalin/library/items/ItemsControl.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin::Testing {
namespace {

using Hook = std::function<void(const char* name)>;

// An items control whose container callbacks log their calls and run a
// hook, which may throw or call back into the control.
class HookedItemsControl : public ItemsControl {
public:
    // Holds the full text of a call including its indexes, so a test can compare order and
    // arguments in one go. Tests empty it between stages to look at one stage alone.
    std::vector<std::string> calls;
    // Receives the bare callback name without indexes, and may be left empty.
    Hook hook;
    // When empty, the base class creates the container. Tests that set it return the same object
    // on each call, so values left on that container survive from one realization to the next.
    std::function<std::shared_ptr<Control>()> makeContainer;
    // When set, every generated item asks for this policy.
    const std::type_info* policyType = nullptr;

    using ItemsControl::ClearContainerDefaults;
    using ItemsControl::PrepareContainerDefaults;

protected:
    bool GetContainerTypeForItem(const ContentValue& item, std::uint64_t index, ContainerPolicy& policy) override
    {
        Run("GetContainerTypeForItem");
        const bool generated = ItemsControl::GetContainerTypeForItem(item, index, policy);
        // Only the type is replaced; the qualifier stays as the base class left it. An item that
        // is its own container is not touched, so it keeps the base policy even when policyType is
        // set.
        if (generated && policyType != nullptr)
            policy.type = policyType;
        return generated;
    }
    std::shared_ptr<Control> CreateContainerForItem(
        const ContentValue& item, std::uint64_t index, const ContainerPolicy& policy) override
    {
        Run("CreateContainerForItem");
        return makeContainer ? makeContainer() : ItemsControl::CreateContainerForItem(item, index, policy);
    }
    // This hook and the ones below do not call the base class. The content, templates and
    // DataContext that the tests find on a container therefore do not come from these callbacks.
    void PrepareContainerForItem(Control&, const ContentValue&, std::uint64_t index) override
    {
        Run("PrepareContainerForItem " + std::to_string(index));
    }
    void OnContainerPrepared(Control&, const ContentValue&, std::uint64_t index) override
    {
        Run("OnContainerPrepared " + std::to_string(index));
    }
    void OnContainerIndexChanged(Control&, std::uint64_t oldIndex, std::uint64_t newIndex) override
    {
        Run("OnContainerIndexChanged " + std::to_string(oldIndex) + ">" + std::to_string(newIndex));
    }
    void ClearContainerForItem(Control&, const ContentValue&, std::uint64_t index) override
    {
        Run("ClearContainerForItem " + std::to_string(index));
    }
    void OnContainerCleared(Control&, const ContentValue&) override { Run("OnContainerCleared"); }

private:
    // Logs first and runs the hook second, so a callback whose hook throws still shows up in
    // calls. The hook name is the text before the first space: "PrepareContainerForItem 2" gives
    // "PrepareContainerForItem". Without a space, find returns npos and substr keeps the whole
    // text.
    void Run(std::string call)
    {
        calls.push_back(call);
        const std::string name = call.substr(0, call.find(' '));
        if (hook)
            hook(name.c_str());
    }
};

// A container that logs what the default preparation does to it and can
// fail any one of those steps.
class LoggingContainer : public Control, public IContentControl, public IHeadered {
public:
    std::vector<std::string> log;
    // Name of the step that throws. It stays armed until changed, and the empty default matches no
    // step.
    std::string failing;

    // The step runs before the assignment, so a failing SetContent leaves the previous content in
    // place.
    void SetContent(ContentValue&& value) override
    {
        Step("SetContent");
        m_content = std::move(value);
    }
    ContentValue GetContent() const override { return m_content; }
    // As with SetContent, a failure here leaves the content uncleared.
    void ClearContent() override
    {
        Step("ClearContent");
        m_content = {};
    }
    void SetContentTemplate(DataTemplateRef&&) override { Step("SetContentTemplate"); }
    // Templates and headers are not stored. Tests judge them by the logged steps, and the getters
    // return empty values.
    DataTemplateRef GetContentTemplate() const override { return {}; }
    void ClearContentTemplate() override { Step("ClearContentTemplate"); }
    void RefreshPresenter() override { Step("RefreshPresenter"); }
    void SetHeader(ContentValue&&) override { Step("SetHeader"); }
    ContentValue GetHeader() const override { return {}; }
    void ClearHeader() override { Step("ClearHeader"); }
    void SetHeaderTemplate(DataTemplateRef&&) override { Step("SetHeaderTemplate"); }
    DataTemplateRef GetHeaderTemplate() const override { return {}; }
    void ClearHeaderTemplate() override { Step("ClearHeaderTemplate"); }
    void RefreshHeaderPresenter() override { Step("RefreshHeaderPresenter"); }

private:
    // Logs before throwing, so the failing step itself is part of the log that tests compare.
    void Step(const char* name)
    {
        log.emplace_back(name);
        if (failing == name)
            throw std::runtime_error(std::string(name) + " failed");
    }

    ContentValue m_content;
};

// Compared as a whole string, so a change of wording in the library must be repeated here. The
// guard and the generation entry points both have to give this text.
constexpr const char* RecursionMessage = "Item-container lifecycle callbacks cannot recursively run container generation";

ContentValue Text(const char* text) { return ContentValue::FromData(std::string(text)); }

std::string TextOf(const ContentValue& value)
{
    const auto* text = value.GetData().TryUnbox<std::string>();
    return text != nullptr ? *text : "<none>";
}

DataContextValue DataContextOf(const Control& container)
{
    return container.GetValue<DataContextValue>(StyledObject::DataContextProperty());
}

// The order matters: the policy and the generated flag from the first call are inputs to the
// second, and the container is announced only once it has been prepared. An exception from any of
// the three calls passes to the caller, and no record is returned. Leaving out recycled passes an
// empty record, which asks for a new container.
ContainerRecord Realize(HookedItemsControl& control, const ContentValue& item, std::uint64_t index,
    ContainerRecord recycled = {})
{
    ContainerPolicy policy;
    const bool generated = control.GetContainerPolicy(item, index, policy);
    ContainerRecord record = control.CreateOrReuseContainer(item, index, generated, policy, std::move(recycled));
    control.NotifyContainerPrepared(record);
    return record;
}

TEST(ContainerPolicy, EqualWhenBothHaveNoTypeOrTheSameTypeAndQualifier)
{
    struct Case {
        ContainerPolicy a;
        ContainerPolicy b;
        bool equal;
    };
    // The qualifier counts only when there is a type: two null types are equal with 3 against 9,
    // while the same type with 1 against 2 differs. A type never equals a null type.
    const Case cases[] = {
        { {}, {}, true },
        { { nullptr, 3 }, { nullptr, 9 }, true },
        { { &typeid(ContentPresenter), 0 }, { &typeid(ContentPresenter), 0 }, true },
        { { &typeid(ContentPresenter), 1 }, { &typeid(ContentPresenter), 2 }, false },
        { { &typeid(ContentPresenter), 0 }, { &typeid(LoggingContainer), 0 }, false },
        { { &typeid(ContentPresenter), 0 }, { nullptr, 0 }, false },
    };
    for (const Case& c : cases) {
        // Compared both ways round, so an operator that looks only at its left operand for the
        // null type would be caught.
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.b == c.a, c.equal);
    }
}

// One container through its whole life: generated, prepared, re-indexed,
// cleared for recycling, reused for another item, and cleared for good.
TEST(ContainerGeneration, AGeneratedContainerIsPreparedRecycledAndCleared)
{
    HookedItemsControl control;
    const DataTemplateRef itemTemplate(std::make_shared<InertDataTemplate>());
    // Set before the item is realized, because preparation hands the control's template on to the
    // presenter.
    control.SetItemTemplate(itemTemplate);
    ContainerRecord record = Realize(control, Text("first"), 2);
    auto presenter = std::dynamic_pointer_cast<ContentPresenter>(record.container);
    ASSERT_NE(presenter, nullptr) << "a content presenter is the default container";
    EXPECT_EQ(presenter->GetContentTemplate(), itemTemplate);
    EXPECT_TRUE(record.generated);
    // The policy names Visual although the container is a ContentPresenter: it identifies the kind
    // of request for later matching and need not be the concrete type of the container.
    EXPECT_EQ(record.policy, (ContainerPolicy { &typeid(Visual), 0 }));
    EXPECT_EQ(record.index, 2u);
    EXPECT_EQ(TextOf(record.item), "first");
    EXPECT_EQ(TextOf(presenter->GetContent()), "first");
    EXPECT_EQ(presenter->GetValueKind(StyledObject::DataContextProperty()), ValueKind::Constant);
    // The record remembers the DataContext that the generator put on the container. That is what
    // lets a later clear or reuse tell its own value from one set by the application.
    EXPECT_EQ(DataContextOf(*presenter), record.dataContext);
    EXPECT_EQ(TextOf(ContentValue(*record.dataContext.value)), "first");
    EXPECT_EQ(control.calls, (std::vector<std::string> { "GetContainerTypeForItem", "CreateContainerForItem",
                                 "PrepareContainerForItem 2", "OnContainerPrepared 2" }));

    control.calls.clear();
    // A change from 2 to 2 raises no callback, so only the second call appears in the log.
    control.NotifyContainerIndexChanged(record, 2, 2);
    control.NotifyContainerIndexChanged(record, 2, 5);
    EXPECT_EQ(control.calls, (std::vector<std::string> { "OnContainerIndexChanged 2>5" }));

    control.calls.clear();
    // The index is moved by hand here, and the clear callback must report this value from the
    // record.
    record.index = 5;
    // With true, the record gives up its item and index but keeps the container, its policy and
    // the defaults, ready for another item of the same kind.
    control.ClearContainer(record, true);
    EXPECT_EQ(control.calls, (std::vector<std::string> { "ClearContainerForItem 5", "OnContainerCleared" }));
    EXPECT_TRUE(record.IsRecyclable());
    EXPECT_TRUE(record.item.IsEmpty());
    EXPECT_EQ(record.index, 0u);
    EXPECT_EQ(DataContextOf(*presenter), record.dataContext) << "a recycled container keeps its defaults";

    control.calls.clear();
    // The recycled policy equals the requested one, so CreateContainerForItem is missing from the
    // calls and the same presenter comes back.
    ContainerRecord reused = Realize(control, Text("second"), 7, std::move(record));
    EXPECT_EQ(reused.container, presenter);
    EXPECT_EQ(control.calls, (std::vector<std::string> { "GetContainerTypeForItem", "PrepareContainerForItem 7",
                                 "OnContainerPrepared 7" }));
    EXPECT_EQ(TextOf(presenter->GetContent()), "second");
    EXPECT_EQ(TextOf(ContentValue(*DataContextOf(*presenter).value)), "second") << "the generator's DataContext is replaced";
    EXPECT_EQ(DataContextOf(*presenter), reused.dataContext);

    // With false, the clear goes all the way: content, template and DataContext leave the
    // container, and the record loses its policy as well.
    control.ClearContainer(reused, false);
    EXPECT_FALSE(reused.IsRecyclable());
    EXPECT_EQ(reused.policy, ContainerPolicy {});
    EXPECT_TRUE(presenter->GetContent().IsEmpty());
    EXPECT_TRUE(presenter->GetContentTemplate().IsEmpty());
    EXPECT_EQ(presenter->GetValueKind(StyledObject::DataContextProperty()), ValueKind::Default);
}

TEST(ContainerGeneration, AnElementItemIsItsOwnContainerAndIsNeverClearedOrPooled)
{
    HookedItemsControl control;
    auto element = std::make_shared<LoggingContainer>();
    // The control is passed as the item, so the policy request reports that nothing needs
    // generating and the record points at the element itself.
    ContainerRecord record = Realize(control, ContentValue(element), 0);
    EXPECT_EQ(record.container, element);
    EXPECT_FALSE(record.generated);
    EXPECT_EQ(record.policy, ContainerPolicy {});
    EXPECT_EQ(control.calls, (std::vector<std::string> { "GetContainerTypeForItem", "PrepareContainerForItem 0",
                                 "OnContainerPrepared 0" }))
        << "nothing is created";
    EXPECT_TRUE(element->log.empty()) << "no defaults are put on the item itself";
    EXPECT_EQ(element->GetValueKind(StyledObject::DataContextProperty()), ValueKind::Default);

    // Recycling is requested but must not happen: the element belongs to its item, and pooling it
    // would show it for a different one. Its log stays empty because no defaults were applied that
    // would need clearing.
    control.ClearContainer(record, true);
    EXPECT_TRUE(element->log.empty());
    EXPECT_FALSE(record.IsRecyclable());

    // An element that is no control cannot be shown.
    HookedItemsControl other;
    // A Visual needs no generated container, yet it cannot serve as a Control either, so the
    // outcome is a null container and not an exception. Callers have to check for it.
    const ContentValue visual(std::make_shared<Visual>());
    ContainerPolicy policy;
    ASSERT_FALSE(other.GetContainerPolicy(visual, 0, policy));
    EXPECT_EQ(other.CreateOrReuseContainer(visual, 0, false, policy, {}).container, nullptr);
}

TEST(ContainerGeneration, ARecycledContainerMustMatchTheRequest)
{
    const ContainerPolicy listItem { &typeid(LoggingContainer), 0 };
    const ContainerPolicy comboItem { &typeid(ContentPresenter), 0 };
    struct Case {
        const char* name;
        bool generated;
        bool recycledGenerated;
        ContainerPolicy requested;
    };
    // Each case differs from the pooled record in one respect: type, qualifier, or which side was
    // generated. In the third case the policies are equal, so comparing policies alone would not
    // be enough.
    const Case cases[] = {
        { "another policy", true, true, comboItem },
        { "another qualifier", true, true, { &typeid(LoggingContainer), 1 } },
        { "the request is for the item itself", false, true, listItem },
        { "the pooled container was the item itself", true, false, listItem },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pooled record is built by hand, since a control would not normally hand out one such
        // as the last case, where the container was the item itself.
        HookedItemsControl control;
        ContainerRecord recycled;
        recycled.container = std::make_shared<LoggingContainer>();
        recycled.generated = c.recycledGenerated;
        recycled.policy = listItem;
        EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] {
            control.CreateOrReuseContainer(Text("x"), 0, c.generated, c.requested, std::move(recycled));
        }),
            "Recycled item container does not match the requested container policy");
        // The mismatch is found before any callback runs, and the refusal must not leave the
        // callback flag set.
        EXPECT_TRUE(control.calls.empty());
        EXPECT_FALSE(control.IsInContainerCallback());
    }
}

// The application's DataContext is never replaced or cleared by the
// generator, whether it was there first or set after preparation.
TEST(ContainerGeneration, ADataContextTheApplicationSetIsKept)
{
    HookedItemsControl control;
    const DataContextValue own = DataContextValue::FromContent(ValueBox::Box(std::string("app")));
    auto container = std::make_shared<ContentPresenter>();
    container->SetValue(StyledObject::DataContextProperty(), own);
    // Handing out one container again and again lets the application's value outlive each record.
    control.makeContainer = [&] { return container; };

    ContainerRecord record = Realize(control, Text("item"), 0);
    EXPECT_EQ(DataContextOf(*container), own);
    // An empty recorded context means the generator put nothing there, so the clear that follows
    // has nothing of its own to remove.
    EXPECT_TRUE(record.dataContext.IsEmpty());
    control.ClearContainer(record, false);
    EXPECT_EQ(DataContextOf(*container), own);

    // Set over the generator's own value: the record lets go of it.
    container->ClearValue(StyledObject::DataContextProperty(), ValueSource::Local);
    // With the local value gone, the generator supplies its own DataContext again and records it.
    ContainerRecord second = Realize(control, Text("item"), 0);
    ASSERT_FALSE(second.dataContext.IsEmpty());
    container->SetValue(StyledObject::DataContextProperty(), own);
    control.ClearContainer(second, true);
    ASSERT_TRUE(second.IsRecyclable());
    // The container now holds own and not the recorded value. Reuse must notice the difference,
    // leave own in place and empty the record, or the final clear would remove a value it did not
    // set.
    ContainerRecord reused = Realize(control, Text("next"), 1, std::move(second));
    EXPECT_EQ(DataContextOf(*container), own);
    EXPECT_TRUE(reused.dataContext.IsEmpty());
    control.ClearContainer(reused, false);
    EXPECT_EQ(DataContextOf(*container), own);
}

TEST(ContainerGeneration, DefaultsAreSetAndClearedInOrderAndEveryClearingStepRuns)
{
    HookedItemsControl control;
    auto container = std::make_shared<LoggingContainer>();
    ContainerRecord record;
    // An alias for the record's field, which the calls below both read and update. What one call
    // leaves here decides what the next one may replace or clear.
    DataContextValue& context = record.dataContext;
    // The defaults are called directly, without Realize, so the log shows their order with no
    // lifecycle callbacks involved.
    control.PrepareContainerDefaults(*container, Text("item"), context);
    EXPECT_EQ(container->log, (std::vector<std::string> { "SetContentTemplate", "SetContent", "RefreshPresenter",
                                  "SetHeader", "SetHeaderTemplate", "RefreshHeaderPresenter" }));
    EXPECT_EQ(DataContextOf(*container), record.dataContext);

    // An empty item on a recorded context clears the generator's DataContext.
    control.PrepareContainerDefaults(*container, ContentValue {}, context);
    EXPECT_TRUE(record.dataContext.IsEmpty());
    EXPECT_EQ(container->GetValueKind(StyledObject::DataContextProperty()), ValueKind::Default);

    // Each clearing step is made to fail in turn. The first failure must reach the caller, but
    // only after the remaining steps and the DataContext have been dealt with.
    const char* steps[] = { "ClearContent", "ClearContentTemplate", "ClearHeader", "ClearHeaderTemplate" };
    for (const char* failing : steps) {
        SCOPED_TRACE(failing);
        control.PrepareContainerDefaults(*container, Text("item"), context);
        container->log.clear();
        container->failing = failing;
        const std::string message
            = ExceptionMessageOf<std::runtime_error>([&] { control.ClearContainerDefaults(*container, context); });
        EXPECT_EQ(message, std::string(failing) + " failed");
        // ClearHeader and ClearHeaderTemplate form one step.
        std::vector<std::string> expected { "ClearContent", "ClearContentTemplate", "ClearHeader" };
        // A failing ClearHeader skips ClearHeaderTemplate, leaving three log entries. A failure in
        // any of the other three still gives four, for example ClearContent throws and the three
        // after it run.
        if (std::string(failing) != "ClearHeader")
            expected.push_back("ClearHeaderTemplate");
        EXPECT_EQ(container->log, expected);
        EXPECT_EQ(container->GetValueKind(StyledObject::DataContextProperty()), ValueKind::Default);
        container->failing.clear();
        // Drops the recorded context by hand, so the next round prepares the container with
        // nothing recorded.
        record.dataContext = {};
    }
}

// A failing preparation reports the container cleared and takes its
// defaults back before the failure reaches the caller.
TEST(ContainerGeneration, AFailedPreparationUndoesTheDefaults)
{
    // The same name is armed in the container and in the hook, but only one of them can match:
    // PrepareContainerForItem is a callback and SetContent is a step of the container. The two
    // rounds thus cover a failure in application code and one in the defaults.
    for (const char* failing : { "PrepareContainerForItem", "SetContent" }) {
        SCOPED_TRACE(failing);
        HookedItemsControl control;
        auto container = std::make_shared<LoggingContainer>();
        control.makeContainer = [&] { return container; };
        container->failing = failing;
        control.hook = [&](const char* name) {
            if (std::string(name) == failing)
                throw std::runtime_error("prepare failed");
        };
        EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] { Realize(control, Text("item"), 3); }),
            std::string(failing) == std::string("SetContent") ? "SetContent failed" : "prepare failed");
        // The last callback is the cleared one and the last container step is ClearHeaderTemplate,
        // which shows that the undo ran to its end after the failure.
        EXPECT_EQ(control.calls.back(), "OnContainerCleared");
        EXPECT_EQ(container->log.back(), "ClearHeaderTemplate");
        EXPECT_EQ(container->GetValueKind(StyledObject::DataContextProperty()), ValueKind::Default);
        EXPECT_FALSE(control.IsInContainerCallback());
    }
}

TEST(ContainerGeneration, ClearingRunsEveryStepAndRethrowsTheFirstFailure)
{
    struct Case {
        const char* name;
        std::vector<std::string> throwing;
        const char* reported;
    };
    // In the third case both hooks throw, and the earlier exception is the one to report. The
    // later one must not replace it, though its hook still has to run.
    const Case cases[] = {
        { "clear hook", { "ClearContainerForItem" }, "ClearContainerForItem" },
        { "cleared hook", { "OnContainerCleared" }, "OnContainerCleared" },
        { "both hooks", { "ClearContainerForItem", "OnContainerCleared" }, "ClearContainerForItem" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HookedItemsControl control;
        ContainerRecord record = Realize(control, Text("item"), 4);
        auto presenter = std::dynamic_pointer_cast<ContentPresenter>(record.container);
        control.calls.clear();
        // Installed after Realize, so preparation succeeds and only clearing can throw.
        control.hook = [&](const char* name) {
            for (const std::string& throwing : c.throwing) {
                if (throwing == name)
                    throw std::runtime_error(throwing);
            }
        };
        // Recycling is requested, but a failure turns it into a full clear. The container would
        // otherwise go back for reuse in an unknown state.
        EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] { control.ClearContainer(record, true); }), c.reported);
        EXPECT_EQ(control.calls, (std::vector<std::string> { "ClearContainerForItem 4", "OnContainerCleared" }));
        EXPECT_FALSE(record.IsRecyclable()) << "a failed clear is never pooled";
        EXPECT_TRUE(presenter->GetContent().IsEmpty()) << "its defaults were cleared";
        EXPECT_EQ(presenter->GetValueKind(StyledObject::DataContextProperty()), ValueKind::Default);
        EXPECT_FALSE(control.IsInContainerCallback());
    }
}

TEST(ContainerGeneration, DiscardingClearsDefaultsWithoutCallbacks)
{
    HookedItemsControl control;
    auto container = std::make_shared<LoggingContainer>();
    control.makeContainer = [&] { return container; };
    ContainerRecord record = Realize(control, Text("item"), 1);
    // Recycling leaves the defaults on the container, so the discard below still has something to
    // take off.
    control.ClearContainer(record, true);
    control.calls.clear();
    container->log.clear();
    container->failing = "ClearContent";

    // The record must be reset even though the discard throws. Otherwise the caller would hold a
    // record that still looks recyclable for a container already stripped.
    EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] { control.DiscardContainer(record); }), "ClearContent failed");
    EXPECT_TRUE(control.calls.empty());
    EXPECT_EQ(container->log,
        (std::vector<std::string> { "ClearContent", "ClearContentTemplate", "ClearHeader", "ClearHeaderTemplate" }));
    EXPECT_FALSE(record.IsRecyclable());
    EXPECT_EQ(record.policy, ContainerPolicy {});
    EXPECT_EQ(container->GetValueKind(StyledObject::DataContextProperty()), ValueKind::Default);
}

TEST(ContainerGeneration, UpdateReusesTheContainerOnlyForTheSameKind)
{
    HookedItemsControl control;
    ContainerRecord record = Realize(control, Text("old"), 6);
    const std::shared_ptr<Control> container = record.container;
    control.calls.clear();
    // The requested policy is unchanged, so the container is prepared again in place. The
    // callbacks use the index 6 already in the record, and no clear callback comes between the two
    // items.
    EXPECT_TRUE(control.UpdateContainerForItem(record, Text("new")));
    EXPECT_EQ(control.calls, (std::vector<std::string> { "GetContainerTypeForItem", "PrepareContainerForItem 6",
                                 "OnContainerPrepared 6" }));
    EXPECT_EQ(TextOf(record.item), "new");
    EXPECT_EQ(TextOf(std::dynamic_pointer_cast<ContentPresenter>(container)->GetContent()), "new");

    control.calls.clear();
    // From here on the control asks for LoggingContainer while the record was made for Visual, so
    // the policies no longer match.
    control.policyType = &typeid(LoggingContainer);
    // The refusal comes after the type request alone. The record still holds "new", so the caller
    // can clear it properly and generate a replacement.
    EXPECT_FALSE(control.UpdateContainerForItem(record, Text("other kind")));
    EXPECT_EQ(control.calls, (std::vector<std::string> { "GetContainerTypeForItem" }));
    EXPECT_EQ(TextOf(record.item), "new");
    EXPECT_FALSE(control.UpdateContainerForItem(record, ContentValue(std::make_shared<LoggingContainer>())))
        << "an element item needs no generated container";

    auto element = std::make_shared<LoggingContainer>();
    ContainerRecord own = Realize(control, ContentValue(element), 0);
    // An element that is its own container can be updated only with itself. A different element is
    // a different container, even though both have the same empty policy.
    EXPECT_TRUE(control.UpdateContainerForItem(own, ContentValue(element)));
    EXPECT_FALSE(control.UpdateContainerForItem(own, ContentValue(std::make_shared<LoggingContainer>())));
    EXPECT_EQ(own.container, element);
}

// Every callback runs with the flag set: container generation started from
// one is refused, and so is every operation that checks the flag.
TEST(ContainerGeneration, CallbacksCannotRunContainerGenerationOrGuardedOperations)
{
    const char* hooks[] = { "GetContainerTypeForItem", "CreateContainerForItem", "PrepareContainerForItem",
        "OnContainerPrepared", "OnContainerIndexChanged", "ClearContainerForItem", "OnContainerCleared" };
    for (const char* hooked : hooks) {
        SCOPED_TRACE(hooked);
        HookedItemsControl control;
        std::vector<std::string> refusals;
        // Acts in one callback per round. That callback is reached once, and the attempts are
        // refused before they can run further hooks, so refusals ends up with exactly five
        // entries.
        control.hook = [&](const char* name) {
            if (std::string(name) != hooked)
                return;
            ContainerRecord scratch;
            ContainerPolicy policy;
            // ExceptionMessageOf catches what each attempt throws, so a refusal does not escape
            // the callback and the surrounding generation carries on normally.
            const std::vector<std::function<void()>> attempts {
                [&] { control.GetContainerPolicy(Text("x"), 0, policy); },
                [&] { control.CreateOrReuseContainer(Text("x"), 0, true, policy, {}); },
                [&] { control.ClearContainer(scratch, false); },
                [&] { control.BeginContainerCallback(); },
            };
            for (const auto& attempt : attempts)
                refusals.push_back(ExceptionMessageOf<std::logic_error>(attempt));
            refusals.push_back(
                ExceptionMessageOf<std::logic_error>([&] { control.EnsureNotInContainerCallback("ScrollIntoView"); }));
        };
        // These three calls together reach all seven hooks: Realize the first four, the index
        // change from 0 to 1 the fifth, and the clear the last two. An unchanged index would leave
        // the fifth hook unvisited and refusals empty.
        ContainerRecord record = Realize(control, Text("item"), 0);
        control.NotifyContainerIndexChanged(record, 0, 1);
        control.ClearContainer(record, false);

        // An empty record needs no work, so clearing it is not refused.
        const std::vector<std::string> expected { RecursionMessage, RecursionMessage, "<no exception>", RecursionMessage,
            "ScrollIntoView cannot run from an item-container lifecycle callback." };
        EXPECT_EQ(refusals, expected);
        // The flag drops once the outer operation is over, and the guarded operation is then
        // allowed again.
        EXPECT_FALSE(control.IsInContainerCallback());
        EXPECT_NO_THROW(control.EnsureNotInContainerCallback("ScrollIntoView"));
    }
}

TEST(ContainerCallbackGuard, SetsTheFlagForItsScopeAndRefusesToNest)
{
    ItemsControl control;
    {
        const ContainerCallbackGuard guard(control);
        EXPECT_TRUE(control.IsInContainerCallback());
        // The nested constructor throws, so its object never exists and its destructor does not
        // run. That is why the refused guard cannot lower the flag the outer one raised.
        EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { ContainerCallbackGuard nested(control); }), RecursionMessage);
        EXPECT_TRUE(control.IsInContainerCallback()) << "a refused guard leaves the running callback's flag";
    }
    EXPECT_FALSE(control.IsInContainerCallback());
    try {
        // Unwinding destroys this guard before the catch block is entered, so the flag is already
        // down when the exception has been handled.
        const ContainerCallbackGuard guard(control);
        throw std::runtime_error("callback failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(control.IsInContainerCallback()) << "ended by an exception too";
}

} // namespace
} // namespace Tovalin::Testing
