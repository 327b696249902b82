/*
 * Publishes the process's windows and their UI Automation providers as objects on the
 * accessibility bus. Start launches one worker thread; Run watches the status on the session bus,
 * and Join, Serve and Leave span a connection. Bus calls arrive on the worker, where NodeOf turns
 * an object path into a Node and the handlers ask its provider. Adopt makes nodes as clients or
 * the focus reach them, and they hold provider references until Prune or Leave. Provider events
 * come in through OnUiaEvent, which queues them under a mutex for EmitPending to send as signals.
 */
#include "tovalin/platform/win32/compat/x11/X11Accessibility.h"

#include "tovalin/platform/win32/compat/OleAuto.h"
#include "tovalin/platform/win32/compat/StringConversion.h"
#include "tovalin/platform/win32/compat/UIAutomationCoreApi.h"
#include "tovalin/platform/win32/compat/UiAutomationCoreInternal.h"
#include "tovalin/platform/win32/compat/UiAutomationTesting.h"
#include "tovalin/platform/win32/compat/WinUser.h"
#include "tovalin/platform/win32/compat/WinUserWindowState.h"
#include "tovalin/platform/win32/compat/WinUserZOrder.h"
#include "tovalin/platform/win32/compat/x11/X11BusWorker.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace Win32Compat::Internal {

namespace {

// The root path also begins with AtspiNodePrefix, so the prefix alone does not mark a node: NodeOf
// turns "root" away because it is not a number.
constexpr char AtspiRootPath[] = "/org/a11y/atspi/accessible/root";
constexpr char AtspiObjectPrefix[] = "/org/a11y/atspi/accessible";
constexpr char AtspiNodePrefix[] = "/org/a11y/atspi/accessible/";
constexpr char AtspiNullPath[] = "/org/a11y/atspi/null";
constexpr char AtspiUnknownObject[] = "org.freedesktop.DBus.Error.UnknownObject";
// Two seconds, set as the limit for a method call on the session bus, so that a launcher that does
// not answer cannot hold the worker for long.
constexpr std::uint64_t AtspiStatusTimeoutMicroseconds = 2'000'000;
// How long a window's thread may take to hand out its root provider.
constexpr UINT AtspiRootProviderTimeoutMs = 2000;
// Bounds a walk of siblings against a provider that never ends.
constexpr int AtspiMostChildren = 100'000;
// Bounds a walk up to the root against a provider whose parents never end.
constexpr int AtspiMostDepth = 1000;
// Events the worker has not sent yet beyond this many are dropped: a burst of
// changes must not flood the bus nor grow without end.
constexpr std::size_t AtspiMostPendingEvents = 1024;
// Nodes whose children changed, waiting for the worker, beyond which more
// are dropped.
constexpr std::size_t AtspiMostStructureChanges = 100'000;

// The bridge that hears the core's events; one per process.
std::atomic<X11Accessibility*> g_atspiListening { nullptr };

// Roles and states as the accessibility bus numbers them.
enum AtspiRole : std::uint32_t {
    AtspiRoleCheckBox = 7,
    AtspiRoleCheckMenuItem = 8,
    AtspiRoleComboBox = 11,
    AtspiRoleDialog = 16,
    AtspiRoleFrame = 23,
    AtspiRoleImage = 27,
    AtspiRoleLabel = 29,
    AtspiRoleList = 31,
    AtspiRoleListItem = 32,
    AtspiRoleMenu = 33,
    AtspiRoleMenuBar = 34,
    AtspiRoleMenuItem = 35,
    AtspiRolePageTab = 37,
    AtspiRolePageTabList = 38,
    AtspiRolePanel = 39,
    AtspiRoleProgressBar = 42,
    AtspiRolePushButton = 43,
    AtspiRoleRadioButton = 44,
    AtspiRoleScrollBar = 48,
    AtspiRoleSeparator = 50,
    AtspiRoleSlider = 51,
    AtspiRoleSpinButton = 52,
    AtspiRoleStatusBar = 54,
    AtspiRoleTable = 55,
    AtspiRoleTableCell = 56,
    AtspiRoleTableColumnHeader = 57,
    AtspiRoleToggleButton = 62,
    AtspiRoleToolBar = 63,
    AtspiRoleToolTip = 64,
    AtspiRoleTree = 65,
    AtspiRoleUnknown = 67,
    AtspiRoleApplication = 75,
    AtspiRoleEntry = 79,
    AtspiRoleDocumentFrame = 82,
    AtspiRoleTreeItem = 91,
    AtspiRoleGrouping = 99,
};

// Used as bit positions, not as masks: StatesOf shifts a one by the value. States from 32 up fall
// in the second 32-bit word of the reply, so AtspiStateCheckable, 41, is bit 9 there.
enum AtspiState : std::uint32_t {
    AtspiStateActive = 1,
    AtspiStateChecked = 4,
    AtspiStateCollapsed = 5,
    AtspiStateEditable = 7,
    AtspiStateEnabled = 8,
    AtspiStateExpandable = 9,
    AtspiStateExpanded = 10,
    AtspiStateFocusable = 11,
    AtspiStateFocused = 12,
    AtspiStateSelectable = 22,
    AtspiStateSelected = 23,
    AtspiStateSensitive = 24,
    AtspiStateShowing = 25,
    AtspiStateVisible = 30,
    AtspiStateIndeterminate = 32,
    AtspiStateCheckable = 41,
    AtspiStateReadOnly = 43,
};

struct AtspiRoleName {
    std::uint32_t role;
    const char* name;
};

// A role added to the enum needs a row here too, else AtspiRoleNameOf answers "unknown" for it
// while GetRole still sends its number.
constexpr AtspiRoleName AtspiRoleNames[] = {
    { AtspiRoleCheckBox, "check box" },
    { AtspiRoleCheckMenuItem, "check menu item" },
    { AtspiRoleComboBox, "combo box" },
    { AtspiRoleDialog, "dialog" },
    { AtspiRoleFrame, "frame" },
    { AtspiRoleImage, "image" },
    { AtspiRoleLabel, "label" },
    { AtspiRoleList, "list" },
    { AtspiRoleListItem, "list item" },
    { AtspiRoleMenu, "menu" },
    { AtspiRoleMenuBar, "menu bar" },
    { AtspiRoleMenuItem, "menu item" },
    { AtspiRolePageTab, "page tab" },
    { AtspiRolePageTabList, "page tab list" },
    { AtspiRolePanel, "panel" },
    { AtspiRoleProgressBar, "progress bar" },
    { AtspiRolePushButton, "push button" },
    { AtspiRoleRadioButton, "radio button" },
    { AtspiRoleScrollBar, "scroll bar" },
    { AtspiRoleSeparator, "separator" },
    { AtspiRoleSlider, "slider" },
    { AtspiRoleSpinButton, "spin button" },
    { AtspiRoleStatusBar, "status bar" },
    { AtspiRoleTable, "table" },
    { AtspiRoleTableCell, "table cell" },
    { AtspiRoleTableColumnHeader, "table column header" },
    { AtspiRoleToggleButton, "toggle button" },
    { AtspiRoleToolBar, "tool bar" },
    { AtspiRoleToolTip, "tool tip" },
    { AtspiRoleTree, "tree" },
    { AtspiRoleUnknown, "unknown" },
    { AtspiRoleApplication, "application" },
    { AtspiRoleEntry, "entry" },
    { AtspiRoleDocumentFrame, "document frame" },
    { AtspiRoleTreeItem, "tree item" },
    { AtspiRoleGrouping, "grouping" },
};

// Gives a first role from the control type alone. RoleOf refines it: a window's root does not use
// it, and a push button or menu item that can be toggled gets another role. Several types share a
// role, such as split button with button and header with pane. An unlisted type, or the 0 that
// stands for an unread property, becomes unknown.
std::uint32_t AtspiRoleOfControlType(int controlType)
{
    switch (controlType) {
    case UIA_ButtonControlTypeId: return AtspiRolePushButton;
    case UIA_CheckBoxControlTypeId: return AtspiRoleCheckBox;
    case UIA_ComboBoxControlTypeId: return AtspiRoleComboBox;
    case UIA_EditControlTypeId: return AtspiRoleEntry;
    case UIA_ImageControlTypeId: return AtspiRoleImage;
    case UIA_ListItemControlTypeId: return AtspiRoleListItem;
    case UIA_ListControlTypeId: return AtspiRoleList;
    case UIA_MenuControlTypeId: return AtspiRoleMenu;
    case UIA_MenuBarControlTypeId: return AtspiRoleMenuBar;
    case UIA_MenuItemControlTypeId: return AtspiRoleMenuItem;
    case UIA_ProgressBarControlTypeId: return AtspiRoleProgressBar;
    case UIA_RadioButtonControlTypeId: return AtspiRoleRadioButton;
    case UIA_ScrollBarControlTypeId: return AtspiRoleScrollBar;
    case UIA_SliderControlTypeId: return AtspiRoleSlider;
    case 50016 /* spinner */: return AtspiRoleSpinButton;
    case UIA_StatusBarControlTypeId: return AtspiRoleStatusBar;
    case UIA_TabControlTypeId: return AtspiRolePageTabList;
    case UIA_TabItemControlTypeId: return AtspiRolePageTab;
    case UIA_TextControlTypeId: return AtspiRoleLabel;
    case UIA_ToolBarControlTypeId: return AtspiRoleToolBar;
    case 50022 /* tool tip */: return AtspiRoleToolTip;
    case UIA_TreeControlTypeId: return AtspiRoleTree;
    case UIA_TreeItemControlTypeId: return AtspiRoleTreeItem;
    case UIA_GroupControlTypeId: return AtspiRoleGrouping;
    case UIA_DataGridControlTypeId: return AtspiRoleTable;
    case UIA_DataItemControlTypeId: return AtspiRoleTableCell;
    case 50030 /* document */: return AtspiRoleDocumentFrame;
    case 50031 /* split button */: return AtspiRolePushButton;
    case UIA_WindowControlTypeId: return AtspiRoleFrame;
    case UIA_PaneControlTypeId: return AtspiRolePanel;
    case UIA_HeaderControlTypeId: return AtspiRolePanel;
    case UIA_HeaderItemControlTypeId: return AtspiRoleTableColumnHeader;
    case 50036 /* table */: return AtspiRoleTable;
    case UIA_SeparatorControlTypeId: return AtspiRoleSeparator;
    default: return AtspiRoleUnknown;
    }
}

const char* AtspiRoleNameOf(std::uint32_t role)
{
    for (const AtspiRoleName& entry : AtspiRoleNames)
        if (entry.role == role)
            return entry.name;
    return "unknown";
}

// Converts in two passes, the first to learn the size in bytes. The length is given, so neither
// pass adds a terminator. Null text, a length of zero or less, or a failed conversion gives an
// empty string.
std::string AtspiUtf8(const char16_t* text, int length)
{
    if (text == nullptr || length <= 0)
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string converted(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, converted.data(), size, nullptr, nullptr);
    return converted;
}

// A VARIANT that clears itself.
struct AtspiVariant {
    // Set to empty before a provider writes to it, so that clearing it is valid even when the read
    // failed.
    AtspiVariant() { VariantInit(&value); }
    ~AtspiVariant() { VariantClear(&value); }
    // Copying is barred because two copies would clear the same string or interface reference
    // twice.
    AtspiVariant(const AtspiVariant&) = delete;
    AtspiVariant& operator=(const AtspiVariant&) = delete;
    VARIANT value;
};

// An empty result stands alike for an unset property, a failed read and a value of another type;
// NameOf relies on this to fall back on the window title.
std::string AtspiStringProperty(IRawElementProviderSimple* simple, PROPERTYID property)
{
    AtspiVariant read;
    if (FAILED(simple->GetPropertyValue(property, &read.value)) || read.value.vt != VT_BSTR)
        return {};
    const BSTR text = read.value.bstrVal;
    return text == nullptr ? std::string {} : AtspiUtf8(text, static_cast<int>(SysStringLen(text)));
}

// Keeps "no answer" apart from false, so that the caller picks the default: StatesOf takes a
// missing enabled property as true and the others it reads as false.
std::optional<bool> AtspiBoolProperty(IRawElementProviderSimple* simple, PROPERTYID property)
{
    AtspiVariant read;
    if (FAILED(simple->GetPropertyValue(property, &read.value)) || read.value.vt != VT_BOOL)
        return std::nullopt;
    return read.value.boolVal != VARIANT_FALSE;
}

// The fallback covers a failed read and a value of another type, so callers pass one that their
// own tests sort out, like 0 for a control type or HeadingLevel_None for a heading.
int AtspiIntProperty(IRawElementProviderSimple* simple, PROPERTYID property, int fallback)
{
    AtspiVariant read;
    if (FAILED(simple->GetPropertyValue(property, &read.value)) || read.value.vt != VT_I4)
        return fallback;
    return static_cast<int>(read.value.lVal);
}

// Copies the provider's id out of its SAFEARRAY and destroys the array, which is the caller's to
// free. The bounds are inclusive, so 0 and 3 mean four numbers. An empty vector says that there is
// no usable id: Adopt then refuses the fragment and OnUiaEvent drops the event.
std::vector<int> AtspiRuntimeId(IRawElementProviderFragment* fragment)
{
    SAFEARRAY* array = nullptr;
    if (FAILED(fragment->GetRuntimeId(&array)) || array == nullptr)
        return {};
    std::vector<int> id;
    LONG lower = 0;
    LONG upper = -1;
    void* data = nullptr;
    if (SUCCEEDED(SafeArrayGetLBound(array, 1, &lower)) && SUCCEEDED(SafeArrayGetUBound(array, 1, &upper))
        && upper >= lower && SUCCEEDED(SafeArrayAccessData(array, &data))) {
        const auto* values = static_cast<const int*>(data);
        id.assign(values, values + (upper - lower + 1));
        SafeArrayUnaccessData(array);
    }
    SafeArrayDestroy(array);
    return id;
}

// Matches two spellings exactly: "TRUE", "yes" or an empty value count as not set.
bool AtspiTruthy(const char* value)
{
    return value != nullptr && (std::strcmp(value, "1") == 0 || std::strcmp(value, "true") == 0);
}

// Brings a provider's coordinate to the 32-bit integers the bus carries. lround takes halves away
// from zero, so 12.5 becomes 13 and -12.5 becomes -13, while NaN and infinity become 0.
std::int32_t AtspiRound(double value)
{
    if (!std::isfinite(value))
        return 0;
    // Clamped before rounding: a peer's coordinate beyond long's range must
    // not reach lround.
    return static_cast<std::int32_t>(std::lround(std::clamp(value, -1'000'000.0, 1'000'000.0)));
}

// Hidden windows are left out, so showing or hiding a window changes the application's list of
// children. Returning TRUE keeps the enumeration going.
BOOL AtspiCollectWindow(HWND window, LPARAM list)
{
    if (IsWindowVisible(window))
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

} // namespace

// Off is tested first and so wins when both kinds of variable are set.
X11AccessibilityOverride X11AccessibilityOverrideFromEnvironment()
{
    const char* gtk = std::getenv("GTK_A11Y");
    if (AtspiTruthy(std::getenv("NO_AT_BRIDGE")) || (gtk != nullptr && std::strcmp(gtk, "none") == 0))
        return X11AccessibilityOverride::Off;
    if (AtspiTruthy(std::getenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON")))
        return X11AccessibilityOverride::On;
    return X11AccessibilityOverride::None;
}

// Sets the stop flag and takes the thread in one locked step, so that LetWorkerGo either has
// detached it before, leaving nothing to take, or sees the flag and leaves it alone. The stop
// itself comes after the lock is dropped, because the worker takes the same mutex as its last step
// and could not finish while it was held.
X11Accessibility::~X11Accessibility()
{
    std::thread worker;
    {
        std::lock_guard lock(m_workerMutex);
        m_stop.store(true);
        worker = std::move(m_worker);
    }
    X11BusWorkerStop(m_stop, m_wakeFd, worker);
}

// The worker's last step in Run. If it was not told to stop, it detaches itself, since a
// std::thread that is destroyed while joinable ends the process. The id check makes sure that a
// thread lets go of itself and of no other.
void X11Accessibility::LetWorkerGo()
{
    std::lock_guard lock(m_workerMutex);
    if (!m_stop.load() && m_worker.get_id() == std::this_thread::get_id())
        m_worker.detach();
}

// Does nothing while a worker is held, and spends no thread when the environment says off or names
// no bus to reach. An empty address counts as none.
void X11Accessibility::Start()
{
    if (m_worker.joinable() || X11AccessibilityOverrideFromEnvironment() == X11AccessibilityOverride::Off)
        return;
    const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* direct = std::getenv("AT_SPI_BUS_ADDRESS");
    if ((session == nullptr || session[0] == '\0') && (direct == nullptr || direct[0] == '\0'))
        return;
    // Made before the thread, which polls it whenever it sleeps. Being non-blocking, neither the
    // wake-up write nor the draining read can stall its thread.
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0)
        return;
    // Held while m_worker is assigned: the new thread may reach LetWorkerGo at once, and must find
    // its own id there.
    std::lock_guard lock(m_workerMutex);
    m_worker = std::thread([this] { Run(); });
}

// Asks the launcher for two properties and takes either as a yes, so a screen reader counts even
// when the general switch is off. A failed or odd answer counts as a no. The environment's On
// holds without a session bus, which is otherwise required.
bool X11Accessibility::Wanted(sd_bus* session)
{
    if (X11AccessibilityOverrideFromEnvironment() == X11AccessibilityOverride::On)
        return true;
    if (session == nullptr)
        return false;
    for (const char* property : { "IsEnabled", "ScreenReaderEnabled" }) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        int enabled = 0;
        // Both the call and the read must succeed: the property comes wrapped in a variant, and
        // one that does not hold a boolean fails the read.
        const bool read = sd_bus_call_method(session, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties",
                              "Get", &error, &reply, "ss", "org.a11y.Status", property)
                >= 0
            && sd_bus_message_read(reply, "v", "b", &enabled) >= 0;
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        if (read && enabled != 0)
            return true;
    }
    return false;
}

// The environment's address goes first, and the launcher is asked when there is none. An empty
// result means that there is no bus to join, and Join gives up on it.
std::string X11Accessibility::BusAddress(sd_bus* session)
{
    const char* direct = std::getenv("AT_SPI_BUS_ADDRESS");
    if (direct != nullptr && direct[0] != '\0')
        return direct;
    if (session == nullptr)
        return {};
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const char* address = nullptr;
    std::string result;
    if (sd_bus_call_method(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", &error, &reply, "")
            >= 0
        && sd_bus_message_read(reply, "s", &address) >= 0 && address != nullptr)
        result = address;
    // The address points into the reply, so it was copied to result before the reply is let go.
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return result;
}

// The worker's life. While the status can be followed it goes round: join and serve while wanted,
// leave, then sleep in AwaitWanted until a change says yes. When the environment forces it on, or
// the match could not be added, there is no change to wait for and one round is the end. A failed
// Join also goes on to the wait, and is tried again after the next change that reads as wanted.
void X11Accessibility::Run()
{
    const bool forced = X11AccessibilityOverrideFromEnvironment() == X11AccessibilityOverride::On;
    sd_bus* session = nullptr;
    // A missing session bus is not the end: with the override on and a direct address, Join can
    // still work.
    if (sd_bus_open_user(&session) < 0)
        session = nullptr;
    if (session != nullptr)
        sd_bus_set_method_call_timeout(session, AtspiStatusTimeoutMicroseconds);
    // The status is followed through one match rule, added before it is
    // first read so that no change falls between. A change is read again
    // from the launcher: a signal anyone else sends changes nothing.
    const bool following = !forced && session != nullptr
        && sd_bus_add_match(session, nullptr,
               "type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',"
               "path='/org/a11y/bus',arg0='org.a11y.Status'",
               &OnStatusChanged, this)
            >= 0;
    bool wanted = Wanted(session);
    while (!m_stop.load()) {
        if (wanted && Join(session)) {
            Serve(following ? session : nullptr);
            Leave();
        }
        if (!following || m_stop.load() || sd_bus_is_open(session) <= 0)
            break;
        wanted = AwaitWanted(session);
    }
    sd_bus_flush_close_unref(session);
    LetWorkerGo();
}

// Just notes that something changed; the calls that find out what are made after ProcessSession
// has finished dispatching. Returning 0 lets other handlers see the message too.
int X11Accessibility::OnStatusChanged(sd_bus_message*, void* self, sd_bus_error*)
{
    static_cast<X11Accessibility*>(self)->m_statusChanged = true;
    return 0;
}

// Handles what the session bus has queued and tells whether a status signal was among it. The flag
// is cleared first, so it speaks for this pass alone. `lost` is set when processing fails or the
// connection is closed, and the result is then false, since Wanted would have no one to ask.
bool X11Accessibility::ProcessSession(sd_bus* session, bool& lost)
{
    m_statusChanged = false;
    int processed = 0;
    while (!m_stop.load() && (processed = sd_bus_process(session, nullptr)) > 0) {
    }
    lost = processed < 0 || sd_bus_is_open(session) <= 0;
    return m_statusChanged && !lost;
}

// Sleeps until the launcher's status reads as wanted, and returns false when stopped or when the
// session bus is lost. A change that still reads as not wanted goes back to sleep.
bool X11Accessibility::AwaitWanted(sd_bus* session)
{
    while (!m_stop.load()) {
        bool lost = false;
        if (ProcessSession(session, lost) && Wanted(session))
            return true;
        if (lost)
            return false;
        sd_bus_flush(session);
        pollfd descriptors[2] = {
            { sd_bus_get_fd(session), static_cast<short>(sd_bus_get_events(session)), 0 },
            { m_wakeFd, POLLIN, 0 },
        };
        // An interrupted poll just goes round again, and the revents tested below still hold the 0
        // they started with. Other failures would repeat at once, so they end the wait.
        if (poll(descriptors, 2, X11BusWorkerWaitMs(session)) < 0 && errno != EINTR)
            return false;
        // Reading takes the counter back to zero. Without it the descriptor would stay readable
        // and poll would return at once from then on.
        if ((descriptors[1].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t drained = read(m_wakeFd, &count, sizeof(count));
        }
    }
    return false;
}

// Opens a connection to the address found and puts the bridge on it. Success leaves m_bus,
// m_uniqueName and the event listener set, for Leave to undo. A failure after the connection was
// made closes it and leaves m_bus null, so Leave is not called for it.
bool X11Accessibility::Join(sd_bus* session)
{
    const std::string address = BusAddress(session);
    if (address.empty() || m_stop.load())
        return false;
    if (sd_bus_new(&m_bus) < 0) {
        m_bus = nullptr;
        return false;
    }
    const char* unique = nullptr;
    // The bus gives the unique name in answer to the client's hello, so asking for it also waits
    // until the connection is up. Export ends the chain, still before Embed, so that the objects
    // are there when the registry learns of them.
    if (sd_bus_set_address(m_bus, address.c_str()) < 0 || sd_bus_set_bus_client(m_bus, 1) < 0
        || sd_bus_start(m_bus) < 0 || sd_bus_get_unique_name(m_bus, &unique) < 0 || !Export()) {
        m_bus = sd_bus_flush_close_unref(m_bus);
        return false;
    }
    m_uniqueName = unique;
    Embed();
    // Events are let in once the connection, the name and the objects stand. The pointer is set
    // before the listener, which reads it.
    m_serving.store(true);
    g_atspiListening.store(this);
    Detail::SetUiaEventListener(&OnUiaEvent);
    return true;
}

// Undoes Join: the sources of events are cut first, then the queue and the nodes give back their
// provider references, and the connection closes last. m_nextNode is left as it is, so a path from
// this connection is not given to another object on the next one.
void X11Accessibility::Leave()
{
    Detail::SetUiaEventListener(nullptr);
    g_atspiListening.store(nullptr);
    m_serving.store(false);
    {
        std::lock_guard lock(m_eventsMutex);
        // A queued focus event holds a reference that EmitPending would have released. The queue
        // is dropped unsent here, so it is released instead.
        for (PendingEvent& pending : m_events)
            if (pending.fragment != nullptr)
                pending.fragment->Release();
        m_events.clear();
        m_structureChanged.clear();
    }
    for (auto& [id, node] : m_nodes) {
        node->fragment->Release();
        node->simple->Release();
    }
    m_nodes.clear();
    m_byRuntimeId.clear();
    m_byWindow.clear();
    m_activeWindow = nullptr;
    // Without a window list EmitWindowsChanged stays quiet, so the next connection sends no window
    // changes until the windows have been listed there.
    m_windows.reset();
    m_windowsChanged.store(false);
    m_applicationId = 0;
    m_uniqueName.clear();
    // The registry drops the application when its connection goes.
    m_bus = sd_bus_flush_close_unref(m_bus);
}

// Puts one table per interface on the connection. Fallback tables cover AtspiObjectPrefix and what
// lies below it, and a Find function decides for a path whether the object has the interface, so
// Adopt need not register new nodes. Application and Cache each belong to one fixed path and use
// plain object tables. The chain stops at the first failure, and Join then drops the connection.
bool X11Accessibility::Export()
{
    // The objects live as long as the connection, which is closed with them.
    return sd_bus_add_fallback_vtable(m_bus, nullptr, AtspiObjectPrefix, "org.a11y.atspi.Accessible",
               AccessibleTable(), &FindAny, this)
        >= 0
        && sd_bus_add_object_vtable(m_bus, nullptr, AtspiRootPath, "org.a11y.atspi.Application", ApplicationTable(),
               this)
        >= 0
        && sd_bus_add_fallback_vtable(m_bus, nullptr, AtspiObjectPrefix, "org.a11y.atspi.Component", ComponentTable(),
               &FindComponent, this)
        >= 0
        && sd_bus_add_fallback_vtable(m_bus, nullptr, AtspiObjectPrefix, "org.a11y.atspi.Action", ActionTable(),
               &FindAction, this)
        >= 0
        && sd_bus_add_fallback_vtable(m_bus, nullptr, AtspiObjectPrefix, "org.a11y.atspi.Value", ValueTable(),
               &FindValue, this)
        >= 0
        && sd_bus_add_fallback_vtable(m_bus, nullptr, AtspiObjectPrefix, "org.a11y.atspi.Selection", SelectionTable(),
               &FindSelection, this)
        >= 0
        && sd_bus_add_fallback_vtable(m_bus, nullptr, AtspiObjectPrefix, "org.a11y.atspi.Text", TextTable(), &FindText,
               this)
        >= 0
        && sd_bus_add_fallback_vtable(m_bus, nullptr, AtspiObjectPrefix, "org.a11y.atspi.EditableText",
               EditableTextTable(), &FindEditableText, this)
        >= 0
        && sd_bus_add_object_vtable(m_bus, nullptr, "/org/a11y/atspi/cache", "org.a11y.atspi.Cache", CacheTable(), this)
        >= 0;
}

// Offers the application's root to the registry under the connection's own name. With a null
// callback the answer is not looked at, and Join goes on to serve either way.
void X11Accessibility::Embed()
{
    // Asked without waiting: the registry may call back before it answers.
    sd_bus_message* call = nullptr;
    if (sd_bus_message_new_method_call(m_bus, &call, "org.a11y.atspi.Registry", AtspiRootPath, "org.a11y.atspi.Socket",
            "Embed")
            >= 0
        && sd_bus_message_append(call, "(so)", m_uniqueName.c_str(), AtspiRootPath) >= 0)
        sd_bus_call_async(m_bus, nullptr, call, nullptr, nullptr, 0);
    sd_bus_message_unref(call);
}

// The worker's loop while connected: handle calls, look at the session's status, send queued
// events, flush, then sleep in poll. It returns when stopped, when the status turns to not wanted,
// when the session bus is lost or when the accessibility bus has closed, and Run then calls Leave.
// A null session means that the status is not followed.
void X11Accessibility::Serve(sd_bus* session)
{
    while (!m_stop.load()) {
        while (!m_stop.load() && sd_bus_process(m_bus, nullptr) > 0) {
        }
        if (session != nullptr) {
            bool lost = false;
            // Wanted costs calls to the launcher, so it is asked only after a status signal.
            // `lost` is tested last because ProcessSession sets it.
            if ((ProcessSession(session, lost) && !Wanted(session)) || lost)
                return;
            sd_bus_flush(session);
        }
        // Sent from this thread, the same one that answers the bus calls, so the node tables and
        // m_bus are used here without a lock.
        EmitPending();
        sd_bus_flush(m_bus);
        int waitMs = X11BusWorkerWaitMs(m_bus);
        if (session != nullptr) {
            const int sessionMs = X11BusWorkerWaitMs(session);
            // A negative wait means no limit, so it must not win as the smaller number: -1 and 500
            // give 500, 200 and -1 give 200, and -1 twice stays -1.
            if (waitMs < 0 || (sessionMs >= 0 && sessionMs < waitMs))
                waitMs = sessionMs;
        }
        // Without a session bus the third descriptor is -1, and poll skips negative descriptors.
        pollfd descriptors[3] = {
            { sd_bus_get_fd(m_bus), static_cast<short>(sd_bus_get_events(m_bus)), 0 },
            { m_wakeFd, POLLIN, 0 },
            { session == nullptr ? -1 : sd_bus_get_fd(session),
                static_cast<short>(session == nullptr ? 0 : sd_bus_get_events(session)), 0 },
        };
        if (poll(descriptors, 3, waitMs) < 0 && errno != EINTR)
            break;
        // Drained before the queue is taken on the next round. An event queued after that writes
        // again, so its wake-up is not lost.
        if ((descriptors[1].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t drained = read(m_wakeFd, &count, sizeof(count));
        }
        // A hang-up alone does not end the loop: while the bus still counts as open, the next
        // round goes on processing it.
        if ((descriptors[0].revents & (POLLHUP | POLLERR)) != 0 && sd_bus_is_open(m_bus) <= 0)
            break;
    }
}

// May run on another thread than the worker's, so it touches no node and sends nothing. It copies
// what the signal needs into a PendingEvent, queues it under m_eventsMutex and wakes the worker.
// New names, help texts and range values are not copied; EmitPropertyChange reads those from the
// provider when it sends.
void X11Accessibility::OnUiaEvent(
    IRawElementProviderSimple* provider, EVENTID event, PROPERTYID property, const VARIANT* value)
{
    // Null before the first Join and after Leave, so an event that comes without a connection is
    // dropped here.
    X11Accessibility* bridge = g_atspiListening.load();
    if (bridge == nullptr || provider == nullptr)
        return;
    // Only what the bus says something for is carried over.
    const bool wanted = event == UIA_AutomationFocusChangedEventId || event == UIA_Text_TextChangedEventId
        || event == UIA_Text_TextSelectionChangedEventId || event == UIA_StructureChangedEventId
        || event == UIA_NotificationEventId || event == UIA_Selection_InvalidatedEventId
        || (event == UIA_AutomationPropertyChangedEventId
            && (property == UIA_ToggleToggleStatePropertyId || property == UIA_IsEnabledPropertyId
                || property == UIA_SelectionItemIsSelectedPropertyId
                || property == UIA_ExpandCollapseExpandCollapseStatePropertyId || property == UIA_NamePropertyId
                || property == UIA_HelpTextPropertyId || property == UIA_RangeValueValuePropertyId));
    if (!wanted)
        return;
    IRawElementProviderFragment* fragment = nullptr;
    if (FAILED(provider->QueryInterface(IID_IRawElementProviderFragment, reinterpret_cast<void**>(&fragment)))
        || fragment == nullptr)
        return;
    PendingEvent pending;
    // Events are matched to nodes by runtime id, the key of m_byRuntimeId, and not by provider
    // pointer.
    pending.runtimeId = AtspiRuntimeId(fragment);
    // The focus may land on a node no client reached yet: it is kept, to be
    // found a place in its window's tree.
    if (event == UIA_AutomationFocusChangedEventId)
        pending.fragment = fragment;
    else
        fragment->Release();
    pending.event = event;
    pending.property = property;
    // A notification passes its processing kind where other events pass a property id, and its
    // text as the value; EmitAnnouncement uses both. Without text there is nothing to say.
    // Returning is then enough, since the fragment was released above for an event that is not a
    // focus change.
    if (event == UIA_NotificationEventId) {
        pending.value = static_cast<long>(property);
        if (value != nullptr && value->vt == VT_BSTR && value->bstrVal != nullptr)
            pending.text = AtspiUtf8(value->bstrVal, static_cast<int>(SysStringLen(value->bstrVal)));
        if (pending.text.empty())
            return;
    } else if (value != nullptr) {
        // Integer states and booleans end up in one number, with true as 1, ready for the
        // comparisons in EmitPending.
        if (value->vt == VT_I4)
            pending.value = value->lVal;
        else if (value->vt == VT_BOOL)
            pending.value = value->boolVal != VARIANT_FALSE ? 1 : 0;
    }
    if (pending.runtimeId.empty()) {
        if (pending.fragment != nullptr)
            pending.fragment->Release();
        return;
    }
    {
        std::lock_guard lock(bridge->m_eventsMutex);
        // Structure changes go into a set, so a burst for one element is held once. When the id is
        // already there, no wake-up is written, because the insert that put it there has one of
        // its own.
        if (event == UIA_StructureChangedEventId) {
            if (bridge->m_structureChanged.size() >= AtspiMostStructureChanges
                || !bridge->m_structureChanged.insert(std::move(pending.runtimeId)).second)
                return;
        } else {
            // When the queue is full the new event goes, not an old one, and a focus event gives
            // back its reference first.
            if (bridge->m_events.size() >= AtspiMostPendingEvents) {
                if (pending.fragment != nullptr)
                    pending.fragment->Release();
                return;
            }
            bridge->m_events.push_back(std::move(pending));
        }
    }
    // Written after the lock is released, so that the woken worker does not run straight into it.
    // The eventfd adds the writes up, and several events may end in one wake-up.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(bridge->m_wakeFd, &one, sizeof(one));
}

// The object events share one signature: a detail name, two numbers, a value in a variant and a
// dictionary of extras. The last three arguments are the variant's type "i", its value 0 and a
// count of 0 dictionary entries, so the list must stay in step with the signature.
void X11Accessibility::EmitStateChanged(const Node& node, const char* state, bool on)
{
    sd_bus_emit_signal(m_bus, node.path.c_str(), "org.a11y.atspi.Event.Object", "StateChanged", "siiva{sv}", state,
        on ? 1 : 0, 0, "i", 0, 0);
}

// Sends the value as it is now, not as it was when the event was raised, so two quick changes may
// both report the later one. The type named for the variant, "d" or "s", must fit the argument
// that follows it, because the call cannot check it.
void X11Accessibility::EmitPropertyChange(Node& node, const char* property)
{
    const std::string_view name = property;
    if (name == "accessible-value") {
        double value = 0;
        if (auto* range = Pattern<IRangeValueProvider>(node, UIA_RangeValuePatternId, IID_IRangeValueProvider)) {
            range->get_Value(&value);
            range->Release();
        }
        sd_bus_emit_signal(m_bus, node.path.c_str(), "org.a11y.atspi.Event.Object", "PropertyChange", "siiva{sv}",
            property, 0, 0, "d", value, 0);
        return;
    }
    const std::string text
        = name == "accessible-name" ? NameOf(node) : AtspiStringProperty(node.simple, UIA_HelpTextPropertyId);
    sd_bus_emit_signal(m_bus, node.path.c_str(), "org.a11y.atspi.Event.Object", "PropertyChange", "siiva{sv}",
        property, 0, 0, "s", text.c_str(), 0);
}

// Empties both queues and turns them into signals. Changes of windows and children go out before
// the single events, so a client can hear of a new child before it hears of that child's focus or
// state. Single events keep the order they were raised in.
void X11Accessibility::EmitPending()
{
    std::vector<PendingEvent> events;
    std::set<std::vector<int>> structure;
    {
        std::lock_guard lock(m_eventsMutex);
        // Swapping keeps the lock short, so other threads can queue events while the providers are
        // asked below.
        events.swap(m_events);
        structure.swap(m_structureChanged);
    }
    EmitWindowsChanged();
    for (const std::vector<int>& runtimeId : structure) {
        // Only children a client was given can have changed for it.
        const auto known = m_byRuntimeId.find(runtimeId);
        const auto found = known == m_byRuntimeId.end() ? m_nodes.end() : m_nodes.find(known->second);
        // A node whose children were not yet listed has no old list to compare with. Alive keeps
        // the provider of a dead window from being called.
        if (found != m_nodes.end() && found->second->children && Alive(*found->second))
            EmitChildrenChanged(*found->second);
    }
    for (const PendingEvent& pending : events) {
        if (pending.event == UIA_NotificationEventId) {
            EmitAnnouncement(pending);
            continue;
        }
        // Only nodes a client reached have a path a client could know.
        auto known = m_byRuntimeId.find(pending.runtimeId);
        // A focused element that no client has reached gets a node through its kept fragment and
        // is looked up again. Other events for unknown nodes go on to the drop below.
        if (known == m_byRuntimeId.end() && pending.fragment != nullptr) {
            AdoptFocused(pending.fragment);
            known = m_byRuntimeId.find(pending.runtimeId);
        }
        // The queue's reference ends here; a node made by AdoptFocused holds one of its own.
        if (pending.fragment != nullptr)
            pending.fragment->Release();
        if (known == m_byRuntimeId.end())
            continue;
        const auto found = m_nodes.find(known->second);
        if (found == m_nodes.end() || !Alive(*found->second))
            continue;
        Node& node = *found->second;
        if (pending.event == UIA_Text_TextChangedEventId) {
            EmitTextChanged(node);
            continue;
        }
        if (pending.event == UIA_Selection_InvalidatedEventId) {
            sd_bus_emit_signal(m_bus, node.path.c_str(), "org.a11y.atspi.Event.Object", "SelectionChanged", "siiva{sv}",
                "", 0, 0, "i", 0, 0);
            continue;
        }
        if (pending.event == UIA_Text_TextSelectionChangedEventId) {
            EmitTextSelectionChanged(node);
            continue;
        }
        if (pending.event == UIA_AutomationFocusChangedEventId) {
            // The window's activation goes out before the focus inside it. The focus is then told
            // twice, as a state and as a Focus event.
            EmitWindowActivation();
            EmitStateChanged(node, "focused", true);
            sd_bus_emit_signal(m_bus, node.path.c_str(), "org.a11y.atspi.Event.Focus", "Focus", "siiva{sv}", "", 0, 0,
                "i", 0, 0);
            continue;
        }
        switch (pending.property) {
        case UIA_ToggleToggleStatePropertyId:
            EmitStateChanged(node, "checked", pending.value == ToggleState_On);
            break;
        case UIA_IsEnabledPropertyId:
            // One UI Automation property stands for two bus states, in step with StatesOf, which
            // sets both together.
            EmitStateChanged(node, "enabled", pending.value != 0);
            EmitStateChanged(node, "sensitive", pending.value != 0);
            break;
        case UIA_SelectionItemIsSelectedPropertyId:
            EmitStateChanged(node, "selected", pending.value != 0);
            break;
        case UIA_ExpandCollapseExpandCollapseStatePropertyId:
            EmitStateChanged(node, "expanded",
                pending.value == ExpandCollapseState_Expanded || pending.value == ExpandCollapseState_PartiallyExpanded);
            break;
        case UIA_NamePropertyId:
            EmitPropertyChange(node, "accessible-name");
            break;
        case UIA_HelpTextPropertyId:
            EmitPropertyChange(node, "accessible-description");
            break;
        case UIA_RangeValueValuePropertyId:
            EmitPropertyChange(node, "accessible-value");
            break;
        default:
            break;
        }
    }
}

// Finds the window of a focused element by climbing its parents until one already has a live node,
// then adopts the element into that window. The elements passed on the way get no nodes. If the
// climb runs out of parents, or of its AtspiMostDepth steps, nothing is adopted and the caller
// drops the focus event.
void X11Accessibility::AdoptFocused(IRawElementProviderFragment* fragment)
{
    // Up from the focused node to one with a place, which gives the window;
    // the windows' roots have theirs once listed.
    TopLevelWindows();
    IRawElementProviderFragment* up = fragment;
    // A reference for the climb, since each step releases the element it leaves; the caller's own
    // reference stays untouched.
    up->AddRef();
    HWND window = nullptr;
    for (int depth = 0; depth < AtspiMostDepth && window == nullptr; ++depth) {
        IRawElementProviderFragment* parent = nullptr;
        if (FAILED(up->Navigate(NavigateDirection_Parent, &parent)))
            parent = nullptr;
        up->Release();
        up = parent;
        if (up == nullptr)
            break;
        const auto known = m_byRuntimeId.find(AtspiRuntimeId(up));
        if (known != m_byRuntimeId.end())
            if (const auto node = m_nodes.find(known->second); node != m_nodes.end() && Alive(*node->second))
                window = node->second->window;
    }
    if (up != nullptr)
        up->Release();
    if (window == nullptr)
        return;
    // Adopt takes over one reference, and the caller still releases the one it holds.
    fragment->AddRef();
    Adopt(fragment, window, false);
}

// The old list must be copied first, because ChildrenOf writes the new one into node.children. The
// caller has to make sure that there is an old list, as EmitPending does.
void X11Accessibility::EmitChildrenChanged(Node& node)
{
    const std::vector<std::uint64_t> before = *node.children;
    const std::vector<Node*> now = ChildrenOf(node.path.c_str());
    if (node.children)
        EmitChildrenChanged(node.path, before, now);
}

// The exchange lets the first of several changes wake the worker; the rest find the flag set and
// do nothing until EmitWindowsChanged clears it.
void X11Accessibility::WindowsChanged()
{
    if (m_serving.load() && !m_windowsChanged.exchange(true))
        X11BusWorkerWake(m_wakeFd);
}

// The flag is cleared before the windows are listed, so a change that comes during the listing
// sets it again and gets a pass of its own.
void X11Accessibility::EmitWindowsChanged()
{
    // Only a client that was given the windows can have been told of them.
    if (!m_windowsChanged.exchange(false) || !m_windows)
        return;
    const std::vector<std::uint64_t> before = *m_windows;
    const std::vector<Node*> now = ChildrenOf(AtspiRootPath);
    EmitChildrenChanged(AtspiRootPath, before, now);
}

// Tells clients the difference between two lists by node id: before 5, 6, 7 and now 5, 7, 9 sends
// a removal of 6 at index 1 and an addition of 9 at index 2. A removal's index counts in the old
// list, an addition's in the new one. A child that merely moved sends nothing.
void X11Accessibility::EmitChildrenChanged(
    const std::string& parent, const std::vector<std::uint64_t>& before, const std::vector<Node*>& now)
{
    // Sorted copies make each lookup a binary search, which matters with up to AtspiMostChildren
    // entries. The lists themselves stay in order, because positions in them are sent.
    std::vector<std::uint64_t> sortedBefore = before;
    std::vector<std::uint64_t> sortedNow;
    sortedNow.reserve(now.size());
    for (const Node* child : now)
        sortedNow.push_back(child->id);
    std::sort(sortedBefore.begin(), sortedBefore.end());
    std::sort(sortedNow.begin(), sortedNow.end());
    for (std::size_t index = 0; index < before.size(); ++index) {
        if (std::binary_search(sortedNow.begin(), sortedNow.end(), before[index]))
            continue;
        // Built from the id in the way Adopt builds it, because the removed node may no longer
        // exist.
        const std::string path = AtspiNodePrefix + std::to_string(before[index]);
        sd_bus_emit_signal(m_bus, parent.c_str(), "org.a11y.atspi.Event.Object", "ChildrenChanged", "siiva{sv}",
            "remove", static_cast<std::int32_t>(index), 0, "(so)", m_uniqueName.c_str(), path.c_str(), 0);
    }
    for (std::size_t index = 0; index < now.size(); ++index) {
        if (std::binary_search(sortedBefore.begin(), sortedBefore.end(), now[index]->id))
            continue;
        sd_bus_emit_signal(m_bus, parent.c_str(), "org.a11y.atspi.Event.Object", "ChildrenChanged", "siiva{sv}",
            "add", static_cast<std::int32_t>(index), 0, "(so)", m_uniqueName.c_str(), now[index]->path.c_str(), 0);
    }
}

void X11Accessibility::EmitAnnouncement(const PendingEvent& pending)
{
    // Said from the node that announced it when a client knows that node,
    // else from the application: what is said matters, not where.
    std::string path = AtspiRootPath;
    if (const auto known = m_byRuntimeId.find(pending.runtimeId); known != m_byRuntimeId.end())
        if (const auto found = m_nodes.find(known->second); found != m_nodes.end() && Alive(*found->second))
            path = found->second->path;
    // What must not wait is said at once; the rest politely.
    const bool assertive = pending.value == NotificationProcessing_ImportantAll
        || pending.value == NotificationProcessing_ImportantMostRecent;
    sd_bus_emit_signal(m_bus, path.c_str(), "org.a11y.atspi.Event.Object", "Announcement", "siiva{sv}", "",
        assertive ? 2 : 1, 0, "s", pending.text.c_str(), 0);
}

// Compares the foreground window with the last one seen, so moving the focus within one window
// sends nothing. The new window is remembered even if it has no node, and that side of the change
// is then left out.
void X11Accessibility::EmitWindowActivation()
{
    const HWND active = GetForegroundWindow();
    if (active == m_activeWindow)
        return;
    const HWND previous = m_activeWindow;
    m_activeWindow = active;
    auto rootOf = [this](HWND window) -> Node* {
        const auto known = m_byWindow.find(window);
        const auto found = known == m_byWindow.end() ? m_nodes.end() : m_nodes.find(known->second);
        return found != m_nodes.end() && Alive(*found->second) ? found->second.get() : nullptr;
    };
    if (Node* left = previous == nullptr ? nullptr : rootOf(previous)) {
        EmitStateChanged(*left, "active", false);
        sd_bus_emit_signal(m_bus, left->path.c_str(), "org.a11y.atspi.Event.Window", "Deactivate", "siiva{sv}", "", 0,
            0, "s", "", 0);
    }
    if (Node* entered = active == nullptr ? nullptr : rootOf(active)) {
        EmitStateChanged(*entered, "active", true);
        const std::string title = NameOf(*entered);
        sd_bus_emit_signal(m_bus, entered->path.c_str(), "org.a11y.atspi.Event.Window", "Activate", "siiva{sv}", "", 0,
            0, "s", title.c_str(), 0);
    }
}

bool X11Accessibility::IsRoot(const char* path) const
{
    return path != nullptr && std::strcmp(path, AtspiRootPath) == 0;
}

// Turns a path from the bus into a live node, or null. It takes AtspiNodePrefix followed by
// decimal digits, so "/org/a11y/atspi/accessible/42" looks up 42, while "root" fails at its first
// letter. A known id still gives null when its window or its element is gone, which is why
// handlers look the node up anew for each call.
X11Accessibility::Node* X11Accessibility::NodeOf(const char* path)
{
    if (path == nullptr || std::strncmp(path, AtspiNodePrefix, sizeof(AtspiNodePrefix) - 1) != 0)
        return nullptr;
    const char* digits = path + sizeof(AtspiNodePrefix) - 1;
    // Nineteen digits stay below 2 to the 64th, which has twenty, so the sum below cannot
    // overflow.
    if (*digits == '\0' || std::strlen(digits) > 19)
        return nullptr;
    std::uint64_t id = 0;
    for (const char* at = digits; *at != '\0'; ++at) {
        if (*at < '0' || *at > '9')
            return nullptr;
        id = id * 10 + static_cast<std::uint64_t>(*at - '0');
    }
    const auto found = m_nodes.find(id);
    if (found == m_nodes.end())
        return nullptr;
    return Alive(*found->second) && !Gone(*found->second) ? found->second.get() : nullptr;
}

// Asks about the window alone, without a call to the provider; Gone is the test for the element.
bool X11Accessibility::Alive(Node& node)
{
    return IsWindow(node.window) != FALSE;
}

// Once set, the mark stays, so an element that was reported missing is not asked again and its
// path stays dead.
bool X11Accessibility::Gone(Node& node)
{
    if (node.gone)
        return true;
    // A call every fragment answers, and one that asks nothing of the
    // window's thread while the element is there: a removed element
    // answers it, as every other call, with "not available".
    IRawElementProviderFragmentRoot* root = nullptr;
    NoteGone(node, node.fragment->get_FragmentRoot(&root));
    if (root != nullptr)
        root->Release();
    return node.gone;
}

// One failure code marks the node. Others, such as a timeout, may pass and leave it as it was.
void X11Accessibility::NoteGone(Node& node, HRESULT result)
{
    if (result == UIA_E_ELEMENTNOTAVAILABLE)
        node.gone = true;
}

// Sets the error and returns the negative number that goes with it, so a handler can return this
// call directly and sd-bus sends the error as the reply.
int X11Accessibility::ObjectGone(sd_bus_error* error, const char* path)
{
    const std::string message = std::string("The object ") + (path != nullptr ? path : "") + " is gone.";
    return sd_bus_error_set(error, AtspiUnknownObject, message.c_str());
}

// Makes or finds the node for a fragment and takes over the caller's reference: it is kept in a
// new node, or released when the fragment is refused or already known. The runtime id decides what
// is known, so an element keeps one Node and one path while it lives, and callers may compare Node
// pointers. Null gives null, as does a fragment without a runtime id or a simple provider.
X11Accessibility::Node* X11Accessibility::Adopt(IRawElementProviderFragment* fragment, HWND window, bool windowRoot)
{
    if (fragment == nullptr)
        return nullptr;
    std::vector<int> runtimeId = AtspiRuntimeId(fragment);
    IRawElementProviderSimple* simple = nullptr;
    if (runtimeId.empty()
        || FAILED(fragment->QueryInterface(IID_IRawElementProviderSimple, reinterpret_cast<void**>(&simple)))
        || simple == nullptr) {
        fragment->Release();
        return nullptr;
    }
    if (const auto known = m_byRuntimeId.find(runtimeId); known != m_byRuntimeId.end()) {
        const auto node = m_nodes.find(known->second);
        // A node of a dead window still holds this id. Prune erases it together with its entry in
        // m_byRuntimeId, so neither iterator may be used afterwards.
        if (node != m_nodes.end() && !Alive(*node->second))
            Prune();
        // An element that went is never answered for again; one that
        // comes with the same id is another object.
        else if (node != m_nodes.end() && !node->second->gone) {
            fragment->Release();
            simple->Release();
            // The mark can be gained later but not lost, as when an element first reached as a
            // parent is then listed as a window's root.
            node->second->windowRoot = node->second->windowRoot || windowRoot;
            return node->second.get();
        }
    }
    auto node = std::make_unique<Node>();
    // Ids count up and are not reused, so a path that a client still holds does not come to mean
    // another object.
    node->id = m_nextNode++;
    node->path = AtspiNodePrefix + std::to_string(node->id);
    node->window = window;
    node->fragment = fragment;
    node->simple = simple;
    node->runtimeId = runtimeId;
    node->windowRoot = windowRoot;
    Node* adopted = node.get();
    // When another object comes with the id of one that went, this moves the id to the new node.
    // The old one stays in m_nodes, marked gone, until its window is pruned or the connection
    // ends.
    m_byRuntimeId[runtimeId] = node->id;
    m_nodes.emplace(node->id, std::move(node));
    return adopted;
}

// Erasing frees the Node, so pointers to nodes of dead windows end with this call, while those to
// nodes of live windows stay good.
void X11Accessibility::Prune()
{
    // The nodes of a window that is gone let their providers go; a later
    // window that reuses a runtime id or handle gets nodes of its own.
    for (auto node = m_nodes.begin(); node != m_nodes.end();) {
        if (Alive(*node->second)) {
            ++node;
            continue;
        }
        m_byRuntimeId.erase(node->second->runtimeId);
        if (node->second->windowRoot)
            m_byWindow.erase(node->second->window);
        node->second->fragment->Release();
        node->second->simple->Release();
        node = m_nodes.erase(node);
    }
}

// Lists the visible windows as nodes, in the order EnumWindows gives them, and reuses the root
// node a window already has. A new window is asked for its root provider by WM_GETOBJECT, the
// message UI Automation uses. A window that does not answer in time or has no provider is left out
// and asked again on the next listing.
std::vector<X11Accessibility::Node*> X11Accessibility::TopLevelWindows()
{
    Prune();
    std::vector<HWND> windows;
    EnumWindows(&AtspiCollectWindow, reinterpret_cast<LPARAM>(&windows));
    std::vector<Node*> nodes;
    for (HWND window : windows) {
        if (const auto known = m_byWindow.find(window); known != m_byWindow.end()) {
            const auto node = m_nodes.find(known->second);
            // A window whose tree went is asked for its root again.
            if (node != m_nodes.end() && !Gone(*node->second)) {
                nodes.push_back(node->second.get());
                continue;
            }
        }
        // A result of 0 means that the message failed or timed out. One hung window thus costs no
        // more than its timeout and does not stop the listing.
        DWORD_PTR answer = 0;
        if (SendMessageTimeoutW(window, WM_GETOBJECT, 0, UiaRootObjectId, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                AtspiRootProviderTimeoutMs, &answer)
            == 0)
            continue;
        IRawElementProviderSimple* root = Testing::TakeReturnedProvider(static_cast<LRESULT>(answer));
        if (root == nullptr)
            continue;
        // Stays null if the root is no fragment, which Adopt accepts and answers with null.
        IRawElementProviderFragment* fragment = nullptr;
        root->QueryInterface(IID_IRawElementProviderFragment, reinterpret_cast<void**>(&fragment));
        root->Release();
        if (Node* node = Adopt(fragment, window, true)) {
            m_byWindow[window] = node->id;
            nodes.push_back(node);
        }
    }
    return nodes;
}

// Walks the children from the provider on each call and records their ids, in m_windows for the
// application's root and in the node for the rest. Later changes are compared with that record,
// and without it no ChildrenChanged is sent. A path that leads to no node, or a provider that
// fails the first step, gives an empty list and leaves the record as it was.
std::vector<X11Accessibility::Node*> X11Accessibility::ChildrenOf(const char* path)
{
    if (IsRoot(path)) {
        std::vector<Node*> windows = TopLevelWindows();
        std::vector<std::uint64_t> ids;
        ids.reserve(windows.size());
        for (const Node* window : windows)
            ids.push_back(window->id);
        m_windows = std::move(ids);
        return windows;
    }
    std::vector<Node*> children;
    Node* node = NodeOf(path);
    if (node == nullptr)
        return children;
    const HWND window = node->window;
    IRawElementProviderFragment* child = nullptr;
    if (FAILED(node->fragment->Navigate(NavigateDirection_FirstChild, &child)))
        return children;
    while (child != nullptr && static_cast<int>(children.size()) < AtspiMostChildren) {
        // Fetched before Adopt, which takes over the reference to this child and may release it.
        IRawElementProviderFragment* next = nullptr;
        if (FAILED(child->Navigate(NavigateDirection_NextSibling, &next)))
            next = nullptr;
        if (Node* adopted = Adopt(child, window, false))
            children.push_back(adopted);
        child = next;
    }
    // Not null when the limit ended the walk: the sibling already fetched still has a reference.
    if (child != nullptr)
        child->Release();
    std::vector<std::uint64_t> ids;
    ids.reserve(children.size());
    for (const Node* adopted : children)
        ids.push_back(adopted->id);
    node->children = std::move(ids);
    return children;
}

// Null stands for the application's root, which AppendReference and OnGetIndexInParent turn back
// into AtspiRootPath. A window's root stops here without asking its provider, because the level
// above it is the bridge's own. A provider that fails gives null too.
X11Accessibility::Node* X11Accessibility::ParentOf(Node& node)
{
    if (node.windowRoot)
        return nullptr;
    IRawElementProviderFragment* parent = nullptr;
    if (FAILED(node.fragment->Navigate(NavigateDirection_Parent, &parent)))
        return nullptr;
    return Adopt(parent, node.window, false);
}

int X11Accessibility::AppendReference(sd_bus_message* reply, const Node* node) const
{
    if (node == nullptr)
        return AppendRootReference(reply);
    return sd_bus_message_append(reply, "(so)", m_uniqueName.c_str(), node->path.c_str());
}

int X11Accessibility::AppendRootReference(sd_bus_message* reply) const
{
    return sd_bus_message_append(reply, "(so)", m_uniqueName.c_str(), AtspiRootPath);
}

// Falls back on the window's title for a root whose provider gives no name. The buffer holds 511
// characters and a terminator, and a longer title is cut.
std::string X11Accessibility::NameOf(Node& node)
{
    std::string name = AtspiStringProperty(node.simple, UIA_NamePropertyId);
    if (name.empty() && node.windowRoot) {
        char16_t title[512] {};
        const int length = GetWindowTextW(node.window, title, static_cast<int>(std::size(title)));
        name = AtspiUtf8(title, length);
    }
    return name;
}

// A window's root is judged by ownership and not by its control type: with an owner it is a
// dialog, else a frame. For other elements the control type decides, and a button or menu item
// with the toggle pattern is reported in its toggle or check form.
std::uint32_t X11Accessibility::RoleOf(Node& node)
{
    const int type = AtspiIntProperty(node.simple, UIA_ControlTypePropertyId, 0);
    if (node.windowRoot)
        return GetWindow(node.window, GW_OWNER) != nullptr ? AtspiRoleDialog : AtspiRoleFrame;
    std::uint32_t role = AtspiRoleOfControlType(type);
    if (role == AtspiRolePushButton || role == AtspiRoleMenuItem) {
        if (IToggleProvider* toggle = Pattern<IToggleProvider>(node, UIA_TogglePatternId, IID_IToggleProvider)) {
            toggle->Release();
            role = role == AtspiRolePushButton ? AtspiRoleToggleButton : AtspiRoleCheckMenuItem;
        }
    }
    return role;
}

// Collects the states as bits of one 64-bit number and returns it as two 32-bit words, low word
// first. A check box that is enabled, shown and off sets 8, 24, 25, 30 and 41, which gives
// 0x43000100 and 0x200. What the provider does not answer stays unset, except enabled, which is
// assumed.
std::vector<std::uint32_t> X11Accessibility::StatesOf(Node& node)
{
    std::uint64_t bits = 0;
    auto set = [&bits](std::uint32_t state) { bits |= std::uint64_t { 1 } << state; };
    if (AtspiBoolProperty(node.simple, UIA_IsEnabledPropertyId).value_or(true)) {
        set(AtspiStateEnabled);
        set(AtspiStateSensitive);
    }
    if (AtspiBoolProperty(node.simple, UIA_IsKeyboardFocusablePropertyId).value_or(false))
        set(AtspiStateFocusable);
    if (AtspiBoolProperty(node.simple, UIA_HasKeyboardFocusPropertyId).value_or(false))
        set(AtspiStateFocused);
    // Visible and showing are set together: the window must be visible and the element not
    // reported as off screen.
    if (IsWindowVisible(node.window) && !AtspiBoolProperty(node.simple, UIA_IsOffscreenPropertyId).value_or(false)) {
        set(AtspiStateVisible);
        set(AtspiStateShowing);
    }
    if (node.windowRoot && GetForegroundWindow() == node.window)
        set(AtspiStateActive);
    if (IToggleProvider* toggle = Pattern<IToggleProvider>(node, UIA_TogglePatternId, IID_IToggleProvider)) {
        ToggleState state = ToggleState_Off;
        set(AtspiStateCheckable);
        if (SUCCEEDED(toggle->get_ToggleState(&state))) {
            if (state == ToggleState_On)
                set(AtspiStateChecked);
            else if (state == ToggleState_Indeterminate)
                set(AtspiStateIndeterminate);
        }
        toggle->Release();
    }
    if (auto* expand = Pattern<IExpandCollapseProvider>(node, UIA_ExpandCollapsePatternId, IID_IExpandCollapseProvider)) {
        ExpandCollapseState state = ExpandCollapseState_LeafNode;
        // A leaf has nothing to open and gets no expand state. Partly expanded counts as expanded,
        // as it does in EmitPending.
        if (SUCCEEDED(expand->get_ExpandCollapseState(&state)) && state != ExpandCollapseState_LeafNode) {
            set(AtspiStateExpandable);
            set(state == ExpandCollapseState_Collapsed ? AtspiStateCollapsed : AtspiStateExpanded);
        }
        expand->Release();
    }
    if (auto* item = Pattern<ISelectionItemProvider>(node, UIA_SelectionItemPatternId, IID_ISelectionItemProvider)) {
        BOOL selected = FALSE;
        set(AtspiStateSelectable);
        if (SUCCEEDED(item->get_IsSelected(&selected)) && selected)
            set(AtspiStateSelected);
        item->Release();
    }
    if (auto* value = Pattern<IValueProvider>(node, UIA_ValuePatternId, IID_IValueProvider)) {
        BOOL readOnly = TRUE;
        // Without an answer neither state is set, so the TRUE that readOnly starts with is not
        // passed off as one.
        if (SUCCEEDED(value->get_IsReadOnly(&readOnly)))
            set(readOnly ? AtspiStateReadOnly : AtspiStateEditable);
        value->Release();
    }
    return { static_cast<std::uint32_t>(bits), static_cast<std::uint32_t>(bits >> 32) };
}

// The place in this list is the action's index on the bus, so the order of the patterns matters:
// an element with toggle and select has toggle as 0 and select as 1. The handlers build the list
// anew on each call, and agree on the indexes as long as the element's patterns stay the same.
std::vector<std::pair<std::string, PATTERNID>> X11Accessibility::ActionsOf(Node& node)
{
    std::vector<std::pair<std::string, PATTERNID>> actions;
    for (const auto& [name, pattern] : { std::pair { "click", UIA_InvokePatternId },
             std::pair { "toggle", UIA_TogglePatternId }, std::pair { "expand or collapse", UIA_ExpandCollapsePatternId },
             std::pair { "select", UIA_SelectionItemPatternId } }) {
        if (IUnknown* provider = PatternOf(node, pattern)) {
            provider->Release();
            actions.emplace_back(name, pattern);
        }
    }
    return actions;
}

// Gives the pattern with a reference that the caller releases, or null. A timeout is noted in
// m_patternTimedOut, because null alone cannot tell "does not have it" from "did not answer". The
// result also goes to NoteGone, so an element's end may first be noticed here.
IUnknown* X11Accessibility::PatternOf(Node& node, PATTERNID pattern)
{
    IUnknown* provider = nullptr;
    const HRESULT result = node.simple->GetPatternProvider(pattern, &provider);
    if (result == UIA_E_TIMEOUT)
        m_patternTimedOut = true;
    NoteGone(node, result);
    if (FAILED(result) || provider == nullptr)
        return nullptr;
    return provider;
}

// No value means that the provider failed; the component handlers then start from an empty
// rectangle.
std::optional<UiaRect> X11Accessibility::BoundsOf(Node& node)
{
    UiaRect bounds {};
    const HRESULT result = node.fragment->get_BoundingRectangle(&bounds);
    NoteGone(node, result);
    if (FAILED(result))
        return std::nullopt;
    return bounds;
}

// ---- Finding objects -------------------------------------------------------

int X11Accessibility::FindAny(sd_bus*, const char* path, const char*, void* self, void** found, sd_bus_error*)
{
    // sd-bus asks this about a path under the prefix before it uses the interface: 1 means that
    // the object has it, 0 that it does not. What `found` is set to becomes the handlers' self, so
    // they get the bridge and look the node up again by path.
    auto& bridge = *static_cast<X11Accessibility*>(self);
    if (!bridge.IsRoot(path) && bridge.NodeOf(path) == nullptr)
        return 0;
    *found = self;
    return 1;
}

int X11Accessibility::FindComponent(sd_bus*, const char* path, const char*, void* self, void** found, sd_bus_error*)
{
    // Unlike FindAny this does not take the application's root, which has no bounds of its own to
    // give.
    if (static_cast<X11Accessibility*>(self)->NodeOf(path) == nullptr)
        return 0;
    *found = self;
    return 1;
}

int X11Accessibility::FindAction(
    sd_bus*, const char* path, const char*, void* self, void** found, sd_bus_error* error)
{
    // An object without actions does not have the interface at all, in agreement with
    // OnGetInterfaces.
    return FindBy(self, found, error, [path](X11Accessibility& bridge) {
        Node* node = bridge.NodeOf(path);
        return node != nullptr && !bridge.ActionsOf(*node).empty();
    });
}

int X11Accessibility::FindValue(sd_bus*, const char* path, const char*, void* self, void** found, sd_bus_error* error)
{
    // The same pattern makes OnGetInterfaces list org.a11y.atspi.Value, and the two must stay in
    // step.
    return FindBy(self, found, error, [path](X11Accessibility& bridge) {
        return bridge.HasPattern<IRangeValueProvider>(path, UIA_RangeValuePatternId, IID_IRangeValueProvider);
    });
}

// ---- org.a11y.atspi.Accessible ---------------------------------------------

int X11Accessibility::OnAccessibleProperty(sd_bus*, const char* path, const char*, const char* property,
    sd_bus_message* reply, void* self, sd_bus_error* error)
{
    // One getter serves the interface's properties and tells them apart by name, so a property
    // added to AccessibleTable needs a branch here, else reading it ends in -EINVAL.
    auto& bridge = *static_cast<X11Accessibility*>(self);
    const bool root = bridge.IsRoot(path);
    Node* node = root ? nullptr : bridge.NodeOf(path);
    // The element can go between FindAny's lookup and this one, so a null node is still possible.
    if (!root && node == nullptr)
        return ObjectGone(error, path);
    const std::string_view name = property;
    if (name == "Name") {
        const std::string text = root ? std::string(program_invocation_short_name) : bridge.NameOf(*node);
        return sd_bus_message_append(reply, "s", text.c_str());
    }
    if (name == "Description" || name == "HelpText") {
        const std::string text = root ? std::string {} : AtspiStringProperty(node->simple, UIA_HelpTextPropertyId);
        return sd_bus_message_append(reply, "s", text.c_str());
    }
    if (name == "Parent") {
        // The application's parent is the registry's root, on another connection, hence that name
        // in place of m_uniqueName.
        if (root)
            return sd_bus_message_append(reply, "(so)", "org.a11y.atspi.Registry", AtspiRootPath);
        return bridge.AppendReference(reply, bridge.ParentOf(*node));
    }
    // Counts by listing, so it costs a walk of the children and also renews the record that later
    // changes are compared with.
    if (name == "ChildCount")
        return sd_bus_message_append(reply, "i", static_cast<std::int32_t>(bridge.ChildrenOf(path).size()));
    if (name == "Locale")
        return sd_bus_message_append(reply, "s", "");
    if (name == "AccessibleId") {
        const std::string text = root ? std::string {} : AtspiStringProperty(node->simple, UIA_AutomationIdPropertyId);
        return sd_bus_message_append(reply, "s", text.c_str());
    }
    return -EINVAL;
}

// Each step runs only if the ones before it worked, and the first failure is returned for sd-bus
// to answer with an error. The reply is released either way, and unref accepts the null left when
// it could not be made. The other handlers that build a reply by hand follow the same pattern.
int X11Accessibility::OnGetChildren(sd_bus_message* message, void* self, sd_bus_error*)
{
    auto& bridge = *static_cast<X11Accessibility*>(self);
    const std::vector<Node*> children = bridge.ChildrenOf(sd_bus_message_get_path(message));
    sd_bus_message* reply = nullptr;
    int result = sd_bus_message_new_method_return(message, &reply);
    if (result >= 0)
        result = sd_bus_message_open_container(reply, 'a', "(so)");
    for (const Node* child : children)
        if (result >= 0)
            result = bridge.AppendReference(reply, child);
    if (result >= 0)
        result = sd_bus_message_close_container(reply);
    // With a null bus the message goes out on the connection it was made for.
    if (result >= 0)
        result = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return result;
}

int X11Accessibility::OnGetChildAtIndex(sd_bus_message* message, void* self, sd_bus_error* error)
{
    auto& bridge = *static_cast<X11Accessibility*>(self);
    std::int32_t index = -1;
    int result = sd_bus_message_read(message, "i", &index);
    if (result < 0)
        return result;
    const std::vector<Node*> children = bridge.ChildrenOf(sd_bus_message_get_path(message));
    sd_bus_message* reply = nullptr;
    result = sd_bus_message_new_method_return(message, &reply);
    if (result >= 0) {
        // An index outside the list, a negative one included, is answered with the null object and
        // is not an error.
        if (index >= 0 && static_cast<std::size_t>(index) < children.size())
            result = bridge.AppendReference(reply, children[static_cast<std::size_t>(index)]);
        else
            result = sd_bus_message_append(reply, "(so)", "", AtspiNullPath);
    }
    if (result >= 0)
        result = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    (void)error;
    return result;
}

// Looks for the node among its parent's children by pointer, which works because Adopt gives the
// same Node for the same element. The answer is -1 for the application's root, for a node that is
// gone and for one that its parent does not list.
int X11Accessibility::OnGetIndexInParent(sd_bus_message* message, void* self, sd_bus_error*)
{
    auto& bridge = *static_cast<X11Accessibility*>(self);
    const char* path = sd_bus_message_get_path(message);
    Node* node = bridge.NodeOf(path);
    std::int32_t index = -1;
    if (node != nullptr) {
        Node* parent = bridge.ParentOf(*node);
        const std::vector<Node*> siblings = bridge.ChildrenOf(parent == nullptr ? AtspiRootPath : parent->path.c_str());
        const auto found = std::find(siblings.begin(), siblings.end(), node);
        if (found != siblings.end())
            index = static_cast<std::int32_t>(found - siblings.begin());
    }
    return sd_bus_reply_method_return(message, "i", index);
}

// The variant has its own reference to the label and gives it back at the end of the scope. The
// one from QueryInterface passes to Adopt, so neither needs a Release here. The label is taken to
// be in the node's own window.
X11Accessibility::Node* X11Accessibility::LabelOf(Node& node)
{
    AtspiVariant read;
    if (FAILED(node.simple->GetPropertyValue(UIA_LabeledByPropertyId, &read.value)) || read.value.vt != VT_UNKNOWN
        || read.value.punkVal == nullptr)
        return nullptr;
    IRawElementProviderFragment* fragment = nullptr;
    if (FAILED(read.value.punkVal->QueryInterface(IID_IRawElementProviderFragment, reinterpret_cast<void**>(&fragment))))
        return nullptr;
    return Adopt(fragment, node.window, false);
}

// The reverse of LabelOf: asks the siblings for their label and keeps those that name this one.
// Elements that are not labels leave before the walk, which spares them its cost.
std::vector<X11Accessibility::Node*> X11Accessibility::LabelledBy(Node& label)
{
    // Looked for among the label's siblings only, where a row puts the
    // control it names: finding every node a label names would walk the
    // whole window on each question.
    std::vector<Node*> labelled;
    if (label.windowRoot || RoleOf(label) != AtspiRoleLabel)
        return labelled;
    Node* parent = ParentOf(label);
    if (parent == nullptr)
        return labelled;
    for (Node* sibling : ChildrenOf(parent->path.c_str()))
        if (sibling != &label && LabelOf(*sibling) == &label)
            labelled.push_back(sibling);
    return labelled;
}

int X11Accessibility::OnGetRelationSet(sd_bus_message* message, void* self, sd_bus_error*)
{
    auto& bridge = *static_cast<X11Accessibility*>(self);
    Node* node = bridge.NodeOf(sd_bus_message_get_path(message));
    // Relations as the bus numbers them.
    constexpr std::uint32_t labelFor = 1;
    constexpr std::uint32_t labelledBy = 2;
    std::vector<std::pair<std::uint32_t, std::vector<Node*>>> relations;
    if (node != nullptr) {
        if (Node* label = bridge.LabelOf(*node))
            relations.push_back({ labelledBy, { label } });
        if (std::vector<Node*> named = bridge.LabelledBy(*node); !named.empty())
            relations.push_back({ labelFor, std::move(named) });
    }
    sd_bus_message* reply = nullptr;
    int result = sd_bus_message_new_method_return(message, &reply);
    if (result >= 0)
        result = sd_bus_message_open_container(reply, 'a', "(ua(so))");
    // The containers nest as array, struct and array of references. The two closes in the loop end
    // the inner array and then the struct; the outer array is closed after the loop.
    for (const auto& [type, targets] : relations) {
        if (result >= 0)
            result = sd_bus_message_open_container(reply, 'r', "ua(so)");
        if (result >= 0)
            result = sd_bus_message_append(reply, "u", type);
        if (result >= 0)
            result = sd_bus_message_open_container(reply, 'a', "(so)");
        for (const Node* target : targets)
            if (result >= 0)
                result = bridge.AppendReference(reply, target);
        if (result >= 0)
            result = sd_bus_message_close_container(reply);
        if (result >= 0)
            result = sd_bus_message_close_container(reply);
    }
    if (result >= 0)
        result = sd_bus_message_close_container(reply);
    if (result >= 0)
        result = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return result;
}

// A path that gives no node is answered as the application, which is how the root gets its role.
int X11Accessibility::OnGetRole(sd_bus_message* message, void* self, sd_bus_error*)
{
    auto& bridge = *static_cast<X11Accessibility*>(self);
    const char* path = sd_bus_message_get_path(message);
    Node* node = bridge.NodeOf(path);
    const std::uint32_t role = node == nullptr ? std::uint32_t { AtspiRoleApplication } : bridge.RoleOf(*node);
    return sd_bus_reply_method_return(message, "u", role);
}

// Also answers GetLocalizedRoleName, so the localized name is the same text from AtspiRoleNames.
int X11Accessibility::OnGetRoleName(sd_bus_message* message, void* self, sd_bus_error*)
{
    auto& bridge = *static_cast<X11Accessibility*>(self);
    Node* node = bridge.NodeOf(sd_bus_message_get_path(message));
    const std::uint32_t role = node == nullptr ? std::uint32_t { AtspiRoleApplication } : bridge.RoleOf(*node);
    return sd_bus_reply_method_return(message, "s", AtspiRoleNameOf(role));
}

int X11Accessibility::OnGetState(sd_bus_message* message, void* self, sd_bus_error*)
{
    auto& bridge = *static_cast<X11Accessibility*>(self);
    Node* node = bridge.NodeOf(sd_bus_message_get_path(message));
    const std::vector<std::uint32_t> states
        = node == nullptr ? std::vector<std::uint32_t> { 0, 0 } : bridge.StatesOf(*node);
    sd_bus_message* reply = nullptr;
    int result = sd_bus_message_new_method_return(message, &reply);
    // The size is in bytes, not in elements: two words make 8.
    if (result >= 0)
        result = sd_bus_message_append_array(reply, 'u', states.data(), states.size() * sizeof(std::uint32_t));
    if (result >= 0)
        result = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return result;
}

int X11Accessibility::OnGetAttributes(sd_bus_message* message, void* self, sd_bus_error*)
{
    auto& bridge = *static_cast<X11Accessibility*>(self);
    Node* node = bridge.NodeOf(sd_bus_message_get_path(message));
    sd_bus_message* reply = nullptr;
    int result = sd_bus_message_new_method_return(message, &reply);
    if (result >= 0)
        result = sd_bus_message_open_container(reply, 'a', "{ss}");
    if (result >= 0 && node != nullptr) {
        // The nine level constants follow one another, so HeadingLevel3 gives "3". The fallback
        // lies outside the range and sends no level.
        const int level = AtspiIntProperty(node->simple, UIA_HeadingLevelPropertyId, HeadingLevel_None);
        if (level >= HeadingLevel1 && level <= HeadingLevel9)
            result = sd_bus_message_append(reply, "{ss}", "level", std::to_string(level - HeadingLevel1 + 1).c_str());
        // A landmark by the name the web's roles give it, which readers know.
        std::string landmark;
        switch (AtspiIntProperty(node->simple, UIA_LandmarkTypePropertyId, 0)) {
        case UIA_FormLandmarkTypeId: landmark = "form"; break;
        case UIA_MainLandmarkTypeId: landmark = "main"; break;
        case UIA_NavigationLandmarkTypeId: landmark = "navigation"; break;
        case UIA_SearchLandmarkTypeId: landmark = "search"; break;
        // A custom landmark is known by its text alone. "content information" becomes
        // "contentinfo", "banner" and "complementary" pass as they are, and other text, an empty
        // one included, becomes "region".
        case UIA_CustomLandmarkTypeId:
            landmark = AtspiStringProperty(node->simple, UIA_LocalizedLandmarkTypePropertyId);
            if (landmark == "content information")
                landmark = "contentinfo";
            else if (landmark != "banner" && landmark != "complementary")
                landmark = "region";
            break;
        default: break;
        }
        if (result >= 0 && !landmark.empty())
            result = sd_bus_message_append(reply, "{ss}", "xml-roles", landmark.c_str());
        const std::string shortcut = AtspiStringProperty(node->simple, UIA_AcceleratorKeyPropertyId);
        if (result >= 0 && !shortcut.empty())
            result = sd_bus_message_append(reply, "{ss}", "keyshortcuts", shortcut.c_str());
    }
    if (result >= 0)
        result = sd_bus_message_close_container(reply);
    if (result >= 0)
        result = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return result;
}

int X11Accessibility::OnGetApplication(sd_bus_message* message, void* self, sd_bus_error*)
{
    auto& bridge = *static_cast<X11Accessibility*>(self);
    return sd_bus_reply_method_return(message, "(so)", bridge.m_uniqueName.c_str(), AtspiRootPath);
}

// Lists the interfaces by asking the provider for its patterns now, with the same tests for Action
// and Value as their Find functions, so that a client finds what it was told of. A path without a
// node is described as the application.
int X11Accessibility::OnGetInterfaces(sd_bus_message* message, void* self, sd_bus_error*)
{
    auto& bridge = *static_cast<X11Accessibility*>(self);
    Node* node = bridge.NodeOf(sd_bus_message_get_path(message));
    std::vector<const char*> names { "org.a11y.atspi.Accessible" };
    if (node == nullptr) {
        names.push_back("org.a11y.atspi.Application");
    } else {
        names.push_back("org.a11y.atspi.Component");
        if (!bridge.ActionsOf(*node).empty())
            names.push_back("org.a11y.atspi.Action");
        if (auto* range = bridge.Pattern<IRangeValueProvider>(*node, UIA_RangeValuePatternId, IID_IRangeValueProvider)) {
            range->Release();
            names.push_back("org.a11y.atspi.Value");
        }
        if (auto* selection = bridge.Pattern<ISelectionProvider>(*node, UIA_SelectionPatternId, IID_ISelectionProvider)) {
            selection->Release();
            names.push_back("org.a11y.atspi.Selection");
        }
        if (ITextProvider* text = bridge.TextOf(*node)) {
            text->Release();
            names.push_back("org.a11y.atspi.Text");
            // EditableText is offered on top of Text: an element for which TextOf gives nothing
            // does not get it, even if its value can be edited.
            if (IValueProvider* value = bridge.EditableValueOf(*node)) {
                value->Release();
                names.push_back("org.a11y.atspi.EditableText");
            }
            // A client that asks what the object is will hear of its text's
            // changes from here on.
            if (!node->text)
                bridge.RememberText(*node);
        }
    }
    sd_bus_message* reply = nullptr;
    int result = sd_bus_message_new_method_return(message, &reply);
    if (result >= 0)
        result = sd_bus_message_open_container(reply, 'a', "s");
    for (const char* name : names)
        if (result >= 0)
            result = sd_bus_message_append(reply, "s", name);
    if (result >= 0)
        result = sd_bus_message_close_container(reply);
    if (result >= 0)
        result = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return result;
}

// Static, because sd-bus keeps the pointer and reads the table while the connection lives. The
// signatures must match what the handlers read and append, which the compiler does not check.
const sd_bus_vtable* X11Accessibility::AccessibleTable()
{
    static const sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_PROPERTY("Name", "s", &OnAccessibleProperty, 0, SD_BUS_VTABLE_PROPERTY_EMITS_INVALIDATION),
        SD_BUS_PROPERTY("Description", "s", &OnAccessibleProperty, 0, SD_BUS_VTABLE_PROPERTY_EMITS_INVALIDATION),
        SD_BUS_PROPERTY("Parent", "(so)", &OnAccessibleProperty, 0, SD_BUS_VTABLE_PROPERTY_EMITS_INVALIDATION),
        SD_BUS_PROPERTY("ChildCount", "i", &OnAccessibleProperty, 0, SD_BUS_VTABLE_PROPERTY_EMITS_INVALIDATION),
        SD_BUS_PROPERTY("Locale", "s", &OnAccessibleProperty, 0, SD_BUS_VTABLE_PROPERTY_EMITS_INVALIDATION),
        SD_BUS_PROPERTY("AccessibleId", "s", &OnAccessibleProperty, 0, SD_BUS_VTABLE_PROPERTY_EMITS_INVALIDATION),
        SD_BUS_PROPERTY("HelpText", "s", &OnAccessibleProperty, 0, SD_BUS_VTABLE_PROPERTY_EMITS_INVALIDATION),
        SD_BUS_METHOD("GetChildAtIndex", "i", "(so)", &OnGetChildAtIndex, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetChildren", "", "a(so)", &OnGetChildren, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetIndexInParent", "", "i", &OnGetIndexInParent, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetRelationSet", "", "a(ua(so))", &OnGetRelationSet, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetRole", "", "u", &OnGetRole, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetRoleName", "", "s", &OnGetRoleName, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetLocalizedRoleName", "", "s", &OnGetRoleName, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetState", "", "au", &OnGetState, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetAttributes", "", "a{ss}", &OnGetAttributes, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetApplication", "", "(so)", &OnGetApplication, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetInterfaces", "", "as", &OnGetInterfaces, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };
    return table;
}

// ---- org.a11y.atspi.Application --------------------------------------------

int X11Accessibility::OnApplicationProperty(sd_bus*, const char*, const char*, const char* property,
    sd_bus_message* reply, void* self, sd_bus_error*)
{
    // Id is the one property here that can change: a client may set it through OnSetApplicationId,
    // and Leave puts it back to 0.
    const std::string_view name = property;
    if (name == "ToolkitName")
        return sd_bus_message_append(reply, "s", "Tovalin");
    if (name == "Version")
        return sd_bus_message_append(reply, "s", "1.0");
    if (name == "AtspiVersion")
        return sd_bus_message_append(reply, "s", "2.1");
    if (name == "Id")
        return sd_bus_message_append(reply, "i", static_cast<X11Accessibility*>(self)->m_applicationId);
    return -EINVAL;
}

// The bridge makes no use of the number itself; it keeps it to answer later reads of Id.
int X11Accessibility::OnSetApplicationId(sd_bus*, const char*, const char*, const char*, sd_bus_message* value,
    void* self, sd_bus_error*)
{
    return sd_bus_message_read(value, "i", &static_cast<X11Accessibility*>(self)->m_applicationId);
}

int X11Accessibility::OnGetLocale(sd_bus_message* message, void*, sd_bus_error*)
{
    std::uint32_t category = 0;
    // The category is read so that a malformed call fails, but one answer serves for them all:
    // LANG, or an empty string without it.
    const int result = sd_bus_message_read(message, "u", &category);
    if (result < 0)
        return result;
    const char* locale = std::getenv("LANG");
    return sd_bus_reply_method_return(message, "s", locale == nullptr ? "" : locale);
}

int X11Accessibility::OnGetBusAddress(sd_bus_message* message, void*, sd_bus_error*)
{
    // No peer-to-peer connection: clients stay on the accessibility bus.
    return sd_bus_reply_method_return(message, "s", "");
}

const sd_bus_vtable* X11Accessibility::ApplicationTable()
{
    static const sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_PROPERTY("ToolkitName", "s", &OnApplicationProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("Version", "s", &OnApplicationProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("AtspiVersion", "s", &OnApplicationProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_WRITABLE_PROPERTY("Id", "i", &OnApplicationProperty, &OnSetApplicationId, 0, 0),
        SD_BUS_METHOD("GetLocale", "u", "s", &OnGetLocale, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetApplicationBusAddress", "", "s", &OnGetBusAddress, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };
    return table;
}

// ---- org.a11y.atspi.Cache ------------------------------------------------

int X11Accessibility::OnGetItems(sd_bus_message* message, void*, sd_bus_error*)
{
    // Nothing is cached ahead: clients ask each object, which the provider
    // tree answers fresh.
    sd_bus_message* reply = nullptr;
    // The empty array still carries its full element type, since a client reads the reply by its
    // signature.
    int result = sd_bus_message_new_method_return(message, &reply);
    if (result >= 0)
        result = sd_bus_message_open_container(reply, 'a', "((so)(so)(so)iiassusau)");
    if (result >= 0)
        result = sd_bus_message_close_container(reply);
    if (result >= 0)
        result = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return result;
}

const sd_bus_vtable* X11Accessibility::CacheTable()
{
    static const sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("GetItems", "", "a((so)(so)(so)iiassusau)", &OnGetItems, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };
    return table;
}

// ---- org.a11y.atspi.Component ----------------------------------------------

namespace {

constexpr std::uint32_t AtspiCoordinatesWindow = 1;
constexpr std::uint32_t AtspiLayerWidget = 3;
constexpr std::uint32_t AtspiLayerWindow = 7;

// Bounds on the screen, moved into the window's frame when a client asks so.
UiaRect AtspiBoundsIn(UiaRect bounds, HWND window, std::uint32_t coordinates)
{
    // Moves the corner and leaves the size: left 250 and top 140 in a window at 200, 100 become 50
    // and 40. With another coordinate kind, or a frame that cannot be read, the bounds stay as
    // they came.
    if (coordinates == AtspiCoordinatesWindow) {
        RECT frame {};
        if (GetWindowRect(window, &frame)) {
            bounds.left -= frame.left;
            bounds.top -= frame.top;
        }
    }
    return bounds;
}

} // namespace

int X11Accessibility::OnGetExtents(sd_bus_message* message, void* self, sd_bus_error* error)
{
    auto& bridge = *static_cast<X11Accessibility*>(self);
    std::uint32_t coordinates = 0;
    int result = sd_bus_message_read(message, "u", &coordinates);
    if (result < 0)
        return result;
    Node* node = bridge.NodeOf(sd_bus_message_get_path(message));
    if (node == nullptr)
        return ObjectGone(error, sd_bus_message_get_path(message));
    const UiaRect bounds = AtspiBoundsIn(bridge.BoundsOf(*node).value_or(UiaRect {}), node->window, coordinates);
    // Corner and size are rounded apart, so a right edge that a client adds up can be one off:
    // 10.4 and 5.4 give 10 and 5, while the edge at 15.8 would round to 16.
    return sd_bus_reply_method_return(message, "(iiii)", AtspiRound(bounds.left), AtspiRound(bounds.top),
        AtspiRound(bounds.width), AtspiRound(bounds.height));
}

int X11Accessibility::OnGetPosition(sd_bus_message* message, void* self, sd_bus_error* error)
{
    auto& bridge = *static_cast<X11Accessibility*>(self);
    std::uint32_t coordinates = 0;
    int result = sd_bus_message_read(message, "u", &coordinates);
    if (result < 0)
        return result;
    Node* node = bridge.NodeOf(sd_bus_message_get_path(message));
    if (node == nullptr)
        return ObjectGone(error, sd_bus_message_get_path(message));
    const UiaRect bounds = AtspiBoundsIn(bridge.BoundsOf(*node).value_or(UiaRect {}), node->window, coordinates);
    return sd_bus_reply_method_return(message, "ii", AtspiRound(bounds.left), AtspiRound(bounds.top));
}

// Takes no coordinate kind, as the size is the same in each. A provider that fails gives 0 by 0,
// not an error.
int X11Accessibility::OnGetSize(sd_bus_message* message, void* self, sd_bus_error* error)
{
    auto& bridge = *static_cast<X11Accessibility*>(self);
    Node* node = bridge.NodeOf(sd_bus_message_get_path(message));
    if (node == nullptr)
        return ObjectGone(error, sd_bus_message_get_path(message));
    const UiaRect bounds = bridge.BoundsOf(*node).value_or(UiaRect {});
    return sd_bus_reply_method_return(message, "ii", AtspiRound(bounds.width), AtspiRound(bounds.height));
}

int X11Accessibility::OnGetLayer(sd_bus_message* message, void* self, sd_bus_error*)
{
    auto& bridge = *static_cast<X11Accessibility*>(self);
    Node* node = bridge.NodeOf(sd_bus_message_get_path(message));
    return sd_bus_reply_method_return(
        message, "u", node != nullptr && node->windowRoot ? AtspiLayerWindow : AtspiLayerWidget);
}

int X11Accessibility::OnGrabFocus(sd_bus_message* message, void* self, sd_bus_error* error)
{
    auto& bridge = *static_cast<X11Accessibility*>(self);
    Node* node = bridge.NodeOf(sd_bus_message_get_path(message));
    if (node == nullptr)
        return ObjectGone(error, sd_bus_message_get_path(message));
    // A refusal by the provider is an ordinary reply of false, kept apart from the error for an
    // element that is gone.
    return sd_bus_reply_method_return(message, "b", SUCCEEDED(node->fragment->SetFocus()) ? 1 : 0);
}

const sd_bus_vtable* X11Accessibility::ComponentTable()
{
    static const sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("GetExtents", "u", "(iiii)", &OnGetExtents, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetPosition", "u", "ii", &OnGetPosition, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetSize", "", "ii", &OnGetSize, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetLayer", "", "u", &OnGetLayer, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GrabFocus", "", "b", &OnGrabFocus, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };
    return table;
}

// ---- org.a11y.atspi.Action -------------------------------------------------

int X11Accessibility::OnActionProperty(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply,
    void* self, sd_bus_error* error)
{
    auto& bridge = *static_cast<X11Accessibility*>(self);
    Node* node = bridge.NodeOf(path);
    if (node == nullptr)
        return ObjectGone(error, path);
    return sd_bus_message_append(reply, "i", static_cast<std::int32_t>(bridge.ActionsOf(*node).size()));
}

int X11Accessibility::OnGetActions(sd_bus_message* message, void* self, sd_bus_error* error)
{
    auto& bridge = *static_cast<X11Accessibility*>(self);
    Node* node = bridge.NodeOf(sd_bus_message_get_path(message));
    if (node == nullptr)
        return ObjectGone(error, sd_bus_message_get_path(message));
    sd_bus_message* reply = nullptr;
    int result = sd_bus_message_new_method_return(message, &reply);
    if (result >= 0)
        result = sd_bus_message_open_container(reply, 'a', "(sss)");
    // An action has a name and nothing more to tell, so the other two fields go out empty, in line
    // with OnGetActionEmpty.
    for (const auto& [name, pattern] : bridge.ActionsOf(*node))
        if (result >= 0)
            result = sd_bus_message_append(reply, "(sss)", name.c_str(), "", "");
    if (result >= 0)
        result = sd_bus_message_close_container(reply);
    if (result >= 0)
        result = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return result;
}

// Serves both GetName and GetLocalizedName. An index outside the list gets an empty name, not an
// error.
int X11Accessibility::OnGetActionName(sd_bus_message* message, void* self, sd_bus_error* error)
{
    auto& bridge = *static_cast<X11Accessibility*>(self);
    std::int32_t index = -1;
    const int result = sd_bus_message_read(message, "i", &index);
    if (result < 0)
        return result;
    Node* node = bridge.NodeOf(sd_bus_message_get_path(message));
    if (node == nullptr)
        return ObjectGone(error, sd_bus_message_get_path(message));
    const auto actions = bridge.ActionsOf(*node);
    if (index < 0 || static_cast<std::size_t>(index) >= actions.size())
        return sd_bus_reply_method_return(message, "s", "");
    return sd_bus_reply_method_return(message, "s", actions[static_cast<std::size_t>(index)].first.c_str());
}

// Answers GetDescription and GetKeyBinding. The index is read so that a malformed call fails, and
// is otherwise not used.
int X11Accessibility::OnGetActionEmpty(sd_bus_message* message, void*, sd_bus_error*)
{
    std::int32_t index = -1;
    const int result = sd_bus_message_read(message, "i", &index);
    if (result < 0)
        return result;
    return sd_bus_reply_method_return(message, "s", "");
}

// Runs the action at the client's index in the list as it stands now. The switch goes by the
// pattern and not by the name, so a new action needs both an entry in ActionsOf and a case here.
// The reply tells whether the provider took it. A pattern that has gone since the list was built
// leaves `done` at E_FAIL and so gives false.
int X11Accessibility::OnDoAction(sd_bus_message* message, void* self, sd_bus_error* error)
{
    auto& bridge = *static_cast<X11Accessibility*>(self);
    std::int32_t index = -1;
    const int result = sd_bus_message_read(message, "i", &index);
    if (result < 0)
        return result;
    Node* node = bridge.NodeOf(sd_bus_message_get_path(message));
    if (node == nullptr)
        return ObjectGone(error, sd_bus_message_get_path(message));
    const auto actions = bridge.ActionsOf(*node);
    if (index < 0 || static_cast<std::size_t>(index) >= actions.size())
        return sd_bus_reply_method_return(message, "b", 0);
    HRESULT done = E_FAIL;
    switch (actions[static_cast<std::size_t>(index)].second) {
    case UIA_InvokePatternId:
        if (auto* invoke = bridge.Pattern<IInvokeProvider>(*node, UIA_InvokePatternId, IID_IInvokeProvider)) {
            done = invoke->Invoke();
            invoke->Release();
        }
        break;
    case UIA_TogglePatternId:
        if (auto* toggle = bridge.Pattern<IToggleProvider>(*node, UIA_TogglePatternId, IID_IToggleProvider)) {
            done = toggle->Toggle();
            toggle->Release();
        }
        break;
    case UIA_ExpandCollapsePatternId:
        if (auto* expand
            = bridge.Pattern<IExpandCollapseProvider>(*node, UIA_ExpandCollapsePatternId, IID_IExpandCollapseProvider)) {
            // One action goes both ways, by the present state: a partly expanded element is
            // collapsed. Collapsed is the starting value, so if the state is not filled in, the
            // element is expanded.
            ExpandCollapseState state = ExpandCollapseState_Collapsed;
            expand->get_ExpandCollapseState(&state);
            done = state == ExpandCollapseState_Collapsed ? expand->Expand() : expand->Collapse();
            expand->Release();
        }
        break;
    case UIA_SelectionItemPatternId:
        if (auto* item
            = bridge.Pattern<ISelectionItemProvider>(*node, UIA_SelectionItemPatternId, IID_ISelectionItemProvider)) {
            done = item->Select();
            item->Release();
        }
        break;
    default:
        break;
    }
    return sd_bus_reply_method_return(message, "b", SUCCEEDED(done) ? 1 : 0);
}

const sd_bus_vtable* X11Accessibility::ActionTable()
{
    static const sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_PROPERTY("NActions", "i", &OnActionProperty, 0, SD_BUS_VTABLE_PROPERTY_EMITS_INVALIDATION),
        SD_BUS_METHOD("GetDescription", "i", "s", &OnGetActionEmpty, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetName", "i", "s", &OnGetActionName, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetLocalizedName", "i", "s", &OnGetActionName, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetKeyBinding", "i", "s", &OnGetActionEmpty, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetActions", "", "a(sss)", &OnGetActions, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("DoAction", "i", "b", &OnDoAction, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };
    return table;
}

// ---- org.a11y.atspi.Value --------------------------------------------------

int X11Accessibility::OnValueProperty(sd_bus*, const char* path, const char*, const char* property,
    sd_bus_message* reply, void* self, sd_bus_error* error)
{
    auto& bridge = *static_cast<X11Accessibility*>(self);
    Node* node = bridge.NodeOf(path);
    IRangeValueProvider* range = node == nullptr
        ? nullptr
        : bridge.Pattern<IRangeValueProvider>(*node, UIA_RangeValuePatternId, IID_IRangeValueProvider);
    if (range == nullptr)
        return ObjectGone(error, path);
    const std::string_view name = property;
    double value = 0;
    int result = 0;
    // std::to_string writes six decimals, so 2.5 reads as "2.500000".
    if (name == "Text") {
        if (SUCCEEDED(range->get_Value(&value)))
            result = sd_bus_message_append(reply, "s", std::to_string(value).c_str());
        else
            result = sd_bus_message_append(reply, "s", "");
    } else {
        // A number that the provider fails to give is sent as 0, not as an error.
        HRESULT read = E_FAIL;
        if (name == "MinimumValue")
            read = range->get_Minimum(&value);
        else if (name == "MaximumValue")
            read = range->get_Maximum(&value);
        else if (name == "MinimumIncrement")
            read = range->get_SmallChange(&value);
        else if (name == "CurrentValue")
            read = range->get_Value(&value);
        result = sd_bus_message_append(reply, "d", SUCCEEDED(read) ? value : 0.0);
    }
    // The branches store their result and do not return early, so the reference is given back here
    // on each way through.
    range->Release();
    return result;
}

int X11Accessibility::OnSetValue(sd_bus*, const char* path, const char*, const char*, sd_bus_message* value,
    void* self, sd_bus_error* error)
{
    auto& bridge = *static_cast<X11Accessibility*>(self);
    double wanted = 0;
    const int result = sd_bus_message_read(value, "d", &wanted);
    if (result < 0)
        return result;
    Node* node = bridge.NodeOf(path);
    IRangeValueProvider* range = node == nullptr
        ? nullptr
        : bridge.Pattern<IRangeValueProvider>(*node, UIA_RangeValuePatternId, IID_IRangeValueProvider);
    if (range == nullptr)
        return ObjectGone(error, path);
    // A value beyond the range is held at its end, as the bus's toolkits
    // do: a refusal here is an error some client libraries cannot take.
    double minimum = 0;
    double maximum = 0;
    // With a range of 0 to 100, a wanted 140 becomes 100. std::clamp needs a minimum that does not
    // exceed the maximum, hence the last test. NaN, infinity, or a value whose range cannot be
    // read is passed on unclamped for the provider to judge.
    if (std::isfinite(wanted) && SUCCEEDED(range->get_Minimum(&minimum)) && SUCCEEDED(range->get_Maximum(&maximum))
        && minimum <= maximum)
        wanted = std::clamp(wanted, minimum, maximum);
    const HRESULT set = range->SetValue(wanted);
    range->Release();
    if (FAILED(set))
        return sd_bus_error_set(error, "org.freedesktop.DBus.Error.InvalidArgs", "The value was refused.");
    return 1;
}

// CurrentValue alone is writable: writes go to OnSetValue, while reads share OnValueProperty with
// the other properties.
const sd_bus_vtable* X11Accessibility::ValueTable()
{
    static const sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_PROPERTY("MinimumValue", "d", &OnValueProperty, 0, SD_BUS_VTABLE_PROPERTY_EMITS_INVALIDATION),
        SD_BUS_PROPERTY("MaximumValue", "d", &OnValueProperty, 0, SD_BUS_VTABLE_PROPERTY_EMITS_INVALIDATION),
        SD_BUS_PROPERTY("MinimumIncrement", "d", &OnValueProperty, 0, SD_BUS_VTABLE_PROPERTY_EMITS_INVALIDATION),
        SD_BUS_WRITABLE_PROPERTY("CurrentValue", "d", &OnValueProperty, &OnSetValue, 0,
            SD_BUS_VTABLE_PROPERTY_EMITS_INVALIDATION),
        SD_BUS_PROPERTY("Text", "s", &OnValueProperty, 0, SD_BUS_VTABLE_PROPERTY_EMITS_INVALIDATION),
        SD_BUS_VTABLE_END,
    };
    return table;
}

} // namespace Win32Compat::Internal
