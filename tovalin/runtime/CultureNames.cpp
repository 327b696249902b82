/*
 * Turns locale text such as "zh_hant_tw.UTF-8" into a canonical culture name, "zh-Hant-TW", and
 * derives fallback names and text direction from such names. Normalization trims, cuts suffixes,
 * maps the POSIX defaults, splits into subtags and recomposes the ones it recognises. The later
 * queries compare case-sensitively and split only on '-', so they expect text that has already
 * been normalized. There is no shared state, but several helpers return views into their caller's
 * text.
 */
#include "tovalin/runtime/CultureNames.h"
#include "tovalin/runtime/AsciiCharacters.h"

#include <algorithm>
#include <array>

namespace Tovalin {

namespace {

using Internal::IsAsciiLetter;
using Internal::IsAsciiDigit;
using Internal::IsAsciiSpace;
using Internal::ToAsciiUpper;
using Internal::TrimAsciiSpace;

char ToLowerAscii(char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Without a separator, find returns npos and substr keeps the whole text.
std::string_view CutAtFirst(std::string_view text, char separator) noexcept
{
    return text.substr(0, text.find(separator));
}

// Drops an encoding suffix ("."), then a modifier suffix ("@"), so a modifier that
// follows the encoding goes with it.
std::string_view DropEncodingAndModifier(std::string_view text) noexcept
{
    return CutAtFirst(CutAtFirst(text, '.'), '@');
}

bool IsPosixDefaultLocale(std::string_view text) noexcept
{
    return text == "C" || text == "c" || text == "POSIX" || text == "posix";
}

// The returned views point into storage, not text, so storage must outlive them and stay
// unmodified. Empty subtags are skipped: "en__US" gives "en" and "US".
std::vector<std::string_view> SplitSubtags(std::string_view text, std::string& storage)
{
    storage.assign(text);
    std::replace(storage.begin(), storage.end(), '_', '-');
    std::vector<std::string_view> subtags;
    std::string_view rest = storage;
    while (!rest.empty()) {
        const std::size_t end = rest.find('-');
        const std::string_view subtag = rest.substr(0, end);
        if (!subtag.empty())
            subtags.push_back(subtag);
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    return subtags;
}

bool AllOf(std::string_view text, bool (*test)(char) noexcept) noexcept
{
    return std::all_of(text.begin(), text.end(), test);
}

bool IsLanguageSubtag(std::string_view subtag) noexcept
{
    return subtag.size() >= 2 && subtag.size() <= 8 && AllOf(subtag, IsAsciiLetter);
}

bool IsScriptSubtag(std::string_view subtag) noexcept
{
    return subtag.size() == 4 && AllOf(subtag, IsAsciiLetter);
}

bool IsRegionSubtag(std::string_view subtag) noexcept
{
    return (subtag.size() == 2 && AllOf(subtag, IsAsciiLetter)) || (subtag.size() == 3 && AllOf(subtag, IsAsciiDigit));
}

void AppendLowerCase(std::string& out, std::string_view subtag)
{
    for (char c : subtag)
        out.push_back(ToLowerAscii(c));
}

// Needs a non-empty subtag because of front(); the four-letter script test ensures that.
void AppendTitleCase(std::string& out, std::string_view subtag)
{
    out.push_back(ToAsciiUpper(subtag.front()));
    AppendLowerCase(out, subtag.substr(1));
}

void AppendUpperCase(std::string& out, std::string_view subtag)
{
    for (char c : subtag)
        out.push_back(ToAsciiUpper(c));
}

// Reads subtags by position and ignores whatever follows the last one recognised: "ca-ES-valencia"
// gives "ca-ES", and "en-foo-US" gives just "en". Only a bad language makes it fail.
std::optional<std::string> ComposeCanonicalName(const std::vector<std::string_view>& subtags)
{
    if (subtags.empty() || !IsLanguageSubtag(subtags[0]))
        return std::nullopt;
    std::string name;
    AppendLowerCase(name, subtags[0]);

    // The region is looked for at index 1, or at 2 once a script has taken index 1. Their lengths
    // differ, so no subtag can pass both tests.
    std::size_t regionIndex = 1;
    if (subtags.size() > 1 && IsScriptSubtag(subtags[1])) {
        name.push_back('-');
        AppendTitleCase(name, subtags[1]);
        regionIndex = 2;
    }
    if (regionIndex < subtags.size() && IsRegionSubtag(subtags[regionIndex])) {
        name.push_back('-');
        AppendUpperCase(name, subtags[regionIndex]);
    }
    return name;
}

// Expects a chain that already holds the full name, since it reads front(). Candidates that cannot
// be normalized or that repeat that name are dropped.
void AddFallbackCandidate(std::vector<std::string>& chain, std::string_view candidate)
{
    std::string normalized = NormalizeCultureNameOrEmpty(candidate);
    if (normalized.empty() || normalized == chain.front())
        return;
    chain.push_back(std::move(normalized));
}

// script must be a view into cultureName, because its offset comes from pointer subtraction. For
// "zh-Hant-TW" scriptEnd is 7 and a region follows; for "zh-Hant" nothing does.
bool HasTextAfterScript(std::string_view cultureName, std::string_view script) noexcept
{
    const std::size_t scriptEnd = static_cast<std::size_t>(script.data() - cultureName.data()) + script.size();
    return scriptEnd + 1 < cultureName.size() && cultureName[scriptEnd] == '-';
}

} // namespace

std::optional<std::string> NormalizeCultureName(std::string_view text)
{
    text = TrimAsciiSpace(text);
    if (text.empty())
        return std::nullopt;
    // Trimmed again because cutting a suffix can expose a space, as in "en_US .UTF-8".
    text = TrimAsciiSpace(DropEncodingAndModifier(text));
    if (text.empty())
        return std::nullopt;
    // Must precede the subtag parsing: "C" is too short for a language and would be rejected,
    // while "POSIX" would pass as one.
    if (IsPosixDefaultLocale(text))
        return DefaultCultureName();
    std::string storage;
    return ComposeCanonicalName(SplitSubtags(text, storage));
}

std::string NormalizeCultureNameOrEmpty(std::string_view text)
{
    return NormalizeCultureName(text).value_or(std::string());
}

std::string DefaultCultureName()
{
    return "en";
}

std::string_view GetLanguageSubtag(std::string_view cultureName) noexcept
{
    return CutAtFirst(cultureName, '-');
}

// Checks only the length of the second subtag, so "en-US" gives an empty view.
std::string_view GetScriptSubtag(std::string_view cultureName) noexcept
{
    const std::size_t first = cultureName.find('-');
    if (first == std::string_view::npos)
        return {};
    const std::string_view second = CutAtFirst(cultureName.substr(first + 1), '-');
    return second.size() == 4 ? second : std::string_view();
}

// "zh-Hant-TW" gives itself, "zh-Hant" and "zh"; "en-US" gives itself and "en". The first entry is
// copied as passed, while the others are normalized.
std::vector<std::string> BuildCultureFallbackChain(std::string_view cultureName)
{
    std::vector<std::string> chain;
    if (cultureName.empty())
        return chain;
    chain.emplace_back(cultureName);

    const std::string_view language = GetLanguageSubtag(cultureName);
    const std::string_view script = GetScriptSubtag(cultureName);
    // A name that ends at its script would only produce itself again.
    if (!script.empty() && HasTextAfterScript(cultureName, script))
        AddFallbackCandidate(chain, std::string(language) + "-" + std::string(script));
    if (cultureName.size() > language.size())
        AddFallbackCandidate(chain, language);
    return chain;
}

// Either the language or an explicit script is enough: "ar-EG" matches by language, "az-Arab" by
// script.
bool IsRightToLeftCulture(std::string_view cultureName) noexcept
{
    static constexpr std::array<std::string_view, 6> RightToLeftLanguages { "ar", "he", "fa", "ur", "yi", "ps" };
    static constexpr std::array<std::string_view, 5> RightToLeftScripts { "Arab", "Hebr", "Thaa", "Adlm", "Nkoo" };
    const std::string_view language = GetLanguageSubtag(cultureName);
    const std::string_view script = GetScriptSubtag(cultureName);
    return std::find(RightToLeftLanguages.begin(), RightToLeftLanguages.end(), language) != RightToLeftLanguages.end()
        || std::find(RightToLeftScripts.begin(), RightToLeftScripts.end(), script) != RightToLeftScripts.end();
}

bool IsUndeterminedLanguage(std::string_view text) noexcept
{
    return text == "und";
}

} // namespace Tovalin
