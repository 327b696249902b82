#include "tovalin/platform/win32/compat/ConfigurationTesting.h"

namespace Win32Compat::Testing {

void ResetConfiguration()
{
}

} // namespace Win32Compat::Testing
