#include "tovalin/text/AccessText.h"

#include "tovalin/controls/TextElement.h"
#include "tovalin/runtime/Utf8Validation.h"
#include "tovalin/text/TextLayout.h"
#include "tovalin/controls/AccessKeyManager.h"

#include "tests/controls/ControlTestSupport.h"
#include "tests/support/RecordingDrawingContext.h"
#include "tests/tree/KeysTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using KeysTesting::FakePopupRoot;
using KeysTesting::FakeTopLevel;
using KeysTesting::TestButton;

constexpr double AccessTextUnlimited = std::numeric_limits<double>::infinity();

TEST(AccessText, ParsesTheFirstMarkerAndEscapedUnderscores)
{
    struct Case {
        std::string text;
        std::string display;
        std::string key;
        std::uint64_t index;
    };
    const Case cases[] = {
        { "_File", "File", "F", 0 },
        { "Save __As", "Save _As", "", 0 },
        { "A_b_c", "Ab_c", "b", 1 },
        { "_a_b", "a_b", "a", 0 },
        { "End_", "End_", "", 0 },
        { "_", "_", "", 0 },
        { "__", "_", "", 0 },
        { "___x", "_x", "x", 1 },
        { "a__b_c", "a_bc", "c", 3 },
        { "", "", "", 0 },
        // The key is the whole code point after the marker.
        { "_\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", "\xC3\xA9", 0 },
        { "x_\xE2\x82\xAC", "x\xE2\x82\xAC", "\xE2\x82\xAC", 1 },
        { "_\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80", 0 },
        // A span never runs past the end, and stray continuation bytes stand alone.
        { "ab_\xE2\x82", "ab\xE2\x82", "\xE2\x82", 2 },
        { "_\x80x", "\x80x", "\x80", 0 },
        // An underscore inside a code point's span is not a marker.
        { "\xE2_x_y", "\xE2_xy", "y", 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const AccessTextParseResult result = AccessText::Parse(c.text);
        EXPECT_EQ(result.displayText, c.display);
        EXPECT_EQ(result.accessKey, c.key);
        EXPECT_EQ(result.hasAccessKey, !c.key.empty());
        if (result.hasAccessKey) {
            EXPECT_EQ(result.accessKeyIndex, c.index);
        }
        EXPECT_EQ(AccessText::StripAccessKeyMarkers(c.text), c.display);

        // The element itself holds only well-formed text.
        if (!IsWellFormedUtf8(c.text))
            continue;
        AccessText element;
        element.SetText(c.text);
        EXPECT_EQ(element.GetDisplayText(), c.display);
        EXPECT_EQ(element.GetAccessKey(), c.key);
    }
}

class AccessTextWindow : public ::testing::Test {
protected:
    AccessTextWindow() { window->SetContent(content); }

    std::shared_ptr<AccessText> AddAccessText(const std::string& text, Visual& parent)
    {
        auto element = std::make_shared<AccessText>();
        element->SetText(text);
        parent.AddChild(element);
        return element;
    }

    std::vector<std::string> RegisteredKeys() const
    {
        std::vector<std::string> keys;
        for (const AccessKeyManager::Registration& registration : window->accessKeys.GetRegistrations())
            keys.push_back(registration.key);
        return keys;
    }

    std::shared_ptr<FakeTopLevel> window = FakeTopLevel::Create();
    std::shared_ptr<Control> content = std::make_shared<Control>();
};

TEST_F(AccessTextWindow, RegistersTheKeyOfItsTextWhileAttached)
{
    struct Case {
        const char* text;
        std::vector<std::string> registered;
    };
    const Case cases[] = {
        { "_Open", { "O" } },
        { "sa_ve", { "V" } },
        { "__", {} },
        { "Plain", {} },
        { "End_", {} },
        { "_\xC3\xA9t\xC3\xA9", { "\xC3\xA9" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::shared_ptr<AccessText> element = AddAccessText(c.text, *content);
        EXPECT_EQ(RegisteredKeys(), c.registered);
        EXPECT_EQ(element->GetRegisteredKey().empty(), c.registered.empty());
        content->RemoveChild(element);
        EXPECT_TRUE(RegisteredKeys().empty());
        EXPECT_TRUE(element->GetRegisteredKey().empty());
    }
}

TEST_F(AccessTextWindow, ChangingTheTextLeavesOneRegistrationForTheNewKey)
{
    const std::shared_ptr<AccessText> element = AddAccessText("_Open", *content);
    element->SetText("_Close");
    EXPECT_EQ(RegisteredKeys(), (std::vector<std::string> { "C" }));
    EXPECT_EQ(window->accessKeys.GetRegistrations().front().element, element.get());

    element->SetText("Close");
    EXPECT_TRUE(RegisteredKeys().empty());
    EXPECT_TRUE(element->GetRegisteredKey().empty());
}

TEST_F(AccessTextWindow, RegistersNothingOutsideAWindowAndAgainWhenItComesBack)
{
    auto element = std::make_shared<AccessText>();
    element->SetText("_Open");
    EXPECT_TRUE(element->GetRegisteredKey().empty());

    auto detachedParent = std::make_shared<Control>();
    detachedParent->AddChild(element);
    EXPECT_TRUE(element->GetRegisteredKey().empty());

    content->AddChild(detachedParent);
    EXPECT_EQ(RegisteredKeys(), (std::vector<std::string> { "O" }));
    content->RemoveChild(detachedParent);
    element->SetText("_Quit");
    content->AddChild(detachedParent);
    EXPECT_EQ(RegisteredKeys(), (std::vector<std::string> { "Q" }));
}

// A popup's text registers with the window that hosts the popup.
TEST_F(AccessTextWindow, TextInAHostedPopupRegistersWithTheHostWindow)
{
    const std::shared_ptr<FakePopupRoot> popup = FakePopupRoot::Create(window.get());
    const std::shared_ptr<AccessText> element = AddAccessText("_Copy", *popup);
    EXPECT_EQ(RegisteredKeys(), (std::vector<std::string> { "C" }));
    popup->RemoveChild(element);
    EXPECT_TRUE(RegisteredKeys().empty());
}

TEST_F(AccessTextWindow, ItsKeyClicksTheButtonWhoseTemplateShowsIt)
{
    auto button = std::make_shared<TestButton>();
    content->AddChild(button);
    auto text = std::make_shared<AccessText>();
    text->SetTemplatedParent(button.get());
    text->SetText("_Apply");
    button->AddChild(text);

    EXPECT_TRUE(window->accessKeys.ProcessAccessKey(*window, "a", nullptr));
    EXPECT_EQ(button->clicks, 1);
}

struct AccessTextUnderline {
    std::vector<Rect> rects;
    std::size_t glyphRuns = 0;
};

AccessTextUnderline RenderAccessText(AccessText& element)
{
    Testing::RecordingDrawingContext drawn;
    element.Render(drawn);
    AccessTextUnderline result;
    for (const auto& operation : drawn.operations) {
        if (operation.Name == "FillRectangle")
            result.rects.push_back(operation.Area);
        else if (operation.Name == "DrawGlyphRun")
            ++result.glyphRuns;
    }
    return result;
}

// The underline sits under the key's whole code point, at least 1 wide, and
// never above the element's top; turning it on leaves the layout alone.
TEST(AccessText, UnderlinesTheKeyOnlyWhileKeysShow)
{
    struct Case {
        const char* text;
        bool underlined;
    };
    const Case cases[] = {
        { "_File", true },
        { "Fi_le", true },
        { "_\xC3\xA9t\xC3\xA9", true },
        { "__", false },
        { "End_", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto parent = std::make_shared<Control>();
        auto element = std::make_shared<AccessText>();
        parent->AddChild(element);
        element->SetForeground(Color::FromArgb(255, 0, 0, 0));
        element->SetText(c.text);
        element->Measure(Size { AccessTextUnlimited, AccessTextUnlimited });
        const Size hidden = element->GetDesiredSize();
        element->Arrange(Rect { 0, 0, 200, 40 });
        const AccessTextUnderline plain = RenderAccessText(*element);
        EXPECT_TRUE(plain.rects.empty());
        EXPECT_GT(plain.glyphRuns, 0u);

        parent->SetValue<bool>(AccessKeyManager::ShowAccessKeysProperty(), true);
        element->Measure(Size { AccessTextUnlimited, AccessTextUnlimited });
        EXPECT_EQ(element->GetDesiredSize(), hidden);
        const AccessTextUnderline shown = RenderAccessText(*element);
        ASSERT_EQ(shown.rects.size(), c.underlined ? 1u : 0u);
        if (!c.underlined)
            continue;

        const AccessTextParseResult parsed = AccessText::Parse(c.text);
        const std::shared_ptr<const TextLayout> layout = element->GetLayout(200);
        ASSERT_EQ(layout->GetText(), parsed.displayText);
        const Rect start = layout->GetCaretBounds(TextCaretPosition { parsed.accessKeyIndex, true });
        const Rect end = layout->GetCaretBounds(TextCaretPosition { parsed.accessKeyIndex + parsed.accessKey.size(), true });
        const Rect underline = shown.rects.front();
        EXPECT_DOUBLE_EQ(underline.x, start.x);
        EXPECT_DOUBLE_EQ(underline.width, std::max(1.0, end.x - start.x));
        EXPECT_GT(underline.width, 1.0);
        EXPECT_EQ(underline.height, 1.0);
        EXPECT_GE(underline.y, 0.0);
        EXPECT_LE(underline.y + underline.height, hidden.height);
    }
}

// Showing keys on the window redraws the text without a new measure.
TEST(AccessText, ShowingKeysAboveItRedrawsItWithoutMeasuring)
{
    Testing::ScaledVisualRoot root;
    auto parent = std::make_shared<Control>();
    auto element = std::make_shared<AccessText>();
    element->SetText("_File");
    parent->AddChild(element);
    parent->AttachToVisualRoot(&root);
    for (bool shown : { true, false }) {
        SCOPED_TRACE(shown);
        root.invalidations.clear();
        parent->SetValue<bool>(AccessKeyManager::ShowAccessKeysProperty(), shown);
        EXPECT_TRUE(root.WasInvalidated(*element, VisualInvalidationKind::Render));
        EXPECT_FALSE(root.WasInvalidated(*element, VisualInvalidationKind::Measure));
    }
    parent->DetachFromVisualRoot(&root);
}

TEST(AccessText, UnderlineTopIsClampedToTheElementForATinyFont)
{
    auto element = std::make_shared<AccessText>();
    element->SetForeground(Color::FromArgb(255, 0, 0, 0));
    element->SetValue<bool>(AccessKeyManager::ShowAccessKeysProperty(), true);
    element->SetText("_i");
    TextElement::SetFontSize(*element, 0.5);
    element->Measure(Size { AccessTextUnlimited, AccessTextUnlimited });
    element->Arrange(Rect { 0, 0, 20, 20 });
    const AccessTextUnderline shown = RenderAccessText(*element);
    ASSERT_EQ(shown.rects.size(), 1u);
    EXPECT_EQ(shown.rects.front().y, 0.0);
    EXPECT_GE(shown.rects.front().width, 1.0);
}

} // namespace
} // namespace Tovalin
