// Culture-name normalisation takes names from the system locale, message
// catalogs and the settings file. Any text must normalise without a crash
// to a canonical name (or none), normalising a canonical name must keep it,
// and its fallback chain must hold canonical forms of ever shorter prefixes.

#include "tovalin/runtime/CultureNames.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

bool AllOf(std::string_view text, bool (*test)(char))
{
    return std::all_of(text.begin(), text.end(), test);
}

bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// language, then an optional Title-case script, then an optional region.
bool IsCanonical(std::string_view name)
{
    std::size_t start = 0;
    int index = 0;
    bool sawScript = false;
    bool sawRegion = false;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('-', start), name.size());
        const std::string_view subtag = name.substr(start, end - start);
        if (index == 0) {
            if (subtag.size() < 2 || subtag.size() > 8 || !AllOf(subtag, IsLower))
                return false;
        } else if (!sawScript && !sawRegion && index == 1 && subtag.size() == 4) {
            if (!IsUpper(subtag[0]) || !AllOf(subtag.substr(1), IsLower))
                return false;
            sawScript = true;
        } else if (!sawRegion && ((subtag.size() == 2 && AllOf(subtag, IsUpper)) || (subtag.size() == 3 && AllOf(subtag, IsDigit)))) {
            sawRegion = true;
        } else {
            return false;
        }
        ++index;
        start = end + 1;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> normalized = Tovalin::NormalizeCultureName(text);
    Require(Tovalin::NormalizeCultureNameOrEmpty(text) == normalized.value_or(std::string()));

    // Every helper takes any text.
    (void)Tovalin::GetLanguageSubtag(text);
    (void)Tovalin::GetScriptSubtag(text);
    (void)Tovalin::IsRightToLeftCulture(text);
    (void)Tovalin::BuildCultureFallbackChain(text);
    if (!normalized)
        return 0;

    const std::string& name = *normalized;
    Require(IsCanonical(name));
    // "POSIX-" normalises to "posix", which names the POSIX locale itself and
    // so normalises to "en": the one canonical name that is not kept.
    Require(Tovalin::NormalizeCultureName(name) == name || name == "posix");
    Require(Tovalin::GetLanguageSubtag(name) == name.substr(0, name.find('-')));

    // Each fallback is a shorter prefix of the name, normalised.
    const std::vector<std::string> chain = Tovalin::BuildCultureFallbackChain(name);
    Require(!chain.empty() && chain.front() == name);
    std::size_t previousPrefix = name.size();
    for (std::size_t index = 1; index < chain.size(); ++index) {
        Require(IsCanonical(chain[index]) && chain[index] != name);
        std::size_t prefix = name.rfind('-', previousPrefix - 1);
        while (prefix != std::string::npos && Tovalin::NormalizeCultureName(name.substr(0, prefix)) != chain[index])
            prefix = prefix == 0 ? std::string::npos : name.rfind('-', prefix - 1);
        Require(prefix != std::string::npos);
        previousPrefix = prefix;
    }
    const std::string language(Tovalin::GetLanguageSubtag(name));
    Require(chain.size() == 1 || chain.back() == Tovalin::NormalizeCultureName(language));
    return 0;
}
