/*
 * Checks that caption and text are validated as UTF-8, converted to UTF-16 and shown, and that
 * each outcome has its own status. The Win32 compat layer records the boxes and lets a test choose
 * the window station's visibility and the box's result.
 */
#include "tovalin/runtime/FatalErrorMessage.h"

#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/MessageBox.h"

#include <gtest/gtest.h>

#include <string>

namespace Tovalin {
namespace {

class FatalErrorMessageTest : public ::testing::Test {
protected:
    // This state is shared by the whole process, so a hidden station or forced result would
    // otherwise leak into the next test.
    void SetUp() override { Win32Compat::Testing::ResetState(); }
    void TearDown() override { Win32Compat::Testing::ResetState(); }
};

TEST_F(FatalErrorMessageTest, ShowsAnErrorBoxInUtf16)
{
    // The bytes C3 A9 are the UTF-8 form of U+00E9, so two bytes become one UTF-16 unit.
    EXPECT_EQ(ShowFatalErrorMessage("Notes", "Could not start: \xC3\xA9t\xC3\xA9"), FatalErrorMessageStatus::Shown);
    auto boxes = Win32Compat::Testing::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"Notes");
    EXPECT_EQ(boxes[0].text, u"Could not start: \u00E9t\u00E9");
    EXPECT_EQ(boxes[0].type, MB_ICONERROR);
    EXPECT_EQ(boxes[0].owner, nullptr);
}

TEST_F(FatalErrorMessageTest, RefusesMalformedTextEvenOnANonInteractiveStation)
{
    // On a hidden station valid text gives NotInteractive, so InvalidText below shows that the
    // text is checked first.
    Win32Compat::Testing::SetWindowStationVisible(false);
    struct Case {
        const char* name;
        std::string caption;
        std::string text;
    };
    // ED A0 80 would decode to U+D800, C0 AF is a two-byte form of "/", and F4 90 80 80 would be
    // U+110000. The explicit length of 3 keeps the string from ending at its zero byte.
    const Case cases[] = {
        {"empty caption", "", "text"},
        {"empty text", "caption", ""},
        {"NUL byte", "caption", std::string("a\0b", 3)},
        {"encoded surrogate", "caption", "\xED\xA0\x80"},
        {"overlong form", "caption", "\xC0\xAF"},
        {"cut-off sequence", "caption", "ok \xE2\x82"},
        {"stray continuation", "\x80", "text"},
        {"above U+10FFFF", "caption", "\xF4\x90\x80\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShowFatalErrorMessage(c.caption, c.text), FatalErrorMessageStatus::InvalidText);
    }
    EXPECT_TRUE(Win32Compat::Testing::TakeMessageBoxes().empty());
}

TEST_F(FatalErrorMessageTest, ReportsANonInteractiveStationAndAFailedBox)
{
    Win32Compat::Testing::SetWindowStationVisible(false);
    EXPECT_EQ(ShowFatalErrorMessage("Notes", "text"), FatalErrorMessageStatus::NotInteractive);
    EXPECT_TRUE(Win32Compat::Testing::TakeMessageBoxes().empty());

    Win32Compat::Testing::SetWindowStationVisible(true);
    // MessageBox returns 0 when it fails.
    Win32Compat::Testing::SetMessageBoxResult(0);
    EXPECT_EQ(ShowFatalErrorMessage("Notes", "text"), FatalErrorMessageStatus::Failed);
}

} // namespace
} // namespace Tovalin
