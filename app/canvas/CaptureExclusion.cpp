#include "app/canvas/CaptureExclusion.h"

#include "tovalin/platform/win32/compat/Windows.h"

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <new>

namespace Scrivlet {

namespace {

constexpr ULONG ExclusionVersionInfoSize = 276;
constexpr ULONG ExclusionMinimumBuild = 19041;

enum class ExclusionFindOutcome { Found, NothingFound, Failed };

struct ExclusionEnumeration {
    DWORD processId = 0;
    // Windows already excluded by a live hold are not taken again.
    const std::vector<CaptureExclusionEntry>* skip = nullptr;
    std::vector<CaptureExclusionEntry>* found = nullptr;
    bool failed = false;
};

bool IsAlreadyExcluded(const std::vector<CaptureExclusionEntry>* skip, HWND window)
{
    if (skip == nullptr)
        return false;
    return std::any_of(skip->begin(), skip->end(),
        [window](const CaptureExclusionEntry& entry) { return entry.window == window; });
}

BOOL CollectOwnVisibleWindow(HWND window, LPARAM context)
{
    auto& enumeration = *reinterpret_cast<ExclusionEnumeration*>(context);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId != enumeration.processId || !IsWindowVisible(window) || IsAlreadyExcluded(enumeration.skip, window))
        return TRUE;
    DWORD affinity = 0;
    if (!GetWindowDisplayAffinity(window, &affinity)) {
        enumeration.failed = true;
        return FALSE;
    }
    try {
        enumeration.found->push_back({ window, affinity });
    } catch (const std::bad_alloc&) {
        enumeration.failed = true;
        return FALSE;
    }
    return TRUE;
}

void RestoreExclusionEntries(const std::vector<CaptureExclusionEntry>& entries, std::size_t count) noexcept
{
    for (std::size_t index = count; index > 0; --index) {
        const CaptureExclusionEntry& entry = entries[index - 1];
        if (IsWindow(entry.window))
            SetWindowDisplayAffinity(entry.window, entry.previousAffinity);
    }
}

// Finds the visible windows of this process not in `skip` and excludes them;
// on a failure every change made here is undone and `found` is left empty.
ExclusionFindOutcome ExcludeFoundWindows(std::vector<CaptureExclusionEntry>& found,
    const std::vector<CaptureExclusionEntry>* skip)
{
    ExclusionEnumeration enumeration;
    enumeration.processId = GetCurrentProcessId();
    enumeration.skip = skip;
    enumeration.found = &found;
    const BOOL enumerated = EnumWindows(&CollectOwnVisibleWindow, reinterpret_cast<LPARAM>(&enumeration));
    if (!enumerated || enumeration.failed) {
        found.clear();
        return ExclusionFindOutcome::Failed;
    }
    if (found.empty())
        return ExclusionFindOutcome::NothingFound;
    for (std::size_t index = 0; index < found.size(); ++index) {
        if (SetWindowDisplayAffinity(found[index].window, WDA_EXCLUDEFROMCAPTURE))
            continue;
        RestoreExclusionEntries(found, index);
        found.clear();
        return ExclusionFindOutcome::Failed;
    }
    return ExclusionFindOutcome::Found;
}

// The one exclusion that every live hold shares.
struct ExclusionHoldState {
    std::mutex mutex;
    std::size_t holders = 0;
    CaptureExclusion guard;
};

ExclusionHoldState& HoldState()
{
    // Never destroyed: a hold may end on a worker while the process exits.
    static auto* state = new ExclusionHoldState();
    return *state;
}

} // namespace

bool DetectCaptureExclusionSupport()
{
    HMODULE ntdll = GetModuleHandleW(u"ntdll.dll");
    if (ntdll == nullptr)
        return false;
    FARPROC procedure = GetProcAddress(ntdll, "RtlGetVersion");
    if (procedure == nullptr)
        return false;
    // Through void(*)(), as on Windows, so that the compiler accepts the cast to the real signature.
    auto getVersion = reinterpret_cast<RtlGetVersionFunction>(reinterpret_cast<void (*)()>(procedure));
    RTL_OSVERSIONINFOW info {};
    info.dwOSVersionInfoSize = ExclusionVersionInfoSize;
    if (getVersion(&info) != 0)
        return false;
    return info.dwMajorVersion > 10 || (info.dwMajorVersion == 10 && info.dwBuildNumber >= ExclusionMinimumBuild);
}

bool SupportsCaptureExclusion()
{
    // Where the version number says nothing of the flag, the platform's own answer counts; it refuses the flag
    // per window where it cannot keep windows out of captures, and the caller hides them instead.
    static const bool supported = Win32Compat::ExcludesFromCaptureAtAnyVersion || DetectCaptureExclusionSupport();
    return supported;
}

CaptureExclusion ExcludeOwnWindowsFromCapture()
{
    return ExcludeOwnWindowsFromCapture(SupportsCaptureExclusion());
}

CaptureExclusion ExcludeOwnWindowsFromCapture(bool supported)
{
    if (!supported)
        return {};
    std::unique_ptr<std::vector<CaptureExclusionEntry>> entries;
    try {
        entries = std::make_unique<std::vector<CaptureExclusionEntry>>();
    } catch (const std::bad_alloc&) {
        return {};
    }
    if (ExcludeFoundWindows(*entries, nullptr) != ExclusionFindOutcome::Found)
        return {};
    return CaptureExclusion(std::move(entries));
}

void RestoreCaptureExclusion(CaptureExclusion& guard) noexcept
{
    if (guard.m_entries == nullptr)
        return;
    RestoreExclusionEntries(*guard.m_entries, guard.m_entries->size());
    guard.m_entries.reset();
}

CaptureExclusionHold& CaptureExclusionHold::operator=(CaptureExclusionHold&& other) noexcept
{
    if (this != &other) {
        Release();
        m_held = other.m_held;
        other.m_held = false;
    }
    return *this;
}

CaptureExclusionHold CaptureExclusionHold::Acquire()
{
    return Acquire(SupportsCaptureExclusion());
}

CaptureExclusionHold CaptureExclusionHold::Acquire(bool supported)
{
    if (!supported)
        return {};
    ExclusionHoldState& state = HoldState();
    std::lock_guard lock(state.mutex);
    CaptureExclusionHold hold;
    if (state.holders == 0) {
        state.guard = ExcludeOwnWindowsFromCapture(true);
        if (state.guard.IsEmpty())
            return hold;
    } else {
        // Windows shown since the first hold are not excluded yet.
        std::vector<CaptureExclusionEntry>& entries = *state.guard.m_entries;
        std::vector<CaptureExclusionEntry> added;
        if (ExcludeFoundWindows(added, &entries) == ExclusionFindOutcome::Failed)
            return hold;
        try {
            entries.insert(entries.end(), added.begin(), added.end());
        } catch (const std::bad_alloc&) {
            RestoreExclusionEntries(added, added.size());
            return hold;
        }
    }
    ++state.holders;
    hold.m_held = true;
    return hold;
}

void CaptureExclusionHold::Release() noexcept
{
    if (!m_held)
        return;
    m_held = false;
    ExclusionHoldState& state = HoldState();
    std::lock_guard lock(state.mutex);
    if (--state.holders == 0)
        RestoreCaptureExclusion(state.guard);
}

} // namespace Scrivlet
