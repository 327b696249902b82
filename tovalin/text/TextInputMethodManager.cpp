/*
 * Connects the focused text client of a window to the platform input method backend. Changes of
 * client, backend or window activity raise a shared change stamp, tear down the old state, push
 * the new client's configuration, caret and text, and open a session once backend, client and
 * active window are all present. Afterwards the client's signals trigger single pushes, while
 * commits, compositions and delete requests from the input method travel the other way, converted
 * from the backend's offset unit to the client's. Calls to client or backend can re-enter the
 * manager, so the code compares stamp or pointers after them and gives way to the newer change.
 */
#include "tovalin/input/TextInputMethodManager.h"

#include "tovalin/input/RawInputRecords.h"
#include "tovalin/input/ITextInputMethodBackend.h"
#include "tovalin/tree/IVisualRoot.h"
#include "tovalin/input/VisualTree.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/text/ITextInputHost.h"
#include "tovalin/text/TextEditingHelpers.h"
#include "tovalin/text/TextInputClient.h"
#include "tovalin/tree/Visual.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <string_view>
#include <utility>

namespace Tovalin {

namespace {

// Typed as 64-bit so that sums of document offsets can be compared with it before they are
// narrowed.
constexpr std::int64_t ManagerInt32Max = std::numeric_limits<std::int32_t>::max();

// Saturates instead of wrapping: 3000000000 becomes 2147483647.
std::int32_t ManagerClampToInt32(std::int64_t value) noexcept
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(), ManagerInt32Max));
}

// Negative input becomes 0, so a bad offset cannot turn into a huge unsigned one.
std::uint32_t ManagerClampToUInt32(std::int64_t value) noexcept
{
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, std::numeric_limits<std::uint32_t>::max()));
}

// One shared bit is enough; a combined flag does not need to be present in full.
bool ManagerHasCapability(std::uint32_t capabilities, TextInputCapabilities flag) noexcept
{
    return (capabilities & static_cast<std::uint32_t>(flag)) != 0;
}

// Gets the length by converting the offset of the text's end. For "é", 2 bytes in UTF-8, the end
// offset 2 becomes 1 in code points.
std::int32_t ManagerTextLengthIn(std::string_view text, TextOffsetUnit unit) noexcept
{
    const auto bytes = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), ManagerInt32Max));
    return ConvertTextOffset(text, TextOffset { bytes, TextOffsetUnit::Utf8Bytes }, unit).value;
}

// For noexcept paths and for cleanup after a failure, where a second exception must not end the
// program or hide the first one.
template <class Call>
void ManagerRunIgnoringFailure(Call&& call) noexcept
{
    try {
        std::forward<Call>(call)();
    } catch (...) {
    }
}

} // namespace

// The steps the public operations share. Every step that calls out to the
// client or the backend may re-enter the manager; callers compare the change
// stamp (and the client or backend) afterwards.
class TextInputMethodManager::Operations {
public:
    using Manager = TextInputMethodManager;

    // The backend's initial session value doubles as the unit of its text offsets. A value above
    // the last known unit, or having no backend, means UTF-8 bytes.
    static TextOffsetUnit BackendUnit(const Manager& manager)
    {
        if (manager.m_backend == nullptr)
            return TextOffsetUnit::Utf8Bytes;
        const std::uint32_t unit = manager.m_backend->GetInitialSessionValue();
        return unit <= static_cast<std::uint32_t>(TextOffsetUnit::CodePoints) ? static_cast<TextOffsetUnit>(unit)
                                                                              : TextOffsetUnit::Utf8Bytes;
    }

    static std::uint32_t BackendCapabilities(const ITextInputMethodBackend& backend)
    {
        return backend.GetCapabilities();
    }

    // The backend's capabilities less what the client does not support; the
    // flags from bit 16 up pass unchanged.
    static std::uint32_t EffectiveCapabilities(const ITextInputMethodBackend& backend, const TextInputClient& client)
    {
        // Plain text input stays in the mask whatever the client supports; the other low flags
        // have to be earned below.
        std::uint32_t mask = static_cast<std::uint32_t>(TextInputCapabilities::TextInput);
        if (client.SupportsComposition())
            mask |= static_cast<std::uint32_t>(TextInputCapabilities::Composition | TextInputCapabilities::CompositionExtras);
        if (client.SupportsSurroundingText())
            mask |= static_cast<std::uint32_t>(TextInputCapabilities::SurroundingText
                | TextInputCapabilities::DeleteSurroundingText | TextInputCapabilities::Reconversion);
        const std::uint32_t capabilities = BackendCapabilities(backend);
        // The upper half is copied as it is and the lower half is cut down to the mask. A client
        // without composition support therefore loses both composition flags, even when the
        // backend has them.
        return (capabilities & 0xFFFF0000u) | (capabilities & mask);
    }

    // Needs a focused client. The offset is a position in the document, so the client, which knows
    // the whole text, does the conversion. That calls out to the client, hence callers check
    // m_client again before using the result.
    static std::int32_t ToClientUnit(const Manager& manager, std::int64_t backendOffset)
    {
        const TextOffsetUnit from = BackendUnit(manager);
        const TextOffsetUnit to = manager.m_client->GetOffsetUnit();
        const std::int32_t value = ManagerClampToInt32(backendOffset);
        if (from == to)
            return value;
        return manager.m_client->ConvertOffset(TextOffset { value, from }, to).value;
    }

    // Two kinds of offset are converted in two ways. The snapshot's start is a document position
    // and goes through the client; the selection is relative to the snapshot's text and is
    // converted against that text alone. With the text "éa", a selection start of 2 bytes becomes
    // 1 code point, wherever the snapshot lies in the document.
    static TextInputSnapshot SnapshotInBackendUnit(const Manager& manager)
    {
        TextInputClient& client = *manager.m_client;
        TextInputSnapshot snapshot = client.GetSurroundingTextSnapshot();
        const TextOffsetUnit from = client.GetOffsetUnit();
        const TextOffsetUnit to = BackendUnit(manager);
        if (from == to)
            return snapshot;
        const TextOffset offset = client.ConvertOffset(TextOffset { ManagerClampToInt32(snapshot.offset), from }, to);
        const TextOffsetRange selection = ConvertTextRange(snapshot.text,
            TextOffsetRange { ManagerClampToInt32(snapshot.selectionStart), ManagerClampToInt32(snapshot.selectionEnd), from },
            to);
        snapshot.offset = ManagerClampToUInt32(offset.value);
        snapshot.selectionStart = ManagerClampToUInt32(selection.start);
        snapshot.selectionEnd = ManagerClampToUInt32(selection.end);
        return snapshot;
    }

    // Runs the steps of one push while the backend and client it started
    // with are still the current ones.
    class PushScope {
    public:
        // Remembers backend, client and stamp as they are when the push starts.
        explicit PushScope(Manager& manager)
            : m_manager(manager)
            , m_backend(manager.m_backend)
            , m_client(manager.m_client)
            , m_stamp(manager.m_changeStamp)
        {
        }

        // The pointers alone would miss a client or backend that was swapped out and back during a
        // call; the stamp has moved on by then. A missing backend or client also counts as not
        // current, which lets callers use this as their null check.
        bool IsCurrent() const
        {
            return m_backend != nullptr && m_client != nullptr && m_manager.m_backend == m_backend
                && m_manager.m_client == m_client && m_manager.m_changeStamp == m_stamp;
        }

        // Both accessors dereference without a test, so IsCurrent must have returned true first.
        ITextInputMethodBackend& Backend() const { return *m_backend; }
        TextInputClient& Client() const { return *m_client; }

    private:
        Manager& m_manager;
        ITextInputMethodBackend* m_backend;
        TextInputClient* m_client;
        std::uint64_t m_stamp;
    };

    // Each setter may re-enter the manager, so currency is tested again before the next one. Once
    // another change has taken over, the remaining steps are dropped, because they would overwrite
    // what that change has pushed.
    static void PushInputConfiguration(Manager& manager)
    {
        const PushScope push(manager);
        if (!push.IsCurrent())
            return;
        ITextInputMethodBackend& backend = push.Backend();
        // The optional setters are chosen by the backend's own capabilities, not the reduced set:
        // the question here is what the backend can receive, not what the client supports.
        const std::uint32_t capabilities = BackendCapabilities(backend);
        backend.SetInputState(EffectiveCapabilities(backend, push.Client()));
        if (push.IsCurrent() && ManagerHasCapability(capabilities, TextInputCapabilities::ClientObject))
            backend.SetClient(&push.Client());
        // Hands the backend its own offset unit, the same value BackendUnit reads; EndSession had
        // set it to UTF-8 bytes.
        if (push.IsCurrent())
            backend.SetSessionValue(backend.GetInitialSessionValue());
        if (push.IsCurrent() && ManagerHasCapability(capabilities, TextInputCapabilities::InputType))
            backend.SetInputType(push.Client().GetInputType());
        if (push.IsCurrent() && ManagerHasCapability(capabilities, TextInputCapabilities::InputOptions))
            backend.SetInputOptions(push.Client().GetInputOptions());
    }

    static void PushCaretBounds(Manager& manager)
    {
        const PushScope push(manager);
        if (!push.IsCurrent())
            return;
        // Reading the bounds runs client code, so the result is sent only if the scope is still
        // current afterwards.
        const Rect caret = push.Client().GetCaretBounds();
        if (push.IsCurrent())
            push.Backend().SetCaretRect(caret);
    }

    static bool OffersSurroundingText(const PushScope& push)
    {
        return ManagerHasCapability(EffectiveCapabilities(push.Backend(), push.Client()), TextInputCapabilities::SurroundingText);
    }

    static void PushSurroundingText(Manager& manager)
    {
        const PushScope push(manager);
        if (!push.IsCurrent())
            return;
        // When surrounding text is not offered, an empty snapshot is still sent, so that the
        // backend does not keep text pushed earlier.
        const TextInputSnapshot snapshot = OffersSurroundingText(push) ? SnapshotInBackendUnit(manager) : TextInputSnapshot {};
        if (push.IsCurrent())
            push.Backend().SetSurroundingText(snapshot);
    }

    // Sends the selection relative to the surrounding text, in the backend's unit. It is taken
    // from a fresh snapshot, and is 0, 0 when surrounding text is not offered.
    static void PushSelection(Manager& manager)
    {
        const PushScope push(manager);
        if (!push.IsCurrent())
            return;
        const TextInputSnapshot snapshot = OffersSurroundingText(push) ? SnapshotInBackendUnit(manager) : TextInputSnapshot {};
        if (push.IsCurrent())
            push.Backend().SetSelection(snapshot.selectionStart, snapshot.selectionEnd);
    }

    // Each step opens its own PushScope, so a step that follows a re-entrant change works with the
    // then current client and backend. The selection needs no step of its own, since the
    // surrounding text snapshot carries it.
    static void PushClientState(Manager& manager)
    {
        PushInputConfiguration(manager);
        PushCaretBounds(manager);
        PushSurroundingText(manager);
    }

    // Does nothing unless backend, client and active window are all present and no session is
    // open, so a nested call that already opened one is not doubled.
    static void BeginSession(Manager& manager)
    {
        if (manager.m_backend == nullptr || manager.m_client == nullptr || !manager.m_windowActive
            || manager.m_sessionId != 0)
            return;
        // The id wraps to 1, not 0, because 0 stands for "no session" and the backend handlers
        // refuse it.
        manager.m_lastSessionId = manager.m_lastSessionId == std::numeric_limits<std::uint64_t>::max()
            ? 1
            : manager.m_lastSessionId + 1;
        const TextInputSessionId session = manager.m_lastSessionId;
        // Stored before Activate so that requests the backend makes from inside that call already
        // match the current session.
        manager.m_sessionId = session;
        try {
            manager.m_backend->Activate(session);
        } catch (...) {
            // A re-entrant call may have closed this session and opened another during Activate;
            // that newer id must survive the failure.
            if (manager.m_sessionId == session)
                manager.m_sessionId = 0;
            throw;
        }
    }

    // Resets every piece of the backend's input state; all steps run and
    // the first failure is rethrown after them.
    static void EndSession(Manager& manager)
    {
        // Held in a local so that all the resets reach the same backend, even if one of them makes
        // the manager change its own.
        ITextInputMethodBackend* backend = manager.m_backend;
        if (backend == nullptr)
            return;
        std::exception_ptr failure;
        Internal::CollectFirstException(failure, [&] { backend->SetClient(nullptr); });
        // The resets around this block run without a session too, because a client's state is
        // pushed to the backend even while the window is inactive.
        if (manager.m_sessionId != 0) {
            const TextInputSessionId session = manager.m_sessionId;
            // Cleared before Deactivate, so requests arriving during that call are refused and a
            // nested EndSession does not deactivate the same session twice.
            manager.m_sessionId = 0;
            Internal::CollectFirstException(failure, [&] { backend->Deactivate(session); });
        }
        Internal::CollectFirstException(
            failure, [&] { backend->SetSessionValue(static_cast<std::uint32_t>(TextOffsetUnit::Utf8Bytes)); });
        Internal::CollectFirstException(failure, [&] { backend->SetInputType(TextInputType::Text); });
        Internal::CollectFirstException(failure, [&] { backend->SetInputOptions(TextInputOptions {}); });
        Internal::CollectFirstException(failure, [&] { backend->SetInputState(0); });
        Internal::CollectFirstException(failure, [&] { backend->SetSurroundingText(TextInputSurroundingText {}); });
        Internal::CollectFirstException(failure, [&] { backend->SetSelection(0, 0); });
        Internal::RethrowIfFailed(failure);
    }

    static void SubscribeClient(Manager& manager, TextInputClient& client)
    {
        // Wraps a reaction so that it runs only if the sender is still the focused client. The
        // manager is captured by reference, which is why its destructor has to drop these
        // subscriptions.
        const auto react = [&manager](auto reaction) {
            return [&manager, reaction](TextInputClient& sender) {
                if (&sender == manager.m_client)
                    reaction(manager);
            };
        };
        // A changed text visual has a different chain of ancestors, so the watch is rebuilt before
        // the caret is pushed.
        manager.m_clientSubscriptions = {
            client.SubscribeTextVisualChanged(react([](Manager& m) {
                RebuildAncestorWatch(m);
                PushCaretBounds(m);
            })),
            client.SubscribeInputConfigurationChanged(react(&PushInputConfiguration)),
            client.SubscribeCaretBoundsChanged(react(&PushCaretBounds)),
            client.SubscribeSelectionChanged(react(&PushSelection)),
            client.SubscribeSurroundingTextChanged(react(&PushSurroundingText)),
            client.SubscribeCompositionFinishRequested(react(&FinishComposition)),
        };
    }

    // The backend completes first, as it may still commit text into the client. That call can also
    // move the focus, so the client is told to finish only if it is still the focused one.
    static void FinishComposition(Manager& manager)
    {
        TextInputClient* client = manager.m_client;
        if (manager.m_backend != nullptr)
            manager.m_backend->CompleteComposition();
        if (client != nullptr && manager.m_client == client)
            client->FinishComposition();
    }

    // Compares the addresses of the property objects, which identify the properties.
    static bool IsCaretGeometryProperty(const PropertyBase* property)
    {
        return property == &Visual::LocalBoundsProperty() || property == &Visual::LayoutBoundsInParentProperty()
            || property == &Visual::RenderTransformProperty() || property == &Visual::RenderTransformOriginProperty();
    }

    // The caret moves on screen when the text visual or any ancestor moves,
    // resizes or transforms, without the client noticing.
    static void RebuildAncestorWatch(Manager& manager)
    {
        // The old watches go first, so without a client or text visual none are left.
        manager.m_ancestorWatch.clear();
        if (manager.m_client == nullptr)
            return;
        // Subscribes to the text visual itself and then to each visual parent up to the top of the
        // chain.
        for (Visual* visual = manager.m_client->GetTextVisual(); visual != nullptr; visual = visual->GetVisualParent()) {
            manager.m_ancestorWatch.push_back(visual->SubscribePropertyChanged(
                [&manager](const PropertyChangedEventArgs& change) {
                    if (IsCaretGeometryProperty(change.property) && manager.m_client != nullptr
                        && manager.m_backend != nullptr)
                        PushCaretBounds(manager);
                }));
        }
    }

    // After this, neither the client's signals nor its visuals reach the manager.
    static void DisconnectClient(Manager& manager) noexcept
    {
        for (Subscription& subscription : manager.m_clientSubscriptions)
            subscription.Reset();
        manager.m_ancestorWatch.clear();
    }

    // Leaves the client alone if it is attached to another manager, whose pointer and detach hook
    // must stay in place.
    static void ReleaseClientPointers(Manager& manager, TextInputClient& client) noexcept
    {
        if (client.m_attachedManager == &manager)
            client.SetAttachedManager(nullptr, nullptr);
    }

    // The detach hook written into the focused client: its destructor runs
    // it, so failures of the backend cannot leave it.
    static void OnClientDestroyed(Manager& manager, TextInputClient& client) noexcept
    {
        // A client that is no longer focused has no part in the backend's state; only its link to
        // this manager is removed.
        if (manager.m_client != &client) {
            ReleaseClientPointers(manager, client);
            return;
        }
        DisconnectClient(manager);
        // Cleared before any backend call, so that re-entry from the backend cannot reach a client
        // whose derived part is already destroyed. For the same reason no virtual method of the
        // client is called here.
        manager.m_client = nullptr;
        ReleaseClientPointers(manager, client);
        if (ITextInputMethodBackend* backend = manager.m_backend) {
            ManagerRunIgnoringFailure([&] { backend->SetClient(nullptr); });
            ManagerRunIgnoringFailure([&] { EndSession(manager); });
            ManagerRunIgnoringFailure([&] {
                // Read again instead of using the local, since EndSession may have led to another
                // backend being set.
                if (manager.m_backend != nullptr)
                    manager.m_backend->CancelComposition();
            });
        }
    }

    static void InstallBackendHandlers(Manager& manager, ITextInputMethodBackend& backend)
    {
        // The handlers share ownership of the target, not of the manager. The manager's destructor
        // empties the target's pointer, so a handler the backend still holds then returns false
        // instead of touching a dead manager.
        std::shared_ptr<CallbackTarget> target = manager.m_callbackTarget;
        ITextInputMethodBackend* given = &backend;
        backend.SetReconversionRequestHandler([target, given](TextInputSessionId session) -> bool {
            Manager* current = target->manager;
            // The order of the tests matters: the captured backend is dereferenced for its
            // capabilities only after it has proved to be the current one. A session of 0 is
            // refused explicitly, as it would otherwise match a manager without a session.
            if (current == nullptr || current->m_backend != given || session == 0 || session != current->m_sessionId
                || current->m_client == nullptr
                || !ManagerHasCapability(BackendCapabilities(*given), TextInputCapabilities::Reconversion))
                return false;
            return current->m_client->SelectReconversionRange();
        });
        backend.SetDeleteSurroundingTextHandler(
            [target, given](TextInputSessionId session, std::int32_t offset, std::int32_t length) -> bool {
                Manager* current = target->manager;
                if (current == nullptr || current->m_backend != given || session == 0
                    || session != current->m_sessionId)
                    return false;
                // The capability and range checks are left to this method.
                return current->DeleteSurroundingText(offset, length);
            });
    }

    // Tries to clear the second handler even if clearing the first one throws, and keeps the first
    // failure for the caller.
    static void ClearBackendHandlers(ITextInputMethodBackend& backend, std::exception_ptr& failure)
    {
        Internal::CollectFirstException(failure, [&] { backend.SetReconversionRequestHandler({}); });
        Internal::CollectFirstException(failure, [&] { backend.SetDeleteSurroundingTextHandler({}); });
    }

    // Undoes a failed attachment of the client; the caller rethrows.
    static void DropClientAfterFailure(Manager& manager, TextInputClient& client) noexcept
    {
        // Backend failures during this cleanup are swallowed, so the exception that caused it is
        // the one the caller rethrows.
        if (manager.m_client == &client) {
            DisconnectClient(manager);
            manager.m_client = nullptr;
        }
        ReleaseClientPointers(manager, client);
        ManagerRunIgnoringFailure([&] { EndSession(manager); });
        ManagerRunIgnoringFailure([&] {
            if (manager.m_backend != nullptr)
                manager.m_backend->CancelComposition();
        });
    }

    // Ends the session while the old client is still set, then detaches it. If ending the session
    // led to a newer change, the rest is left to that change.
    static void ReleaseOldClient(Manager& manager, TextInputClient& old, std::uint64_t stamp)
    {
        std::exception_ptr failure;
        Internal::CollectFirstException(failure, [&] { EndSession(manager); });
        if (manager.m_changeStamp != stamp) {
            Internal::RethrowIfFailed(failure);
            return;
        }
        manager.m_client = nullptr;
        ReleaseClientPointers(manager, old);
        DisconnectClient(manager);
        // Called after the client is disconnected, so the signals it raises while dropping its
        // composition no longer cause pushes.
        Internal::CollectFirstException(failure, [&] { old.CancelComposition(); });
        // The old client is already gone at this point and the exception stops SetFocusedClient,
        // so a failure leaves no client focused.
        if (failure) {
            ManagerRunIgnoringFailure([&] {
                if (manager.m_backend != nullptr)
                    manager.m_backend->CancelComposition();
            });
            std::rethrow_exception(failure);
        }
    }
};

TextInputMethodManager::TextInputMethodManager()
    : m_callbackTarget(std::make_shared<CallbackTarget>(CallbackTarget { this }))
{
}

TextInputMethodManager::~TextInputMethodManager()
{
    // Done first, so that requests the backend makes during the teardown are refused.
    m_callbackTarget->manager = nullptr;
    // A destructor cannot report them; the backend and client are reset as
    // far as they let themselves be.
    ManagerRunIgnoringFailure([&] { SetFocusedClient(nullptr); });
    ManagerRunIgnoringFailure([&] { SetBackend(nullptr); });
    // Covers the case where SetFocusedClient returned early because of a re-entrant change and
    // left subscriptions that capture this manager.
    Operations::DisconnectClient(*this);
}

void TextInputMethodManager::SetFocusedClient(TextInputClient* client)
{
    if (client == m_client)
        return;
    // Any nested change of client, backend or window activity raises the stamp again. A difference
    // after an outside call therefore means a newer request has won, and this one must stop.
    const std::uint64_t stamp = ++m_changeStamp;
    if (TextInputClient* old = m_client) {
        Operations::ReleaseOldClient(*this, *old, stamp);
        if (m_changeStamp != stamp)
            return;
    }
    // A client is attached to one manager at a time. The other manager lets go first, ending its
    // session and cancelling the client's composition, and that can also lead back here.
    if (client != nullptr && client->m_attachedManager != nullptr && client->m_attachedManager != this) {
        client->m_attachedManager->SetFocusedClient(nullptr);
        if (m_changeStamp != stamp)
            return;
    }
    m_client = client;
    if (client == nullptr) {
        if (m_backend != nullptr)
            m_backend->CancelComposition();
        return;
    }
    try {
        // Attached before anything is pushed, so that a client destroyed during the steps below is
        // taken out of the manager by the hook.
        client->SetAttachedManager(this, &Operations::OnClientDestroyed);
        Operations::SubscribeClient(*this, *client);
        Operations::RebuildAncestorWatch(*this);
        // The backend learns the client even while the window is inactive.
        if (m_backend != nullptr)
            Operations::PushClientState(*this);
        // In an inactive window the work ends here with the state pushed but no session;
        // SetWindowActive opens one later.
        if (m_changeStamp != stamp || m_client != client || m_backend == nullptr || !m_windowActive)
            return;
        Operations::BeginSession(*this);
        if (m_changeStamp != stamp || m_client != client)
            return;
        // Sends the caret again now that the session is open, as the first push came before
        // Activate.
        Operations::PushCaretBounds(*this);
    } catch (...) {
        Operations::DropClientAfterFailure(*this, *client);
        throw;
    }
}

void TextInputMethodManager::SetBackend(ITextInputMethodBackend* backend)
{
    if (backend == m_backend)
        return;
    const std::uint64_t stamp = ++m_changeStamp;
    if (ITextInputMethodBackend* old = m_backend) {
        std::exception_ptr failure;
        // Handlers are removed before the session ends, so the old backend cannot send requests in
        // the middle of its own teardown.
        Operations::ClearBackendHandlers(*old, failure);
        Internal::CollectFirstException(failure, [&] { Operations::EndSession(*this); });
        if (m_changeStamp != stamp) {
            Internal::RethrowIfFailed(failure);
            return;
        }
        m_backend = nullptr;
        // If the old backend failed, the exception leaves the manager without a backend and the
        // new one is not installed.
        Internal::RethrowIfFailed(failure);
    }
    m_backend = backend;
    if (backend == nullptr)
        return;
    try {
        Operations::InstallBackendHandlers(*this, *backend);
        // Without a client or an active window only the handlers are installed; SetFocusedClient
        // or SetWindowActive pushes the state when the missing part arrives.
        if (m_client == nullptr || !m_windowActive)
            return;
        Operations::PushClientState(*this);
        if (m_changeStamp != stamp || m_backend != backend)
            return;
        Operations::BeginSession(*this);
        if (m_changeStamp != stamp || m_backend != backend)
            return;
        Operations::PushCaretBounds(*this);
    } catch (...) {
        // Failures while undoing the setup are collected but not thrown, so the caller sees the
        // original one.
        std::exception_ptr ignored;
        Operations::ClearBackendHandlers(*backend, ignored);
        if (m_backend == backend) {
            ManagerRunIgnoringFailure([&] { Operations::EndSession(*this); });
            m_backend = nullptr;
        }
        throw;
    }
}

void TextInputMethodManager::SetWindowActive(bool active)
{
    if (active == m_windowActive)
        return;
    const std::uint64_t stamp = ++m_changeStamp;
    m_windowActive = active;
    if (!active) {
        std::exception_ptr failure;
        // The client drops its composition while the session is still open. It stays focused, so
        // reactivating the window can push its state again.
        if (m_client != nullptr)
            Internal::CollectFirstException(failure, [&] { m_client->CancelComposition(); });
        Internal::CollectFirstException(failure, [&] { Operations::EndSession(*this); });
        // Skipped if a newer change came in meanwhile, since the backend's composition may then
        // belong to that change.
        if (m_changeStamp == stamp && m_backend != nullptr)
            Internal::CollectFirstException(failure, [&] { m_backend->CancelComposition(); });
        Internal::RethrowIfFailed(failure);
        return;
    }
    // The new activity is already recorded, so setting the missing client or backend later opens
    // the session.
    if (m_backend == nullptr || m_client == nullptr)
        return;
    try {
        Operations::PushClientState(*this);
        if (m_changeStamp != stamp || !m_windowActive)
            return;
        Operations::BeginSession(*this);
        if (m_changeStamp != stamp || !m_windowActive)
            return;
        Operations::PushCaretBounds(*this);
    } catch (...) {
        // Put back to false so that a later SetWindowActive(true) is not dismissed as no change
        // and can try again.
        m_windowActive = false;
        ManagerRunIgnoringFailure([&] { Operations::EndSession(*this); });
        ManagerRunIgnoringFailure([&] {
            if (m_backend != nullptr)
                m_backend->CancelComposition();
        });
        throw;
    }
}

// Text from the input method enters the document only when it is text a
// document may hold; anything else inserts nothing.
void TextInputMethodManager::CommitText(const PlatformTextInputEvent& input)
{
    if (m_client == nullptr || !IsValidTextValue(input.text))
        return;
    if (!input.hasReplacementRange) {
        // Without a replacement range the client itself decides where the text goes.
        m_client->CommitText(input.text);
        return;
    }
    TextInputClient* client = m_client;
    const std::int32_t start = Operations::ToClientUnit(*this, input.replacementStart);
    const std::int32_t end = Operations::ToClientUnit(*this, input.replacementEnd);
    // The conversions above call out to client and backend. If the focus has moved, the range
    // belongs to another document and the text is dropped.
    if (m_client == client)
        client->ReplaceRange(start, end, input.text);
}

void TextInputMethodManager::ApplyComposition(const PlatformTextCompositionEvent& composition)
{
    if (m_client == nullptr || !m_client->SupportsComposition() || !IsValidTextValue(composition.text))
        return;
    TextInputClient& client = *m_client;
    const std::string& text = composition.text;
    if (text.empty()) {
        client.CancelComposition();
        return;
    }
    const std::int64_t cursor = composition.selectionStart;
    // A length below 1 gives a bare cursor. Start 2 with length 3 gives the range 2 to 5; start 2
    // with length 0 gives 2 to 2. The sum is made in 64 bits and clamped afterwards.
    const std::int64_t end = composition.selectionLength < 1 ? cursor : cursor + composition.selectionLength;
    TextOffsetRange range { ManagerClampToInt32(cursor), ManagerClampToInt32(end), Operations::BackendUnit(*this) };
    // The range is relative to the composition, so it is converted against that text and not
    // through the document. For "éa", code points 1 to 2 become bytes 2 to 3, giving cursor 2 and
    // length 1.
    range = ConvertTextRange(text, range, client.GetOffsetUnit());
    const std::int32_t length = ManagerClampToInt32(std::max<std::int64_t>(std::int64_t { range.end } - range.start, 0));
    // Nothing is selected within the composition, so no segment is needed.
    if (length < 1) {
        client.SetComposition(text, range.start);
        return;
    }
    constexpr std::int32_t TargetClauseKind = 2;
    client.SetCompositionWithSegments(text, range.start, { TextPreeditSegment { range.start, length, TargetClauseKind } });
}

// Offset and length are in the backend's unit, and the offset counts from the caret, negative
// meaning before it. Returns false when the request cannot be met in full; it is not trimmed to
// fit.
bool TextInputMethodManager::DeleteSurroundingText(std::int32_t offset, std::int32_t length)
{
    if (m_client == nullptr || m_backend == nullptr || length < 0
        || !ManagerHasCapability(Operations::BackendCapabilities(*m_backend), TextInputCapabilities::DeleteSurroundingText))
        return false;
    TextInputClient* client = m_client;
    const TextInputSnapshot snapshot = Operations::SnapshotInBackendUnit(*this);
    const std::int64_t textLength = ManagerTextLengthIn(snapshot.text, Operations::BackendUnit(*this));
    // The caret is taken to be the end of the selection.
    const std::int64_t caret = snapshot.selectionEnd;
    const std::int64_t origin = snapshot.offset;
    // With the caret at 5, offset -2 and length 2, the range is 3 to 5 within the snapshot; if the
    // snapshot starts at 100, that is 103 to 105 in the document. 64-bit sums keep extreme offsets
    // from overflowing.
    const std::int64_t start = caret + offset;
    const std::int64_t end = start + length;
    if (start < 0 || end < start || end > textLength)
        return false;
    // Document offsets the client cannot address are not deleted.
    if (origin + end > ManagerInt32Max || m_client != client)
        return false;
    const std::int32_t rangeStart = Operations::ToClientUnit(*this, origin + start);
    const std::int32_t rangeEnd = Operations::ToClientUnit(*this, origin + end);
    if (m_client != client)
        return false;
    // An empty replacement deletes the range. Only if the client refuses does the caret-based
    // deletion below get its turn.
    if (client->ReplaceRange(rangeStart, rangeEnd, {}))
        return true;
    // The fallback counts units before and after the caret, so it can express only a range that
    // contains or touches the caret.
    if (caret < start || caret > end || m_client != client)
        return false;
    const std::int64_t caretInClient = Operations::ToClientUnit(*this, origin + caret);
    if (m_client != client)
        return false;
    // In the example above the caret is at 105 in the document, which gives 2 units before it and
    // 0 after it.
    return client->DeleteSurroundingText(
        ManagerClampToInt32(caretInClient - rangeStart), ManagerClampToInt32(rangeEnd - caretInClient));
}

// Asks the outermost root, so a visual inside a nested root finds the host of the whole tree.
// Returns null for a null visual or when that root is not a text input host.
ITextInputHost* FindTextInputHost(const Visual* visual)
{
    if (visual == nullptr)
        return nullptr;
    IVisualRoot* root = VisualTree::GetOutermostRoot(visual->GetVisualRoot());
    return dynamic_cast<ITextInputHost*>(root);
}

} // namespace Tovalin
