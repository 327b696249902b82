/*
 * Checks that the Fluent label is no more than a content presenter: where it places text by
 * default and with other alignments and padding, and that it shows an element without painting a
 * background. ShownLabel does the shared work of building, showing and looking up the parts; the
 * tests then compare bounds or read single pixels from the drawn frame.
 */
#include "tests/support/FluentThemeWindow.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Label.h"
#include "tovalin/text/TextBlock.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace Tovalin {
namespace {

using Testing::FluentTestArgb;

// A label filling a 200 x 60 slot at (0, 0), with text content.
struct ShownLabel {
    explicit ShownLabel(Testing::FluentThemeWindow& window, const std::function<void(Label&)>& setUp = {})
    {
        label->SetContent(ContentValue::FromData(std::string("Name")));
        label->SetWidth(200);
        label->SetHeight(60);
        label->SetHorizontalAlignment(HorizontalAlignment::Left);
        label->SetVerticalAlignment(VerticalAlignment::Top);
        // Runs after the defaults above and before the label is shown, so a test can replace any
        // of them, the content included.
        if (setUp)
            setUp(*label);
        window.Show(label);
        // The parts come from the template, so they are looked up after Show. The text pointer
        // stays null when the presented child isn't a TextBlock, and TextInLabel must not be
        // called then.
        presenter = std::dynamic_pointer_cast<ContentPresenter>(label->FindTemplateElement("PART_ContentPresenter"));
        if (presenter != nullptr)
            text = std::dynamic_pointer_cast<TextBlock>(presenter->GetPresentedChild());
    }

    Rect TextInLabel() const { return text->TransformRectToVisual(*label, text->GetLocalBounds()); }

    std::shared_ptr<Label> label = std::make_shared<Label>();
    std::shared_ptr<ContentPresenter> presenter;
    std::shared_ptr<TextBlock> text;
};

TEST(FluentLabelTheme, TextSitsAtTheLeftCentredVerticallyUnlessTheLabelSaysOtherwise)
{
    Testing::FluentThemeWindow window(false);
    ShownLabel plain(window);
    ASSERT_NE(plain.presenter, nullptr);
    ASSERT_NE(plain.text, nullptr);
    // The presenter is the whole template: the label's root.
    EXPECT_EQ(plain.label->GetTemplateRoot(), plain.presenter);
    EXPECT_TRUE(plain.presenter->GetRecognizesAccessKey());
    const Rect text = plain.TextInLabel();
    EXPECT_DOUBLE_EQ(text.x, 0);
    // Half of the label's height of 60, give or take half a unit.
    EXPECT_NEAR(text.y + text.height / 2, 30, 0.5);

    ShownLabel moved(window, [](Label& label) {
        label.SetHorizontalContentAlignment(HorizontalContentAlignment::Right);
        label.SetVerticalContentAlignment(VerticalContentAlignment::Top);
        label.SetPadding(Thickness { 0, 5, 7, 0 });
    });
    ASSERT_NE(moved.text, nullptr);
    const Rect right = moved.TextInLabel();
    // The right padding of 7 moves the text's right edge from 200 to 193, and the top padding of 5
    // gives y = 5.
    EXPECT_DOUBLE_EQ(right.x + right.width, 193);
    EXPECT_DOUBLE_EQ(right.y, 5);
}

TEST(FluentLabelTheme, DrawsNothingOfItsOwnAndShowsElementContent)
{
    Testing::FluentThemeWindow window(false);
    auto element = std::make_shared<Border>();
    element->SetWidth(30);
    element->SetHeight(10);
    // Blue here against the red label background below: the two differ in the bytes that the pixel
    // checks read.
    element->SetBackground(FluentTestArgb(0xFF0000FF));
    ShownLabel shown(window, [&](Label& label) {
        label.SetContent(ContentValue(std::static_pointer_cast<Visual>(element)));
        label.SetBackground(FluentTestArgb(0xFFFF0000));
    });
    ASSERT_NE(shown.presenter, nullptr);
    EXPECT_EQ(shown.presenter->GetPresentedChild(), element);

    // The element is drawn at the left, centred vertically (B, G, R, A bytes)...
    const std::uint8_t* content = window.frames->PixelAt(15, 30);
    // The 30 x 10 element covers x 0 to 30 and y 25 to 35, so (15, 30) is its middle.
    EXPECT_EQ(content[0], 0xFF);
    EXPECT_EQ(content[2], 0x00);
    // ...and nothing paints the label's own background around it.
    const std::uint8_t* around = window.frames->PixelAt(150, 50);
    // (150, 50) lies inside the 200 x 60 label but clear of the element; the label's red would
    // show there as FF in the third byte.
    EXPECT_NE(around[2], 0xFF);
}

} // namespace
} // namespace Tovalin
