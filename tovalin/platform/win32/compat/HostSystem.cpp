#include "tovalin/platform/win32/compat/HostSystem.h"

#include "tovalin/platform/win32/compat/SmallTextFile.h"
#include "tovalin/platform/win32/compat/StringConversion.h"

#include <sys/utsname.h>

#include <climits>
#include <map>
#include <mutex>

namespace {

// An os-release file is well under a kilobyte; a name longer than this is
// not one a diagnostics line should carry.
constexpr std::size_t OsReleaseFileLimit = 64 * 1024;
constexpr std::size_t OsReleaseValueLimit = 256;

struct HostSystemOverride {
    std::mutex mutex;
    std::optional<Win32Compat::HostSystem> host;
};

HostSystemOverride& Override()
{
    static HostSystemOverride state;
    return state;
}

bool IsPrintableUtf8(std::string_view text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    }
    if (text.empty())
        return true;
    return text.size() <= static_cast<std::size_t>(INT_MAX)
        && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0)
        > 0;
}

std::string PrintableOrEmpty(std::string_view text)
{
    return text.size() <= OsReleaseValueLimit && IsPrintableUtf8(text) ? std::string(text) : std::string();
}

bool IsOsReleaseVariableCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsOsReleaseBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// The value with its quoting undone; none for a quote left open or text
// after the closing quote.
std::optional<std::string> ReadOsReleaseValue(std::string_view rest)
{
    while (!rest.empty() && IsOsReleaseBlank(rest.back()))
        rest.remove_suffix(1);
    if (rest.empty() || (rest.front() != '"' && rest.front() != '\''))
        return std::string(rest);
    const char quote = rest.front();
    rest.remove_prefix(1);
    std::string value;
    while (!rest.empty()) {
        const char c = rest.front();
        rest.remove_prefix(1);
        if (c == quote)
            return rest.empty() ? std::optional<std::string>(std::move(value)) : std::nullopt;
        if (c == '\\' && quote == '"' && !rest.empty()
            && (rest.front() == '"' || rest.front() == '\\' || rest.front() == '$' || rest.front() == '`')) {
            value += rest.front();
            rest.remove_prefix(1);
            continue;
        }
        value += c;
    }
    return std::nullopt;
}

std::string ReadDistribution()
{
    for (const char* path : { "/etc/os-release", "/usr/lib/os-release" }) {
        if (std::optional<std::string> text = Win32Compat::Internal::ReadSmallTextFile(path, OsReleaseFileLimit))
            return Win32Compat::Internal::DistributionFromOsRelease(*text);
    }
    return {};
}

} // namespace

namespace Win32Compat {

HostSystem DescribeHostSystem()
{
    {
        HostSystemOverride& state = Override();
        std::lock_guard lock(state.mutex);
        if (state.host)
            return *state.host;
    }
    HostSystem host;
    utsname name {};
    if (::uname(&name) == 0) {
        host.kernelName = PrintableOrEmpty(name.sysname);
        host.kernelRelease = PrintableOrEmpty(name.release);
    }
    host.distribution = ReadDistribution();
    return host;
}

} // namespace Win32Compat

namespace Win32Compat::Internal {

std::string DistributionFromOsRelease(std::string_view text)
{
    std::map<std::string_view, std::string> values;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        while (!line.empty() && IsOsReleaseBlank(line.front()))
            line.remove_prefix(1);
        if (line.empty() || line.front() == '#')
            continue;
        const std::size_t equals = line.find('=');
        if (equals == 0 || equals == std::string_view::npos)
            continue;
        const std::string_view variable = line.substr(0, equals);
        bool named = true;
        for (const char c : variable)
            named = named && IsOsReleaseVariableCharacter(c);
        if (!named || (variable != "PRETTY_NAME" && variable != "NAME" && variable != "VERSION"))
            continue;
        std::optional<std::string> value = ReadOsReleaseValue(line.substr(equals + 1));
        if (!value || value->size() > OsReleaseValueLimit || !IsPrintableUtf8(*value))
            continue;
        values[variable] = std::move(*value);
    }
    if (!values["PRETTY_NAME"].empty())
        return values["PRETTY_NAME"];
    if (values["NAME"].empty())
        return {};
    return values["VERSION"].empty() ? values["NAME"] : values["NAME"] + " " + values["VERSION"];
}

} // namespace Win32Compat::Internal

namespace Win32Compat::Testing {

void SetHostSystem(std::optional<HostSystem> host)
{
    HostSystemOverride& state = Override();
    std::lock_guard lock(state.mutex);
    state.host = std::move(host);
}

} // namespace Win32Compat::Testing
