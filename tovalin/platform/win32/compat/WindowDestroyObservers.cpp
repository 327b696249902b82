#include "tovalin/platform/win32/compat/WindowDestroyObservers.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace Win32Compat::Internal {

namespace {

struct DestroyObserverList {
    std::mutex mutex;
    std::vector<WindowDestroyedObserver> observers;
};

DestroyObserverList& DestroyObservers()
{
    // Never destroyed: windows may still go while statics are torn down.
    static auto* list = new DestroyObserverList();
    return *list;
}

} // namespace

void AddWindowDestroyedObserver(WindowDestroyedObserver observer)
{
    if (observer == nullptr)
        return;
    DestroyObserverList& list = DestroyObservers();
    std::lock_guard lock(list.mutex);
    if (std::find(list.observers.begin(), list.observers.end(), observer) == list.observers.end())
        list.observers.push_back(observer);
}

void NotifyWindowDestroyed(HWND window, DWORD threadId)
{
    DestroyObserverList& list = DestroyObservers();
    std::vector<WindowDestroyedObserver> observers;
    {
        std::lock_guard lock(list.mutex);
        observers = list.observers;
    }
    for (WindowDestroyedObserver observer : observers)
        observer(window, threadId);
}

} // namespace Win32Compat::Internal
