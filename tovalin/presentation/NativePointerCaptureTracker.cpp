/*
 * Keeps an ordered list of capture wishes and calls the backend only when the published state no
 * longer fits that list. RequestCapture and ReleaseAll edit the list and then call Publish;
 * OnCaptureLost edits it without publishing and leaves m_dirty set, so the next Publish acts. A
 * generation number, advanced by each publication and each accepted loss, lets Publish notice that
 * the state changed during its own backend call.
 */
#include "tovalin/presentation/NativePointerCaptureTracker.h"

#include "tovalin/runtime/NextNonZeroCount.h"

namespace Tovalin {

std::size_t NativePointerCaptureTracker::FindRequest(const NativePointerCaptureKey& key) const noexcept
{
    for (std::size_t index = 0; index < m_requests.size(); ++index) {
        if (m_requests[index] == key)
            return index;
    }
    return m_requests.size();
}

std::uint64_t NativePointerCaptureTracker::AdvanceGeneration() noexcept
{
    m_generation = Internal::NextNonZeroCount(m_generation);
    return m_generation;
}

void NativePointerCaptureTracker::RequestCapture(
    IWindowPointerCaptureBackendFeature& feature, const NativePointerCaptureKey& key, bool capture)
{
    const std::size_t index = FindRequest(key);
    const bool present = index < m_requests.size();
    if (capture && !present)
        m_requests.push_back(key);
    if (!capture && present) {
        // Dropping the first of several requests changes who should hold the capture but not
        // whether one is wanted: with A and B queued, dropping A leaves both wanted and m_captured
        // true, so only m_dirty makes Publish capture for B.
        if (index == 0 && m_requests.size() > 1)
            m_dirty = true;
        m_requests.erase(m_requests.begin() + index);
    }
    Publish(feature);
}

void NativePointerCaptureTracker::Publish(IWindowPointerCaptureBackendFeature& feature)
{
    const bool wanted = !m_requests.empty();
    if (!m_dirty && m_captured == wanted)
        return;
    const std::uint64_t generation = AdvanceGeneration();
    try {
        if (wanted) {
            m_tokenCounter = Internal::NextNonZeroCount(m_tokenCounter);
            // Token and key are stored before the call, so a loss notice raised inside
            // CapturePointer already matches them.
            m_publishedToken = m_tokenCounter;
            m_publishedKey = m_requests[0];
            feature.CapturePointer({ m_publishedToken, m_publishedKey.deviceId, m_publishedKey.deviceHandle,
                m_publishedKey.pointerId, m_publishedKey.pointerType });
        } else {
            feature.ReleasePointerCapture(m_publishedToken);
        }
    } catch (...) {
        // A failed call stays pending for the next Publish, unless a nested change has already
        // replaced this publication.
        if (m_generation == generation)
            m_dirty = true;
        throw;
    }
    // A capture loss reported inside the call, or a nested publication, stands.
    if (m_generation != generation)
        return;
    m_captured = wanted;
    m_dirty = false;
    if (!wanted) {
        m_publishedToken = 0;
        m_publishedKey = {};
    }
}

bool NativePointerCaptureTracker::OnCaptureLost(std::uint64_t token, const NativePointerCaptureKey& key)
{
    if (token == 0 || token != m_publishedToken || !(key == m_publishedKey))
        return false;
    AdvanceGeneration();
    m_publishedToken = 0;
    m_publishedKey = {};
    m_captured = false;
    m_dirty = true;
    const std::size_t index = FindRequest(key);
    if (index < m_requests.size())
        m_requests.erase(m_requests.begin() + index);
    return true;
}

void NativePointerCaptureTracker::ReleaseAll(IWindowPointerCaptureBackendFeature& feature)
{
    if (!HasWork())
        return;
    m_requests.clear();
    Publish(feature);
}

} // namespace Tovalin
