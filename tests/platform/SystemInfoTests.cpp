#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/SystemInfo.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <gtest/gtest.h>

namespace {

namespace Simulated = Win32Compat::Testing;

class SystemInfoTest : public ::testing::Test {
protected:
    ~SystemInfoTest() override { Simulated::ResetState(); }
};

TEST_F(SystemInfoTest, GetComputerNameExWReportsTheSizeItNeeds)
{
    Simulated::SetComputerName(u"host");
    DWORD size = 0;
    EXPECT_FALSE(GetComputerNameExW(ComputerNameDnsHostname, nullptr, &size));
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    EXPECT_EQ(size, 5u) << "terminator included";

    WCHAR small[4] = {};
    size = 4;
    EXPECT_FALSE(GetComputerNameExW(ComputerNameDnsHostname, small, &size));
    EXPECT_EQ(size, 5u);

    WCHAR buffer[5] = {};
    size = 5;
    ASSERT_TRUE(GetComputerNameExW(ComputerNameDnsHostname, buffer, &size));
    EXPECT_EQ(size, 4u) << "terminator excluded";
    EXPECT_EQ(std::u16string(buffer), u"host");

    EXPECT_FALSE(GetComputerNameExW(ComputerNameNetBIOS, buffer, &size));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(SystemInfoTest, ProceduresAreFoundByModuleAndName)
{
    HMODULE kernel32 = GetModuleHandleW(u"KERNEL32.DLL");
    HMODULE ntdll = GetModuleHandleW(u"ntdll.dll");
    ASSERT_NE(kernel32, nullptr);
    ASSERT_NE(ntdll, nullptr);
    EXPECT_EQ(GetModuleHandleW(u"gdi32.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);

    EXPECT_NE(GetProcAddress(kernel32, "IsWow64Process2"), nullptr);
    EXPECT_EQ(GetProcAddress(ntdll, "IsWow64Process2"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    Simulated::SetProcedureAvailable("RtlGetVersion", false);
    EXPECT_EQ(GetProcAddress(ntdll, "RtlGetVersion"), nullptr);

    Simulated::SetNativeMachine(IMAGE_FILE_MACHINE_ARM64);
    auto isWow64Process2 = reinterpret_cast<IsWow64Process2Function>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel32, "IsWow64Process2")));
    USHORT process = 1;
    USHORT native = 0;
    ASSERT_TRUE(isWow64Process2(GetCurrentProcess(), &process, &native));
    EXPECT_EQ(process, IMAGE_FILE_MACHINE_UNKNOWN);
    EXPECT_EQ(native, IMAGE_FILE_MACHINE_ARM64);
    SYSTEM_INFO info {};
    GetNativeSystemInfo(&info);
    EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_ARM64);
}

} // namespace
