#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace Scrivlet {

// The maker's own addresses. The hosts are reserved names that resolve nowhere
// until the maker's real ones are known.
inline constexpr std::string_view SupportEmailAddress = "support@dovrendal.invalid";
inline constexpr std::string_view ManualBaseUrl = "https://www.dovrendal.invalid";

// Whether the interface speaks Chinese: the culture's language part is exactly "zh".
bool IsChineseInterfaceCulture(std::string_view culture) noexcept;

// The online manual, without a section.
std::string DocumentationUrl(bool chinese);
// "mailto:" with a subject that names the version as given.
std::string FeedbackMailLink(std::string_view version);

// The legal texts installed beside the program: the privacy policy when
// privacy is true, else the licence agreement, in the interface's language.
// Empty when the program's own path is unknown.
std::filesystem::path LegalDocumentPath(bool chinese, bool privacy);
std::filesystem::path ThirdPartyNoticesPath();
// The file of that name in the folder of the given program path; empty for an
// empty program path or one without a folder.
std::filesystem::path FileBesideProgram(std::string_view programPath, std::string_view fileName);

} // namespace Scrivlet
