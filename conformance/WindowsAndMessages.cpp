// Window classes, window creation and destruction, finding and enumerating
// windows, window longs and texts, and one thread's message queue: sending,
// posting, filtering, quitting, registered messages and broadcasts.

#include "Conformance.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace Conformance;

namespace {

struct LoggedMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

std::vector<LoggedMessage> messageLog;
LPVOID createParamsSeen = nullptr;
LRESULT createResult = 0;
BOOL ncCreateResult = TRUE;
UINT registeredMessage = 0;

LRESULT CALLBACK LoggingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    messageLog.push_back({window, message, wParam, lParam});
    switch (message) {
    case WM_NCCREATE:
        if (!ncCreateResult)
            return FALSE;
        break;
    case WM_CREATE:
        createParamsSeen = reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams;
        return createResult;
    case WM_APP + 50:
        return static_cast<LRESULT>(wParam * 2 + 1);
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

int subclassCalls = 0;
WNDPROC originalProcedure = nullptr;

LRESULT CALLBACK SubclassProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    ++subclassCalls;
    return CallWindowProcW(originalProcedure, window, message, wParam + 100, lParam);
}

const WCHAR* const className = W32TEXT("ConformanceWindowsAndMessages");
const WCHAR* const unusedClassName = W32TEXT("ConformanceNeverRegistered");
const WCHAR* const hiddenTitle = W32TEXT("Conformance hidden top-level window");
const WCHAR* const messageOnlyTitle = W32TEXT("Conformance message-only window");

int IndexOf(UINT message, HWND window)
{
    for (size_t index = 0; index < messageLog.size(); ++index) {
        if (messageLog[index].message == message && (window == nullptr || messageLog[index].window == window))
            return static_cast<int>(index);
    }
    return -1;
}

int CountFor(UINT message, HWND window)
{
    int count = 0;
    for (const LoggedMessage& entry : messageLog) {
        if (entry.message == message && entry.window == window)
            ++count;
    }
    return count;
}

// Dispatches whatever the system queued so far, so that a check sees only its own messages.
void DrainQueue()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT)
            continue;
        DispatchMessageW(&message);
    }
}

HWND CreateMessageOnly(const WCHAR* title)
{
    return CreateWindowExW(0, className, title, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

HWND CreateHiddenTopLevel(const WCHAR* title)
{
    return CreateWindowExW(0, className, title, WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr, nullptr, nullptr, nullptr);
}

struct EnumResult {
    HWND hidden;
    HWND messageOnly;
    bool sawHidden;
    bool sawMessageOnly;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM context)
{
    auto* result = reinterpret_cast<EnumResult*>(context);
    if (window == result->hidden)
        result->sawHidden = true;
    if (window == result->messageOnly)
        result->sawMessageOnly = true;
    return TRUE;
}

BOOL CALLBACK StopAtFirstWindow(HWND, LPARAM context)
{
    ++*reinterpret_cast<int*>(context);
    return FALSE;
}

void CheckClassRegistration()
{
    WNDCLASSEXW windowClass {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = LoggingProcedure;
    windowClass.lpszClassName = className;
    ATOM atom = RegisterClassExW(&windowClass);
    Check("register_class_returns_atom", atom != 0, "RegisterClassExW returned 0");

    SetLastError(0);
    ATOM again = RegisterClassExW(&windowClass);
    CheckFailure("register_class_twice_fails_with_class_already_exists", again == 0, GetLastError(),
        ERROR_CLASS_ALREADY_EXISTS);

    // The error number is not documented for this case, so only the failure is checked.
    HWND window = CreateWindowExW(0, unusedClassName, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    Check("create_window_of_unknown_class_fails", window == nullptr, "CreateWindowExW returned a window");
}

// On a thread of its own, so that a GetMessageW that waits instead of failing
// cannot stop the program.
void CheckGetMessageForDestroyedWindow(HWND window)
{
    static std::atomic<bool> done {false};
    static std::atomic<BOOL> result {0};
    std::thread getter([window] {
        MSG message {};
        result = GetMessageW(&message, window, 0, 0);
        done = true;
    });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!done) {
        Fail("get_message_for_destroyed_window_returns_minus_one", "GetMessageW waited instead of failing");
        getter.detach();
        return;
    }
    getter.join();
    CheckEqual("get_message_for_destroyed_window_returns_minus_one",
        static_cast<unsigned long long>(static_cast<LONG_PTR>(result.load())),
        static_cast<unsigned long long>(static_cast<LONG_PTR>(-1)));
}

void CheckCreation()
{
    messageLog.clear();
    int marker = 0;
    HWND window = CreateWindowExW(0, className, messageOnlyTitle, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, &marker);
    if (!Check("create_message_only_window", window != nullptr, "CreateWindowExW returned null"))
        return;
    int ncCreate = IndexOf(WM_NCCREATE, window);
    int create = IndexOf(WM_CREATE, window);
    if (ncCreate < 0 || create < 0)
        Fail("create_sends_nccreate_before_create", "WM_NCCREATE at %d, WM_CREATE at %d", ncCreate, create);
    else
        Check("create_sends_nccreate_before_create", ncCreate < create, "WM_CREATE came before WM_NCCREATE");
    CheckEqual("create_passes_create_params", Number(createParamsSeen), Number(&marker));

    messageLog.clear();
    Check("destroy_window_succeeds", DestroyWindow(window) != FALSE, "DestroyWindow returned FALSE");
    int destroy = IndexOf(WM_DESTROY, window);
    int ncDestroy = IndexOf(WM_NCDESTROY, window);
    if (destroy < 0 || ncDestroy < 0)
        Fail("destroy_sends_destroy_before_ncdestroy", "WM_DESTROY at %d, WM_NCDESTROY at %d", destroy, ncDestroy);
    else
        Check("destroy_sends_destroy_before_ncdestroy", destroy < ncDestroy, "WM_NCDESTROY came before WM_DESTROY");
    Check("destroyed_window_is_no_window", IsWindow(window) == FALSE, "IsWindow returned TRUE after DestroyWindow");

    SetLastError(0);
    BOOL posted = PostMessageW(window, WM_APP, 0, 0);
    CheckFailure("post_to_destroyed_window_fails", posted == FALSE, GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    CheckGetMessageForDestroyedWindow(window);

    createResult = -1;
    HWND refused = CreateMessageOnly(messageOnlyTitle);
    createResult = 0;
    Check("create_returning_minus_one_gives_null", refused == nullptr, "CreateWindowExW returned a window");

    ncCreateResult = FALSE;
    HWND refusedEarly = CreateMessageOnly(messageOnlyTitle);
    ncCreateResult = TRUE;
    Check("nccreate_returning_false_gives_null", refusedEarly == nullptr, "CreateWindowExW returned a window");
}

void CheckFindingAndEnumerating()
{
    HWND messageOnly = CreateMessageOnly(messageOnlyTitle);
    HWND hidden = CreateHiddenTopLevel(hiddenTitle);
    if (!Check("create_hidden_top_level_window", hidden != nullptr && messageOnly != nullptr,
            "CreateWindowExW returned null"))
        return;
    Check("hidden_window_is_not_visible", IsWindowVisible(hidden) == FALSE, "IsWindowVisible returned TRUE");

    HWND byTitle = FindWindowW(className, messageOnlyTitle);
    Check("find_window_skips_message_only_window", byTitle != messageOnly,
        "FindWindowW found the message-only window");
    HWND found = FindWindowExW(HWND_MESSAGE, nullptr, className, messageOnlyTitle);
    CheckEqual("find_window_ex_hwnd_message_finds_message_only_window", Number(found), Number(messageOnly));
    CheckEqual("find_window_finds_hidden_window_by_title", Number(FindWindowW(nullptr, hiddenTitle)), Number(hidden));
    CheckEqual("find_window_finds_hidden_window_by_class_and_title", Number(FindWindowW(className, hiddenTitle)),
        Number(hidden));
    CheckEqual("find_window_ex_top_level_skips_message_only_window",
        Number(FindWindowExW(nullptr, nullptr, className, messageOnlyTitle)), 0);

    SetLastError(0);
    HWND missing = FindWindowW(unusedClassName, nullptr);
    Check("find_window_of_unknown_class_gives_null", missing == nullptr, "FindWindowW returned a window");

    CheckEqual("find_window_ignores_case", Number(FindWindowW(W32TEXT("CONFORMANCEWINDOWSANDMESSAGES"),
                                               W32TEXT("conformance HIDDEN top-level window"))),
        Number(hidden));

    int calls = 0;
    EnumWindows(StopAtFirstWindow, reinterpret_cast<LPARAM>(&calls));
    CheckEqual("enum_windows_stops_when_callback_returns_false", static_cast<unsigned long long>(calls), 1);

    EnumResult result {hidden, messageOnly, false, false};
    BOOL enumerated = EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&result));
    Check("enum_windows_succeeds", enumerated != FALSE, "EnumWindows returned FALSE");
    Check("enum_windows_includes_hidden_top_level_window", result.sawHidden, "the hidden window was not enumerated");
    Check("enum_windows_skips_message_only_window", !result.sawMessageOnly, "the message-only window was enumerated");

    RECT bounds {};
    Check("window_rect_is_create_position_and_size",
        GetWindowRect(hidden, &bounds) && bounds.left == 10 && bounds.top == 10 && bounds.right == 210 && bounds.bottom == 110,
        "GetWindowRect did not give (10, 10, 210, 110)");
    DWORD process = 0xFFFFFFFF;
    CheckEqual("window_thread_is_creating_thread", GetWindowThreadProcessId(hidden, &process), GetCurrentThreadId());
    CheckEqual("shown_hidden_window_reports_it_was_hidden", static_cast<unsigned long long>(ShowWindow(hidden, SW_SHOWNA)), 0);
    Check("shown_window_is_visible", IsWindowVisible(hidden) != FALSE, "IsWindowVisible returned FALSE after SW_SHOWNA");
    Check("hidden_visible_window_reports_it_was_visible", ShowWindow(hidden, SW_HIDE) != 0, "ShowWindow returned 0");
    Check("hide_makes_window_invisible", IsWindowVisible(hidden) == FALSE, "IsWindowVisible returned TRUE after SW_HIDE");

    SetLastError(0);
    BOOL unregistered = UnregisterClassW(className, nullptr);
    CheckFailure("unregister_class_with_windows_fails", unregistered == FALSE, GetLastError(), ERROR_CLASS_HAS_WINDOWS);

    DestroyWindow(hidden);
    DestroyWindow(messageOnly);
    DrainQueue();
}

void CheckLongsAndTexts()
{
    HWND window = CreateMessageOnly(W32TEXT("Hello"));
    if (window == nullptr) {
        Fail("window_longs_and_texts", "CreateWindowExW returned null");
        return;
    }
    CheckEqual("user_data_starts_at_zero", static_cast<unsigned long long>(GetWindowLongPtrW(window, GWLP_USERDATA)), 0);
    SetWindowLongPtrW(window, GWLP_USERDATA, 1234);
    LONG_PTR previous = SetWindowLongPtrW(window, GWLP_USERDATA, 5678);
    CheckEqual("set_window_long_returns_previous_value", static_cast<unsigned long long>(previous), 1234);
    CheckEqual("get_window_long_returns_value", static_cast<unsigned long long>(GetWindowLongPtrW(window, GWLP_USERDATA)),
        5678);

    CheckEqual("window_text_length_of_create_title", static_cast<unsigned long long>(GetWindowTextLengthW(window)), 5);
    WCHAR buffer[32] = {};
    int copied = GetWindowTextW(window, buffer, 32);
    if (copied == 5 && SameText(buffer, W32TEXT("Hello")))
        Pass("get_window_text_returns_title");
    else
        Fail("get_window_text_returns_title", "got %d characters \"%s\"", copied, Narrow(buffer).c_str());

    Check("set_window_text_succeeds", SetWindowTextW(window, W32TEXT("Conformance")) != FALSE,
        "SetWindowTextW returned FALSE");
    WCHAR small[4] = {'x', 'x', 'x', 'x'};
    int truncated = GetWindowTextW(window, small, 4);
    if (truncated == 3 && SameText(small, W32TEXT("Con")))
        Pass("get_window_text_truncates_and_terminates");
    else
        Fail("get_window_text_truncates_and_terminates", "returned %d", truncated);
    DestroyWindow(window);
}

void CheckSendingAndPeeking()
{
    HWND first = CreateMessageOnly(W32TEXT("first"));
    HWND second = CreateMessageOnly(W32TEXT("second"));
    if (first == nullptr || second == nullptr) {
        Fail("sending_and_peeking", "CreateWindowExW returned null");
        return;
    }
    DrainQueue();

    messageLog.clear();
    LRESULT sent = SendMessageW(first, WM_APP + 50, 20, 0);
    CheckEqual("send_message_returns_procedure_result", static_cast<unsigned long long>(sent), 41);
    Check("send_message_same_thread_calls_procedure_at_once", CountFor(WM_APP + 50, first) == 1,
        "the procedure had not run when SendMessageW returned");

    PostMessageW(first, WM_APP + 1, 1, 0);
    PostMessageW(first, WM_APP + 2, 2, 0);
    PostMessageW(second, WM_APP + 3, 3, 0);
    PostMessageW(first, WM_APP + 4, 4, 0);
    MSG message {};

    BOOL peeked = PeekMessageW(&message, nullptr, WM_APP + 2, WM_APP + 2, PM_NOREMOVE);
    Check("peek_no_remove_finds_filtered_message", peeked && message.message == WM_APP + 2,
        "PeekMessageW did not return WM_APP+2");
    peeked = PeekMessageW(&message, nullptr, WM_APP + 2, WM_APP + 3, PM_REMOVE);
    Check("peek_range_takes_first_match_in_range", peeked && message.message == WM_APP + 2 && message.hwnd == first,
        "PeekMessageW did not take WM_APP+2");
    peeked = PeekMessageW(&message, second, 0, 0, PM_REMOVE);
    Check("peek_window_filter_takes_that_windows_message", peeked && message.message == WM_APP + 3 && message.hwnd == second,
        "PeekMessageW did not take the second window's message");
    peeked = PeekMessageW(&message, second, 0, 0, PM_REMOVE);
    Check("peek_window_filter_leaves_other_windows_messages", peeked == FALSE, "PeekMessageW returned another message");

    std::vector<UINT> remaining;
    while (PeekMessageW(&message, nullptr, WM_APP, WM_APP + 10, PM_REMOVE))
        remaining.push_back(message.message);
    Check("posted_messages_keep_their_order",
        remaining.size() == 2 && remaining[0] == WM_APP + 1 && remaining[1] == WM_APP + 4,
        "the remaining posted messages came in another order");

    PostThreadMessageW(GetCurrentThreadId(), WM_APP + 5, 5, 0);
    PostMessageW(first, WM_APP + 6, 6, 0);
    peeked = PeekMessageW(&message, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE);
    Check("peek_minus_one_takes_thread_message", peeked && message.message == WM_APP + 5 && message.hwnd == nullptr,
        "PeekMessageW(-1) did not take the thread message");
    peeked = PeekMessageW(&message, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE);
    Check("peek_minus_one_skips_window_messages", peeked == FALSE, "PeekMessageW(-1) returned a window message");

    messageLog.clear();
    peeked = PeekMessageW(&message, nullptr, WM_APP + 6, WM_APP + 6, PM_REMOVE);
    LRESULT dispatched = peeked ? DispatchMessageW(&message) : 0;
    Check("dispatch_delivers_posted_message_once", CountFor(WM_APP + 6, first) == 1,
        "the procedure saw the posted message a number of times other than once");
    CheckEqual("dispatch_returns_procedure_result", static_cast<unsigned long long>(dispatched), 0);

    PostMessageW(first, WM_APP + 50, 7, 0);
    peeked = PeekMessageW(&message, first, WM_APP + 50, WM_APP + 50, PM_REMOVE);
    CheckEqual("dispatch_returns_result_of_posted_message",
        static_cast<unsigned long long>(peeked ? DispatchMessageW(&message) : 0), 15);

    auto previousProcedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(first, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProcedure)));
    Check("set_window_procedure_returns_previous", previousProcedure != nullptr, "SetWindowLongPtrW returned null");
    originalProcedure = previousProcedure;
    subclassCalls = 0;
    LRESULT subclassed = SendMessageW(first, WM_APP + 50, 1, 0);
    Check("subclass_procedure_receives_messages_and_calls_original", subclassCalls == 1 && subclassed == 203,
        "the message did not pass through the new procedure to the original one");
    SetWindowLongPtrW(first, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previousProcedure));

    DrainQueue();
    Check("post_to_null_window_succeeds", PostMessageW(nullptr, WM_APP + 9, 9, 0) != FALSE, "PostMessageW returned FALSE");
    peeked = PeekMessageW(&message, reinterpret_cast<HWND>(-1), WM_APP + 9, WM_APP + 9, PM_REMOVE);
    Check("post_to_null_window_is_thread_message", peeked && message.hwnd == nullptr && message.wParam == 9,
        "the message did not arrive as a thread message");

    PostMessageW(first, WM_APP + 10, 0, 0);
    DWORD status = GetQueueStatus(QS_POSTMESSAGE);
    Check("queue_status_reports_new_posted_message",
        ((status >> 16) & QS_POSTMESSAGE) != 0 && ((status & 0xFFFF) & QS_POSTMESSAGE) != 0,
        "GetQueueStatus did not report the new posted message");
    status = GetQueueStatus(QS_POSTMESSAGE);
    Check("queue_status_clears_new_flags_once_reported",
        ((status >> 16) & QS_POSTMESSAGE) != 0 && ((status & 0xFFFF) & QS_POSTMESSAGE) == 0,
        "the second GetQueueStatus still reported the message as new, or lost it");
    DrainQueue();
    status = GetQueueStatus(QS_POSTMESSAGE);
    Check("queue_status_empty_after_removal", ((status >> 16) & QS_POSTMESSAGE) == 0,
        "GetQueueStatus still reported a posted message");
    Check("in_send_message_false_outside_cross_thread_send", InSendMessage() == FALSE, "InSendMessage returned TRUE");
    Check("reply_message_outside_cross_thread_send_fails", ReplyMessage(1) == FALSE, "ReplyMessage returned TRUE");

    messageLog.clear();
    SendMessageW(first, WM_CLOSE, 0, 0);
    Check("def_window_proc_close_destroys_window", IsWindow(first) == FALSE && IndexOf(WM_DESTROY, first) >= 0,
        "the window survived WM_CLOSE");
    DestroyWindow(second);
}

void CheckRegisteredMessages()
{
    UINT first = RegisterWindowMessageW(W32TEXT("Conformance.Registered.Message"));
    UINT again = RegisterWindowMessageW(W32TEXT("Conformance.Registered.Message"));
    UINT otherCase = RegisterWindowMessageW(W32TEXT("CONFORMANCE.registered.MESSAGE"));
    UINT other = RegisterWindowMessageW(W32TEXT("Conformance.Other.Message"));
    Check("registered_message_in_range", first >= 0xC000 && first <= 0xFFFF, "outside 0xC000-0xFFFF");
    CheckEqual("registered_message_same_for_same_string", again, first);
    CheckEqual("registered_message_ignores_case", otherCase, first);
    Check("registered_message_differs_for_other_string", other != first && other >= 0xC000 && other <= 0xFFFF,
        "another string gave the same or an out-of-range value");
    registeredMessage = first;
}

void CheckBroadcasts()
{
    HWND hidden = CreateHiddenTopLevel(W32TEXT("Conformance broadcast target"));
    HWND messageOnly = CreateMessageOnly(W32TEXT("Conformance broadcast bystander"));
    if (hidden == nullptr || messageOnly == nullptr || registeredMessage == 0) {
        Fail("broadcasts", "CreateWindowExW returned null or no registered message");
        return;
    }
    DrainQueue();
    messageLog.clear();
    BOOL posted = PostMessageW(HWND_BROADCAST, registeredMessage, 11, 22);
    Check("broadcast_post_succeeds", posted != FALSE, "PostMessageW(HWND_BROADCAST) returned FALSE");
    DrainQueue();
    CheckEqual("broadcast_post_reaches_hidden_top_level_window", CountFor(registeredMessage, hidden), 1);
    CheckEqual("broadcast_post_skips_message_only_window", CountFor(registeredMessage, messageOnly), 0);

    messageLog.clear();
    SendMessageW(HWND_BROADCAST, registeredMessage, 33, 44);
    CheckEqual("broadcast_send_reaches_hidden_top_level_window", CountFor(registeredMessage, hidden), 1);
    CheckEqual("broadcast_send_skips_message_only_window", CountFor(registeredMessage, messageOnly), 0);
    DestroyWindow(hidden);
    DestroyWindow(messageOnly);
    DrainQueue();

    SetLastError(0);
    BOOL unregistered = UnregisterClassW(className, nullptr);
    Check("unregister_class_without_windows_succeeds", unregistered != FALSE, "UnregisterClassW returned FALSE");
}

// Last: once WM_QUIT is retrieved the thread should stop pumping.
void CheckQuit()
{
    DrainQueue();
    PostThreadMessageW(GetCurrentThreadId(), WM_APP + 7, 0, 0);
    PostQuitMessage(42);
    PostThreadMessageW(GetCurrentThreadId(), WM_APP + 8, 0, 0);
    std::vector<UINT> order;
    MSG message {};
    BOOL result = 0;
    for (int guard = 0; guard < 100; ++guard) {
        result = GetMessageW(&message, nullptr, 0, 0);
        if (result <= 0)
            break;
        if (message.message >= WM_APP && message.message <= WM_APP + 10)
            order.push_back(message.message);
    }
    CheckEqual("get_message_returns_zero_for_quit", static_cast<unsigned long long>(result), 0);
    CheckEqual("quit_message_is_wm_quit", message.message, WM_QUIT);
    CheckEqual("quit_message_carries_exit_code", message.wParam, 42);
    Check("quit_comes_after_posted_messages",
        order.size() == 2 && order[0] == WM_APP + 7 && order[1] == WM_APP + 8,
        "WM_QUIT came before a message posted with or after PostQuitMessage");
}

} // namespace

int main()
{
    CheckClassRegistration();
    CheckCreation();
    CheckFindingAndEnumerating();
    CheckLongsAndTexts();
    CheckSendingAndPeeking();
    CheckRegisteredMessages();
    CheckBroadcasts();
    CheckQuit();
    return Finish();
}
