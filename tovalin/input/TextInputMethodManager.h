#pragma once

#include "tovalin/input/TextInputEventArgs.h"
#include "tovalin/runtime/FlagEnumOperators.h"
#include "tovalin/runtime/Subscription.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Tovalin {

class ITextInputHost;
class ITextInputMethodBackend;
class TextInputClient;
class Visual;
struct PlatformTextCompositionEvent;
struct PlatformTextInputEvent;

// What an input method offers, reported by its backend; the manager passes
// on only what the focused client supports.
enum class TextInputCapabilities : std::uint32_t {
    None = 0,
    TextInput = 0x1,
    Composition = 0x2,
    CompositionExtras = 0x4,
    SurroundingText = 0x10,
    DeleteSurroundingText = 0x20,
    Reconversion = 0x40,
    InputType = 0x400,
    InputOptions = 0x800,
    ClientObject = 0x1000,
};

template <>
inline constexpr bool kEnableFlagOperators<TextInputCapabilities> = true;

// Connects the focused text control of one window with the window's
// platform input method: pushes the client's configuration, caret, surrounding
// text and selection to the backend, opens a fresh session for each
// attachment, and delivers the platform's compositions, commits and deletions
// to the client. A change of client, backend or activation made from inside
// one of its calls is detected by a change stamp and ends the outer call;
// nothing is queued.
class TextInputMethodManager {
public:
    // Shared with the backend's handlers, which outlive the manager's hold.
    struct CallbackTarget {
        TextInputMethodManager* manager = nullptr;
    };

    TextInputMethodManager();
    virtual ~TextInputMethodManager();
    TextInputMethodManager(const TextInputMethodManager&) = delete;
    TextInputMethodManager& operator=(const TextInputMethodManager&) = delete;

    void SetFocusedClient(TextInputClient* client);
    TextInputClient* GetFocusedClient() const noexcept { return m_client; }
    // The backend is not owned; null detaches the current one.
    void SetBackend(ITextInputMethodBackend* backend);
    ITextInputMethodBackend* GetBackend() const noexcept { return m_backend; }
    void SetWindowActive(bool active);
    bool IsWindowActive() const noexcept { return m_windowActive; }

    // The open input-method session; 0 when none, so every report is stale.
    virtual TextInputSessionId GetSessionId() const { return m_sessionId; }
    // Inserts committed text into the focused client, replacing the
    // report's range when it carries one.
    virtual void CommitText(const PlatformTextInputEvent& input);
    // Shows composition text as the focused client's preedit.
    virtual void ApplyComposition(const PlatformTextCompositionEvent& composition);
    // Deletes length units (backend unit) starting offset units from the
    // caret (negative reaches before it); false when the client cannot.
    virtual bool DeleteSurroundingText(std::int32_t offset, std::int32_t length);

private:
    class Operations;
    friend class Operations;

    ITextInputMethodBackend* m_backend = nullptr;
    TextInputClient* m_client = nullptr;
    TextInputSessionId m_sessionId = 0;
    std::uint64_t m_lastSessionId = 0;
    std::uint64_t m_changeStamp = 0;
    std::shared_ptr<CallbackTarget> m_callbackTarget;
    bool m_windowActive = true;
    std::array<Subscription, 6> m_clientSubscriptions;
    std::vector<Subscription> m_ancestorWatch;
};

// The text input host of the visual's window: its visual root followed out
// of popups to the outermost root. Null when detached or the root hosts no
// text input.
ITextInputHost* FindTextInputHost(const Visual* visual);

} // namespace Tovalin
