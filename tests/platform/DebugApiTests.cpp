#include "tovalin/platform/win32/compat/DebugApi.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DebugApi, OutputDebugStringAWritesTheTextUnchangedAndNullWritesNothing)
{
    testing::internal::CaptureStderr();
    OutputDebugStringA("first line\n");
    OutputDebugStringA(nullptr);
    OutputDebugStringA("");
    OutputDebugStringA("no newline");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "first line\nno newline");
}

} // namespace
