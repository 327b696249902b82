#include "ControlTestSupport.h"
#include "TemplatedTestSupport.h"

#include "tovalin/controls/ContentControl.h"
#include "tovalin/controls/ContentPresenter.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace Tovalin::Testing {
namespace {

const std::string kAlreadyParented = "ContentControl content already has a logical parent.";

ContentValue Element(const std::shared_ptr<Visual>& element)
{
    return ContentValue(element);
}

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
    first->SetContent(Element(element));
    second->SetContent(Element(previous));

    struct Case {
        const char* path;
        std::function<void()> write;
    };
    const Case cases[] = {
        { "SetContent", [&] { second->SetContent(Element(element)); } },
        { "style value", [&] {
              second->SetValue(ContentControl::ContentProperty(), ValueBox::Box(Element(element)), ValueSource::Style,
                  ValueKind::Default, {});
              second->ClearValue(ContentControl::ContentProperty(), ValueSource::Local);
          } },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MessageOf<std::invalid_argument>(c.write), kAlreadyParented) << c.path;
        EXPECT_EQ(second->GetContentElement(), previous) << c.path;
        EXPECT_EQ(previous->GetLogicalParent(), second.get()) << c.path;
        EXPECT_EQ(element->GetLogicalParent(), first.get()) << c.path;
        EXPECT_EQ(first->GetContentElement(), element) << c.path;
    }
}

TEST(ContentControl, DestroyingTheControlReleasesItsElementContent)
{
    auto control = std::make_shared<ContentControl>();
    auto element = std::make_shared<TemplateElement>();
    control->SetContent(Element(element));
    control.reset();
    EXPECT_EQ(element->GetLogicalParent(), nullptr);
}

TEST(ContentControl, PresenterSharesContentTemplateDescriptor)
{
    EXPECT_EQ(&ContentPresenter::ContentTemplateProperty(), &ContentControl::ContentTemplateProperty());
    EXPECT_EQ(&ContentControl::HorizontalContentAlignmentProperty(), &Control::HorizontalContentAlignmentProperty());
}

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
    control->SetPresenter(std::shared_ptr<ContentPresenter>(presenter));

    EXPECT_EQ(presenter->GetContent(), control->GetContent());
    EXPECT_EQ(presenter->GetPadding(), Thickness(2));
    control->SetHorizontalContentAlignment(HorizontalContentAlignment::Center);
    EXPECT_EQ(presenter->GetHorizontalContentAlignment(), HorizontalContentAlignment::Center);
    EXPECT_EQ(control->GetPresenter(), presenter);

    control->ResetPresenter();
    EXPECT_EQ(control->GetPresenter(), nullptr);
    control->SetPadding(Thickness(9));
    EXPECT_NE(presenter->GetPadding(), Thickness(9));
}

} // namespace
} // namespace Tovalin::Testing
