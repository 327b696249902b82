#include "tovalin/controls/TemplatedControl.h"
#include "tovalin/properties/StyledProperty.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/TemplateBindingExpression.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/styling/TemplateInstance.h"

#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>

// Named, not anonymous, so that type names read plainly in messages.
namespace Tovalin::TemplateInstanceTesting {

using Testing::ExceptionMessageOf;

// A templated parent whose template the test writes in its builder.
class BindingParent : public TemplatedControl {
};

using BindingTemplate = ControlTemplate<BindingParent>;

// Builds an instance for the parent with the builder given.
std::unique_ptr<TemplateInstance> Build(BindingParent& parent,
    std::function<void(TemplateBuildContext&)> declare)
{
    auto templ = BindingTemplate::Create([declare](BindingParent&, TemplateBuildContext& context) {
        declare(context);
        return std::static_pointer_cast<Visual>(std::make_shared<Control>());
    });
    return templ->Instantiate(parent);
}

// Counts how many subscriptions of its kind have ended.
struct CountingSubscriptionPayload {
    int* ended;
    void Release() noexcept { ++*ended; }
};

std::size_t DeclarationsOf(const FrameHandle& handle)
{
    return handle.IsAttached() ? handle.GetPlan()->entries.size() : 0;
}

class TemplateInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        parent->SetWidth(10);
        parent->SetHeight(20);
    }

    std::shared_ptr<BindingParent> parent = std::make_shared<BindingParent>();
    std::shared_ptr<Control> a = std::make_shared<Control>();
    std::shared_ptr<Control> b = std::make_shared<Control>();
};

TEST_F(TemplateInstanceTest, BindingsOfOneElementShareOneFrame)
{
    auto instance = Build(*parent, [&](TemplateBuildContext& context) {
        context.AddTemplateBinding(Control::WidthProperty(), a, Control::WidthProperty());
        context.AddTemplateBinding(Control::HeightProperty(), a, Control::HeightProperty());
        context.AddTemplateBinding(Control::WidthProperty(), b, Control::WidthProperty());
    });
    instance->AttachBindings();

    const auto& bindings = instance->GetBindings();
    ASSERT_EQ(bindings.size(), 3u);
    EXPECT_EQ(DeclarationsOf(bindings[0].frame), 2u);
    EXPECT_EQ(bindings[1].target, nullptr);
    EXPECT_FALSE(bindings[1].frame.IsAttached());
    EXPECT_EQ(DeclarationsOf(bindings[2].frame), 1u);
    EXPECT_EQ(a->GetWidth(), 10.0);
    EXPECT_EQ(a->GetHeight(), 20.0);
    EXPECT_EQ(b->GetWidth(), 10.0);
    EXPECT_EQ(a->GetValue(Control::WidthProperty()).source, ValueSource::Template);

    instance->DetachAllBindings();
    EXPECT_TRUE(std::isnan(a->GetWidth()));
    EXPECT_TRUE(std::isnan(b->GetWidth()));
}

TEST_F(TemplateInstanceTest, RepeatedPropertyStartsASecondFrameThatWins)
{
    auto instance = Build(*parent, [&](TemplateBuildContext& context) {
        context.AddTemplateBinding(Control::WidthProperty(), a, Control::WidthProperty());
        context.AddTemplateBinding(Control::HeightProperty(), a, Control::WidthProperty());
    });
    instance->AttachBindings();
    const auto& bindings = instance->GetBindings();
    EXPECT_EQ(DeclarationsOf(bindings[0].frame), 1u);
    EXPECT_EQ(DeclarationsOf(bindings[1].frame), 1u);
    EXPECT_EQ(a->GetWidth(), 20.0);
}

TEST_F(TemplateInstanceTest, BindingsFollowTheTemplatedParent)
{
    auto instance = Build(*parent, [&](TemplateBuildContext& context) {
        context.AddTemplateBinding(Control::WidthProperty(), a, Control::WidthProperty());
    });
    instance->AttachBindings();
    parent->SetWidth(33);
    EXPECT_EQ(a->GetWidth(), 33.0);
    // A local value on the element beats the template binding.
    a->SetWidth(5);
    parent->SetWidth(34);
    EXPECT_EQ(a->GetWidth(), 5.0);
    a->ClearValue(Control::WidthProperty(), ValueSource::Local);
    EXPECT_EQ(a->GetWidth(), 34.0);

    instance->DetachAllBindings();
    parent->SetWidth(35);
    EXPECT_TRUE(std::isnan(a->GetWidth()));
}

TEST_F(TemplateInstanceTest, AdditionsAfterAttachGoWithTheTrimAndTheBuildersStay)
{
    auto instance = Build(*parent, [&](TemplateBuildContext& context) {
        context.AddTemplateBinding(Control::WidthProperty(), a, Control::WidthProperty());
    });
    instance->AttachBindings();
    int ended = 0;
    instance->AddBinding(b, &Control::HeightProperty(), TemplateBindingExpression::Create(*parent, Control::HeightProperty()));
    instance->OwnSubscription(Subscription::Create(CountingSubscriptionPayload { &ended }));
    EXPECT_EQ(b->GetHeight(), 20.0);

    instance->DetachAllBindings();
    instance->TrimToAttachedState();
    EXPECT_EQ(instance->GetBindings().size(), 1u);
    EXPECT_EQ(instance->GetSubscriptionCount(), 0u);
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(std::isnan(b->GetHeight()));

    instance->AttachBindings();
    EXPECT_EQ(a->GetWidth(), 10.0);
    EXPECT_TRUE(std::isnan(b->GetHeight()));
}

TEST_F(TemplateInstanceTest, IncompleteDeclarationsAreRefused)
{
    struct Case {
        const char* name;
        std::function<void(TemplateInstance&)> act;
        const char* message;
        std::size_t keptDeclarations;
    };
    const Case cases[] = {
        { "no expression at attach",
            [&](TemplateInstance& instance) {
                instance.AddBinding(a, &Control::WidthProperty(), nullptr);
                instance.AttachBindings();
            },
            "Template binding declaration is incomplete.", 1 },
        { "no target after attach",
            [&](TemplateInstance& instance) {
                instance.AttachBindings();
                instance.AddBinding(nullptr, &Control::WidthProperty(),
                    TemplateBindingExpression::Create(*parent, Control::WidthProperty()));
            },
            "Template binding declaration is incomplete.", 0 },
        { "detach from beyond the declarations",
            [&](TemplateInstance& instance) { instance.DetachBindingsFrom(1); },
            "Template binding frame state is inconsistent with its declarations.", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemplateInstance instance;
        EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { c.act(instance); }), c.message);
        EXPECT_EQ(instance.GetBindings().size(), c.keptDeclarations);
        EXPECT_TRUE(std::isnan(a->GetWidth()));
    }
}

TEST_F(TemplateInstanceTest, FailedAdditionOnAnAttachedInstanceIsRemovedAgain)
{
    TemplateInstance instance;
    instance.AttachBindings();
    // The parent has no such property: the expression's attach fails inside the frame attach.
    auto other = std::make_shared<Control>();
    EXPECT_NE(ExceptionMessageOf([&] {
        instance.AddBinding(a, &Control::WidthProperty(),
            TemplateBindingExpression::Create(*other, TemplatedControl::PaddingProperty()));
    }),
        "<no exception>");
    EXPECT_TRUE(instance.GetBindings().empty());
    EXPECT_TRUE(std::isnan(a->GetWidth()));
}

TEST_F(TemplateInstanceTest, NullTargetIsRefusedByTheBuildContext)
{
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] {
        Build(*parent, [](TemplateBuildContext& context) {
            context.AddTemplateBinding(Control::WidthProperty(), nullptr, Control::WidthProperty());
        });
    }),
        "Template binding target cannot be null.");
}

TEST_F(TemplateInstanceTest, NamesCannotBeRegisteredAfterBuilding)
{
    auto instance = Build(*parent, [&](TemplateBuildContext& context) { context.RegisterPart("PART_A", a); });
    EXPECT_EQ(instance->GetNameScope()->Find("PART_A"), a);
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { instance->GetNameScope()->Register("PART_B", b); }),
        "NameScope is sealed.");
}

TEST_F(TemplateInstanceTest, ExpressionOnAParentWithoutThePropertyStaysDetached)
{
    auto plain = std::make_shared<Control>();
    auto expression = TemplateBindingExpression::Create(*plain, TemplatedControl::PaddingProperty());
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { expression->Attach(); }),
        "Property 'Tovalin::TemplatedControl.Padding' cannot be applied to object type 'Tovalin::Control'.");
    EXPECT_FALSE(static_cast<TemplateBindingExpression&>(*expression).IsAttached());
}

TEST_F(TemplateInstanceTest, GoneParentMakesBindingsSupplyNoValue)
{
    auto instance = Build(*parent, [&](TemplateBuildContext& context) {
        context.AddTemplateBinding(Control::WidthProperty(), a, Control::WidthProperty());
    });
    instance->AttachBindings();
    ASSERT_EQ(a->GetWidth(), 10.0);
    instance->DetachAllBindings();
    parent.reset();
    EXPECT_NO_THROW(instance->AttachBindings());
    EXPECT_TRUE(std::isnan(a->GetWidth()));
}

} // namespace Tovalin::TemplateInstanceTesting
