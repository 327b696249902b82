#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tovalin {

// Canonical culture names: a lower-case language of 2 to 8 letters, an optional
// title-cased 4-letter script and an optional upper-case region (2 letters or 3 digits).
std::optional<std::string> NormalizeCultureName(std::string_view text);
std::string NormalizeCultureNameOrEmpty(std::string_view text);
std::string DefaultCultureName();

std::string_view GetLanguageSubtag(std::string_view cultureName) noexcept;
std::string_view GetScriptSubtag(std::string_view cultureName) noexcept;

// Most specific first: the name itself, then language-script, then the language.
std::vector<std::string> BuildCultureFallbackChain(std::string_view cultureName);

bool IsRightToLeftCulture(std::string_view cultureName) noexcept;
bool IsUndeterminedLanguage(std::string_view text) noexcept;

} // namespace Tovalin
