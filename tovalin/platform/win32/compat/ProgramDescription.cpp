#include "tovalin/platform/win32/compat/ProgramDescription.h"

#include "tovalin/platform/win32/compat/CompatText.h"

#include <mutex>

namespace Win32Compat {

namespace {

constexpr std::size_t ProgramLongestDisplayName = 256;
// The largest icon a desktop lists is a few hundred pixels across.
constexpr std::size_t ProgramLargestIcon = 1024 * 1024;
constexpr std::string_view ProgramPngSignature = "\x89PNG\r\n\x1a\n";

struct ProgramDescriptionState {
    std::mutex mutex;
    std::optional<Internal::ProgramDescription> description;
};

ProgramDescriptionState& ProgramDescriptionStore()
{
    static ProgramDescriptionState state;
    return state;
}

} // namespace

BOOL DescribeProgram(std::u16string_view displayName, std::string_view iconPng)
{
    if (displayName.empty() || displayName.size() > ProgramLongestDisplayName)
        return FALSE;
    for (char16_t c : displayName)
        if (c < 0x20 || c == 0x7F)
            return FALSE;
    std::optional<std::string> name = Detail::Utf16ToUtf8Strict(displayName);
    if (!name || iconPng.size() > ProgramLargestIcon || !iconPng.starts_with(ProgramPngSignature))
        return FALSE;
    ProgramDescriptionState& state = ProgramDescriptionStore();
    std::lock_guard lock(state.mutex);
    state.description = Internal::ProgramDescription { std::move(*name), std::string(iconPng) };
    return TRUE;
}

namespace Internal {

std::optional<ProgramDescription> StatedProgramDescription()
{
    ProgramDescriptionState& state = ProgramDescriptionStore();
    std::lock_guard lock(state.mutex);
    return state.description;
}

} // namespace Internal

void Testing::ResetProgramDescription()
{
    ProgramDescriptionState& state = ProgramDescriptionStore();
    std::lock_guard lock(state.mutex);
    state.description.reset();
}

} // namespace Win32Compat
