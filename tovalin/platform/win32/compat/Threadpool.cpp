#include "tovalin/platform/win32/compat/Threadpool.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <thread>
#include <utility>

struct TP_TIMER {
    PTP_TIMER_CALLBACK callback = nullptr;
    PVOID context = nullptr;
    std::optional<std::chrono::steady_clock::time_point> due;
    bool running = false;
    bool closed = false;
};

namespace {

using Clock = std::chrono::steady_clock;

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
constexpr std::int64_t FileTimeUnixEpoch = 116444736000000000;

// One process-wide thread serves every timer. It is never stopped: timers may
// be used until the process ends.
class TimerThread {
public:
    static TimerThread& Instance()
    {
        static TimerThread* instance = new TimerThread();
        return *instance;
    }

    void Schedule(TP_TIMER* timer, std::optional<Clock::time_point> due)
    {
        std::lock_guard lock(m_mutex);
        timer->due = due;
        if (due)
            m_timers.insert(timer);
        else
            m_timers.erase(timer);
        m_changed.notify_all();
    }

    void Wait(TP_TIMER* timer, bool cancelPending)
    {
        std::unique_lock lock(m_mutex);
        if (cancelPending) {
            timer->due.reset();
            m_timers.erase(timer);
        }
        m_changed.wait(lock, [timer] { return !timer->running; });
    }

    void Close(TP_TIMER* timer)
    {
        std::lock_guard lock(m_mutex);
        timer->due.reset();
        m_timers.erase(timer);
        if (timer->running)
            timer->closed = true; // freed by the thread once the callback returns
        else
            delete timer;
    }

private:
    TimerThread() { std::thread([this] { Serve(); }).detach(); }

    TP_TIMER* EarliestTimer() const
    {
        TP_TIMER* earliest = nullptr;
        for (TP_TIMER* timer : m_timers)
            if (earliest == nullptr || *timer->due < *earliest->due)
                earliest = timer;
        return earliest;
    }

    void Serve()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            TP_TIMER* next = EarliestTimer();
            if (next == nullptr) {
                m_changed.wait(lock);
                continue;
            }
            // A copy: the timer may be closed and freed while this thread waits.
            const Clock::time_point due = *next->due;
            if (Clock::now() < due) {
                m_changed.wait_until(lock, due);
                continue;
            }
            m_timers.erase(next);
            next->due.reset();
            next->running = true;
            lock.unlock();
            next->callback(nullptr, next->context, next);
            lock.lock();
            next->running = false;
            if (next->closed)
                delete next;
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::set<TP_TIMER*> m_timers;
};

std::optional<Clock::time_point> DueTimeFrom(const FILETIME* dueTime)
{
    if (dueTime == nullptr)
        return std::nullopt;
    const auto value = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(dueTime->dwHighDateTime) << 32) | dueTime->dwLowDateTime);
    if (value <= 0)
        return Clock::now() + std::chrono::microseconds(-value / 10);
    const auto unixTicks = value - FileTimeUnixEpoch;
    const auto fromNow = std::chrono::system_clock::time_point(std::chrono::microseconds(unixTicks / 10))
        - std::chrono::system_clock::now();
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(fromNow);
}

} // namespace

PTP_TIMER CreateThreadpoolTimer(PTP_TIMER_CALLBACK callback, PVOID context, PTP_CALLBACK_ENVIRON)
{
    if (callback == nullptr)
        return nullptr;
    auto* timer = new (std::nothrow) TP_TIMER();
    if (timer == nullptr)
        return nullptr;
    timer->callback = callback;
    timer->context = context;
    return timer;
}

void SetThreadpoolTimer(PTP_TIMER timer, PFILETIME dueTime, DWORD, DWORD)
{
    if (timer != nullptr)
        TimerThread::Instance().Schedule(timer, DueTimeFrom(dueTime));
}

void WaitForThreadpoolTimerCallbacks(PTP_TIMER timer, BOOL cancelPendingCallbacks)
{
    if (timer != nullptr)
        TimerThread::Instance().Wait(timer, cancelPendingCallbacks != FALSE);
}

void CloseThreadpoolTimer(PTP_TIMER timer)
{
    if (timer != nullptr)
        TimerThread::Instance().Close(timer);
}
