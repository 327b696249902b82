#pragma once

// A UI Automation client in process, as a screen reader would be one: it
// holds provider references, reads properties and patterns, and walks a
// window's provider tree by navigation. Its calls run on whatever thread it
// is used from; off the window's UI thread each is marshalled there.

#include "tovalin/platform/win32/compat/UIAutomationCore.h"
#include "tovalin/platform/win32/compat/UIAutomationCoreApi.h"

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Tovalin::Testing {

// Holds one COM reference and lets it go.
template <typename Interface>
class UiaHeld {
public:
    UiaHeld() = default;
    explicit UiaHeld(Interface* pointer) : m_pointer(pointer) {}
    UiaHeld(UiaHeld&& other) noexcept : m_pointer(std::exchange(other.m_pointer, nullptr)) {}
    UiaHeld& operator=(UiaHeld&& other) noexcept
    {
        std::swap(m_pointer, other.m_pointer);
        return *this;
    }
    UiaHeld(const UiaHeld&) = delete;
    UiaHeld& operator=(const UiaHeld&) = delete;
    ~UiaHeld() { Reset(); }

    Interface* operator->() const { return m_pointer; }
    Interface* Get() const { return m_pointer; }
    Interface** Out()
    {
        Reset();
        return &m_pointer;
    }
    void Reset()
    {
        if (m_pointer != nullptr)
            m_pointer->Release();
        m_pointer = nullptr;
    }
    explicit operator bool() const { return m_pointer != nullptr; }

    // The same object through another of its interfaces; empty when it has none.
    template <typename Other>
    UiaHeld<Other> As(const IID& id) const
    {
        UiaHeld<Other> other;
        if (m_pointer != nullptr)
            m_pointer->QueryInterface(id, reinterpret_cast<void**>(other.Out()));
        return other;
    }

private:
    Interface* m_pointer = nullptr;
};

// The root provider a window serves for WM_GETOBJECT with the UI Automation
// object id, as the core hands it to a client; empty when it serves none.
UiaHeld<IRawElementProviderSimple> UiaRootOfWindow(HWND window);

// A property read as the client sees it. Strings are converted to UTF-8;
// a failed read or a value of another type gives the fallback.
std::string UiaString(IRawElementProviderSimple* element, PROPERTYID property, HRESULT* result = nullptr);
int UiaInt(IRawElementProviderSimple* element, PROPERTYID property, int fallback = 0);
bool UiaBool(IRawElementProviderSimple* element, PROPERTYID property, bool fallback = false);

// The patterns among those a settings or toolbar control can offer that
// the element offers (GetPatternProvider answers an object).
std::set<PATTERNID> UiaOfferedPatterns(IRawElementProviderSimple* element);

// One element met on a walk, with what a screen reader announces of it.
struct UiaWalkedElement {
    UiaHeld<IRawElementProviderSimple> element;
    // Nesting below the walk's start (0) and the index of the parent in the walk (-1 for the start).
    int depth = 0;
    int parent = -1;
    CONTROLTYPEID controlType = 0;
    std::string name;
    // Filled by a detailed walk only.
    std::string className;
    std::string labeledByName;
    std::string helpText;
    bool isControlElement = false;
    bool isOffscreen = false;
    std::set<PATTERNID> patterns;
};

// Walks the tree below and including `start` depth first, children in
// navigation order (FirstChild, then NextSibling): per element its control
// type and name, and with `detailed` also its class name, labelling
// element, views, visibility and patterns. Failed calls count in
// `failures` (when given) and end the branch.
std::vector<UiaWalkedElement> WalkUiaTree(IRawElementProviderSimple* start, bool detailed, int* failures = nullptr);

// Runs the client's work on a thread of its own while the calling thread,
// the windows' UI thread, keeps its loop turning: its messages, then
// `idle` (the application's dispatcher queue), until the work is done.
void RunUiaClient(const std::function<void()>& work, const std::function<void()>& idle);

// The number of nodes in the provider trees of every framework window of
// the calling thread: what the bridges keep for the peers clients reached.
std::size_t CountUiaNodesOfThreadWindows();

} // namespace Tovalin::Testing
