/*
 * Checks how HeaderedContentControl owns its header element, which header values it accepts and
 * how it gives presenters their roles. An element set as header becomes a logical child and is
 * released once neither header nor content names it; one that already has another parent is
 * refused, whichever route the value takes. The presenter tests build a small template through
 * ApplyPresenterTemplate, then register its presenters with the control and refresh the header
 * one.
 */
#include "tovalin/library/content/HeaderedContentControl.h"

#include "tovalin/text/ContentPresenter.h"
#include "tovalin/properties/ExpressionHandle.h"
#include "tovalin/styling/TemplateBindingExpression.h"
#include "tovalin/styling/TemplateBuildContext.h"

#include "tests/controls/TemplatedTestSupport.h"
#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;
using Testing::TemplateElement;

const std::string HeaderedAlreadyParented = "HeaderedContentControl header already has a logical parent.";

ContentValue HeaderText(const char* text)
{
    return ContentValue::FromData(std::string(text));
}

std::size_t LogicalChildCount(const LogicalObject& object)
{
    return object.GetLogicalChildren().size();
}

TEST(HeaderedContentControl, AdoptsHeaderElementsAndReleasesThemForOtherHeaders)
{
    auto control = std::make_shared<HeaderedContentControl>();
    IHeadered& headered = *control;
    auto first = std::make_shared<TemplateElement>();
    auto second = std::make_shared<TemplateElement>();

    headered.SetHeader(HeaderText("Title"));
    EXPECT_EQ(LogicalChildCount(*control), 0u) << "a text header adds no child";

    headered.SetHeader(ContentValue(first));
    EXPECT_EQ(first->GetLogicalParent(), control.get());
    EXPECT_EQ(headered.GetHeader(), ContentValue(first));

    // Replacing one element by another must release the old one as well as adopt the new one, so
    // the child count stays at one.
    headered.SetHeader(ContentValue(second));
    EXPECT_EQ(first->GetLogicalParent(), nullptr);
    EXPECT_EQ(second->GetLogicalParent(), control.get());
    EXPECT_EQ(LogicalChildCount(*control), 1u);

    headered.SetHeader(HeaderText("Title"));
    EXPECT_EQ(second->GetLogicalParent(), nullptr);
    EXPECT_EQ(LogicalChildCount(*control), 0u);

    headered.SetHeader(ContentValue(first));
    // No style value lies beneath the local one here, so clearing leaves the header empty and the
    // element without a parent.
    headered.ClearHeader();
    EXPECT_TRUE(headered.GetHeader().IsEmpty());
    EXPECT_EQ(first->GetLogicalParent(), nullptr);
}

// One element that is header and content stays a child while either names it.
TEST(HeaderedContentControl, ElementSharedByHeaderAndContentStaysUntilNeitherNamesIt)
{
    struct Case {
        const char* name;
        // The steps take the control as an argument because each case runs on a new one.
        std::function<void(HeaderedContentControl&)> releaseFirst;
        std::function<void(HeaderedContentControl&)> releaseSecond;
    };
    const Case cases[] = {
        { "content first", [](auto& control) { control.SetContent(HeaderText("body")); },
            [](auto& control) { control.SetHeader(HeaderText("title")); } },
        { "header first", [](auto& control) { control.SetHeader(HeaderText("title")); },
            [](auto& control) { control.ClearContent(); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto control = std::make_shared<HeaderedContentControl>();
        auto shared = std::make_shared<TemplateElement>();
        control->SetHeader(ContentValue(shared));
        control->SetContent(ContentValue(shared));
        // The element fills two roles but is added as a child once.
        EXPECT_EQ(LogicalChildCount(*control), 1u);

        // The other property still names the element, so it must keep its parent. Releasing it on
        // the first change would leave the control showing an element it no longer owns.
        c.releaseFirst(*control);
        EXPECT_EQ(shared->GetLogicalParent(), control.get());
        EXPECT_EQ(LogicalChildCount(*control), 1u);

        c.releaseSecond(*control);
        EXPECT_EQ(shared->GetLogicalParent(), nullptr);
        EXPECT_EQ(LogicalChildCount(*control), 0u);
    }
}

// Whichever path writes "Header", an element of another parent is refused
// before it is stored: the control never holds an element it does not own.
TEST(HeaderedContentControl, HeaderOfAnotherParentIsRefusedBeforeItIsStored)
{
    auto owner = std::make_shared<ContentControl>();
    auto foreign = std::make_shared<TemplateElement>();
    // Gives the element its other parent, which stays in place for all four cases.
    owner->SetContent(ContentValue(foreign));
    auto control = std::make_shared<HeaderedContentControl>();
    auto previous = std::make_shared<TemplateElement>();
    // An accepted header is in place beforehand, so the checks can tell a refused write from one
    // that cleared or replaced the old value.
    control->SetHeader(ContentValue(previous));
    ExpressionHandle binding;

    struct Case {
        const char* path;
        std::function<void()> write;
    };
    const Case cases[] = {
        { "IHeadered", [&] { static_cast<IHeadered&>(*control).SetHeader(ContentValue(foreign)); } },
        { "plain write", [&] { control->SetValue(HeaderedContentControl::HeaderProperty(), ContentValue(foreign)); } },
        { "style value", [&] {
              // The local header outranks the style, so this write alone would stay covered;
              // clearing the local value is what would bring the foreign element up. The test
              // accepts the exception from either statement, but the previous header must still be
              // in force afterwards.
              control->SetValue(HeaderedContentControl::HeaderProperty(), ValueBox::Box(ContentValue(foreign)),
                  ValueSource::Style, ValueKind::Default, {});
              control->ClearValue(HeaderedContentControl::HeaderProperty(), ValueSource::Local);
          } },
        { "binding", [&] {
              // The binding's source is the owner's content, which is already the foreign element,
              // so the very first value it delivers has to be refused.
              control->AttachExpression(HeaderedContentControl::HeaderProperty(),
                  TemplateBindingExpression::Create(*owner, ContentControl::ContentProperty()), ValueSource::Local,
                  ValueKind::Binding, {}, binding);
          } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The cases share one control, so each also relies on the refusal before it having changed
        // nothing.
        EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>(c.write), HeaderedAlreadyParented);
        EXPECT_EQ(control->GetHeaderElement(), previous);
        EXPECT_EQ(previous->GetLogicalParent(), control.get());
        EXPECT_EQ(LogicalChildCount(*control), 1u);
        EXPECT_EQ(foreign->GetLogicalParent(), owner.get());
        EXPECT_EQ(owner->GetContentElement(), foreign);
    }
}

// A binding that held an acceptable header is refused when its source moves
// to an element of another parent; the source's write hears of it.
TEST(HeaderedContentControl, BoundHeaderRefusesASourceChangeToAForeignElement)
{
    auto source = std::make_shared<ContentControl>();
    source->SetContent(HeaderText("Title"));
    auto control = std::make_shared<HeaderedContentControl>();
    ExpressionHandle binding;
    // Attaching delivers the source's current value at once, as the assertion below shows. Text
    // has no parent, so it is accepted.
    control->AttachExpression(HeaderedContentControl::HeaderProperty(),
        TemplateBindingExpression::Create(*source, ContentControl::ContentProperty()), ValueSource::Local,
        ValueKind::Binding, {}, binding);
    ASSERT_EQ(control->GetHeader(), HeaderText("Title"));

    auto foreign = std::make_shared<TemplateElement>();
    // The source adopts the element as its own content, and the binding then offers it as a
    // header. By then it has a parent other than this control, so it is refused, and the exception
    // comes out of the source's SetContent.
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { source->SetContent(ContentValue(foreign)); }),
        HeaderedAlreadyParented);
    // The source keeps its new content in spite of the exception; only the bound header goes
    // without the element.
    EXPECT_EQ(foreign->GetLogicalParent(), source.get());
    EXPECT_EQ(control->GetHeaderElement(), nullptr);
    EXPECT_EQ(LogicalChildCount(*control), 0u);
}

// Returns fixed values and builds nothing. The test below only needs two template objects that it
// can tell apart.
class HeaderedInertTemplate final : public IDataTemplate {
public:
    std::int32_t Priority() const override { return 0; }
    std::int32_t Match(const ValueBox&) const override { return 1; }
    DataTemplateInstance Build(const ValueBox&) override { return {}; }
    DataContextValue GetDataContext(const ValueBox&) const override { return {}; }
    std::int32_t GetRecyclePolicy() const override { return 0; }
    void Recycle(const std::shared_ptr<Visual>&, const ValueBox&, TemplateTeardownStack&) override {}
};

// Clearing through the interface removes only the local value: a style's shows again.
TEST(HeaderedContentControl, ClearingThroughTheInterfaceUncoversTheStyleValue)
{
    auto control = std::make_shared<HeaderedContentControl>();
    IHeadered& headered = *control;
    const DataTemplateRef styled(std::make_shared<HeaderedInertTemplate>());
    const DataTemplateRef local(std::make_shared<HeaderedInertTemplate>());
    control->SetValue(HeaderedContentControl::HeaderTemplateProperty(), ValueBox::Box(styled), ValueSource::Style,
        ValueKind::Default, {});
    control->SetValue(HeaderedContentControl::HeaderProperty(), ValueBox::Box(HeaderText("styled")), ValueSource::Style,
        ValueKind::Default, {});

    // The interface writes local values, which outrank the style. The styled pair stays stored
    // underneath and is not set again before it reappears.
    headered.SetHeaderTemplate(DataTemplateRef(local));
    headered.SetHeader(HeaderText("local"));
    EXPECT_EQ(headered.GetHeaderTemplate(), local);
    EXPECT_EQ(headered.GetHeader(), HeaderText("local"));

    headered.ClearHeaderTemplate();
    headered.ClearHeader();
    EXPECT_EQ(headered.GetHeaderTemplate(), styled);
    EXPECT_EQ(headered.GetHeader(), HeaderText("styled"));
}

// Holds strong references to the presenters of the last template built, so they outlive that
// template until the struct is reset.
struct HeaderedPresenters {
    std::shared_ptr<ContentPresenter> content;
    std::shared_ptr<ContentPresenter> header;
    std::shared_ptr<ContentPresenter> stray;
};

// Builds all three presenters every time but names only some: content always, header on request,
// stray never. The factory fills the caller's struct by reference, so that struct must still exist
// whenever the template is built. Building again replaces the pointers in it.
void ApplyPresenterTemplate(HeaderedContentControl& control, HeaderedPresenters& presenters, bool withHeader)
{
    control.SetTemplate(ControlTemplate<HeaderedContentControl>::Create(
        [&presenters, withHeader](HeaderedContentControl&, TemplateBuildContext& context) {
            auto root = std::make_shared<TemplateElement>();
            presenters.content = std::make_shared<ContentPresenter>();
            presenters.header = std::make_shared<ContentPresenter>();
            presenters.stray = std::make_shared<ContentPresenter>();
            root->AddChild(presenters.content);
            root->AddChild(presenters.header);
            root->AddChild(presenters.stray);
            context.RegisterPart("PART_ContentPresenter", presenters.content);
            // Without a name the header presenter is still in the tree, but the control cannot
            // recognise its role.
            if (withHeader)
                context.RegisterPart("PART_HeaderPresenter", presenters.header);
            return std::static_pointer_cast<Visual>(root);
        }));
    // Runs the factory, so the struct is filled when this function returns.
    control.ApplyTemplate();
}

TEST(HeaderedContentControl, RegistersEachPresenterPartInItsRoleAndRefusesOthers)
{
    auto control = std::make_shared<HeaderedContentControl>();
    auto outsider = std::make_shared<ContentPresenter>();
    EXPECT_FALSE(control->RegisterContentPresenter(outsider)) << "no template applied";

    HeaderedPresenters presenters;
    ApplyPresenterTemplate(*control, presenters, true);
    // The header is registered before the content, which shows that the part name decides the role
    // and not the order of the calls. The stray presenter sits in the tree without a name and the
    // outsider is not in it at all; both are refused.
    EXPECT_TRUE(control->RegisterContentPresenter(presenters.header));
    EXPECT_TRUE(control->RegisterContentPresenter(presenters.content));
    EXPECT_FALSE(control->RegisterContentPresenter(presenters.stray));
    EXPECT_FALSE(control->RegisterContentPresenter(outsider));
    EXPECT_EQ(control->GetHeaderPresenter(), presenters.header);
    EXPECT_EQ(control->GetPresenter(), presenters.content);

    // The presenter needs a valid measure first, or the invalidation caused by the refresh could
    // not be seen.
    presenters.header->Measure(Size { 50, 50 });
    ASSERT_TRUE(presenters.header->IsMeasureValid());
    control->RefreshHeaderPresenter();
    EXPECT_FALSE(presenters.header->IsMeasureValid());
}

TEST(HeaderedContentControl, WithoutAHeaderPresenterPartRefreshDoesNothing)
{
    auto control = std::make_shared<HeaderedContentControl>();
    // With no template there is no presenter to refresh, and the call must simply return.
    control->RefreshHeaderPresenter();

    HeaderedPresenters presenters;
    ApplyPresenterTemplate(*control, presenters, false);
    EXPECT_FALSE(control->RegisterContentPresenter(presenters.header));
    EXPECT_EQ(control->GetHeaderPresenter(), nullptr);
    // The measure staying valid shows that the refresh did not touch a presenter that was never
    // accepted.
    presenters.header->Measure(Size { 50, 50 });
    control->RefreshHeaderPresenter();
    EXPECT_TRUE(presenters.header->IsMeasureValid());

    // A destroyed header presenter reads as absent.
    ApplyPresenterTemplate(*control, presenters, true);
    ASSERT_TRUE(control->RegisterContentPresenter(presenters.header));
    // Removing the template drops the built tree, but the struct still holds the presenter until
    // it is reset below. That the control then reports null shows that it does not keep the
    // presenter alive itself.
    control->SetTemplate(nullptr);
    control->ApplyTemplate();
    presenters = {};
    EXPECT_EQ(control->GetHeaderPresenter(), nullptr);
    control->RefreshHeaderPresenter();
}

TEST(HeaderedContentControl, DestroyingTheControlReleasesItsHeaderElement)
{
    // Declared outside the block so that it outlives the control. A parent left set would name a
    // destroyed object.
    auto element = std::make_shared<TemplateElement>();
    {
        auto control = std::make_shared<HeaderedContentControl>();
        control->SetHeader(ContentValue(element));
    }
    EXPECT_EQ(element->GetLogicalParent(), nullptr);
}

} // namespace
} // namespace Tovalin
