/*
 * Exercises BindContentPresenter on a bare ContentControl whose template is written in the test,
 * so no theme takes part. The template's factory runs inside ApplyTemplate, where it builds the
 * presenter and binds it. One test reads the bound values before and after changes to the control,
 * and the other passes a null presenter by the same route.
 */
#include "tests/support/ExceptionMessage.h"
#include "tovalin/controls/ContentControl.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/themes/fluent/FluentTemplateBinding.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;
using Themes::Fluent::BindContentPresenter;

// The presenter follows the control's content, padding and content
// alignments, now and after they change, and recognises access keys.
TEST(FluentTemplateBinding, ThePresenterFollowsTheTemplatedControl)
{
    auto control = std::make_shared<ContentControl>();
    std::shared_ptr<ContentPresenter> presenter;
    // The factory captures by reference and fills the outer variable only when ApplyTemplate runs
    // it; until then the presenter is null.
    control->SetTemplate(ControlTemplate<ContentControl>::Create([&](ContentControl&, TemplateBuildContext& context) {
        presenter = std::make_shared<ContentPresenter>();
        BindContentPresenter(context, presenter);
        return std::static_pointer_cast<Visual>(presenter);
    }));
    control->SetContent(ContentValue::FromData(std::string("label")));
    control->SetPadding(Thickness(1, 2, 3, 4));
    control->SetHorizontalContentAlignment(HorizontalContentAlignment::Center);
    control->ApplyTemplate();
    ASSERT_NE(presenter, nullptr);

    EXPECT_TRUE(presenter->GetRecognizesAccessKey());
    EXPECT_EQ(presenter->GetContent().GetData().Unbox<std::string>(), "label");
    EXPECT_EQ(presenter->GetPadding(), Thickness(1, 2, 3, 4));
    EXPECT_EQ(presenter->GetValue<HorizontalContentAlignment>(ContentPresenter::HorizontalContentAlignmentProperty()),
        HorizontalContentAlignment::Center);

    // No second ApplyTemplate follows, so these values can reach the presenter only through live
    // bindings. The ones set earlier test the initial transfer instead.
    control->SetContent(ContentValue::FromData(std::string("renamed")));
    control->SetPadding(Thickness(5));
    control->SetVerticalContentAlignment(VerticalContentAlignment::Bottom);
    EXPECT_EQ(presenter->GetContent().GetData().Unbox<std::string>(), "renamed");
    EXPECT_EQ(presenter->GetPadding(), Thickness(5));
    EXPECT_EQ(presenter->GetValue<VerticalContentAlignment>(ContentPresenter::VerticalContentAlignmentProperty()),
        VerticalContentAlignment::Bottom);
}

TEST(FluentTemplateBinding, ANullPresenterIsRefused)
{
    auto control = std::make_shared<ContentControl>();
    control->SetTemplate(ControlTemplate<ContentControl>::Create([](ContentControl&, TemplateBuildContext& context) {
        BindContentPresenter(context, nullptr);
        return std::shared_ptr<Visual>();
    }));
    // The exception has to pass out of the factory and through ApplyTemplate unchanged in type and
    // message.
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { control->ApplyTemplate(); }),
        "Template binding target cannot be null.");
}

} // namespace
} // namespace Tovalin
