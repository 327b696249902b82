// Kernel objects and waits: manual- and auto-reset events, named objects,
// mutex ownership, recursion and abandonment, waiting on several handles,
// invalid handles, and the process's identity and session.

#include "Conformance.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace Conformance;

namespace {

bool IsSignalled(HANDLE handle)
{
    return WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
}

void CheckEvents()
{
    HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE automatic = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE initiallySet = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    if (manual == nullptr || automatic == nullptr || initiallySet == nullptr) {
        Fail("events", "CreateEventW returned null");
        return;
    }
    CheckEqual("unsignalled_event_wait_times_out", WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    Check("initially_set_event_is_signalled", IsSignalled(initiallySet), "not signalled");

    SetEvent(manual);
    bool first = IsSignalled(manual);
    bool second = IsSignalled(manual);
    Check("manual_reset_event_stays_signalled", first && second, "a wait reset the manual-reset event");
    ResetEvent(manual);
    Check("reset_event_unsignals", !IsSignalled(manual), "still signalled after ResetEvent");

    SetEvent(automatic);
    first = IsSignalled(automatic);
    second = IsSignalled(automatic);
    Check("auto_reset_event_releases_one_wait", first && !second, "the auto-reset event did not reset after one wait");

    auto started = std::chrono::steady_clock::now();
    DWORD result = WaitForSingleObject(manual, 100);
    auto elapsed = std::chrono::steady_clock::now() - started;
    CheckEqual("wait_times_out", result, WAIT_TIMEOUT);
    Check("wait_waits_its_time_out", elapsed >= std::chrono::milliseconds(90), "returned early");

    std::thread setter([automatic] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        SetEvent(automatic);
    });
    result = WaitForSingleObject(automatic, 5000);
    setter.join();
    CheckEqual("wait_wakes_for_event_set_by_other_thread", result, WAIT_OBJECT_0);

    CloseHandle(manual);
    CloseHandle(automatic);
    CloseHandle(initiallySet);
}

void CheckWaitForMultiple()
{
    HANDLE events[2] = {CreateEventW(nullptr, FALSE, FALSE, nullptr), CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    SetEvent(events[1]);
    CheckEqual("wait_any_gives_index_of_signalled", WaitForMultipleObjects(2, events, FALSE, 0), WAIT_OBJECT_0 + 1);
    SetEvent(events[0]);
    SetEvent(events[1]);
    CheckEqual("wait_any_gives_lowest_signalled_index", WaitForMultipleObjects(2, events, FALSE, 0), WAIT_OBJECT_0);
    Check("wait_any_resets_only_the_chosen_event", IsSignalled(events[1]), "the other auto-reset event was reset too");

    SetEvent(events[0]);
    CheckEqual("wait_all_times_out_with_one_signalled", WaitForMultipleObjects(2, events, TRUE, 0), WAIT_TIMEOUT);
    Check("wait_all_time_out_leaves_signalled_event", IsSignalled(events[0]),
        "the failed wait-all reset the signalled auto-reset event");
    SetEvent(events[0]);
    SetEvent(events[1]);
    CheckEqual("wait_all_succeeds_with_all_signalled", WaitForMultipleObjects(2, events, TRUE, 0), WAIT_OBJECT_0);
    Check("wait_all_resets_every_auto_reset_event", !IsSignalled(events[0]) && !IsSignalled(events[1]),
        "an auto-reset event stayed signalled");

    std::thread setter([&events] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        SetEvent(events[0]);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        SetEvent(events[1]);
    });
    DWORD result = WaitForMultipleObjects(2, events, TRUE, 5000);
    setter.join();
    CheckEqual("wait_all_wakes_when_last_is_set", result, WAIT_OBJECT_0);

    SetLastError(0);
    result = WaitForMultipleObjects(0, events, FALSE, 0);
    CheckFailure("wait_for_no_handles_fails", result == WAIT_FAILED, GetLastError(), ERROR_INVALID_PARAMETER);
    SetLastError(0);
    HANDLE many[MAXIMUM_WAIT_OBJECTS + 1];
    for (HANDLE& handle : many)
        handle = events[0];
    result = WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS + 1, many, FALSE, 0);
    CheckFailure("wait_for_too_many_handles_fails", result == WAIT_FAILED, GetLastError(), ERROR_INVALID_PARAMETER);

    CloseHandle(events[0]);
    CloseHandle(events[1]);
}

void CheckInvalidHandles()
{
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Check("close_handle_succeeds", CloseHandle(event) != FALSE, "CloseHandle returned FALSE");
    SetLastError(0);
    BOOL closed = CloseHandle(event);
    CheckFailure("close_handle_twice_fails", closed == FALSE, GetLastError(), ERROR_INVALID_HANDLE);
    SetLastError(0);
    DWORD result = WaitForSingleObject(event, 0);
    CheckFailure("wait_on_closed_handle_fails", result == WAIT_FAILED, GetLastError(), ERROR_INVALID_HANDLE);
    SetLastError(0);
    BOOL set = SetEvent(event);
    CheckFailure("set_event_on_closed_handle_fails", set == FALSE, GetLastError(), ERROR_INVALID_HANDLE);
}

void CheckNamedObjects()
{
    Text eventName = UniqueName(W32TEXT("Local\\ConformanceEvent"));
    SetLastError(ERROR_ALREADY_EXISTS);
    HANDLE first = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
    DWORD firstError = GetLastError();
    HANDLE second = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
    DWORD secondError = GetLastError();
    if (first == nullptr || second == nullptr) {
        Fail("named_events", "CreateEventW returned null");
        return;
    }
    Check("new_named_event_does_not_report_existing", firstError != ERROR_ALREADY_EXISTS, "reported ERROR_ALREADY_EXISTS");
    CheckEqual("existing_named_event_reports_already_exists", secondError, ERROR_ALREADY_EXISTS);
    // Object names compare case-sensitively, unlike file and pipe names.
    Text otherCase = UniqueName(W32TEXT("Local\\CONFORMANCEEVENT"));
    SetLastError(ERROR_ALREADY_EXISTS);
    HANDLE differentCase = CreateEventW(nullptr, TRUE, FALSE, otherCase.c_str());
    DWORD differentCaseError = GetLastError();
    Check("named_objects_compare_names_case_sensitively",
        differentCase != nullptr && differentCaseError != ERROR_ALREADY_EXISTS,
        "a name differing only in case opened the existing event");
    if (differentCase != nullptr)
        CloseHandle(differentCase);
    SetEvent(second);
    Check("named_event_handles_share_one_object", IsSignalled(first), "setting one handle did not signal the other");

    SetLastError(0);
    HANDLE clash = CreateMutexW(nullptr, FALSE, eventName.c_str());
    CheckFailure("named_object_of_other_type_fails", clash == nullptr, GetLastError(), ERROR_INVALID_HANDLE);
    if (clash != nullptr)
        CloseHandle(clash);

    CloseHandle(first);
    CloseHandle(second);
    SetLastError(ERROR_ALREADY_EXISTS);
    HANDLE recreated = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
    DWORD recreatedError = GetLastError();
    Check("named_event_goes_with_its_last_handle", recreated != nullptr && recreatedError != ERROR_ALREADY_EXISTS,
        "the name still existed after every handle was closed");
    Check("recreated_named_event_is_fresh", recreated != nullptr && !IsSignalled(recreated),
        "the recreated event kept the old state");
    if (recreated != nullptr)
        CloseHandle(recreated);
}

void CheckMutexOwnership()
{
    HANDLE mutex = CreateMutexW(nullptr, TRUE, nullptr);
    if (mutex == nullptr) {
        Fail("mutexes", "CreateMutexW returned null");
        return;
    }
    CheckEqual("owner_waits_again_recursively", WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);

    static std::atomic<DWORD> otherWait {0};
    static std::atomic<BOOL> otherRelease {TRUE};
    static std::atomic<DWORD> otherError {0};
    std::thread other([mutex] {
        otherWait = WaitForSingleObject(mutex, 0);
        SetLastError(0);
        otherRelease = ReleaseMutex(mutex);
        otherError = GetLastError();
    });
    other.join();
    CheckEqual("owned_mutex_wait_times_out_for_other_thread", otherWait.load(), WAIT_TIMEOUT);
    CheckFailure("release_mutex_by_non_owner_fails", otherRelease == FALSE, otherError, ERROR_NOT_OWNER);

    BOOL firstRelease = ReleaseMutex(mutex);
    BOOL secondRelease = ReleaseMutex(mutex);
    Check("owner_releases_once_per_acquisition", firstRelease && secondRelease, "ReleaseMutex failed for the owner");
    SetLastError(0);
    BOOL extraRelease = ReleaseMutex(mutex);
    CheckFailure("release_beyond_acquisitions_fails", extraRelease == FALSE, GetLastError(), ERROR_NOT_OWNER);

    std::thread taker([mutex] { otherWait = WaitForSingleObject(mutex, 0); });
    taker.join();
    CheckEqual("released_mutex_can_be_taken", otherWait.load(), WAIT_OBJECT_0);
    CheckEqual("mutex_of_exited_thread_is_abandoned", WaitForSingleObject(mutex, 1000), WAIT_ABANDONED);
    SetLastError(0);
    Check("abandoned_mutex_belongs_to_waiter", ReleaseMutex(mutex) != FALSE, "the waiter could not release it");
    CheckEqual("mutex_is_abandoned_only_once", WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    ReleaseMutex(mutex);

    HANDLE events[2] = {CreateEventW(nullptr, TRUE, FALSE, nullptr), mutex};
    std::thread abandoner([mutex] { WaitForSingleObject(mutex, 0); });
    abandoner.join();
    CheckEqual("wait_any_reports_abandoned_index", WaitForMultipleObjects(2, events, FALSE, 1000), WAIT_ABANDONED_0 + 1);
    ReleaseMutex(mutex);
    CloseHandle(events[0]);
    CloseHandle(mutex);

    Text mutexName = UniqueName(W32TEXT("Local\\ConformanceMutex"));
    HANDLE named = CreateMutexW(nullptr, TRUE, mutexName.c_str());
    static std::atomic<DWORD> openError {0};
    static std::atomic<BOOL> openerRelease {TRUE};
    static std::atomic<DWORD> openerReleaseError {0};
    const WCHAR* name = mutexName.c_str();
    std::thread opener([name] {
        HANDLE same = CreateMutexW(nullptr, TRUE, name);
        openError = GetLastError();
        SetLastError(0);
        openerRelease = ReleaseMutex(same);
        openerReleaseError = GetLastError();
        CloseHandle(same);
    });
    opener.join();
    CheckEqual("existing_named_mutex_reports_already_exists", openError.load(), ERROR_ALREADY_EXISTS);
    CheckFailure("initial_owner_ignored_for_existing_mutex", openerRelease == FALSE, openerReleaseError, ERROR_NOT_OWNER);
    ReleaseMutex(named);
    CloseHandle(named);
}

void CheckProcessIdentity()
{
    DWORD process = GetCurrentProcessId();
    Check("current_process_id_is_nonzero", process != 0, "GetCurrentProcessId returned 0");
    DWORD session = 0xFFFFFFFF;
    BOOL found = ProcessIdToSessionId(process, &session);
    Check("process_id_to_session_id_for_self", found != FALSE && session != 0xFFFFFFFF,
        "ProcessIdToSessionId failed for the current process");
    // Windows' process ids are multiples of four; an odd one names no process.
    DWORD other = 0;
    Check("process_id_to_session_id_for_no_process_fails", ProcessIdToSessionId(0x7FFFFFF1, &other) == FALSE,
        "ProcessIdToSessionId succeeded for a process that cannot exist");
}

} // namespace

int main()
{
    CheckEvents();
    CheckWaitForMultiple();
    CheckInvalidHandles();
    CheckNamedObjects();
    CheckMutexOwnership();
    CheckProcessIdentity();
    return Finish();
}
