#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/ConfigurationTesting.h"
#include "tovalin/platform/win32/compat/SystemParameters.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <gtest/gtest.h>


namespace {

namespace Simulated = Win32Compat::Testing;

class SystemParametersTest : public ::testing::Test {
protected:
    ~SystemParametersTest() override { Simulated::ResetState(); }
};

TEST_F(SystemParametersTest, HighContrastIsReadThroughAStructureOfItsOwnSize)
{
    HIGHCONTRASTW highContrast { sizeof(HIGHCONTRASTW), 0, nullptr };
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof highContrast, &highContrast, 0));
    EXPECT_EQ(highContrast.dwFlags & HCF_HIGHCONTRASTON, 0u);
    ASSERT_NE(highContrast.lpszDefaultScheme, nullptr) << "the system's own copy, never the caller's";

    Simulated::SetHighContrast(true);
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETHIGHCONTRAST, 16, &highContrast, 0));
    EXPECT_EQ(highContrast.dwFlags & HCF_HIGHCONTRASTON, HCF_HIGHCONTRASTON);

    struct Case {
        UINT uiParam;
        UINT cbSize;
    };
    for (const Case c : { Case { 16, 8 }, Case { 8, 16 }, Case { 0, 16 }, Case { 16, 0 } }) {
        HIGHCONTRASTW wrong { c.cbSize, 0x55, nullptr };
        EXPECT_FALSE(SystemParametersInfoW(SPI_GETHIGHCONTRAST, c.uiParam, &wrong, 0)) << c.uiParam << " " << c.cbSize;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        EXPECT_EQ(wrong.dwFlags, 0x55u) << "left untouched";
    }
    EXPECT_FALSE(SystemParametersInfoW(SPI_GETHIGHCONTRAST, 16, nullptr, 0));
}

TEST_F(SystemParametersTest, AnimationWorkAreaAndDoubleClickTimeHaveTheirDefaults)
{
    BOOL animation = FALSE;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animation, 0));
    EXPECT_TRUE(animation);
    Simulated::SetClientAreaAnimation(false);
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animation, 0));
    EXPECT_FALSE(animation);

    Simulated::SetDisplays({
        { u"\\\\.\\DISPLAY2", { -800, 0, 0, 600 }, { -800, 0, 0, 560 }, 96, 96, false },
        { u"\\\\.\\DISPLAY1", { 0, 0, 1920, 1080 }, { 0, 0, 1920, 1032 }, 96, 96, true },
    });
    RECT work {};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(work.right, 1920) << "the primary's work area";
    EXPECT_EQ(work.bottom, 1032);

    EXPECT_EQ(GetDoubleClickTime(), 500u);
    Simulated::SetDoubleClickTime(700);
    EXPECT_EQ(GetDoubleClickTime(), 700u);

    EXPECT_FALSE(SystemParametersInfoW(0x7777, 0, &work, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_SPI_VALUE);
}

} // namespace
