#pragma once

// What a desktop shows for a program that is not one of its windows, as in
// its list of programs started at sign-in. Windows reads the name and the
// icon from the program's version and icon resources; an ELF image carries
// neither, so the program states them once, before it registers anything
// that shows them.

#include "tovalin/platform/win32/compat/WinTypes.h"

#include <optional>
#include <string>
#include <string_view>

namespace Win32Compat {

// The program's display name and its icon as PNG data. FALSE, keeping what
// was stated before, when the name is empty, too long or holds a control
// character, or the icon is not PNG data of a sensible size.
BOOL DescribeProgram(std::u16string_view displayName, std::string_view iconPng);

} // namespace Win32Compat

namespace Win32Compat::Internal {

struct ProgramDescription {
    std::string displayName;
    std::string iconPng;
};

// What DescribeProgram last accepted; none before.
std::optional<ProgramDescription> StatedProgramDescription();

} // namespace Win32Compat::Internal

namespace Win32Compat::Testing {

// Forgets the description, so each test starts from a program that stated none.
void ResetProgramDescription();

} // namespace Win32Compat::Testing
