/*
 * Checks what SystemDescription::Gather reports while the compatibility layer simulates a machine,
 * a version, a computer name and a host system. The simulated values are state shared through the
 * layer, so the fixture makes Windows the host before each test and resets the layer afterwards. A
 * test changes the simulation first and gathers after it, because Gather reads the values afresh.
 * The last test covers Current, which keeps one description instead.
 */
#include "tovalin/services/system/SystemDescription.h"

#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/HostSystem.h"
#include "tovalin/platform/win32/compat/SystemInfo.h"

#include <gtest/gtest.h>

#include <string>

#include <sys/utsname.h>

namespace {

using Tovalin::ProcessorArchitecture;
using Tovalin::SystemDescription;
namespace Simulated = Win32Compat::Testing;

// Windows itself: no system lies under the layer.
void SimulateWindows()
{
    Win32Compat::Testing::SetHostSystem(Win32Compat::HostSystem {});
}

class SystemDescriptionTest : public ::testing::Test {
protected:
    SystemDescriptionTest() { SimulateWindows(); }
    ~SystemDescriptionTest() override { Simulated::ResetState(); }
};

TEST_F(SystemDescriptionTest, ReportsTheNativeMachineWithOrWithoutIsWow64Process2)
{
    struct Case {
        std::uint16_t machine;
        bool hasIsWow64Process2;
        ProcessorArchitecture architecture;
    };
    // The last three rows hide IsWow64Process2, so the machine has to be learned another way, yet
    // the same values must map to the same architectures. 0x0200 must come out as Unknown on both
    // ways.
    const Case cases[] = {
        { IMAGE_FILE_MACHINE_ARM64, true, ProcessorArchitecture::Arm64 },
        { IMAGE_FILE_MACHINE_AMD64, true, ProcessorArchitecture::X64 },
        { IMAGE_FILE_MACHINE_I386, true, ProcessorArchitecture::X86 },
        { IMAGE_FILE_MACHINE_ARMNT, true, ProcessorArchitecture::Arm },
        { 0x0200, true, ProcessorArchitecture::Unknown },
        { IMAGE_FILE_MACHINE_AMD64, false, ProcessorArchitecture::X64 },
        { IMAGE_FILE_MACHINE_ARM64, false, ProcessorArchitecture::Arm64 },
        { 0x0200, false, ProcessorArchitecture::Unknown },
    };
    for (const Case& c : cases) {
        Simulated::SetNativeMachine(c.machine);
        Simulated::SetProcedureAvailable("IsWow64Process2", c.hasIsWow64Process2);
        EXPECT_EQ(SystemDescription::Gather().architecture, c.architecture) << c.machine << " " << c.hasIsWow64Process2;
    }
}

TEST_F(SystemDescriptionTest, NamesWindowsWithItsVersionAndTheComputer)
{
    Simulated::SetSystemVersion(Simulated::SystemVersion { 10, 0, 22631 });
    // The simulated name is UTF-16 and the description holds UTF-8: the single unit U+00E9 becomes
    // the two bytes C3 A9 in the expected text below.
    Simulated::SetComputerName(u"r\u00e9seau-01");
    const SystemDescription description = SystemDescription::Gather();
    EXPECT_EQ(description.family, Tovalin::OperatingSystemFamily::Windows);
    EXPECT_EQ(description.kernelName, "winnt");
    EXPECT_EQ(description.familyName, "windows");
    EXPECT_EQ(description.productName, "Windows");
    EXPECT_EQ(description.version, "10.0.22631");
    EXPECT_EQ(description.kernelVersion, "10.0.22631");
    EXPECT_EQ(description.computerName, "r\xC3\xA9seau-01");
}

TEST_F(SystemDescriptionTest, LeavesWhatCannotBeReadEmpty)
{
    struct Case {
        const char* name;
        void (*simulate)();
    };
    const Case cases[] = {
        { "no RtlGetVersion", [] { Simulated::SetProcedureAvailable("RtlGetVersion", false); } },
        { "major version 0", [] { Simulated::SetSystemVersion(Simulated::SystemVersion { 0, 1, 2 }); } },
    };
    for (const Case& c : cases) {
        // Starts each case from the reset state and then makes Windows the host again, as the
        // constructor does, so that an earlier case's setting can't be what leaves the versions
        // empty.
        Simulated::ResetState();
        SimulateWindows();
        c.simulate();
        const SystemDescription description = SystemDescription::Gather();
        EXPECT_EQ(description.version, "") << c.name;
        EXPECT_EQ(description.kernelVersion, "") << c.name;
    }
    // The name may take 4096 UTF-16 units with its terminator: 4095 letters plus one fit and come
    // back whole, while 4096 plus one give an empty name and not a shortened one.
    Simulated::SetComputerName(std::u16string(4096, u'a'));
    EXPECT_EQ(SystemDescription::Gather().computerName, "") << "4097 units with the terminator";
    Simulated::SetComputerName(std::u16string(4095, u'a'));
    EXPECT_EQ(SystemDescription::Gather().computerName.size(), 4095u);
    Simulated::SetComputerName(std::u16string(1, u'\xD800'));
    EXPECT_EQ(SystemDescription::Gather().computerName, "") << "an unpaired surrogate";
}

// Under the layer the version query answers with the kernel's numbers as if
// they were Windows'; the description names the system that really runs.
TEST_F(SystemDescriptionTest, NamesTheSystemUnderTheLayer)
{
    // This version stays set while a Linux host is simulated, so 10.0.22631 in either version
    // field would show that the layer's answer was taken for the host's.
    Simulated::SetSystemVersion(Simulated::SystemVersion { 10, 0, 22631 });
    Win32Compat::Testing::SetHostSystem(
        Win32Compat::HostSystem { "Linux", "6.1.0-18-amd64", "Debian GNU/Linux 12 (bookworm)" });
    SystemDescription description = SystemDescription::Gather();
    EXPECT_EQ(description.family, Tovalin::OperatingSystemFamily::Linux);
    EXPECT_EQ(description.familyName, "linux");
    EXPECT_EQ(description.kernelName, "Linux");
    EXPECT_EQ(description.version, "6.1.0-18-amd64");
    EXPECT_EQ(description.kernelVersion, "6.1.0-18-amd64");
    EXPECT_EQ(description.productName, "Debian GNU/Linux 12 (bookworm)");

    // A kernel name that maps to no known family gives Unknown, but the name itself still comes
    // through, and an empty product name stays empty.
    Win32Compat::Testing::SetHostSystem(Win32Compat::HostSystem { "FreeBSD", "14.0", "" });
    description = SystemDescription::Gather();
    EXPECT_EQ(description.family, Tovalin::OperatingSystemFamily::Unknown);
    EXPECT_EQ(description.kernelName, "FreeBSD");
    EXPECT_EQ(description.productName, "");

    Win32Compat::Testing::SetHostSystem(std::nullopt);
    // With no simulated host the description is of the machine the test runs on, so the expected
    // values come from uname and not from constants.
    utsname name {};
    ASSERT_EQ(::uname(&name), 0);
    description = SystemDescription::Gather();
    EXPECT_NE(description.productName, "Windows");
    EXPECT_EQ(description.kernelName, name.sysname);
    EXPECT_EQ(description.kernelVersion, name.release);
}

TEST_F(SystemDescriptionTest, CurrentIsGatheredOnce)
{
    // The process keeps its first answer: that must be the real system's.
    Win32Compat::Testing::SetHostSystem(std::nullopt);
    const SystemDescription& first = SystemDescription::Current();
    // Renamed after the first call: a second gathering would pick up the new name, while the kept
    // object shows neither a new address nor the new name.
    Simulated::SetComputerName(u"changed-later");
    EXPECT_EQ(&SystemDescription::Current(), &first);
    EXPECT_NE(SystemDescription::Current().computerName, "changed-later");
    // 7 is cast in to stand for a value without a name of its own, which must give the fallback
    // text.
    EXPECT_EQ(Tovalin::OperatingSystemFamilyName(static_cast<Tovalin::OperatingSystemFamily>(7)), "unknown");
    EXPECT_EQ(Tovalin::OperatingSystemFamilyName(Tovalin::OperatingSystemFamily::MacOS), "macos");
    EXPECT_EQ(Tovalin::ToUtf8(u""), "");
}

} // namespace
