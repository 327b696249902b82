/*
 * Checks how a content control owns what it shows and how it feeds a presenter. Element content
 * becomes the control's logical child, so writing content also moves parent links, while data
 * content has no parent link to keep. The refusal tests require that a write which cannot be
 * adopted throws and leaves the old content, its parent link and the layout as they were. The
 * later tests cover the presenter, which comes from a named template part or is set explicitly.
 */
#include "ControlTestSupport.h"
#include "TemplatedTestSupport.h"

#include "tovalin/controls/ContentControl.h"
#include "tovalin/text/ContentPresenter.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace Tovalin::Testing {
namespace {

// Compared in full, so a refusal for some other adoption rule does not pass as this one.
const std::string kAlreadyParented = "ContentControl content already has a logical parent.";

// Takes the base pointer type so that pointers to derived elements and controls convert at the
// call.
ContentValue Element(const std::shared_ptr<Visual>& element)
{
    return ContentValue(element);
}

// Replacing the element with a string must undo both directions of the link: the element's parent
// and the control's list of children.
TEST(ContentControl, AdoptsElementContentAsLogicalChildAndReleasesItForData)
{
    auto control = std::make_shared<ContentControl>();
    auto element = std::make_shared<TemplateElement>();
    control->SetContent(Element(element));
    EXPECT_EQ(element->GetLogicalParent(), control.get());
    EXPECT_EQ(control->GetContentElement(), element);

    control->SetContent(ContentValue::FromData(std::string("text")));
    EXPECT_EQ(element->GetLogicalParent(), nullptr);
    EXPECT_TRUE(control->GetLogicalChildren().empty());
    EXPECT_EQ(control->GetContentElement(), nullptr);
}

// The element is adopted by hand first, so setting it as content must accept the existing link. It
// neither throws for an element that already has a parent nor adds a second entry.
TEST(ContentControl, ElementAlreadyItsLogicalChildStaysASingleChild)
{
    auto control = std::make_shared<ContentControl>();
    auto element = std::make_shared<TemplateElement>();
    control->AddLogicalChild(element);
    control->SetContent(Element(element));
    EXPECT_EQ(control->GetLogicalChildren().size(), 1u);
}

// The refusal comes before the value is stored, whichever path writes it, so
// "Content" never names an element that is not the control's child.
TEST(ContentControl, ContentOfAnotherParentIsRefusedBeforeItIsStored)
{
    auto first = std::make_shared<ContentControl>();
    auto second = std::make_shared<ContentControl>();
    auto element = std::make_shared<TemplateElement>();
    auto previous = std::make_shared<TemplateElement>();
    // Both controls start with content, so the checks can show that neither side of the failed
    // move was disturbed.
    first->SetContent(Element(element));
    second->SetContent(Element(previous));

    struct Case {
        const char* path;
        std::function<void()> write;
    };
    const Case cases[] = {
        { "SetContent", [&] { second->SetContent(Element(element)); } },
        { "style value", [&] {
              // This path takes two calls: the element is written as a style value, then the local
              // value is cleared. The row passes as soon as one of them throws, and the checks
              // that follow still expect the previous element.
              second->SetValue(ContentControl::ContentProperty(), ValueBox::Box(Element(element)), ValueSource::Style,
                  ValueKind::Default, {});
              second->ClearValue(ContentControl::ContentProperty(), ValueSource::Local);
          } },
    };
    // A refused write changes nothing, so the second row can run on the same objects as the first.
    for (const Case& c : cases) {
        EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>(c.write), kAlreadyParented) << c.path;
        EXPECT_EQ(second->GetContentElement(), previous) << c.path;
        EXPECT_EQ(previous->GetLogicalParent(), second.get()) << c.path;
        EXPECT_EQ(element->GetLogicalParent(), first.get()) << c.path;
        EXPECT_EQ(first->GetContentElement(), element) << c.path;
    }
}

// Every adoption rule is tested before the value is stored: a refused content
// leaves the old one adopted and the layout untouched.
TEST(ContentControl, ContentItCannotAdoptIsRefusedBeforeItIsStored)
{
    // Declared outside the loop, so it outlives the elements that the cases attach to it.
    InertVisualRoot otherRoot;
    struct Case {
        const char* name;
        std::function<std::shared_ptr<Visual>(const std::shared_ptr<ContentControl>&)> make;
        std::string message;
    };
    const Case cases[] = {
        { "the control itself", [](const auto& control) { return control; }, "Logical child would create a parent cycle." },
        { "an ancestor", [](const auto& control) {
              // The outer control already holds this one as its content, so adopting it in return
              // would close a loop of parents.
              auto outer = std::make_shared<ContentControl>();
              outer->SetContent(Element(control));
              return outer;
          },
            "Logical child would create a parent cycle." },
        { "attached to another root", [&otherRoot](const auto&) {
              auto element = std::make_shared<TemplateElement>();
              element->AttachToLogicalRoot(&otherRoot);
              return element;
          },
            "Logical child must be detached before adoption." },
        { "an inheritance cycle", [](const auto& control) {
              // No logical parent is involved yet. The control inherits from the element through
              // the override, and adopting the element would make it inherit from the control in
              // turn.
              auto element = std::make_shared<TemplateElement>();
              control->SetInheritanceParentOverride(element.get());
              return element;
          },
            "Logical parent would create an inheritance cycle." },
    };
    for (const Case& c : cases) {
        auto control = std::make_shared<ContentControl>();
        auto previous = std::make_shared<TemplateElement>();
        control->SetContent(Element(previous));
        const std::shared_ptr<Visual> refused = c.make(control);
        // Measured after the case is set up, since building it may itself change the control. The
        // layout is valid at this point, so the IsMeasureValid check below shows whether the
        // refused write invalidated it.
        control->Measure(Size { 10, 10 });

        EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { control->SetContent(Element(refused)); }), c.message) << c.name;

        EXPECT_EQ(control->GetContentElement(), previous) << c.name;
        EXPECT_EQ(previous->GetLogicalParent(), control.get()) << c.name;
        EXPECT_EQ(control->GetLogicalChildren().size(), 1u) << c.name;
        EXPECT_TRUE(control->IsMeasureValid()) << c.name;
        control->ClearContent();
    }
}

// Runs the base handler first, so the element's own detach work is finished when the exception
// leaves.
class ThrowingDetachElement : public TemplateElement {
protected:
    void OnDetachedFromLogicalTree(const LogicalTreeAttachmentArgs& args) override
    {
        TemplateElement::OnDetachedFromLogicalTree(args);
        throw std::runtime_error("detach failed");
    }
};

// The old element's failure is reported once the change is complete.
TEST(ContentControl, FailingDetachOfTheOldContentStillAdoptsTheNew)
{
    InertVisualRoot root;
    auto control = std::make_shared<ContentControl>();
    // The control joins a root before it gets content, so the old element is attached along with
    // it and replacing it runs the detach handler that throws.
    control->AttachToLogicalRoot(&root);
    auto old = std::make_shared<ThrowingDetachElement>();
    auto next = std::make_shared<TemplateElement>();
    control->SetContent(Element(old));

    // SetContent throws here and has still done its work. Callers must not read this exception as
    // a refused write: the new element is adopted, has the root and is the single child.
    EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] { control->SetContent(Element(next)); }), "detach failed");

    EXPECT_EQ(control->GetContentElement(), next);
    EXPECT_EQ(next->GetLogicalParent(), control.get());
    EXPECT_EQ(next->GetLogicalRoot(), &root);
    EXPECT_EQ(old->GetLogicalParent(), nullptr);
    EXPECT_EQ(control->GetLogicalChildren().size(), 1u);
}

// The element outlives its parent here, so the parent link has to be cleared or it would point at
// a destroyed control.
TEST(ContentControl, DestroyingTheControlReleasesItsElementContent)
{
    auto control = std::make_shared<ContentControl>();
    auto element = std::make_shared<TemplateElement>();
    control->SetContent(Element(element));
    control.reset();
    EXPECT_EQ(element->GetLogicalParent(), nullptr);
}

// Addresses are compared because the classes must share one descriptor object. Two descriptors
// with equal names would still be separate properties.
TEST(ContentControl, PresenterSharesContentTemplateDescriptor)
{
    EXPECT_EQ(&ContentPresenter::ContentTemplateProperty(), &ContentControl::ContentTemplateProperty());
    EXPECT_EQ(&ContentControl::HorizontalContentAlignmentProperty(), &Control::HorizontalContentAlignmentProperty());
}

// Builds a template whose root holds a presenter, registered under the part name or left
// anonymous. The new presenter is handed back through the captured reference, so the caller's
// variable has to be alive whenever the template is applied.
std::shared_ptr<IControlTemplate> PresenterTemplate(bool registerAsPart, std::shared_ptr<ContentPresenter>& presenter)
{
    return ControlTemplate<ContentControl>::Create([registerAsPart, &presenter](ContentControl&, TemplateBuildContext& context) {
        auto root = std::make_shared<TemplateElement>();
        presenter = std::make_shared<ContentPresenter>();
        root->AddChild(presenter);
        if (registerAsPart)
            context.RegisterPart("PART_ContentPresenter", presenter);
        return std::static_pointer_cast<Visual>(root);
    });
}

TEST(ContentControl, OnlyTheTemplatesPresenterPartRegisters)
{
    auto control = std::make_shared<ContentControl>();
    auto stray = std::make_shared<ContentPresenter>();
    EXPECT_FALSE(control->RegisterContentPresenter(stray)) << "no template applied";

    // Both rounds put a presenter in the template's tree, but being there is not enough:
    // GetPresenter finds it when it was registered as the part and gives null otherwise. An
    // outside presenter is refused in both rounds.
    for (bool asPart : { false, true }) {
        std::shared_ptr<ContentPresenter> presenter;
        control->SetTemplate(PresenterTemplate(asPart, presenter));
        control->ApplyTemplate();
        EXPECT_EQ(control->GetPresenter(), asPart ? presenter : nullptr) << asPart;
        EXPECT_FALSE(control->RegisterContentPresenter(stray)) << asPart;
    }
}

TEST(ContentControl, ExplicitPresenterFollowsTheControlUntilReset)
{
    auto control = std::make_shared<ContentControl>();
    auto presenter = std::make_shared<ContentPresenter>();
    control->SetContent(ContentValue::FromData(std::string("one")));
    control->SetPadding(Thickness(2));
    // Content and padding were set before this call, so the presenter must receive the current
    // values when it is connected. The alignment set afterwards shows that later changes follow
    // too.
    control->SetPresenter(std::shared_ptr<ContentPresenter>(presenter));

    EXPECT_EQ(presenter->GetContent(), control->GetContent());
    EXPECT_EQ(presenter->GetPadding(), Thickness(2));
    control->SetHorizontalContentAlignment(HorizontalContentAlignment::Center);
    EXPECT_EQ(presenter->GetHorizontalContentAlignment(), HorizontalContentAlignment::Center);
    EXPECT_EQ(control->GetPresenter(), presenter);

    // Cuts the link without touching the presenter's lifetime, since the test still holds it. The
    // new padding of 9 must then stay on the control.
    control->ResetPresenter();
    EXPECT_EQ(control->GetPresenter(), nullptr);
    control->SetPadding(Thickness(9));
    EXPECT_NE(presenter->GetPadding(), Thickness(9));
}

} // namespace
} // namespace Tovalin::Testing
