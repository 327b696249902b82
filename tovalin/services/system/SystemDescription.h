#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Tovalin {

enum class ProcessorArchitecture : std::uint8_t {
    Unknown = 0,
    X86 = 1,
    X64 = 2,
    Arm = 3,
    Arm64 = 4,
};

enum class OperatingSystemFamily : std::uint8_t {
    Unknown = 0,
    Windows = 1,
    Linux = 2,
    MacOS = 3,
};

// "windows", "linux", "macos", or "unknown" for any other value.
std::string_view OperatingSystemFamilyName(OperatingSystemFamily family) noexcept;

// The strict conversion: empty for an empty input or one with an unpaired surrogate.
std::string ToUtf8(std::u16string_view text);

// A short description of the machine for diagnostics. Whatever cannot be read
// stays empty or Unknown; nothing is reported as a failure.
struct SystemDescription {
    ProcessorArchitecture architecture = ProcessorArchitecture::Unknown; // the machine's, not the process's
    OperatingSystemFamily family = OperatingSystemFamily::Unknown;
    std::string kernelName;
    std::string version; // major.minor.build, or empty
    std::string familyName;
    std::string kernelVersion;
    std::string productName;
    std::string computerName; // DNS host name, or empty

    // Gathered on the first call, from any thread, and kept until the process ends.
    static const SystemDescription& Current();
    // Reads the system afresh; Current keeps the first answer.
    static SystemDescription Gather();
};

} // namespace Tovalin
