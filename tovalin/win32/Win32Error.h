#pragma once

#include <stdexcept>

namespace Tovalin::Platform::Win32 {

// The exception of a failed platform call: the sentence, then
// " GetLastError=" and the calling thread's last error, read now.
std::runtime_error Win32Error(const char* sentence);

} // namespace Tovalin::Platform::Win32
