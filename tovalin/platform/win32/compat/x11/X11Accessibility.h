#pragma once

// The windows' UI Automation provider trees on the desktop's accessibility
// bus, where screen readers look for them. Toward the program the bridge is
// a UI Automation client: it asks each shown top-level window for its root
// provider (WM_GETOBJECT) and walks it by navigation, every call marshalled
// to the window's thread by the provider with its time-out. Toward the
// desktop it is an application on the accessibility bus: its root is
// embedded with the registry, and each provider node it reached is an
// object with a stable path answering the bus's interfaces.
//
// The desktop's status is followed while the program runs: turned on, the
// bridge joins the accessibility bus; turned off, it leaves it, and what it
// holds of the windows goes. Following costs a worker asleep on the session
// bus with one match rule. The environment's overrides win over the status,
// and when they turn it off, or there is no session bus, nothing runs: no
// thread, no connection. The bus connections belong to the worker.

#include "tovalin/platform/win32/compat/UIAutomationCore.h"
#include "tovalin/platform/win32/compat/WinTypes.h"

#include <systemd/sd-bus.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace Win32Compat::Internal {

// What the environment says about accessibility, before the desktop is asked.
enum class X11AccessibilityOverride { None, Off, On };

// "NO_AT_BRIDGE=1" or "GTK_A11Y=none" turn the bridge off;
// "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1" turns it on whatever the desktop says.
X11AccessibilityOverride X11AccessibilityOverrideFromEnvironment();

class X11Accessibility {
public:
    X11Accessibility() = default;
    ~X11Accessibility();
    X11Accessibility(const X11Accessibility&) = delete;
    X11Accessibility& operator=(const X11Accessibility&) = delete;

    // Starts the worker when accessibility may be on; it ends at once,
    // closing what it opened, when the desktop says it is off.
    void Start();

    // Whether the application is on the accessibility bus now.
    bool Serving() const { return m_serving.load(); }

    // A window was shown, hidden, changed or destroyed: the application's
    // windows are read again, and a client told which came and went. Any
    // thread; cheap when nothing is served.
    void WindowsChanged();

private:
    struct Node {
        std::uint64_t id = 0;
        std::string path;
        HWND window = nullptr;
        IRawElementProviderFragment* fragment = nullptr;
        IRawElementProviderSimple* simple = nullptr;
        std::vector<int> runtimeId;
        // The window's root node, whose parent is the application.
        bool windowRoot = false;
        // What a client was last told of the node's text, in code points,
        // so that a change is told as what was deleted and inserted.
        std::optional<std::u32string> text;
        std::int32_t caret = -1;
        bool selected = false;
        // The children a client was last given, for telling it what changed.
        std::optional<std::vector<std::uint64_t>> children;
        // Its element answered that it is not available any more: an
        // element never comes back, and its path names nothing from then on.
        bool gone = false;
    };

    void Run();
    // A worker that found nothing to serve lets itself go, so that no ended
    // thread waits for a join the process may never make.
    void LetWorkerGo();
    bool Wanted(sd_bus* session);
    std::string BusAddress(sd_bus* session);
    // Connects to the accessibility bus and is embedded with the registry;
    // whether it is on the bus.
    bool Join(sd_bus* session);
    // Leaves the bus: its connection and every node go.
    void Leave();
    bool Export();
    void Embed();
    // Serves the bus until the end, until it is gone, or until the status
    // followed on the session bus (when there is one) turns accessibility off.
    void Serve(sd_bus* session);
    // Sleeps until the end or until the status turns accessibility on;
    // whether it did.
    bool AwaitWanted(sd_bus* session);
    // Reads what the session bus brought; whether the status may have
    // changed, and false too when the connection is gone.
    bool ProcessSession(sd_bus* session, bool& lost);
    static int OnStatusChanged(sd_bus_message* message, void* self, sd_bus_error*);

    // The node a path names; null for the application root or a path that
    // names nothing (any more): its window or its element is gone.
    Node* NodeOf(const char* path);
    // Whether the node's element is gone; asked of the element until it is.
    bool Gone(Node& node);
    // Remembers a node's element gone when a call to it answered so.
    static void NoteGone(Node& node, HRESULT result);
    // The answer for a path whose object is gone, as other toolkits give it.
    static int ObjectGone(sd_bus_error* error, const char* path);
    bool IsRoot(const char* path) const;
    // The node of a provider, made on first sight; takes the reference.
    Node* Adopt(IRawElementProviderFragment* fragment, HWND window, bool windowRoot);
    std::vector<Node*> TopLevelWindows();
    void Prune();
    std::vector<Node*> ChildrenOf(const char* path);
    Node* ParentOf(Node& node);
    bool Alive(Node& node);

    int AppendReference(sd_bus_message* reply, const Node* node) const;
    int AppendRootReference(sd_bus_message* reply) const;
    std::string NameOf(Node& node);
    std::uint32_t RoleOf(Node& node);
    std::vector<std::uint32_t> StatesOf(Node& node);
    std::vector<std::pair<std::string, PATTERNID>> ActionsOf(Node& node);
    // A pattern's provider with one reference for the caller; null when the
    // node has none.
    template <typename Interface>
    Interface* Pattern(Node& node, PATTERNID pattern, const IID& id)
    {
        IUnknown* provider = PatternOf(node, pattern);
        if (provider == nullptr)
            return nullptr;
        Interface* typed = nullptr;
        if (FAILED(provider->QueryInterface(id, reinterpret_cast<void**>(&typed))))
            typed = nullptr;
        provider->Release();
        return typed;
    }
    // A node's pattern provider with one reference; null when it has none or
    // its window's thread did not answer in time, which is remembered.
    IUnknown* PatternOf(Node& node, PATTERNID pattern);
    // Answers an object's find by `has`, which asks the node's patterns. A
    // pattern call the window's thread did not answer in time makes it an
    // error, never "not found": a client takes an interface it was told is
    // missing as missing for good.
    template <typename Has>
    static int FindBy(void* self, void** found, sd_bus_error* error, Has has)
    {
        auto& bridge = *static_cast<X11Accessibility*>(self);
        bridge.m_patternTimedOut = false;
        if (has(bridge)) {
            *found = self;
            return 1;
        }
        if (bridge.m_patternTimedOut)
            return sd_bus_error_set(error, "org.freedesktop.DBus.Error.Timeout", "The window did not answer in time.");
        return 0;
    }
    // Whether the node a path names has a pattern: the objects an interface
    // is found on.
    template <typename Interface>
    bool HasPattern(const char* path, PATTERNID pattern, const IID& id)
    {
        Node* node = NodeOf(path);
        Interface* typed = node == nullptr ? nullptr : Pattern<Interface>(*node, pattern, id);
        if (typed == nullptr)
            return false;
        typed->Release();
        return true;
    }

    static const sd_bus_vtable* AccessibleTable();
    static const sd_bus_vtable* ApplicationTable();
    static const sd_bus_vtable* ComponentTable();
    static const sd_bus_vtable* ActionTable();
    static const sd_bus_vtable* ValueTable();
    static const sd_bus_vtable* CacheTable();
    static const sd_bus_vtable* TextTable();
    static const sd_bus_vtable* EditableTextTable();
    static const sd_bus_vtable* SelectionTable();
    static int FindSelection(sd_bus*, const char* path, const char*, void* self, void** found, sd_bus_error*);
    // The nodes a node's selection pattern says are selected.
    std::optional<std::vector<Node*>> SelectedOf(Node& node);
    // Whether a node's selection pattern lets more than one be selected;
    // nothing when there is no node or it has no such pattern.
    std::optional<bool> SelectsMany(Node* node);
    static int OnSelectionProperty(sd_bus*, const char* path, const char*, const char* property, sd_bus_message* reply,
        void* self, sd_bus_error*);
    static int OnGetSelectedChild(sd_bus_message* message, void* self, sd_bus_error*);
    static int OnSelectChild(sd_bus_message* message, void* self, sd_bus_error*);
    static int OnIsChildSelected(sd_bus_message* message, void* self, sd_bus_error*);
    static int OnSelectAll(sd_bus_message* message, void* self, sd_bus_error*);
    static int FindText(sd_bus*, const char* path, const char*, void* self, void** found, sd_bus_error*);
    static int FindEditableText(sd_bus*, const char* path, const char*, void* self, void** found, sd_bus_error*);
    ITextProvider* TextOf(Node& node);
    IValueProvider* EditableValueOf(Node& node);
    // Where a node's text stands now, remembered for the events that follow.
    void RememberText(Node& node);
    // Runs a text call on the node a path names and its text pattern; a
    // node gone or without text is answered as an unknown object.
    template <typename Body>
    static int WithText(void* self, const char* path, sd_bus_error* error, Body body);
    // The same with the whole text read: text that cannot be read is a
    // failure, and an offset given that lies outside it invalid.
    template <typename Body>
    static int WithWholeText(
        sd_bus_message* message, void* self, sd_bus_error* error, std::optional<std::int32_t> offset, Body body);

    static int OnTextProperty(sd_bus*, const char* path, const char*, const char* property, sd_bus_message* reply,
        void* self, sd_bus_error*);
    static int OnGetText(sd_bus_message* message, void* self, sd_bus_error*);
    static int OnGetTextAround(sd_bus_message* message, void* self, sd_bus_error*);
    static int OnGetStringAtOffset(sd_bus_message* message, void* self, sd_bus_error*);
    static int OnGetCharacterAtOffset(sd_bus_message* message, void* self, sd_bus_error*);
    static int OnGetCharacterExtents(sd_bus_message* message, void* self, sd_bus_error*);
    static int OnGetRangeExtents(sd_bus_message* message, void* self, sd_bus_error*);
    static int OnGetOffsetAtPoint(sd_bus_message* message, void* self, sd_bus_error*);
    static int OnSetCaretOffset(sd_bus_message* message, void* self, sd_bus_error*);
    static int OnGetNSelections(sd_bus_message* message, void* self, sd_bus_error*);
    static int OnGetTextSelection(sd_bus_message* message, void* self, sd_bus_error*);
    static int OnAddTextSelection(sd_bus_message* message, void* self, sd_bus_error*);
    static int OnRemoveTextSelection(sd_bus_message* message, void* self, sd_bus_error*);
    static int OnSetTextSelection(sd_bus_message* message, void* self, sd_bus_error*);
    static int OnGetTextAttributes(sd_bus_message* message, void* self, sd_bus_error*);
    static int OnGetDefaultTextAttributes(sd_bus_message* message, void* self, sd_bus_error*);
    static int OnGetTextAttributeValue(sd_bus_message* message, void* self, sd_bus_error*);
    static int OnSetTextContents(sd_bus_message* message, void* self, sd_bus_error*);
    static int OnInsertText(sd_bus_message* message, void* self, sd_bus_error*);
    static int OnDeleteText(sd_bus_message* message, void* self, sd_bus_error*);
    static int OnCopyText(sd_bus_message* message, void* self, sd_bus_error*);
    static int OnRefuseTextEdit(sd_bus_message* message, void* self, sd_bus_error*);
    static int OnGetItems(sd_bus_message* message, void* self, sd_bus_error*);
    static int FindAny(sd_bus*, const char* path, const char*, void* self, void** found, sd_bus_error*);
    static int FindComponent(sd_bus*, const char* path, const char*, void* self, void** found, sd_bus_error*);
    static int FindAction(sd_bus*, const char* path, const char*, void* self, void** found, sd_bus_error*);
    static int FindValue(sd_bus*, const char* path, const char*, void* self, void** found, sd_bus_error*);

    static int OnAccessibleProperty(sd_bus*, const char* path, const char*, const char* property,
        sd_bus_message* reply, void* self, sd_bus_error*);
    static int OnApplicationProperty(sd_bus*, const char* path, const char*, const char* property,
        sd_bus_message* reply, void* self, sd_bus_error*);
    static int OnSetApplicationId(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void* self,
        sd_bus_error*);
    static int OnGetChildren(sd_bus_message* message, void* self, sd_bus_error*);
    static int OnGetChildAtIndex(sd_bus_message* message, void* self, sd_bus_error*);
    static int OnGetIndexInParent(sd_bus_message* message, void* self, sd_bus_error*);
    static int OnGetRelationSet(sd_bus_message* message, void* self, sd_bus_error*);
    static int OnGetRole(sd_bus_message* message, void* self, sd_bus_error*);
    static int OnGetRoleName(sd_bus_message* message, void* self, sd_bus_error*);
    static int OnGetState(sd_bus_message* message, void* self, sd_bus_error*);
    static int OnGetAttributes(sd_bus_message* message, void* self, sd_bus_error*);
    static int OnGetApplication(sd_bus_message* message, void* self, sd_bus_error*);
    static int OnGetInterfaces(sd_bus_message* message, void* self, sd_bus_error*);
    static int OnGetLocale(sd_bus_message* message, void* self, sd_bus_error*);
    static int OnGetBusAddress(sd_bus_message* message, void* self, sd_bus_error*);
    static int OnGetExtents(sd_bus_message* message, void* self, sd_bus_error*);
    static int OnGetPosition(sd_bus_message* message, void* self, sd_bus_error*);
    static int OnGetSize(sd_bus_message* message, void* self, sd_bus_error*);
    static int OnGetLayer(sd_bus_message* message, void* self, sd_bus_error*);
    static int OnGrabFocus(sd_bus_message* message, void* self, sd_bus_error*);
    static int OnGetActions(sd_bus_message* message, void* self, sd_bus_error*);
    static int OnGetActionName(sd_bus_message* message, void* self, sd_bus_error*);
    static int OnGetActionEmpty(sd_bus_message* message, void* self, sd_bus_error*);
    static int OnDoAction(sd_bus_message* message, void* self, sd_bus_error*);
    static int OnActionProperty(sd_bus*, const char* path, const char*, const char* property,
        sd_bus_message* reply, void* self, sd_bus_error*);
    static int OnValueProperty(sd_bus*, const char* path, const char*, const char* property,
        sd_bus_message* reply, void* self, sd_bus_error*);
    static int OnSetValue(sd_bus*, const char* path, const char*, const char*, sd_bus_message* value, void* self,
        sd_bus_error*);

    std::optional<UiaRect> BoundsOf(Node& node);
    // The node that labels a node, from its LabeledBy; null when none.
    Node* LabelOf(Node& node);
    // The nodes a label names, among its siblings.
    std::vector<Node*> LabelledBy(Node& label);

    // An event raised on a window's thread, waiting for the worker.
    struct PendingEvent {
        std::vector<int> runtimeId;
        EVENTID event = 0;
        PROPERTYID property = 0;
        long value = 0;
        // An announcement's words.
        std::string text;
        // The focused node, with a reference, for a focus event.
        IRawElementProviderFragment* fragment = nullptr;
    };
    static void OnUiaEvent(IRawElementProviderSimple* provider, EVENTID event, PROPERTYID property, const VARIANT* value);
    void EmitPending();
    void EmitStateChanged(const Node& node, const char* state, bool on);
    void EmitPropertyChange(Node& node, const char* property);
    void EmitTextChanged(Node& node);
    // What a client was told of a node's children against what they are now.
    void EmitChildrenChanged(Node& node);
    // The same for the application's windows.
    void EmitWindowsChanged();
    void EmitChildrenChanged(const std::string& path, const std::vector<std::uint64_t>& before,
        const std::vector<Node*>& now);
    void EmitAnnouncement(const PendingEvent& pending);
    // Gives a focused node no client reached yet its place, found by its
    // parents.
    void AdoptFocused(IRawElementProviderFragment* fragment);
    // Tells of the window that is active now, and of the one that was.
    void EmitWindowActivation();
    void EmitTextSelectionChanged(Node& node);

    std::mutex m_eventsMutex;
    std::vector<PendingEvent> m_events;
    // Nodes whose children changed, each once however often it was told:
    // one change of layout tells every peer under it.
    std::set<std::vector<int>> m_structureChanged;

    // Guards m_worker between the worker letting itself go and the end.
    std::mutex m_workerMutex;
    std::thread m_worker;
    int m_wakeFd = -1;
    std::atomic<bool> m_stop { false };
    std::atomic<bool> m_serving { false };
    std::atomic<bool> m_windowsChanged { false };

    // Only the worker touches what follows.
    bool m_statusChanged = false;
    sd_bus* m_bus = nullptr;
    std::string m_uniqueName;
    std::int32_t m_applicationId = 0;
    std::map<std::uint64_t, std::unique_ptr<Node>> m_nodes;
    std::map<std::vector<int>, std::uint64_t> m_byRuntimeId;
    std::map<HWND, std::uint64_t> m_byWindow;
    std::uint64_t m_nextNode = 1;
    // Whether a pattern call timed out since the find that asks was begun.
    bool m_patternTimedOut = false;
    HWND m_activeWindow = nullptr;
    // The windows a client was last given as the application's children.
    std::optional<std::vector<std::uint64_t>> m_windows;
};

} // namespace Win32Compat::Internal
