#pragma once

// The XDG user folders file (user-dirs.dirs), read as outside input.

#include <map>
#include <string>
#include <string_view>

namespace Win32Compat::Internal {

// The folders the file names, keyed by the name between "XDG_" and "_DIR"
// ("DESKTOP", "DOWNLOAD", ...), as absolute UTF-8 paths with "$HOME"
// replaced by `home` and trailing separators removed. A line counts only in
// the file's own form, NAME="$HOME/..." or NAME="/..." with backslash
// escaping only a quote, a backslash, a dollar or a backtick, and nothing
// but blanks or a comment after the closing quote; any other line (other
// shell syntax included) is ignored, and so is a value that is not valid
// UTF-8 or holds a control character. A later line for the same name wins.
std::map<std::string, std::string> ParseXdgUserDirs(std::string_view text, std::string_view home);

} // namespace Win32Compat::Internal
