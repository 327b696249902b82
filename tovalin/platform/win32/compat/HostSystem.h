#pragma once

// The system under the layer. Windows' own calls can only describe Windows;
// a diagnostics text on this platform names what really runs: the kernel
// (uname) and the distribution (os-release).

#include <optional>
#include <string>
#include <string_view>

namespace Win32Compat {

struct HostSystem {
    std::string kernelName; // uname's system name, "Linux"; empty: no system under the layer (Windows itself)
    std::string kernelRelease; // uname's release, e.g. "6.1.0-18-amd64"; empty when unknown
    std::string distribution; // e.g. "Debian GNU/Linux 12 (bookworm)"; empty when unknown
};

// Read afresh on every call: uname, then /etc/os-release, else
// /usr/lib/os-release. Texts that are not printable UTF-8 are left empty.
HostSystem DescribeHostSystem();

} // namespace Win32Compat

namespace Win32Compat::Internal {

// The distribution's name from an os-release file's text: PRETTY_NAME, else
// NAME followed by VERSION; empty when the text names none. Lines are
// VARIABLE=value with the value bare, in single quotes or in double quotes
// (where a backslash escapes a quote, a backslash, a dollar or a backtick);
// blank lines and comments are skipped, so is any other line and a value
// that is not valid UTF-8, holds a control character or is longer than 256
// bytes. A later line for the same variable wins.
std::string DistributionFromOsRelease(std::string_view text);

} // namespace Win32Compat::Internal

namespace Win32Compat::Testing {

// What DescribeHostSystem reports; none restores the real system. An empty
// kernel name stands for Windows itself.
void SetHostSystem(std::optional<HostSystem> host);

} // namespace Win32Compat::Testing
