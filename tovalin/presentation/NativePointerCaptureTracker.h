#pragma once

#include "tovalin/platform/IWindowPointerCaptureBackendFeature.h"
#include "tovalin/runtime/InlineVector.h"

#include <cstdint>

namespace Tovalin {

// Several pointers may capture elements at once, but a platform window has
// one native capture: this keeps the pointers that want it, in request
// order, and makes the native capture follow the first of them. It also
// tells the capture-loss notices of the capture it set from stale ones.
// Dispatcher thread of the window only.
class NativePointerCaptureTracker {
public:
    // Records or drops one pointer's wish for native capture, then publishes.
    void RequestCapture(IWindowPointerCaptureBackendFeature& feature, const NativePointerCaptureKey& key, bool capture);
    // Brings the native capture in line with the first request.
    void Publish(IWindowPointerCaptureBackendFeature& feature);
    // True when the notice belongs to the published capture, which is then forgotten.
    bool OnCaptureLost(std::uint64_t token, const NativePointerCaptureKey& key);
    // Empties the request list and publishes that, releasing the native
    // capture, when anything is requested, published or waiting to be.
    void ReleaseAll(IWindowPointerCaptureBackendFeature& feature);

    bool HasWork() const noexcept { return !m_requests.empty() || m_captured || m_dirty || m_publishedToken != 0; }
    std::size_t GetRequestCount() const noexcept { return m_requests.size(); }
    std::uint64_t GetPublishedToken() const noexcept { return m_publishedToken; }
    const NativePointerCaptureKey& GetPublishedKey() const noexcept { return m_publishedKey; }
    bool IsCaptured() const noexcept { return m_captured; }
    // Restore point and test seam of the token source.
    void SetTokenCounter(std::uint64_t counter) noexcept { m_tokenCounter = counter; }

private:
    std::size_t FindRequest(const NativePointerCaptureKey& key) const noexcept;
    std::uint64_t AdvanceGeneration() noexcept;

    Internal::InlineVector<NativePointerCaptureKey, 4> m_requests;
    std::uint64_t m_publishedToken = 0;
    NativePointerCaptureKey m_publishedKey;
    std::uint64_t m_tokenCounter = 0;
    std::uint64_t m_generation = 0;
    bool m_captured = false;
    bool m_dirty = false;
};

} // namespace Tovalin
