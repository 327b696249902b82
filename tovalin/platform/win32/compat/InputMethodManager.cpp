#include "tovalin/platform/win32/compat/Imm.h"

#include "tovalin/platform/win32/compat/DesktopBridge.h"
#include "tovalin/platform/win32/compat/ImeTesting.h"
#include "tovalin/platform/win32/compat/InputMethodDelivery.h"
#include "tovalin/platform/win32/compat/KeyboardState.h"
#include "tovalin/platform/win32/compat/Threads.h"
#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/platform/win32/compat/WinUserCoordinates.h"
#include "tovalin/platform/win32/compat/WinUserWindowState.h"
#include "tovalin/platform/win32/compat/WindowDestroyObservers.h"
#include "tovalin/platform/win32/compat/WindowManagerState.h"
#include "tovalin/platform/win32/compat/WindowStateTables.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Win32Compat::Internal {

namespace {

constexpr std::size_t CandidateWindowCount = 4;

struct InputContext {
    DWORD threadId = 0;
    bool isDefault = false;
    bool open = true;
    bool composing = false;
    // The window the input method composes in.
    HWND composingWindow = nullptr;
    std::u16string compositionString;
    std::vector<BYTE> compositionAttributes;
    LONG cursor = 0;
    std::u16string resultString;
    COMPOSITIONFORM compositionForm {};
    std::array<std::optional<CANDIDATEFORM>, CandidateWindowCount> candidateForms {};
    std::vector<std::u16string> candidates;
    DWORD candidateSelection = 0;
    bool candidatesOpen = false;
};

struct InputContextTable {
    std::mutex mutex;
    std::unordered_map<HIMC, InputContext> contexts;
    std::unordered_map<DWORD, HIMC> defaultByThread;
    // Windows not associated with their thread's default context; null: none.
    std::unordered_map<HWND, HIMC> associations;
    std::uintptr_t nextHandle = 0x3C000;
    std::vector<Testing::ImeNotification> notifications;
};

InputContextTable& Contexts()
{
    static auto* const table = new InputContextTable();
    return *table;
}

HIMC NewContextLocked(InputContextTable& table, DWORD threadId, bool isDefault)
{
    const auto handle = reinterpret_cast<HIMC>(table.nextHandle);
    table.nextHandle += 4;
    InputContext context;
    context.threadId = threadId;
    context.isDefault = isDefault;
    table.contexts.emplace(handle, std::move(context));
    return handle;
}

HIMC DefaultContextLocked(InputContextTable& table, DWORD threadId)
{
    if (auto found = table.defaultByThread.find(threadId); found != table.defaultByThread.end())
        return found->second;
    const HIMC created = NewContextLocked(table, threadId, true);
    table.defaultByThread.emplace(threadId, created);
    return created;
}

DWORD WindowThread(HWND window)
{
    DWORD process = 0;
    return IsWindow(window) ? GetWindowThreadProcessId(window, &process) : 0;
}

HIMC WindowContextLocked(InputContextTable& table, HWND window, DWORD threadId)
{
    if (auto found = table.associations.find(window); found != table.associations.end())
        return found->second;
    return DefaultContextLocked(table, threadId);
}

InputContext* FindContextLocked(InputContextTable& table, HIMC handle)
{
    auto found = table.contexts.find(handle);
    return found == table.contexts.end() ? nullptr : &found->second;
}

void ForgetWindowContext(HWND window, DWORD)
{
    InputContextTable& table = Contexts();
    std::lock_guard lock(table.mutex);
    table.associations.erase(window);
    for (auto& [handle, context] : table.contexts) {
        if (context.composingWindow == window) {
            context.composingWindow = nullptr;
            context.composing = false;
        }
    }
}

const bool inputContextObserverAdded = [] {
    AddWindowDestroyedObserver(ForgetWindowContext);
    return true;
}();

// The window the input method types into: the keyboard focus of the
// foreground window's thread, else the foreground window.
HWND ImeTargetWindow()
{
    HWND foreground = GetForegroundWindow();
    if (foreground == nullptr)
        return nullptr;
    WindowManager& manager = Manager();
    std::lock_guard lock(manager.mutex);
    Window* window = FindWindowLocked(manager, foreground);
    if (window == nullptr)
        return nullptr;
    const HWND focus = FocusOfThreadLocked(window->threadId);
    return focus != nullptr && FindWindowLocked(manager, focus) != nullptr ? focus : foreground;
}

// The open context of the target window, with the window.
struct ImeTarget {
    HWND window = nullptr;
    HIMC context = nullptr;
};

ImeTarget OpenImeTarget()
{
    const HWND window = ImeTargetWindow();
    if (window == nullptr)
        return {};
    const DWORD thread = WindowThread(window);
    InputContextTable& table = Contexts();
    std::lock_guard lock(table.mutex);
    const HIMC handle = WindowContextLocked(table, window, thread);
    InputContext* context = FindContextLocked(table, handle);
    if (context == nullptr || !context->open)
        return ImeTarget { window, nullptr };
    return ImeTarget { window, handle };
}

bool BeginCompositionIfNeeded(const ImeTarget& target)
{
    bool start = false;
    {
        InputContextTable& table = Contexts();
        std::lock_guard lock(table.mutex);
        InputContext* context = FindContextLocked(table, target.context);
        if (context == nullptr)
            return false;
        if (!context->composing) {
            context->composing = true;
            context->composingWindow = target.window;
            context->compositionString.clear();
            context->compositionAttributes.clear();
            context->cursor = 0;
            context->resultString.clear();
            start = true;
        }
    }
    if (start)
        SendMessageW(target.window, WM_IME_STARTCOMPOSITION, 0, 0);
    return true;
}

// Ends the composition of a context, with or without its text as result.
void EndComposition(HIMC handle, bool commit)
{
    HWND window = nullptr;
    bool hasResult = false;
    {
        InputContextTable& table = Contexts();
        std::lock_guard lock(table.mutex);
        InputContext* context = FindContextLocked(table, handle);
        if (context == nullptr || !context->composing)
            return;
        window = context->composingWindow;
        context->composing = false;
        context->composingWindow = nullptr;
        context->resultString = commit ? context->compositionString : std::u16string();
        hasResult = commit && !context->resultString.empty();
        context->compositionString.clear();
        context->compositionAttributes.clear();
        context->cursor = 0;
    }
    if (window == nullptr || !IsWindow(window))
        return;
    SendMessageW(window, WM_IME_COMPOSITION, 0, hasResult ? static_cast<LPARAM>(GCS_RESULTSTR) : 0);
    SendMessageW(window, WM_IME_ENDCOMPOSITION, 0, 0);
}

LONG CopyCompositionBytes(const void* data, std::size_t size, LPVOID buffer, DWORD bufferLength)
{
    if (bufferLength == 0)
        return static_cast<LONG>(size);
    if (buffer == nullptr)
        return IMM_ERROR_GENERAL;
    const std::size_t copied = std::min<std::size_t>(size, bufferLength);
    if (copied != 0)
        std::memcpy(buffer, data, copied);
    return static_cast<LONG>(copied);
}

} // namespace

// The units of the result string of a window's context, for DefWindowProcW's echo.
std::u16string ResultStringOfWindow(HWND window)
{
    const DWORD thread = WindowThread(window);
    if (thread == 0)
        return {};
    InputContextTable& table = Contexts();
    std::lock_guard lock(table.mutex);
    InputContext* context = FindContextLocked(table, WindowContextLocked(table, window, thread));
    return context != nullptr ? context->resultString : std::u16string();
}

DesktopImeTarget DesktopInputMethodTarget()
{
    DesktopImeTarget result;
    const ImeTarget target = OpenImeTarget();
    if (target.window == nullptr)
        return result;
    result.window = target.window;
    result.topLevel = GetAncestor(target.window, GA_ROOT);
    result.open = target.context != nullptr;
    if (!result.open)
        return result;
    std::optional<POINT> spot;
    {
        InputContextTable& table = Contexts();
        std::lock_guard lock(table.mutex);
        const InputContext* context = FindContextLocked(table, target.context);
        if (context == nullptr)
            return result;
        const std::optional<CANDIDATEFORM>& candidate = context->candidateForms[0];
        const COMPOSITIONFORM& composition = context->compositionForm;
        // Below an excluded caret, so that the candidates never cover it.
        if (candidate && candidate->dwStyle == CFS_EXCLUDE)
            spot = POINT { candidate->rcArea.left, candidate->rcArea.bottom };
        else if (candidate && candidate->dwStyle == CFS_CANDIDATEPOS)
            spot = candidate->ptCurrentPos;
        else if ((composition.dwStyle & (CFS_POINT | CFS_RECT | CFS_FORCE_POSITION)) != 0)
            spot = composition.ptCurrentPos;
    }
    if (spot && result.topLevel != nullptr && ClientToScreen(target.window, &*spot) != FALSE
        && ScreenToClient(result.topLevel, &*spot) != FALSE)
        result.spot = spot;
    return result;
}

bool DeliverImeComposition(const std::u16string& text, const std::vector<BYTE>& attributes, LONG cursor)
{
    const ImeTarget target = OpenImeTarget();
    if (target.context == nullptr || !BeginCompositionIfNeeded(target))
        return false;
    {
        InputContextTable& table = Contexts();
        std::lock_guard lock(table.mutex);
        InputContext* context = FindContextLocked(table, target.context);
        if (context == nullptr)
            return false;
        context->compositionString = text;
        context->compositionAttributes.assign(text.size(), ATTR_INPUT);
        std::copy_n(attributes.begin(), std::min(attributes.size(), text.size()), context->compositionAttributes.begin());
        context->cursor = cursor;
        context->resultString.clear();
    }
    SendMessageW(target.window, WM_IME_COMPOSITION, text.empty() ? 0 : text.front(),
        static_cast<LPARAM>(GCS_COMPSTR | GCS_COMPATTR | GCS_CURSORPOS));
    return true;
}

bool DeliverImeCommit(const std::u16string& result)
{
    const ImeTarget target = OpenImeTarget();
    if (target.window == nullptr)
        return false;
    if (target.context == nullptr) {
        // No input method for this window: the keys type plain characters.
        for (char16_t unit : result)
            PostMessageW(target.window, WM_CHAR, unit, 1);
        return false;
    }
    if (!BeginCompositionIfNeeded(target))
        return false;
    {
        InputContextTable& table = Contexts();
        std::lock_guard lock(table.mutex);
        InputContext* context = FindContextLocked(table, target.context);
        if (context == nullptr)
            return false;
        context->compositionString = result;
    }
    EndComposition(target.context, true);
    return true;
}

bool DeliverImeCancel()
{
    const ImeTarget target = OpenImeTarget();
    if (target.context == nullptr)
        return false;
    EndComposition(target.context, false);
    return true;
}

namespace {

// Input queued for a thread waits here until the thread takes its message;
// the oldest goes once this many wait (their window went with its messages).
constexpr std::size_t QueuedImeInputLimit = 256;

struct QueuedImeInputs {
    std::mutex mutex;
    WPARAM last = 0;
    std::deque<std::pair<WPARAM, DesktopImeInput>> inputs;
};

QueuedImeInputs& ImeInputs()
{
    static QueuedImeInputs inputs;
    return inputs;
}

} // namespace

void QueueImeInput(DesktopImeInput input)
{
    const HWND window = ImeTargetWindow();
    if (window == nullptr)
        return;
    WPARAM sequence = 0;
    {
        QueuedImeInputs& queued = ImeInputs();
        std::lock_guard lock(queued.mutex);
        sequence = ++queued.last;
        if (queued.inputs.size() >= QueuedImeInputLimit)
            queued.inputs.pop_front();
        queued.inputs.emplace_back(sequence, std::move(input));
    }
    PostInputInOrder(window, DesktopImeInputMessage, sequence);
}

void RunQueuedImeInput(WPARAM sequence)
{
    std::optional<DesktopImeInput> input;
    {
        QueuedImeInputs& queued = ImeInputs();
        std::lock_guard lock(queued.mutex);
        // Another thread's input may wait before this one.
        const auto found = std::find_if(queued.inputs.begin(), queued.inputs.end(),
            [sequence](const auto& entry) { return entry.first == sequence; });
        if (found != queued.inputs.end()) {
            input = std::move(found->second);
            queued.inputs.erase(found);
        }
    }
    if (!input)
        return;
    switch (input->kind) {
    case DesktopImeInput::Kind::Composition:
        DeliverImeComposition(input->text, input->attributes, input->cursor);
        break;
    case DesktopImeInput::Kind::Commit:
        DeliverImeCommit(input->text);
        break;
    case DesktopImeInput::Kind::Cancel:
        DeliverImeCancel();
        break;
    }
}

} // namespace Win32Compat::Internal

HIMC ImmGetContext(HWND window)
{
    namespace Internal = Win32Compat::Internal;
    const DWORD thread = Internal::WindowThread(window);
    if (thread == 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    Internal::InputContextTable& table = Internal::Contexts();
    std::lock_guard lock(table.mutex);
    return Internal::WindowContextLocked(table, window, thread);
}

BOOL ImmReleaseContext(HWND, HIMC)
{
    return TRUE;
}

HIMC ImmAssociateContext(HWND window, HIMC context)
{
    namespace Internal = Win32Compat::Internal;
    const DWORD thread = Internal::WindowThread(window);
    if (thread == 0)
        return nullptr;
    HIMC previous = nullptr;
    {
        Internal::InputContextTable& table = Internal::Contexts();
        std::lock_guard lock(table.mutex);
        if (context != nullptr && Internal::FindContextLocked(table, context) == nullptr)
            return nullptr;
        previous = Internal::WindowContextLocked(table, window, thread);
        table.associations[window] = context;
    }
    Internal::DesktopBridge::InputMethodChanged();
    return previous;
}

BOOL ImmAssociateContextEx(HWND window, HIMC context, DWORD flags)
{
    namespace Internal = Win32Compat::Internal;
    const DWORD thread = Internal::WindowThread(window);
    if (thread == 0)
        return FALSE;
    {
        Internal::InputContextTable& table = Internal::Contexts();
        std::lock_guard lock(table.mutex);
        if ((flags & IACE_DEFAULT) != 0) {
            table.associations.erase(window);
        } else {
            if (context != nullptr && Internal::FindContextLocked(table, context) == nullptr)
                return FALSE;
            table.associations[window] = context;
        }
    }
    Internal::DesktopBridge::InputMethodChanged();
    return TRUE;
}

HIMC ImmCreateContext()
{
    namespace Internal = Win32Compat::Internal;
    Internal::InputContextTable& table = Internal::Contexts();
    std::lock_guard lock(table.mutex);
    return Internal::NewContextLocked(table, GetCurrentThreadId(), false);
}

BOOL ImmDestroyContext(HIMC context)
{
    namespace Internal = Win32Compat::Internal;
    Internal::InputContextTable& table = Internal::Contexts();
    std::lock_guard lock(table.mutex);
    Internal::InputContext* found = Internal::FindContextLocked(table, context);
    // A thread's default context lives as long as the thread.
    if (found == nullptr || found->isDefault)
        return FALSE;
    table.contexts.erase(context);
    for (auto& [window, associated] : table.associations) {
        if (associated == context)
            associated = nullptr;
    }
    return TRUE;
}

LONG ImmGetCompositionStringW(HIMC context, DWORD index, LPVOID buffer, DWORD bufferLength)
{
    namespace Internal = Win32Compat::Internal;
    Internal::InputContextTable& table = Internal::Contexts();
    std::lock_guard lock(table.mutex);
    const Internal::InputContext* found = Internal::FindContextLocked(table, context);
    if (found == nullptr)
        return IMM_ERROR_GENERAL;
    switch (index) {
    case GCS_COMPSTR:
        return Internal::CopyCompositionBytes(found->compositionString.data(),
            found->compositionString.size() * sizeof(char16_t), buffer, bufferLength);
    case GCS_COMPATTR:
        return Internal::CopyCompositionBytes(
            found->compositionAttributes.data(), found->compositionAttributes.size(), buffer, bufferLength);
    case GCS_RESULTSTR:
        return Internal::CopyCompositionBytes(
            found->resultString.data(), found->resultString.size() * sizeof(char16_t), buffer, bufferLength);
    case GCS_CURSORPOS:
        return found->cursor;
    case GCS_DELTASTART:
        return 0;
    case GCS_COMPREADSTR:
    case GCS_COMPREADATTR:
    case GCS_COMPREADCLAUSE:
    case GCS_COMPCLAUSE:
    case GCS_RESULTREADSTR:
    case GCS_RESULTREADCLAUSE:
    case GCS_RESULTCLAUSE:
        return 0;
    default:
        return IMM_ERROR_GENERAL;
    }
}

BOOL ImmSetCompositionWindow(HIMC context, LPCOMPOSITIONFORM form)
{
    namespace Internal = Win32Compat::Internal;
    if (form == nullptr)
        return FALSE;
    {
        Internal::InputContextTable& table = Internal::Contexts();
        std::lock_guard lock(table.mutex);
        Internal::InputContext* found = Internal::FindContextLocked(table, context);
        if (found == nullptr)
            return FALSE;
        found->compositionForm = *form;
    }
    // The desktop's input method moves its candidate window along.
    Internal::DesktopBridge::InputMethodChanged();
    return TRUE;
}

BOOL ImmGetCompositionWindow(HIMC context, LPCOMPOSITIONFORM form)
{
    namespace Internal = Win32Compat::Internal;
    if (form == nullptr)
        return FALSE;
    Internal::InputContextTable& table = Internal::Contexts();
    std::lock_guard lock(table.mutex);
    const Internal::InputContext* found = Internal::FindContextLocked(table, context);
    if (found == nullptr)
        return FALSE;
    *form = found->compositionForm;
    return TRUE;
}

BOOL ImmSetCandidateWindow(HIMC context, LPCANDIDATEFORM form)
{
    namespace Internal = Win32Compat::Internal;
    if (form == nullptr || form->dwIndex >= Internal::CandidateWindowCount)
        return FALSE;
    {
        Internal::InputContextTable& table = Internal::Contexts();
        std::lock_guard lock(table.mutex);
        Internal::InputContext* found = Internal::FindContextLocked(table, context);
        if (found == nullptr)
            return FALSE;
        found->candidateForms[form->dwIndex] = *form;
    }
    // The desktop's input method moves its candidate window along.
    Internal::DesktopBridge::InputMethodChanged();
    return TRUE;
}

BOOL ImmGetCandidateWindow(HIMC context, DWORD index, LPCANDIDATEFORM form)
{
    namespace Internal = Win32Compat::Internal;
    if (form == nullptr || index >= Internal::CandidateWindowCount)
        return FALSE;
    Internal::InputContextTable& table = Internal::Contexts();
    std::lock_guard lock(table.mutex);
    const Internal::InputContext* found = Internal::FindContextLocked(table, context);
    if (found == nullptr || !found->candidateForms[index])
        return FALSE;
    *form = *found->candidateForms[index];
    return TRUE;
}

DWORD ImmGetCandidateListW(HIMC context, DWORD index, LPCANDIDATELIST list, DWORD bufferLength)
{
    namespace Internal = Win32Compat::Internal;
    Internal::InputContextTable& table = Internal::Contexts();
    std::lock_guard lock(table.mutex);
    const Internal::InputContext* found = Internal::FindContextLocked(table, context);
    if (found == nullptr || index != 0 || !found->candidatesOpen)
        return 0;
    // The header with one offset per candidate, then the strings with their terminators.
    const DWORD count = static_cast<DWORD>(found->candidates.size());
    const DWORD header = static_cast<DWORD>(offsetof(CANDIDATELIST, dwOffset)) + count * sizeof(DWORD);
    DWORD size = header;
    for (const std::u16string& candidate : found->candidates)
        size += static_cast<DWORD>((candidate.size() + 1) * sizeof(char16_t));
    if (bufferLength == 0)
        return size;
    if (list == nullptr || bufferLength < size)
        return 0;
    auto* bytes = reinterpret_cast<unsigned char*>(list);
    list->dwSize = size;
    list->dwStyle = IME_CAND_READ;
    list->dwCount = count;
    list->dwSelection = found->candidateSelection;
    list->dwPageStart = 0;
    list->dwPageSize = count;
    DWORD offset = header;
    for (DWORD i = 0; i < count; ++i) {
        const std::u16string& candidate = found->candidates[i];
        std::memcpy(bytes + offsetof(CANDIDATELIST, dwOffset) + i * sizeof(DWORD), &offset, sizeof(DWORD));
        std::memcpy(bytes + offset, candidate.c_str(), (candidate.size() + 1) * sizeof(char16_t));
        offset += static_cast<DWORD>((candidate.size() + 1) * sizeof(char16_t));
    }
    return size;
}

BOOL ImmNotifyIME(HIMC context, DWORD action, DWORD index, DWORD value)
{
    namespace Internal = Win32Compat::Internal;
    {
        Internal::InputContextTable& table = Internal::Contexts();
        std::lock_guard lock(table.mutex);
        if (Internal::FindContextLocked(table, context) == nullptr)
            return FALSE;
        table.notifications.push_back(Win32Compat::Testing::ImeNotification { context, action, index, value });
    }
    // For compositions the index says what to do.
    if (action != NI_COMPOSITIONSTR)
        return TRUE;
    if (index != CPS_COMPLETE && index != CPS_CANCEL)
        return TRUE;
    Internal::EndComposition(context, index == CPS_COMPLETE);
    // The desktop's input method drops the pre-edit the program just ended.
    Internal::DesktopBridge::InputMethodCompositionEnded();
    return TRUE;
}

BOOL ImmGetOpenStatus(HIMC context)
{
    namespace Internal = Win32Compat::Internal;
    Internal::InputContextTable& table = Internal::Contexts();
    std::lock_guard lock(table.mutex);
    const Internal::InputContext* found = Internal::FindContextLocked(table, context);
    return found != nullptr && found->open ? TRUE : FALSE;
}

BOOL ImmSetOpenStatus(HIMC context, BOOL open)
{
    namespace Internal = Win32Compat::Internal;
    {
        Internal::InputContextTable& table = Internal::Contexts();
        std::lock_guard lock(table.mutex);
        Internal::InputContext* found = Internal::FindContextLocked(table, context);
        if (found == nullptr)
            return FALSE;
        found->open = open != FALSE;
    }
    Internal::DesktopBridge::InputMethodChanged();
    return TRUE;
}

namespace Win32Compat::Testing {

bool ImeStartComposition()
{
    const Internal::ImeTarget target = Internal::OpenImeTarget();
    if (target.context == nullptr)
        return false;
    return Internal::BeginCompositionIfNeeded(target);
}

bool ImeUpdateComposition(const std::u16string& text, const std::vector<BYTE>& attributes, LONG cursor)
{
    return Internal::DeliverImeComposition(text, attributes, cursor);
}

bool ImeCommit(const std::u16string& result)
{
    return Internal::DeliverImeCommit(result);
}

bool ImeCancel()
{
    return Internal::DeliverImeCancel();
}

bool ImeShowCandidates(const std::vector<std::u16string>& candidates, DWORD selection)
{
    const Internal::ImeTarget target = Internal::OpenImeTarget();
    if (target.context == nullptr)
        return false;
    bool wasOpen = false;
    {
        Internal::InputContextTable& table = Internal::Contexts();
        std::lock_guard lock(table.mutex);
        Internal::InputContext* context = Internal::FindContextLocked(table, target.context);
        if (context == nullptr)
            return false;
        wasOpen = context->candidatesOpen;
        context->candidatesOpen = true;
        context->candidates = candidates;
        context->candidateSelection = selection;
    }
    SendMessageW(target.window, WM_IME_NOTIFY, wasOpen ? IMN_CHANGECANDIDATE : IMN_OPENCANDIDATE, 1);
    return true;
}

bool ImeCloseCandidates()
{
    const Internal::ImeTarget target = Internal::OpenImeTarget();
    if (target.context == nullptr)
        return false;
    {
        Internal::InputContextTable& table = Internal::Contexts();
        std::lock_guard lock(table.mutex);
        Internal::InputContext* context = Internal::FindContextLocked(table, target.context);
        if (context == nullptr || !context->candidatesOpen)
            return false;
        context->candidatesOpen = false;
        context->candidates.clear();
    }
    SendMessageW(target.window, WM_IME_NOTIFY, IMN_CLOSECANDIDATE, 1);
    return true;
}

LRESULT ImeSendRequest(WPARAM request, LPARAM data)
{
    const HWND window = Internal::ImeTargetWindow();
    if (window == nullptr)
        return 0;
    return SendMessageW(window, WM_IME_REQUEST, request, data);
}

bool ImeIsComposing()
{
    Internal::InputContextTable& table = Internal::Contexts();
    std::lock_guard lock(table.mutex);
    return std::any_of(table.contexts.begin(), table.contexts.end(),
        [](const auto& entry) { return entry.second.composing; });
}

std::vector<ImeNotification> TakeImeNotifications()
{
    Internal::InputContextTable& table = Internal::Contexts();
    std::lock_guard lock(table.mutex);
    return std::exchange(table.notifications, {});
}

bool GetImeCandidateForm(HWND window, CANDIDATEFORM& form)
{
    const HIMC context = ImmGetContext(window);
    return context != nullptr && ImmGetCandidateWindow(context, 0, &form) != FALSE;
}

void ResetIme()
{
    Internal::InputContextTable& table = Internal::Contexts();
    std::lock_guard lock(table.mutex);
    table.contexts.clear();
    table.defaultByThread.clear();
    table.associations.clear();
    table.notifications.clear();
}

} // namespace Win32Compat::Testing
