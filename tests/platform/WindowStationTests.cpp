#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/MessageBox.h"
#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/platform/win32/compat/WindowStation.h"

#include <gtest/gtest.h>

namespace {

class WindowStationTest : public testing::Test {
protected:
    ~WindowStationTest() override { Win32Compat::Testing::ResetState(); }
};

DWORD QueryFlags()
{
    USEROBJECTFLAGS flags {};
    DWORD needed = 0;
    EXPECT_TRUE(GetUserObjectInformationW(GetProcessWindowStation(), UOI_FLAGS, &flags, sizeof(flags), &needed));
    EXPECT_EQ(needed, sizeof(USEROBJECTFLAGS));
    return flags.dwFlags;
}

TEST_F(WindowStationTest, IsVisibleUnlessATestSaysOtherwise)
{
    EXPECT_NE(GetProcessWindowStation(), nullptr);
    EXPECT_EQ(QueryFlags() & WSF_VISIBLE, WSF_VISIBLE);
    Win32Compat::Testing::SetWindowStationVisible(false);
    EXPECT_EQ(QueryFlags() & WSF_VISIBLE, 0u);
}

TEST_F(WindowStationTest, RefusesSmallBuffersUnknownIndicesAndHandles)
{
    USEROBJECTFLAGS flags {};
    DWORD needed = 0;
    EXPECT_FALSE(GetUserObjectInformationW(GetProcessWindowStation(), UOI_FLAGS, &flags, 4, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(needed, sizeof(USEROBJECTFLAGS));
    EXPECT_FALSE(GetUserObjectInformationW(GetProcessWindowStation(), 99, &flags, sizeof(flags), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    int other = 0;
    EXPECT_FALSE(GetUserObjectInformationW(&other, UOI_FLAGS, &flags, sizeof(flags), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(WindowStationTest, MessageBoxesAreRecordedAndAnswered)
{
    EXPECT_EQ(MessageBoxW(nullptr, u"Something failed.", u"Scrivlet", MB_ICONERROR), IDOK);
    Win32Compat::Testing::SetMessageBoxResult(0);
    EXPECT_EQ(MessageBoxW(nullptr, u"Again.", nullptr, MB_OK), 0);

    const auto boxes = Win32Compat::Testing::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, u"Something failed.");
    EXPECT_EQ(boxes[0].caption, u"Scrivlet");
    EXPECT_EQ(boxes[0].type, MB_ICONERROR);
    EXPECT_EQ(boxes[1].caption, u"Error");
    EXPECT_TRUE(Win32Compat::Testing::TakeMessageBoxes().empty());
}

} // namespace
