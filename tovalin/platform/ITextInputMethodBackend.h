#pragma once

#include "tovalin/input/RawInputRecords.h"

#include <cstdint>
#include <functional>

namespace Tovalin {

// The platform's input method for one window: committed text, compositions
// and candidate lists. Handler setters take the function by move; an empty
// function removes the handler.
class ITextInputMethodBackend {
public:
    virtual ~ITextInputMethodBackend() = default;

    virtual std::uint16_t GetCapabilities() const = 0;
    // The input configuration (devices or method) changed.
    virtual void SetChangedHandler(std::function<void()> handler) = 0;
    virtual void SetTextInputHandler(std::function<void(const PlatformTextInputEvent&)> handler) = 0;
    virtual void SetCompositionHandler(std::function<void(const PlatformTextCompositionEvent&)> handler) = 0;
    virtual void SetTransactionHandler(std::function<void(const PlatformTextInputTransaction&)> handler) = 0;
    virtual void SetCandidateHandler(std::function<void(const TextCandidateEvent&)> handler) = 0;
};

} // namespace Tovalin
