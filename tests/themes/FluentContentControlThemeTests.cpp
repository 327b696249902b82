/*
 * Checks that a plain content control and a View each show their content through a single
 * presenter under the Fluent theme, and that a window goes without either template. One templated
 * check, run for both types, looks at the visual tree and then at where padding and alignment put
 * the text. Another test takes the two templates out of the theme's resources and asks which
 * controls they accept.
 */
#include "tests/support/FluentThemeWindow.h"
#include "tovalin/controls/ContentControl.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/library/content/View.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/text/TextBlock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Tovalin {
namespace {

// A content control of no look of its own, which takes the plain one.
class PlainContent : public ContentControl { };

// Runs the same checks for any content control type T that the theme gives a template. The tree is
// checked first, because the layout part takes the presenter's first child as its text.
template <class T>
void CheckShowsItsContentAlone()
{
    Testing::FluentControlWindow<T> window(true, [](T& control) {
        control.SetContent(ContentValue::FromData(std::string("Hello")));
        control.SetBackground(Color::FromArgb(255, 255, 0, 0));
    });
    // The window's type depends on T, so the template keyword is needed for Part to be parsed as a
    // template call.
    const auto presenter = window.template Part<ContentPresenter>("PART_ContentPresenter");
    // The control has a background set, yet no extra element may appear in the tree to paint it.
    EXPECT_EQ(window.control->GetVisualChildren().size(), 1u);
    EXPECT_EQ(window.control->GetVisualChildren().front().get(), presenter.get()) << "the presenter is the whole tree";
    EXPECT_EQ(presenter->GetVisualChildren().size(), 1u);
    EXPECT_NE(dynamic_cast<TextBlock*>(presenter->GetVisualChildren().front().get()), nullptr);
    EXPECT_EQ(window.control->GetPresenter(), presenter);

    // Padding and the content alignments reach the presented text at once.
    const auto text = presenter->GetVisualChildren().front();
    // With left and top alignment the text's corner shows the padding directly: 10 across and 6
    // down.
    window.control->SetWidth(200);
    window.control->SetHeight(60);
    window.control->SetPadding(Thickness { 10, 6, 0, 0 });
    window.control->SetHorizontalContentAlignment(HorizontalContentAlignment::Left);
    window.control->SetVerticalContentAlignment(VerticalContentAlignment::Top);
    window.Settle();
    Rect box = window.BoundsInControl(*text);
    EXPECT_EQ(box.x, 10.0);
    EXPECT_EQ(box.y, 6.0);
    window.control->SetHorizontalContentAlignment(HorizontalContentAlignment::Right);
    window.control->SetVerticalContentAlignment(VerticalContentAlignment::Bottom);
    window.Settle();
    box = window.BoundsInControl(*text);
    // Right and bottom padding are 0, so the far edges of the text meet the control's own, 200 and
    // 60. Checking edges instead of the corner keeps the text's size out of the expected values.
    EXPECT_DOUBLE_EQ(box.x + box.width, 200.0);
    EXPECT_DOUBLE_EQ(box.y + box.height, 60.0);
}

TEST(FluentContentControlTheme, AContentControlShowsItsContentAloneThroughItsPadding)
{
    SCOPED_TRACE("content control");
    CheckShowsItsContentAlone<PlainContent>();
}

TEST(FluentContentControlTheme, AViewShowsItsContentAloneThroughItsPadding)
{
    SCOPED_TRACE("view");
    CheckShowsItsContentAlone<View>();
}

// The plain look accepts any content control; the view's only views. A
// window presents its content itself and takes neither.
TEST(FluentContentControlTheme, EachTemplateAcceptsItsOwnTypeAndWindowsKeepTheirOwnPresenter)
{
    Testing::FluentThemeWindow view(false);
    // The package belongs to the application running on this thread, so the themed window above
    // has to be created first.
    ResourceDictionary& resources = FrameworkApplicationScope::CurrentOnThisThread()->GetThemePackage().GetResources();
    const auto plain = Themes::Fluent::GetControlThemeResource(resources, ResourceKey<>::ForType(typeid(ContentControl)));
    const auto viewTheme = Themes::Fluent::GetControlThemeResource(resources, ResourceKey<>::ForType(typeid(View)));
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(viewTheme, nullptr);
    // Finds the setter by the address of its property, since a property is one shared object. A
    // theme that sets no template gives null, which the asserts below catch before it is used.
    const auto templateOf = [](ControlTheme& theme) {
        for (const StyleSetter& setter : theme.GetEffectiveSetters()) {
            if (&setter.GetProperty() == &TemplatedControl::TemplateProperty())
                return setter.GetConstantValue().Unbox<std::shared_ptr<IControlTemplate>>();
        }
        return std::shared_ptr<IControlTemplate>();
    };
    const auto plainTemplate = templateOf(*plain);
    const auto viewTemplate = templateOf(*viewTheme);
    ASSERT_NE(plainTemplate, nullptr);
    ASSERT_NE(viewTemplate, nullptr);
    PlainContent content;
    View aView;
    EXPECT_TRUE(plainTemplate->IsCompatibleWith(content));
    EXPECT_TRUE(plainTemplate->IsCompatibleWith(aView));
    EXPECT_TRUE(viewTemplate->IsCompatibleWith(aView));
    EXPECT_FALSE(viewTemplate->IsCompatibleWith(content));

    // With no template value set, neither look has reached the window, while its presenter still
    // holds the very panel the test window was given.
    EXPECT_EQ(view.window->GetValue<std::shared_ptr<IControlTemplate>>(TemplatedControl::TemplateProperty()), nullptr);
    EXPECT_EQ(view.window->GetPresenter()->GetValue<ContentValue>(ContentPresenter::ContentProperty()).GetElement(),
        std::static_pointer_cast<Visual>(view.panel));
}

} // namespace
} // namespace Tovalin
