// Messages between threads: thread messages and queues, sending across
// threads while the target pumps, sent messages before posted ones,
// SendMessageTimeoutW, and MsgWaitForMultipleObjectsEx.

#include "Conformance.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

using namespace Conformance;

namespace {

const WCHAR* const className = W32TEXT("ConformanceCrossThreadMessages");

std::vector<UINT> dispatched;
std::atomic<DWORD> procedureThread {0};
std::atomic<BOOL> inSendMessage {FALSE};
std::atomic<BOOL> replied {FALSE};
std::atomic<bool> procedureFinished {false};
HWND workerWindow = nullptr;
HWND mainWindow = nullptr;

LRESULT CALLBACK RecordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message >= WM_APP && message < WM_APP + 100) {
        dispatched.push_back(message);
        procedureThread = GetCurrentThreadId();
    }
    // Sent from the main thread to the worker's window: call back into the
    // main thread, which must serve it while it waits for this reply.
    if (message == WM_APP + 60 && window == workerWindow)
        return SendMessageW(mainWindow, WM_APP + 61, wParam, 0) + 1;
    if (message == WM_APP + 61)
        return static_cast<LRESULT>(wParam * 10);
    // Replies early, then keeps the sender's thread free while it finishes.
    if (message == WM_APP + 62) {
        inSendMessage = InSendMessage();
        replied = ReplyMessage(77);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        procedureFinished = true;
        return 5;
    }
    if (message >= WM_APP && message < WM_APP + 100)
        return static_cast<LRESULT>(wParam + 1000);
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND CreateMessageWindow()
{
    return CreateWindowExW(0, className, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

// Dispatches this thread's messages until `done` is set or `milliseconds`
// pass. It polls, so that it keeps working even where the waits under test
// do not.
bool PumpUntil(const std::atomic<bool>& done, int milliseconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done) {
        MSG message;
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&message);
            continue;
        }
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void DrainQueue()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
}

// A worker that never finishes would block join(); it is left running and the
// program ends through std::_Exit.
void JoinWorker(std::thread& worker, const std::atomic<bool>& done, const char* name)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (done) {
        worker.join();
        return;
    }
    Fail(name, "the worker thread did not finish within 10 s");
    worker.detach();
}

void CheckThreadMessages()
{
    static std::promise<void> release;
    static std::promise<DWORD> started;
    static std::atomic<bool> done {false};
    std::thread plain([] {
        started.set_value(GetCurrentThreadId());
        release.get_future().wait();
        done = true;
    });
    DWORD plainId = started.get_future().get();
    SetLastError(0);
    BOOL posted = PostThreadMessageW(plainId, WM_APP, 0, 0);
    CheckFailure("post_thread_message_to_thread_without_queue_fails", posted == FALSE, GetLastError(),
        ERROR_INVALID_THREAD_ID);
    release.set_value();
    JoinWorker(plain, done, "post_thread_message_to_thread_without_queue_fails");

    static std::promise<DWORD> queueReady;
    static std::atomic<bool> received {false};
    static std::atomic<bool> receiverDone {false};
    static MSG receivedMessage {};
    std::thread receiver([] {
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
        queueReady.set_value(GetCurrentThreadId());
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) && message.message == WM_APP + 1) {
                receivedMessage = message;
                received = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        receiverDone = true;
    });
    DWORD receiverId = queueReady.get_future().get();
    posted = PostThreadMessageW(receiverId, WM_APP + 1, 5, 6);
    Check("post_thread_message_to_thread_with_queue_succeeds", posted != FALSE, "PostThreadMessageW returned FALSE");
    JoinWorker(receiver, receiverDone, "post_thread_message_arrives");
    Check("post_thread_message_arrives",
        received && receivedMessage.hwnd == nullptr && receivedMessage.wParam == 5 && receivedMessage.lParam == 6,
        "the thread message did not arrive with a null window and its parameters");
}

void CheckCrossThreadSend()
{
    DrainQueue();
    dispatched.clear();
    static std::atomic<bool> done {false};
    static std::atomic<LRESULT> result {0};
    HWND target = mainWindow;
    std::thread sender([target] {
        result = SendMessageW(target, WM_APP + 2, 7, 0);
        done = true;
    });
    bool finished = PumpUntil(done, 10000);
    if (!finished) {
        Fail("cross_thread_send_is_served_while_target_pumps", "SendMessageW did not return within 10 s");
        sender.detach();
        return;
    }
    sender.join();
    CheckEqual("cross_thread_send_returns_result", static_cast<unsigned long long>(result.load()), 1007);
    CheckEqual("cross_thread_send_runs_on_window_thread", procedureThread.load(), GetCurrentThreadId());

    static std::atomic<bool> replyDone {false};
    static std::atomic<LRESULT> replyResult {0};
    static std::atomic<bool> finishedBeforeReturn {true};
    std::thread early([target] {
        replyResult = SendMessageW(target, WM_APP + 62, 0, 0);
        finishedBeforeReturn = procedureFinished.load();
        replyDone = true;
    });
    if (!PumpUntil(replyDone, 10000)) {
        Fail("reply_message_releases_sender", "SendMessageW did not return within 10 s");
        early.detach();
        return;
    }
    early.join();
    Check("in_send_message_true_for_cross_thread_send", inSendMessage != FALSE, "InSendMessage returned FALSE");
    Check("reply_message_in_cross_thread_send_succeeds", replied != FALSE, "ReplyMessage returned FALSE");
    CheckEqual("reply_message_value_reaches_sender", static_cast<unsigned long long>(replyResult.load()), 77);
    Check("reply_message_releases_sender_before_procedure_returns", !finishedBeforeReturn,
        "the sender waited for the procedure to return");
}

// The main thread posts to itself, waits until a worker's sent message is
// pending, then lets `retrieve` pull messages.
template<typename Retrieve>
void WithPostedAndPendingSent(const char* name, Retrieve retrieve)
{
    DrainQueue();
    dispatched.clear();
    PostMessageW(mainWindow, WM_APP + 3, 0, 0);
    static std::atomic<bool> done;
    done = false;
    HWND target = mainWindow;
    std::thread sender([target] {
        SendMessageW(target, WM_APP + 4, 0, 0);
        done = true;
    });
    DWORD waited = MsgWaitForMultipleObjectsEx(0, nullptr, 5000, QS_SENDMESSAGE, 0);
    if (waited != WAIT_OBJECT_0)
        Fail(name, "MsgWaitForMultipleObjectsEx(QS_SENDMESSAGE) returned 0x%lx", static_cast<unsigned long>(waited));
    else
        retrieve();
    if (!PumpUntil(done, 10000)) {
        Fail(name, "the sender never got its reply");
        sender.detach();
        return;
    }
    sender.join();
    DrainQueue();
}

void CheckSentBeforePosted()
{
    WithPostedAndPendingSent("sent_message_dispatched_before_posted", [] {
        MSG message;
        if (GetMessageW(&message, nullptr, 0, 0) > 0)
            DispatchMessageW(&message);
        Check("sent_message_dispatched_before_posted",
            dispatched.size() == 2 && dispatched[0] == WM_APP + 4 && dispatched[1] == WM_APP + 3,
            "GetMessageW did not deliver the pending sent message before returning the posted one");
    });

    WithPostedAndPendingSent("peek_qs_sendmessage_processes_only_sent", [] {
        MSG message {};
        BOOL peeked = PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE | PM_QS_SENDMESSAGE);
        Check("peek_qs_sendmessage_processes_sent_message", dispatched.size() == 1 && dispatched[0] == WM_APP + 4,
            "the pending sent message was not processed");
        Check("peek_qs_sendmessage_returns_no_posted_message", peeked == FALSE || message.message != WM_APP + 3,
            "PeekMessageW(PM_QS_SENDMESSAGE) removed the posted message");
        peeked = PeekMessageW(&message, mainWindow, WM_APP + 3, WM_APP + 3, PM_REMOVE);
        Check("peek_qs_sendmessage_leaves_posted_message", peeked != FALSE, "the posted message was gone");
    });
}

void CheckNestedSend()
{
    DrainQueue();
    static std::promise<HWND> created;
    static std::atomic<bool> stop {false};
    static std::atomic<bool> workerDone {false};
    std::thread owner([] {
        workerWindow = CreateMessageWindow();
        created.set_value(workerWindow);
        PumpUntil(stop, 20000);
        DestroyWindow(workerWindow);
        workerDone = true;
    });
    HWND window = created.get_future().get();
    DWORD process = 0;
    DWORD ownerThread = window == nullptr ? 0 : GetWindowThreadProcessId(window, &process);
    Check("window_thread_process_id_names_creating_thread",
        window != nullptr && ownerThread != 0 && ownerThread != GetCurrentThreadId() && process == GetCurrentProcessId(),
        "GetWindowThreadProcessId did not give the worker thread and this process");
    if (window == nullptr) {
        Fail("send_waiting_thread_serves_incoming_send", "the worker could not create its window");
    } else {
        LRESULT nested = SendMessageW(window, WM_APP + 60, 4, 0);
        CheckEqual("send_waiting_thread_serves_incoming_send", static_cast<unsigned long long>(nested), 41);

        static std::atomic<bool> refused {false};
        static std::atomic<bool> survived {false};
        static std::atomic<bool> tried {false};
        std::thread other([window] {
            refused = DestroyWindow(window) == FALSE;
            survived = IsWindow(window) != FALSE;
            tried = true;
        });
        JoinWorker(other, tried, "destroy_window_of_other_thread_fails");
        Check("destroy_window_of_other_thread_fails", refused && survived, "another thread destroyed the window");
    }
    stop = true;
    JoinWorker(owner, workerDone, "send_waiting_thread_serves_incoming_send");
}

void CheckSendTimeout()
{
    DrainQueue();
    static std::atomic<bool> done {false};
    static std::atomic<LRESULT> returned {1};
    static std::atomic<DWORD> error {0};
    HWND target = mainWindow;
    std::thread sender([target] {
        DWORD_PTR result = 0;
        SetLastError(0);
        returned = SendMessageTimeoutW(target, WM_APP + 5, 0, 0, SMTO_NORMAL, 200, &result);
        error = GetLastError();
        done = true;
    });
    // Not pumping: the send must time out.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!done) {
        Fail("send_message_timeout_times_out", "SendMessageTimeoutW did not return within 10 s");
        sender.detach();
        PumpUntil(done, 1000);
        return;
    }
    sender.join();
    CheckFailure("send_message_timeout_times_out", returned == 0, error, ERROR_TIMEOUT);
    DrainQueue();

    static std::atomic<bool> answered {false};
    static std::atomic<LRESULT> answer {0};
    static std::atomic<DWORD_PTR> value {0};
    std::thread patient([target] {
        DWORD_PTR result = 0;
        answer = SendMessageTimeoutW(target, WM_APP + 6, 9, 0, SMTO_NORMAL, 5000, &result);
        value = result;
        answered = true;
    });
    if (!PumpUntil(answered, 10000)) {
        Fail("send_message_timeout_returns_result", "SendMessageTimeoutW did not return within 10 s");
        patient.detach();
        return;
    }
    patient.join();
    Check("send_message_timeout_succeeds_when_served", answer != 0, "SendMessageTimeoutW returned 0");
    CheckEqual("send_message_timeout_returns_result", value.load(), 1009);
}

void CheckMsgWait()
{
    DrainQueue();
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr) {
        Fail("msg_wait", "CreateEventW failed");
        return;
    }

    auto started = std::chrono::steady_clock::now();
    DWORD result = MsgWaitForMultipleObjectsEx(1, &event, 50, QS_ALLINPUT, 0);
    auto elapsed = std::chrono::steady_clock::now() - started;
    CheckEqual("msg_wait_times_out_without_input", result, WAIT_TIMEOUT);
    Check("msg_wait_waits_its_time_out", elapsed >= std::chrono::milliseconds(40), "returned early");

    SetEvent(event);
    CheckEqual("msg_wait_signalled_handle_gives_its_index", MsgWaitForMultipleObjectsEx(1, &event, 0, QS_ALLINPUT, 0),
        WAIT_OBJECT_0);
    ResetEvent(event);

    PostMessageW(mainWindow, WM_APP + 7, 0, 0);
    CheckEqual("msg_wait_new_message_gives_count", MsgWaitForMultipleObjectsEx(1, &event, 0, QS_POSTMESSAGE, 0),
        WAIT_OBJECT_0 + 1);

    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    CheckEqual("msg_wait_ignores_seen_message", MsgWaitForMultipleObjectsEx(1, &event, 0, QS_POSTMESSAGE, 0), WAIT_TIMEOUT);
    CheckEqual("msg_wait_input_available_sees_seen_message",
        MsgWaitForMultipleObjectsEx(1, &event, 0, QS_POSTMESSAGE, MWMO_INPUTAVAILABLE), WAIT_OBJECT_0 + 1);
    DrainQueue();

    DWORD mainThread = GetCurrentThreadId();
    std::thread poster([mainThread] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        PostThreadMessageW(mainThread, WM_APP + 8, 0, 0);
    });
    started = std::chrono::steady_clock::now();
    result = MsgWaitForMultipleObjectsEx(0, nullptr, 5000, QS_ALLINPUT, 0);
    elapsed = std::chrono::steady_clock::now() - started;
    poster.join();
    CheckEqual("msg_wait_wakes_for_message_from_other_thread", result, WAIT_OBJECT_0);
    Check("msg_wait_wakes_promptly", elapsed < std::chrono::seconds(2), "took 2 s or more");
    BOOL peeked = PeekMessageW(&message, reinterpret_cast<HWND>(-1), WM_APP + 8, WM_APP + 8, PM_REMOVE);
    Check("thread_message_from_other_thread_arrives", peeked != FALSE, "the thread message was not in the queue");

    HWND target = mainWindow;
    std::thread windowPoster([target] { PostMessageW(target, WM_APP + 9, 3, 4); });
    windowPoster.join();
    result = MsgWaitForMultipleObjectsEx(0, nullptr, 5000, QS_POSTMESSAGE, 0);
    peeked = PeekMessageW(&message, nullptr, WM_APP + 9, WM_APP + 9, PM_REMOVE);
    Check("window_message_from_other_thread_arrives",
        result == WAIT_OBJECT_0 && peeked && message.hwnd == mainWindow && message.wParam == 3 && message.lParam == 4,
        "the message another thread posted to this thread's window did not arrive with its window and parameters");

    std::thread setter([event] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        SetEvent(event);
    });
    result = MsgWaitForMultipleObjectsEx(1, &event, 5000, QS_ALLINPUT, 0);
    setter.join();
    CheckEqual("msg_wait_wakes_for_handle_set_by_other_thread", result, WAIT_OBJECT_0);
    CloseHandle(event);
}

} // namespace

int main()
{
    WNDCLASSEXW windowClass {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = RecordingProcedure;
    windowClass.lpszClassName = className;
    if (RegisterClassExW(&windowClass) == 0 || (mainWindow = CreateMessageWindow()) == nullptr) {
        Fail("set_up", "could not register the class or create the window");
        std::_Exit(Finish());
    }
    CheckThreadMessages();
    CheckCrossThreadSend();
    CheckSentBeforePosted();
    CheckNestedSend();
    CheckSendTimeout();
    CheckMsgWait();
    DestroyWindow(mainWindow);
    std::fflush(stdout);
    std::_Exit(Finish());
}
