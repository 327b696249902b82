/*
 * Checks how a content presenter turns a content value into one visible child: an element is shown
 * as it is, a matching data template builds one, and text falls back to a text block. Most tests
 * set content, measure to force the build, then look at the child's visual, logical and
 * inheritance parents, which can be three different answers. Others make a step fail and check
 * that the earlier state is kept and that a later measure tries again. Counting templates record
 * builds, rebinds and teardowns, so order and repeats can be compared as numbers.
 */
#include "tests/controls/ControlTestSupport.h"
#include "tests/controls/TemplatedTestSupport.h"

#include "tests/support/CodeTemplate.h"
#include "tests/support/FakeFrameworkApplicationScope.h"
#include "tovalin/automation/AutomationPeer.h"
#include "tovalin/text/AccessText.h"
#include "tovalin/controls/ContentControl.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Panel.h"
#include "tovalin/properties/DataTemplateCollection.h"
#include "tovalin/properties/IDataTemplate.h"
#include "tovalin/text/TextBlock.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace Tovalin::Testing {
namespace {

// The tests compare the whole exception message, so these strings must match the presenter's
// wording exactly.
const std::string kVisualParent = "ContentPresenter content already has a visual parent.";
const std::string kInheritanceOverride = "ContentPresenter content already has an inheritance-parent override.";
const std::string kDetachedRoot = "DataTemplate root must be detached when built.";

ContentValue Text(std::string text)
{
    return ContentValue::FromData(std::move(text));
}

// Counts how often the subscriptions it hands out end.
struct TeardownCounter {
    // Points into the template that made the subscription, so that template has to outlive every
    // subscription it handed out.
    int* ended;
    void Release() noexcept { ++*ended; }
};

// A data template that builds a fresh element per content and records what
// the presenter asks of it.
class TestDataTemplate final : public IDataTemplate {
public:
    std::int32_t priority = 0;
    // A score of 0 means no match; tests set it to make the presenter look elsewhere.
    std::int32_t score = 1;
    // With 0 the presenter builds a new instance for new content; the recycling test sets the flag
    // that lets it rebind the old root.
    std::int32_t recyclePolicy = 0;
    // Replaceable so that a test can return a root that already has a parent, which the presenter
    // must refuse.
    std::function<std::shared_ptr<Visual>()> makeRoot = [] { return std::make_shared<TemplateElement>(); };
    std::function<void()> onBuild;
    std::function<void(const ValueBox&)> onRecycle;
    int builds = 0;
    int recycles = 0;
    int teardowns = 0;
    ValueBox lastContent;

    std::int32_t Priority() const override { return priority; }
    std::int32_t Match(const ValueBox& content) const override { return content.IsEmpty() ? 0 : score; }
    DataTemplateInstance Build(const ValueBox& content) override
    {
        // Counted before the hook runs, so a nested build would show up as a second count even if
        // the hook threw.
        ++builds;
        lastContent = content;
        if (onBuild)
            onBuild();
        DataTemplateInstance instance;
        instance.root = makeRoot();
        instance.teardown = std::make_unique<TemplateTeardownStack>();
        // One subscription per instance, so the teardown count rises by one each time an
        // instance's stack is run.
        instance.teardown->Add(Subscription::Create(TeardownCounter { &teardowns }));
        return instance;
    }
    DataContextValue GetDataContext(const ValueBox& content) const override { return DataContextValue::FromContent(content); }
    std::int32_t GetRecyclePolicy() const override { return recyclePolicy; }
    void Recycle(const std::shared_ptr<Visual>&, const ValueBox& content, TemplateTeardownStack& teardown) override
    {
        ++recycles;
        lastContent = content;
        // Added before the hook, which may throw. A failed rebind thus already owns something that
        // has to be torn down, and the count shows whether that happened.
        teardown.Add(Subscription::Create(TeardownCounter { &teardowns }));
        if (onRecycle)
            onRecycle(content);
    }
};

// A content control whose template holds its presenter part.
struct HostedPresenter {
    std::shared_ptr<ContentControl> control = std::make_shared<ContentControl>();
    std::shared_ptr<ContentPresenter> presenter;

    // The template binds the presenter to the control, as a theme's does.
    HostedPresenter()
    {
        ApplyCodeTemplate<ContentControl>(*control, [](ContentControl&, TemplateBuildContext& context) {
            auto part = std::make_shared<ContentPresenter>();
            context.AddTemplateBinding(ContentControl::ContentProperty(), part, ContentPresenter::ContentProperty());
            context.AddTemplateBinding(
                ContentControl::ContentTemplateProperty(), part, ContentPresenter::ContentTemplateProperty());
            // The control finds its presenter by this part name, which is what makes the lookup
            // after the template is applied return the part.
            context.RegisterPart("PART_ContentPresenter", part);
            return std::static_pointer_cast<Visual>(part);
        });
        presenter = control->GetPresenter();
    }

    std::shared_ptr<Visual> Build()
    {
        // Measuring is what runs a pending build, so exceptions from templates or text updates
        // come out of this call.
        presenter->Measure(Size { 200, 100 });
        return presenter->GetPresentedChild();
    }
};

std::shared_ptr<Visual> MeasureAndGetChild(ContentPresenter& presenter)
{
    presenter.Measure(Size { 200, 100 });
    return presenter.GetPresentedChild();
}

int ContextValue(const ContentPresenter& presenter)
{
    const DataContextValue context = presenter.GetDataContext();
    // -1 stands for no context as well as for a context that is not an int, so tests using this
    // helper choose positive numbers as content.
    return context.value != nullptr && context.value->TryUnbox<int>() != nullptr ? *context.value->TryUnbox<int>() : -1;
}

std::string ContextText(const StyledObject& object)
{
    const DataContextValue context = object.GetDataContext();
    const std::string* text = context.value != nullptr ? context.value->TryUnbox<std::string>() : nullptr;
    // Returned for a missing context and for one that does not hold a string.
    return text != nullptr ? *text : "<none>";
}

TEST(ContentPresenter, TextIsShownByATextBlockUnderTheHostThatInheritsFromThePresenter)
{
    HostedPresenter hosted;
    hosted.control->SetContent(Text("one"));
    const auto block = std::dynamic_pointer_cast<TextBlock>(hosted.Build());
    ASSERT_NE(block, nullptr);
    // The dynamic cast would also accept a derived class such as the access-key text, so the exact
    // type is checked too.
    EXPECT_EQ(typeid(*block), typeid(TextBlock));
    EXPECT_EQ(block->GetText(), "one");
    EXPECT_EQ(block->GetVisualParent(), hosted.presenter.get());
    // The logical parent is the hosting control, while visual parent and inherited values come
    // from the presenter. The data context therefore reaches the block through the presenter.
    EXPECT_EQ(block->GetLogicalParent(), hosted.control.get());
    EXPECT_EQ(block->GetInheritanceParent(), hosted.presenter.get());
    EXPECT_EQ(ContextText(*block), "one");
}

// The text element is updated in place while it still fits; the kind of
// element follows RecognizesAccessKey at the next build, both ways.
TEST(ContentPresenter, ChangingTextKeepsTheTextElementUntilAccessKeysSwitchItsKind)
{
    HostedPresenter hosted;
    hosted.control->SetContent(Text("one"));
    const std::shared_ptr<Visual> first = hosted.Build();
    hosted.control->SetContent(Text("two"));
    hosted.presenter->SetTextWrapping(TextWrapping::Wrap);
    // The same element must come back. Text and wrapping both changed before this one build, and
    // both are applied to it.
    ASSERT_EQ(hosted.Build(), first);
    EXPECT_EQ(static_cast<TextBlock&>(*first).GetText(), "two");
    EXPECT_EQ(static_cast<TextBlock&>(*first).GetTextWrapping(), TextWrapping::Wrap);
    EXPECT_EQ(ContextText(*hosted.presenter), "two");

    // Changing the setting alone leaves the content as it is, yet the plain block no longer fits
    // and is replaced.
    hosted.presenter->SetRecognizesAccessKey(true);
    const std::shared_ptr<Visual> access = hosted.Build();
    EXPECT_EQ(typeid(*access), typeid(AccessText));
    EXPECT_EQ(static_cast<TextBlock&>(*access).GetText(), "two");
    EXPECT_EQ(first->GetVisualParent(), nullptr);
    EXPECT_EQ(first->GetLogicalParent(), nullptr);
    // The underscore marks an access key, but the kind of element depends on the setting alone, so
    // the access text is reused.
    hosted.control->SetContent(Text("_three"));
    EXPECT_EQ(hosted.Build(), access);

    hosted.presenter->SetRecognizesAccessKey(false);
    const std::shared_ptr<Visual> plain = hosted.Build();
    EXPECT_EQ(typeid(*plain), typeid(TextBlock));
    // Switching back builds a new block; the first one was released and is not kept for later.
    EXPECT_NE(plain, first);
    EXPECT_EQ(hosted.control->GetLogicalChildren().size(), 2u) << "template root and the text";
}

TEST(ContentPresenter, FailingTextUpdateRestoresTheTextAndStaysMarkedForRebuild)
{
    HostedPresenter hosted;
    hosted.control->SetContent(Text("one"));
    const std::shared_ptr<Visual> block = hosted.Build();
    // Throws from the change notification, when the block already holds the new text. The
    // presenter therefore has to put the old text back, and that second change passes this handler
    // because it is not the refused word.
    Subscription refuse = block->SubscribePropertyChanged(TextBlock::TextProperty(), [](const PropertyChangedEventArgs& args) {
        if (args.newValue.Unbox<std::string>() == "refused")
            throw std::runtime_error("text refused");
    });

    hosted.control->SetContent(Text("refused"));
    EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] { hosted.Build(); }), "text refused");
    EXPECT_EQ(hosted.presenter->GetPresentedChild(), block);
    EXPECT_EQ(static_cast<TextBlock&>(*block).GetText(), "one");
    // The data context is rolled back together with the text, so the two cannot disagree after a
    // failure.
    EXPECT_EQ(ContextText(*hosted.presenter), "one");
    // A second measure throws again, which shows that the failed build did not count as done.
    EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] { hosted.Build(); }), "text refused") << "tried again";

    hosted.control->SetContent(Text("two"));
    EXPECT_EQ(hosted.Build(), block);
    EXPECT_EQ(static_cast<TextBlock&>(*block).GetText(), "two");
}

TEST(ContentPresenter, EmptyContentRemovesTheChildAtOnceAndMeasuresNothing)
{
    HostedPresenter hosted;
    // Padding alone would give a desired size of 14 by 14, so the zero size at the end proves that
    // padding is ignored without a child.
    hosted.presenter->SetPadding(Thickness(7));
    hosted.control->SetContent(Text("one"));
    const std::shared_ptr<Visual> block = hosted.Build();

    hosted.control->ClearContent();
    EXPECT_EQ(hosted.presenter->GetPresentedChild(), nullptr) << "before any layout";
    EXPECT_TRUE(hosted.presenter->GetVisualChildren().empty());
    EXPECT_EQ(block->GetLogicalParent(), nullptr);
    hosted.presenter->Measure(Size { 100, 100 });
    EXPECT_EQ(hosted.presenter->GetDesiredSize(), Size {});
}

// Element content owned by the content control stays its logical child: the
// presenter only shows it and lends it its inherited values.
TEST(ContentPresenter, ElementOfTheHostingControlIsShownButNotAdopted)
{
    HostedPresenter hosted;
    auto element = std::make_shared<TemplateElement>();
    // The control becomes the logical parent here, before the presenter sees the element through
    // its binding. That is the parent the presenter expects, so no conflict is raised.
    hosted.control->SetContent(ContentValue(element));
    EXPECT_EQ(hosted.presenter->GetPresentedChild(), element) << "placed with the change";
    EXPECT_EQ(element->GetLogicalParent(), hosted.control.get());
    EXPECT_EQ(element->GetInheritanceParent(), hosted.presenter.get());

    hosted.control->SetContent(Text("text"));
    hosted.Build();
    EXPECT_EQ(element->GetVisualParent(), nullptr);
    // The presenter's override must be gone, so inheritance follows the logical parent again,
    // whatever that now is.
    EXPECT_EQ(element->GetInheritanceParent(), element->GetLogicalParent());
}

// Each refusal leaves the content marked: once the cause is gone the next
// measure presents it.
TEST(ContentPresenter, RefusedElementContentIsPresentedOnceTheConflictIsGone)
{
    struct Case {
        const char* name;
        std::string message;
        std::function<void(const std::shared_ptr<Visual>&)> entangle;
        std::function<void(const std::shared_ptr<Visual>&)> release;
    };
    // Plays the foreign parent in all three cases. Each release undoes its case, so the panel can
    // be used again by the next.
    auto other = std::make_shared<Panel>();
    const Case cases[] = {
        { "visual parent", kVisualParent, [&](const auto& element) { other->AddVisualChild(element); },
            [&](const auto& element) { other->RemoveVisualChild(element); } },
        { "logical parent",
            "ContentPresenter content logical parent conflict: expected Tovalin::ContentPresenter, actual Tovalin::Panel, "
            "templated parent null.",
            [&](const auto& element) { other->AddLogicalChild(element); },
            [&](const auto& element) { other->RemoveLogicalChild(element.get()); } },
        { "inheritance parent", kInheritanceOverride,
            [&](const auto& element) { element->SetInheritanceParentOverride(other.get()); },
            [&](const auto& element) { element->ClearInheritanceParentOverride(); } },
    };
    for (const Case& c : cases) {
        auto presenter = std::make_shared<ContentPresenter>();
        auto element = std::make_shared<TemplateElement>();
        c.entangle(element);
        EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] {
            // Setting the property at style level goes past the check made by the plain setter.
            // The value stays stored although presenting it throws, and so a later measure still
            // has something to present.
            presenter->SetValue(ContentPresenter::ContentProperty(), ValueBox::Box(ContentValue(element)),
                ValueSource::Style, ValueKind::Default, {});
        }),
            c.message)
            << c.name;
        EXPECT_EQ(presenter->GetPresentedChild(), nullptr) << c.name;

        // Only the conflict is removed. The content is not set again, so the next measure has to
        // work from the mark left by the refusal.
        c.release(element);
        EXPECT_EQ(MeasureAndGetChild(*presenter), element) << c.name;
        EXPECT_EQ(element->GetLogicalParent(), presenter.get()) << c.name << ": adopted";
    }
}

TEST(ContentPresenter, SetContentRefusesAnElementShownElsewhere)
{
    auto shown = std::make_shared<ContentPresenter>();
    auto element = std::make_shared<TemplateElement>();
    // An element is placed as soon as it is set, so it has a visual parent without any measure.
    shown->SetContent(ContentValue(element));
    auto presenter = std::make_shared<ContentPresenter>();
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { presenter->SetContent(ContentValue(element)); }), kVisualParent);
    // This setter checks before it stores, so a refused element leaves the content empty, unlike a
    // value set through a style.
    EXPECT_TRUE(presenter->GetContent().IsEmpty());
}

TEST(ContentPresenter, ConflictMessageNamesTheHostAndTheTemplatedParent)
{
    HostedPresenter hosted;
    auto owner = std::make_shared<Panel>();
    auto element = std::make_shared<TemplateElement>();
    owner->AddLogicalChild(element);
    // Inside a template the expected logical parent is the templated control, not the presenter,
    // so both the expected and the templated parent in the message name the control.
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { hosted.presenter->SetContent(ContentValue(element)); }),
        "ContentPresenter content logical parent conflict: expected Tovalin::ContentControl, actual Tovalin::Panel, "
        "templated parent Tovalin::ContentControl.");
}

TEST(ContentPresenter, TemplateRootThatIsNotDetachedFailsAndStaysMarked)
{
    auto presenter = std::make_shared<ContentPresenter>();
    auto dataTemplate = std::make_shared<TestDataTemplate>();
    auto parented = std::make_shared<TemplateElement>();
    auto holder = std::make_shared<Panel>();
    // A logical parent alone is enough for the root to count as not detached.
    holder->AddLogicalChild(parented);
    dataTemplate->makeRoot = [&] { return parented; };
    presenter->SetContentTemplate(DataTemplateRef(dataTemplate));
    presenter->SetContent(ContentValue::FromData(5));

    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { MeasureAndGetChild(*presenter); }), kDetachedRoot);
    EXPECT_EQ(dataTemplate->teardowns, 1) << "the refused instance is torn down";

    // The content is left untouched; a template that now returns a detached root is all the next
    // measure needs to succeed.
    dataTemplate->makeRoot = [] { return std::make_shared<TemplateElement>(); };
    const std::shared_ptr<Visual> root = MeasureAndGetChild(*presenter);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetLogicalParent(), presenter.get());
    EXPECT_EQ(ContextValue(*presenter), 5);
}

TEST(ContentPresenter, TiedTemplatesFailWithTheResolversMessage)
{
    HostedPresenter hosted;
    // Both templates have priority 0 and score 1, so nothing decides between them and the lookup
    // has to fail instead of picking one.
    for (int index = 0; index < 2; ++index)
        hosted.control->GetOrCreateDataTemplates().Add(std::make_shared<TestDataTemplate>());
    hosted.control->SetContent(ContentValue::FromData(5));
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { hosted.Build(); }),
        "Ambiguous DataTemplate resolution for runtime type int at priority 0.");
    EXPECT_EQ(hosted.presenter->GetPresentedChild(), nullptr);
}

// The ContentTemplate is taken only when it matches; otherwise lookup from
// the host decides, and text falls back to a text block.
TEST(ContentPresenter, ContentTemplateThatDoesNotMatchFallsBackToLookupThenText)
{
    // Each row gives the score of the content template, whether the host has a template of its
    // own, and who is expected to build the child.
    struct Case {
        const char* name;
        std::int32_t contentTemplateScore;
        bool lookupTemplate;
        const char* builtBy;
    };
    const Case cases[] = {
        { "matching content template", 1, true, "content" },
        { "lookup", 0, true, "lookup" },
        { "text", 0, false, "text" },
    };
    for (const Case& c : cases) {
        HostedPresenter hosted;
        auto own = std::make_shared<TestDataTemplate>();
        own->score = c.contentTemplateScore;
        auto found = std::make_shared<TestDataTemplate>();
        if (c.lookupTemplate)
            hosted.control->GetOrCreateDataTemplates().Add(found);
        hosted.control->SetContentTemplate(DataTemplateRef(own));
        hosted.control->SetContent(Text("data"));
        const std::shared_ptr<Visual> child = hosted.Build();
        ASSERT_NE(child, nullptr) << c.name;
        // Read from the build counters: the content template is asked first, then the one found by
        // lookup, and if neither built once the child came from the text fallback.
        const std::string builtBy = own->builds == 1 ? "content" : found->builds == 1 ? "lookup" : "text";
        EXPECT_EQ(builtBy, c.builtBy) << c.name;
        EXPECT_EQ(dynamic_cast<TextBlock*>(child.get()) != nullptr, std::string(c.builtBy) == "text") << c.name;
    }
}

TEST(ContentPresenter, DataWithoutTextOrTemplateShowsNothing)
{
    HostedPresenter hosted;
    hosted.control->SetContent(Text("text"));
    hosted.Build();
    // A double is neither text nor matched by a template here, so the earlier text block has to be
    // removed.
    hosted.control->SetContent(ContentValue::FromData(3.5));
    EXPECT_EQ(hosted.Build(), nullptr);
    // Only the template root is left under the control; the text block would be the second child.
    EXPECT_EQ(hosted.control->GetLogicalChildren().size(), 1u);
}

TEST(ContentPresenter, RecyclingTemplateRebindsTheSameRootAndRollsBackAFailure)
{
    HostedPresenter hosted;
    auto dataTemplate = std::make_shared<TestDataTemplate>();
    dataTemplate->recyclePolicy = IDataTemplate::RecycleInstances;
    hosted.control->SetContentTemplate(DataTemplateRef(dataTemplate));
    hosted.control->SetContent(ContentValue::FromData(1));
    const std::shared_ptr<Visual> root = hosted.Build();

    hosted.control->SetContent(ContentValue::FromData(2));
    EXPECT_EQ(hosted.Build(), root);
    EXPECT_EQ(dataTemplate->builds, 1);
    EXPECT_EQ(dataTemplate->recycles, 1);
    // The build added one subscription, and it has ended by now. The one added by the rebind is
    // still alive.
    EXPECT_EQ(dataTemplate->teardowns, 1) << "the build's teardown ran before the rebind";
    EXPECT_EQ(ContextValue(*hosted.presenter), 2);

    // Set only after the first rebind, so that one succeeds. The throw comes after the template
    // has added its subscription for the new content.
    dataTemplate->onRecycle = [](const ValueBox& content) {
        if (content.Unbox<int>() == 3)
            throw std::runtime_error("rebind failed");
    };
    hosted.control->SetContent(ContentValue::FromData(3));
    EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] { hosted.Build(); }), "rebind failed");
    // One teardown from the first rebind, one for the instance bound to 2 before the next attempt,
    // and one for what the failed attempt had added, which makes three.
    EXPECT_EQ(dataTemplate->teardowns, 3) << "torn down before the rebind and again after its failure";
    // The context goes back to 2 and the root keeps its place, although the content property
    // already holds 3.
    EXPECT_EQ(ContextValue(*hosted.presenter), 2);
    EXPECT_EQ(root->GetInheritanceParent(), hosted.presenter.get());

    // A failed rebind does not spoil the root: the next content is bound to the same instance.
    hosted.control->SetContent(ContentValue::FromData(4));
    EXPECT_EQ(hosted.Build(), root);
    EXPECT_EQ(ContextValue(*hosted.presenter), 4);
}

TEST(ContentPresenter, ReplacingATemplateInstanceTearsTheOldOneDown)
{
    HostedPresenter hosted;
    auto dataTemplate = std::make_shared<TestDataTemplate>();
    // The policy is left at 0, so the second content gets a second instance and the first one is
    // torn down.
    hosted.control->SetContentTemplate(DataTemplateRef(dataTemplate));
    hosted.control->SetContent(ContentValue::FromData(1));
    const std::shared_ptr<Visual> first = hosted.Build();
    hosted.control->SetContent(ContentValue::FromData(2));
    const std::shared_ptr<Visual> second = hosted.Build();
    EXPECT_NE(second, first);
    EXPECT_EQ(dataTemplate->teardowns, 1);
    EXPECT_EQ(first->GetLogicalParent(), nullptr);
    // A discarded root must also lose its inheritance override, or it would go on taking values
    // from a presenter that no longer shows it.
    EXPECT_EQ(first->GetInheritanceParent(), nullptr);
    EXPECT_EQ(second->GetLogicalParent(), hosted.control.get());
}

TEST(ContentPresenter, BuildStartedFromInsideABuildReturnsAtOnce)
{
    auto presenter = std::make_shared<ContentPresenter>();
    auto dataTemplate = std::make_shared<TestDataTemplate>();
    // Asks for a rebuild while the template is still building. Without a guard against this, each
    // build would start another one without end.
    dataTemplate->onBuild = [&] { presenter->RebuildContentNow(); };
    presenter->SetContentTemplate(DataTemplateRef(dataTemplate));
    presenter->SetContent(ContentValue::FromData(1));
    const std::shared_ptr<Visual> root = MeasureAndGetChild(*presenter);
    EXPECT_NE(root, nullptr);
    EXPECT_EQ(dataTemplate->builds, 1);
}

// Alignment 0 left, 1 center, 2 right, 3 stretch, inside the padding.
TEST(ContentPresenter, ArrangesTheChildByPaddingAndContentAlignment)
{
    struct Case {
        HorizontalContentAlignment horizontal;
        VerticalContentAlignment vertical;
        Size desired;
        Thickness padding;
        Rect expected;
    };
    // Centring a 40 by 20 child in 100 by 50 gives x = (100 - 40) / 2 = 30 and y = (50 - 20) / 2 =
    // 15. With padding 10, 5, 20, 5 the inner width is 70, so right alignment gives x = 10 + 70 -
    // 40 = 40, and stretching gives height 50 - 10 = 40. A child that desires nothing gets the
    // whole area even when centred. Padding larger than the area leaves a size of 0, not a
    // negative one.
    const Case cases[] = {
        { HorizontalContentAlignment::Stretch, VerticalContentAlignment::Stretch, Size { 40, 20 }, Thickness(0), Rect { 0, 0, 100, 50 } },
        { HorizontalContentAlignment::Center, VerticalContentAlignment::Center, Size { 40, 20 }, Thickness(0), Rect { 30, 15, 40, 20 } },
        { HorizontalContentAlignment::Right, VerticalContentAlignment::Bottom, Size { 40, 20 }, Thickness(0), Rect { 60, 30, 40, 20 } },
        { HorizontalContentAlignment::Left, VerticalContentAlignment::Top, Size { 40, 20 }, Thickness(5, 4, 3, 2), Rect { 5, 4, 40, 20 } },
        { HorizontalContentAlignment::Center, VerticalContentAlignment::Center, Size { 0, 0 }, Thickness(0), Rect { 0, 0, 100, 50 } },
        { HorizontalContentAlignment::Right, VerticalContentAlignment::Stretch, Size { 40, 20 }, Thickness(10, 5, 20, 5), Rect { 40, 5, 40, 40 } },
        { HorizontalContentAlignment::Center, VerticalContentAlignment::Top, Size { 40, 20 }, Thickness(60, 30, 60, 30), Rect { 60, 30, 0, 0 } },
    };
    for (const Case& c : cases) {
        auto presenter = std::make_shared<ContentPresenter>();
        auto child = std::make_shared<TemplateElement>();
        child->desired = c.desired;
        // An element is presented at once, and the later property changes must still take effect
        // at the measure and arrange below.
        presenter->SetContent(ContentValue(child));
        presenter->SetPadding(c.padding);
        presenter->SetHorizontalContentAlignment(c.horizontal);
        presenter->SetVerticalContentAlignment(c.vertical);
        presenter->Measure(Size { 100, 50 });
        presenter->Arrange(Rect { 0, 0, 100, 50 });
        EXPECT_EQ(child->GetLastArrangeSlot(), c.expected)
            << static_cast<int>(c.horizontal) << "/" << static_cast<int>(c.vertical) << " desired " << c.desired.width;
    }
}

TEST(ContentPresenter, DesiredSizeIsTheChildsPlusPadding)
{
    auto presenter = std::make_shared<ContentPresenter>();
    auto child = std::make_shared<TemplateElement>();
    child->desired = Size { 40, 20 };
    presenter->SetPadding(Thickness(1, 2, 3, 4));
    presenter->SetContent(ContentValue(child));
    presenter->Measure(Size { 100, 50 });
    // Width 40 + 1 + 3 = 44 and height 20 + 2 + 4 = 26.
    EXPECT_EQ(presenter->GetDesiredSize(), (Size { 44, 26 }));
}

// A new template replaces the presenter's templated parent with none; a
// discarded template instance lets go of its presenter through the release
// hook. Either way the generated child leaves the host.
TEST(ContentPresenter, LosingTheTemplatedParentReleasesTheGeneratedChild)
{
    for (bool destroyHost : { false, true }) {
        HostedPresenter hosted;
        hosted.control->SetContent(Text("one"));
        const std::shared_ptr<Visual> block = hosted.Build();
        // Keeps the presenter alive after the host has let go of it, so its state can be examined.
        // The helper's own pointer is dropped next, leaving this one as the test's only reference.
        const std::shared_ptr<ContentPresenter> presenter = hosted.presenter;
        hosted.presenter.reset();
        if (destroyHost)
            hosted.control.reset();
        else
            ApplyPartsTemplate(*hosted.control, {});

        EXPECT_EQ(presenter->GetPresentedChild(), nullptr) << destroyHost;
        EXPECT_EQ(block->GetVisualParent(), nullptr) << destroyHost;
        EXPECT_EQ(block->GetLogicalParent(), nullptr) << destroyHost;
        EXPECT_EQ(block->GetInheritanceParent(), nullptr) << destroyHost;
        // In the other round the control is gone, so there is nothing to count.
        if (hosted.control != nullptr) {
            EXPECT_EQ(hosted.control->GetLogicalChildren().size(), 1u);
        }
    }
}

TEST(ContentPresenter, LogicalParentOverrideMovesGeneratedContentAndRepeatsAreIgnored)
{
    auto presenter = std::make_shared<ContentPresenter>();
    auto owner = std::make_shared<Panel>();
    presenter->SetContent(Text("one"));
    const std::shared_ptr<Visual> block = MeasureAndGetChild(*presenter);
    EXPECT_EQ(block->GetLogicalParent(), presenter.get());

    presenter->SetLogicalParentOverride(owner.get());
    // The block moves at once, without a new build. Only its logical parent changes; inheritance
    // still goes through the presenter.
    EXPECT_EQ(block->GetLogicalParent(), owner.get());
    EXPECT_EQ(block->GetInheritanceParent(), presenter.get());
    presenter->Measure(Size { 200, 100 });
    // The measure has to be valid first, or the check after the repeated override would prove
    // nothing.
    ASSERT_TRUE(presenter->IsMeasureValid());
    presenter->SetLogicalParentOverride(owner.get());
    EXPECT_TRUE(presenter->IsMeasureValid()) << "the same override changes nothing";

    // Null removes the override, and the block returns to the presenter because this one has no
    // templated parent.
    presenter->SetLogicalParentOverride(nullptr);
    EXPECT_EQ(block->GetLogicalParent(), presenter.get());
    EXPECT_TRUE(owner->GetLogicalChildren().empty());
    // The same block is still shown, so moving it back and forth did not rebuild the content.
    EXPECT_EQ(MeasureAndGetChild(*presenter), block);
}

// Generated text taken over by another parent cannot follow a new override;
// the old override stays in force.
TEST(ContentPresenter, OverrideRefusesGeneratedContentAnotherParentTookOver)
{
    auto presenter = std::make_shared<ContentPresenter>();
    auto owner = std::make_shared<Panel>();
    auto thief = std::make_shared<Panel>();
    presenter->SetContent(Text("one"));
    const std::shared_ptr<Visual> block = MeasureAndGetChild(*presenter);
    // Only the logical link is cut. The presenter still shows the block while the other panel
    // becomes its logical parent.
    presenter->RemoveLogicalChild(block.get());
    thief->AddLogicalChild(block);

    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { presenter->SetLogicalParentOverride(owner.get()); }),
        "ContentPresenter generated content already has a logical parent.");
    // The refused override is not stored, and neither panel's children are changed by the attempt.
    EXPECT_EQ(presenter->GetLogicalParentOverride(), nullptr);
    EXPECT_EQ(block->GetLogicalParent(), thief.get());
    EXPECT_TRUE(owner->GetLogicalChildren().empty());
}

// Templates added to the host reach a presenter that showed nothing.
TEST(ContentPresenter, DataTemplatesAddedToTheHostRebuildTheContent)
{
    HostedPresenter hosted;
    hosted.control->SetContent(ContentValue::FromData(5));
    // An int with no template shows nothing, which gives the test an empty presenter to start
    // from.
    EXPECT_EQ(hosted.Build(), nullptr);
    hosted.control->GetOrCreateDataTemplates().Add(std::make_shared<TestDataTemplate>());
    // Adding the template has to invalidate the measure by itself, since the content does not
    // change.
    EXPECT_FALSE(hosted.presenter->IsMeasureValid());
    EXPECT_NE(hosted.Build(), nullptr);
}

// A presenter in a tree hears of a newly published application scope; one
// outside every tree picks it up at its next build and then follows the
// scope's theme changes itself.
TEST(ContentPresenter, FollowsThePublishedApplicationScopeAndItsThemeChanges)
{
    InertVisualRoot root;
    auto attached = std::make_shared<ContentPresenter>();
    attached->AttachToVisualRoot(&root);
    auto detached = std::make_shared<ContentPresenter>();
    // Both presenters are measured before the scope exists, so each has settled on showing
    // nothing.
    for (const auto& presenter : { attached, detached }) {
        presenter->SetContent(ContentValue::FromData(5));
        EXPECT_EQ(MeasureAndGetChild(*presenter), nullptr);
    }

    // Declaring the scope publishes it. The presenter in the tree is told, while the other has to
    // be asked to rebuild by hand below.
    FakeFrameworkApplicationScope scope;
    auto dataTemplate = std::make_shared<TestDataTemplate>();
    scope.dataTemplates.Add(dataTemplate);
    EXPECT_FALSE(attached->IsMeasureValid());
    EXPECT_NE(MeasureAndGetChild(*attached), nullptr);
    detached->RebuildContentNow();
    const std::shared_ptr<Visual> first = detached->GetPresentedChild();
    ASSERT_NE(first, nullptr);
    // One build for each presenter, which is the base for the count after the theme change.
    EXPECT_EQ(dataTemplate->builds, 2);

    // The signal is raised directly on the scope. The detached presenter subscribed to it during
    // its build, so it rebuilds at once, without a measure, and gets a new root.
    scope.themeChanged.Emit();
    EXPECT_EQ(dataTemplate->builds, 3) << "only the detached presenter rebuilds";
    EXPECT_NE(detached->GetPresentedChild(), first);
    // The presenter has to leave the root while the root is still alive.
    attached->DetachFromVisualRoot(&root);
}

TEST(ContentPresenter, ReportsItselfAsAGroupNamedContentPresenter)
{
    auto presenter = std::make_shared<ContentPresenter>();
    const std::shared_ptr<AutomationPeer> peer = presenter->GetAutomationPeer();
    // The control type stays at none, so the class name is what identifies the presenter to
    // automation.
    EXPECT_EQ(peer->GetAutomationControlType(), AutomationControlType::None);
    EXPECT_EQ(peer->GetClassName(), "ContentPresenter");
}

} // namespace
} // namespace Tovalin::Testing
