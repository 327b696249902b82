#pragma once

// The per-user Run key's values on a real desktop: each value is an XDG
// autostart entry, "<value name>.desktop" in the autostart folder below
// APPDATA ($XDG_CONFIG_HOME/autostart), whose Exec line holds the value's
// command line. A desktop starts such entries when the user signs in. The
// folder is the user's to edit and other programs write it too: every entry
// read from it is outside input.

#include "tovalin/platform/win32/compat/WinTypes.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Win32Compat::Internal {

struct AutostartEntry {
    // The Exec line's arguments, program first.
    std::vector<std::string> arguments;
    // False for an entry the user turned off (Hidden=true or
    // X-GNOME-Autostart-enabled=false).
    bool enabled = true;
};

// Reads a desktop entry file's text; none unless its [Desktop Entry] group
// names an application (Type=Application) with an Exec line whose quoting
// holds, each key once.
std::optional<AutostartEntry> ParseAutostartEntry(std::string_view text);

// The arguments of an Exec value (string escapes already undone): quoted
// arguments lose their quotes and escapes, "%%" becomes "%" and other field
// codes go; none when a quote is not closed or an escape is not one the
// Desktop Entry rules allow.
std::optional<std::vector<std::string>> SplitAutostartExec(std::string_view exec);

// The file's text for an entry named `name` that starts `arguments`, with
// the icon file at `iconPath` when there is one; none when an argument cannot
// be written (a control character other than a tab, or an equals sign in the
// program).
std::optional<std::string> AutostartEntryText(
    std::string_view name, const std::vector<std::string>& arguments, std::string_view iconPath = {});

// The value operations of the Run key, with the registry's error numbers.
// The entry carries the name and icon the program stated (ProgramDescription.h),
// the icon written beside the user's other icons; else the value's name.
// A value name that cannot be a file name gives ERROR_INVALID_PARAMETER; an
// entry that is missing, turned off or unreadable reads as not there
// (ERROR_FILE_NOT_FOUND).
DWORD WriteAutostartEntry(std::u16string_view valueName, std::u16string_view commandLine);
DWORD RemoveAutostartEntry(std::u16string_view valueName);
DWORD ReadAutostartEntry(std::u16string_view valueName, std::u16string& commandLine);

} // namespace Win32Compat::Internal
