#pragma once

#include "tovalin/platform/IPowerManager.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace Tovalin::Platform::Win32 {

namespace Internal {

// The live requests of a manager and of every token it issued; a token may
// outlive its manager and still gives its request back.
struct PowerRequestState {
    std::mutex lock;
    std::int32_t systemCount = 0; // live tokens of a kind other than 1
    std::int32_t displayCount = 0; // live tokens of kind 1
};

} // namespace Internal

// Keeps the computer awake (kind 1: the display on too) while any token of
// that kind lives, telling Windows the combined need on every change.
class Win32PowerManager final : public IPowerManager {
public:
    static constexpr std::int32_t DisplayRequiredKind = 1;

    Win32PowerManager();

    std::int32_t GetAvailability() override;
    PlatformValueResult<std::unique_ptr<IPowerInhibitionToken>> AcquireInhibition(std::int32_t kind) override;

private:
    std::shared_ptr<Internal::PowerRequestState> m_state;
};

// One request of a Win32PowerManager; destroying it ends the request.
class PowerInhibitionToken final : public IPowerInhibitionToken {
public:
    PowerInhibitionToken(std::shared_ptr<Internal::PowerRequestState> state, std::int32_t kind);
    ~PowerInhibitionToken() override;

    PowerInhibitionToken(const PowerInhibitionToken&) = delete;
    PowerInhibitionToken& operator=(const PowerInhibitionToken&) = delete;

private:
    std::shared_ptr<Internal::PowerRequestState> m_state;
    std::int32_t m_kind = 0;
};

} // namespace Tovalin::Platform::Win32
