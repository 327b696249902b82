#pragma once

#include "tovalin/input/ITextInputMethodBackend.h"

#include <cstdint>
#include <functional>

namespace Tovalin::Platform::Win32 {

class Win32ImeContext;

// The input method of one Win32 window for the framework's text input
// method manager: attaches the focused client by its session and forwards
// committed text and compositions of the window's IME context to it. The
// context belongs to the window backend and outlives this object.
class Win32TextInputMethodBackend final : public ITextInputMethodBackend {
public:
    explicit Win32TextInputMethodBackend(Win32ImeContext& context) noexcept : m_context(&context) {}
    ~Win32TextInputMethodBackend() override;

    std::uint16_t GetCapabilities() const override;
    void SetChangedHandler(std::function<void()> handler) override;
    void SetTextInputHandler(std::function<void(const PlatformTextInputEvent&)> handler) override;
    void SetCompositionHandler(std::function<void(const PlatformTextCompositionEvent&)> handler) override;
    void SetTransactionHandler(std::function<void(const PlatformTextInputTransaction&)> handler) override;
    void SetCandidateHandler(std::function<void(const TextCandidateEvent&)> handler) override;
    void SetReconversionRequestHandler(std::function<bool(TextInputSessionId)> handler) override;
    void SetDeleteSurroundingTextHandler(
        std::function<bool(TextInputSessionId, std::int32_t, std::int32_t)> handler) override;
    void SetCaretRect(const Rect& rect) override;
    std::uint32_t GetInitialSessionValue() const override;
    void Activate(TextInputSessionId session) override;
    void Deactivate(TextInputSessionId session) override;
    void SetClient(TextInputClient* client) override;
    void SetSessionValue(std::uint32_t value) override;
    void SetInputType(TextInputType type) override;
    void SetInputOptions(const TextInputOptions& options) override;
    void SetInputState(std::uint32_t flags) override;
    void SetSurroundingText(const TextInputSurroundingText& surrounding) override;
    void SetSelection(std::uint32_t start, std::uint32_t end) override;
    void CompleteComposition() override;
    void CancelComposition() override;

    TextInputSessionId GetAttachedSession() const noexcept { return m_session; }

private:
    Win32ImeContext* m_context;
    TextInputSessionId m_session = 0;
    std::function<void(const PlatformTextInputEvent&)> m_textHandler;
    std::function<void(const PlatformTextCompositionEvent&)> m_compositionHandler;
    std::function<bool(TextInputSessionId)> m_reconversionHandler;
};

} // namespace Tovalin::Platform::Win32
