#include "tovalin/platform/win32/compat/XdgUserDirs.h"

#include "tovalin/platform/win32/compat/StringConversion.h"

#include <climits>
#include <optional>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsValidUtf8Text(std::string_view text)
{
    if (text.empty())
        return true;
    if (text.size() > static_cast<std::size_t>(INT_MAX))
        return false;
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0)
        > 0;
}

// NAME of "XDG_NAME_DIR": upper-case letters, digits and inner underscores.
std::optional<std::string> ReadUserDirKey(std::string_view& rest)
{
    constexpr std::string_view Prefix = "XDG_";
    constexpr std::string_view Suffix = "_DIR";
    if (rest.substr(0, Prefix.size()) != Prefix)
        return std::nullopt;
    const std::size_t equals = rest.find('=');
    if (equals == std::string_view::npos || equals < Prefix.size() + Suffix.size() + 1)
        return std::nullopt;
    const std::string_view variable = rest.substr(0, equals);
    if (variable.substr(variable.size() - Suffix.size()) != Suffix)
        return std::nullopt;
    const std::string_view name = variable.substr(Prefix.size(), variable.size() - Prefix.size() - Suffix.size());
    for (char c : name) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return std::nullopt;
    }
    rest.remove_prefix(equals + 1);
    return std::string(name);
}

struct QuotedUserDir {
    bool relativeToHome = false;
    std::string text; // after "$HOME" when relative to it
};

// The quoted value with its escapes undone; none for anything the shell
// would expand or that is not closed on this line.
std::optional<QuotedUserDir> ReadQuotedValue(std::string_view& rest)
{
    if (rest.empty() || rest.front() != '"')
        return std::nullopt;
    rest.remove_prefix(1);
    QuotedUserDir value;
    bool homeAllowed = true;
    while (!rest.empty()) {
        const char c = rest.front();
        rest.remove_prefix(1);
        if (c == '"')
            return value;
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '`')
            return std::nullopt;
        if (c == '$') {
            // Only a leading $HOME is the file's own syntax.
            constexpr std::string_view Home = "HOME";
            if (!homeAllowed || rest.substr(0, Home.size()) != Home)
                return std::nullopt;
            rest.remove_prefix(Home.size());
            value.relativeToHome = true;
            homeAllowed = false;
            continue;
        }
        homeAllowed = false;
        if (c == '\\') {
            if (rest.empty())
                return std::nullopt;
            const char escaped = rest.front();
            if (escaped != '"' && escaped != '\\' && escaped != '$' && escaped != '`')
                return std::nullopt;
            rest.remove_prefix(1);
            value.text += escaped;
            continue;
        }
        value.text += c;
    }
    return std::nullopt;
}

bool IsLineEnd(std::string_view rest)
{
    while (!rest.empty() && IsBlank(rest.front()))
        rest.remove_prefix(1);
    return rest.empty() || rest.front() == '#';
}

// "$HOME" or "$HOME/..." relative to home, else an absolute path.
std::optional<std::string> ResolveUserDir(const QuotedUserDir& value, std::string_view home)
{
    std::string path;
    if (value.relativeToHome) {
        if (!value.text.empty() && value.text.front() != '/')
            return std::nullopt;
        if (home.empty() || home.front() != '/')
            return std::nullopt;
        path = std::string(home) + value.text;
    } else {
        if (value.text.empty() || value.text.front() != '/')
            return std::nullopt;
        path = value.text;
    }
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (!IsValidUtf8Text(path))
        return std::nullopt;
    return path;
}

} // namespace

namespace Win32Compat::Internal {

std::map<std::string, std::string> ParseXdgUserDirs(std::string_view text, std::string_view home)
{
    std::map<std::string, std::string> folders;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);

        while (!line.empty() && IsBlank(line.front()))
            line.remove_prefix(1);
        if (line.empty() || line.front() == '#')
            continue;
        std::optional<std::string> key = ReadUserDirKey(line);
        if (!key)
            continue;
        std::optional<QuotedUserDir> value = ReadQuotedValue(line);
        if (!value || !IsLineEnd(line))
            continue;
        std::optional<std::string> path = ResolveUserDir(*value, home);
        if (!path)
            continue;
        folders[*key] = std::move(*path);
    }
    return folders;
}

} // namespace Win32Compat::Internal
