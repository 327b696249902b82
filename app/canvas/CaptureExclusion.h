#pragma once

#include "tovalin/platform/win32/compat/WinTypes.h"

#include <memory>
#include <vector>

namespace Scrivlet {

// One window taken out of screen captures, with the affinity to give back.
struct CaptureExclusionEntry {
    HWND window = nullptr;
    DWORD previousAffinity = 0;
};

// The windows one exclusion changed, in the order they were found; empty when
// nothing was excluded. Destroying it without restoring leaves the windows as
// they are (only for unwinding).
class CaptureExclusion {
public:
    CaptureExclusion() noexcept = default;
    explicit CaptureExclusion(std::unique_ptr<std::vector<CaptureExclusionEntry>> entries) noexcept
        : m_entries(std::move(entries))
    {
    }

    bool IsEmpty() const noexcept { return m_entries == nullptr; }
    explicit operator bool() const noexcept { return !IsEmpty(); }
    // Null for an empty guard.
    const std::vector<CaptureExclusionEntry>* Entries() const noexcept { return m_entries.get(); }

private:
    friend void RestoreCaptureExclusion(CaptureExclusion& guard) noexcept;
    friend class CaptureExclusionHold;
    std::unique_ptr<std::vector<CaptureExclusionEntry>> m_entries;
};

// Whether the running Windows accepts WDA_EXCLUDEFROMCAPTURE (Windows 10 build
// 19041 or later); asked once per process.
bool SupportsCaptureExclusion();
// The same question asked now, not remembered.
bool DetectCaptureExclusionSupport();

// Excludes every visible top-level window of this process from captures. On
// any failure nothing stays changed and the guard is empty, so that the caller
// has one fallback: hiding its windows. The overload without an argument asks
// SupportsCaptureExclusion.
CaptureExclusion ExcludeOwnWindowsFromCapture();
CaptureExclusion ExcludeOwnWindowsFromCapture(bool supported);
// Gives every listed window that still exists its previous affinity, last
// first, and empties the guard; failures are ignored.
void RestoreCaptureExclusion(CaptureExclusion& guard) noexcept;

// Keeps the program's windows out of captures for as long as it lives: a
// capture service takes its pixels on a worker after the request returned, so
// the exclusion has to last until the capture's outcome arrives (or the
// capture is cancelled). Holds nest process-wide: the first excludes the
// visible windows, later ones also exclude windows shown since, and the last
// one to end restores every window's previous affinity. Move-only; ending it
// is safe from any thread.
class CaptureExclusionHold {
public:
    CaptureExclusionHold() noexcept = default;
    ~CaptureExclusionHold() { Release(); }
    CaptureExclusionHold(CaptureExclusionHold&& other) noexcept : m_held(other.m_held) { other.m_held = false; }
    CaptureExclusionHold& operator=(CaptureExclusionHold&& other) noexcept;
    CaptureExclusionHold(const CaptureExclusionHold&) = delete;
    CaptureExclusionHold& operator=(const CaptureExclusionHold&) = delete;

    // An empty hold when the windows cannot be excluded (unsupported, or a
    // failure that left nothing changed): hide the windows instead.
    static CaptureExclusionHold Acquire();
    static CaptureExclusionHold Acquire(bool supported);

    bool IsHeld() const noexcept { return m_held; }
    explicit operator bool() const noexcept { return m_held; }
    // Ends this hold now; nothing for an empty or already ended one.
    void Release() noexcept;

private:
    bool m_held = false;
};

} // namespace Scrivlet
