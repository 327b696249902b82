/*
 * Links the IME context of a window to the text input session attached at the moment. Activate
 * records the session id and turns the IME on; text, compositions and reconversion requests from
 * the context then reach the installed handlers with that id, and while the id is 0 they are
 * dropped. In the other direction, caret, selection, input type, options and similar state go
 * straight to the context, whether or not a session is attached. The lambdas handed to the context
 * capture this object and read the session and handler when an event arrives, so a later Activate
 * needs no new registration.
 */
#include "tovalin/win32/Win32TextInputMethodBackend.h"

#include "tovalin/win32/Win32ImeContext.h"

#include <utility>

namespace Tovalin::Platform::Win32 {

namespace {

// Text input, composition, reconversion, input type and input options.
constexpr std::uint16_t Win32TextInputCapabilities = 0xC53;

} // namespace

Win32TextInputMethodBackend::~Win32TextInputMethodBackend()
{
    m_reconversionHandler = nullptr;
    m_compositionHandler = nullptr;
    m_textHandler = nullptr;
}

std::uint16_t Win32TextInputMethodBackend::GetCapabilities() const
{
    return Win32TextInputCapabilities;
}

void Win32TextInputMethodBackend::SetChangedHandler(std::function<void()> handler)
{
    // The input configuration of a window never changes here.
    handler = nullptr;
}

void Win32TextInputMethodBackend::SetTextInputHandler(std::function<void(const PlatformTextInputEvent&)> handler)
{
    m_textHandler = nullptr;
    m_textHandler = std::move(handler);
    // An empty handler also takes the forwarding lambda out of the context: the lambda calls its
    // copy without a check, and calling an empty std::function throws.
    if (!m_textHandler) {
        m_context->SetTextHandler(nullptr);
        return;
    }
    m_context->SetTextHandler([this](const PlatformTextInputEvent& input) {
        if (m_session == 0)
            return;
        // The incoming event is const, so a copy is stamped with the fixed device id 1 and the
        // current session.
        PlatformTextInputEvent event = input;
        event.header.deviceHandle = reinterpret_cast<InputDeviceHandle>(std::uintptr_t { 1 });
        event.header.deviceId = 1;
        event.sessionId = m_session;
        // The call goes through a local copy, so the callable stays alive even if it installs
        // another handler while it runs.
        auto handler = m_textHandler;
        handler(event);
    });
}

void Win32TextInputMethodBackend::SetCompositionHandler(
    std::function<void(const PlatformTextCompositionEvent&)> handler)
{
    m_compositionHandler = nullptr;
    m_compositionHandler = std::move(handler);
    // Same contract as for text: an empty handler uninstalls the lambda, which does no check of
    // its own.
    if (!m_compositionHandler) {
        m_context->SetCompositionHandler(nullptr);
        return;
    }
    m_context->SetCompositionHandler([this](const PlatformTextCompositionEvent& input) {
        if (m_session == 0)
            return;
        PlatformTextCompositionEvent event = input;
        event.header.deviceHandle = reinterpret_cast<InputDeviceHandle>(std::uintptr_t { 1 });
        event.header.deviceId = 1;
        event.sessionId = m_session;
        // Copied for the same reason as the text handler: a composition callback may replace the
        // member it was called from.
        auto handler = m_compositionHandler;
        handler(event);
    });
}

void Win32TextInputMethodBackend::SetTransactionHandler(std::function<void(const PlatformTextInputTransaction&)> handler)
{
    // This backend raises no text-input transactions.
    handler = nullptr;
}

void Win32TextInputMethodBackend::SetCandidateHandler(std::function<void(const TextCandidateEvent&)> handler)
{
    // Candidate lists are the IME's own windows here.
    handler = nullptr;
}

void Win32TextInputMethodBackend::SetReconversionRequestHandler(std::function<bool(TextInputSessionId)> handler)
{
    m_reconversionHandler = nullptr;
    m_reconversionHandler = std::move(handler);
    // Installed even when the handler is empty, unlike the text and composition lambdas, so the
    // emptiness check sits inside and answers false.
    m_context->SetReconversionRequestHandler([this]() -> bool {
        // The manager clears its handler when it lets the backend go.
        if (m_session == 0 || !m_reconversionHandler)
            return false;
        auto handler = m_reconversionHandler;
        return handler(m_session);
    });
}

void Win32TextInputMethodBackend::SetDeleteSurroundingTextHandler(
    std::function<bool(TextInputSessionId, std::int32_t, std::int32_t)> handler)
{
    // IMM32 never asks to delete around the caret.
    handler = nullptr;
}

void Win32TextInputMethodBackend::SetCaretRect(const Rect& rect)
{
    m_context->SetCaretRect(rect);
}

std::uint32_t Win32TextInputMethodBackend::GetInitialSessionValue() const
{
    return 1;
}

void Win32TextInputMethodBackend::Activate(TextInputSessionId session)
{
    // Zero stands for no session, so it cannot be used here to detach; Deactivate does that.
    if (session == 0)
        return;
    // Stored before the IME is enabled, so an event raised while enabling already carries the new
    // session.
    m_session = session;
    m_context->SetImeEnabled(true);
}

void Win32TextInputMethodBackend::Deactivate(TextInputSessionId session)
{
    // A late call for a replaced session is ignored: after Activate(3) and Activate(4),
    // Deactivate(3) leaves session 4 attached and the IME on.
    if (session != m_session || session == 0)
        return;
    // Cleared first, so anything the context reports while the IME is being disabled is dropped.
    m_session = 0;
    m_context->SetImeEnabled(false);
}

void Win32TextInputMethodBackend::SetClient(TextInputClient* /*client*/)
{
    // IMM32 reaches the client only through the session's events.
}

void Win32TextInputMethodBackend::SetSessionValue(std::uint32_t value)
{
    m_context->SetSessionValue(value);
}

void Win32TextInputMethodBackend::SetInputType(TextInputType type)
{
    m_context->SetInputType(static_cast<std::uint32_t>(type));
}

void Win32TextInputMethodBackend::SetInputOptions(const TextInputOptions& options)
{
    m_context->SetInputOptions(options);
}

void Win32TextInputMethodBackend::SetInputState(std::uint32_t flags)
{
    m_context->SetInputState(flags);
}

void Win32TextInputMethodBackend::SetSurroundingText(const TextInputSurroundingText& surrounding)
{
    m_context->SetSurroundingText(surrounding);
}

void Win32TextInputMethodBackend::SetSelection(std::uint32_t start, std::uint32_t end)
{
    m_context->SetSelection(start, end);
}

void Win32TextInputMethodBackend::CompleteComposition()
{
    m_context->CompleteComposition();
}

void Win32TextInputMethodBackend::CancelComposition()
{
    m_context->CancelComposition();
}

} // namespace Tovalin::Platform::Win32
