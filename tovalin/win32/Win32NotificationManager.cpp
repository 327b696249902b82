/*
 * Shows notifications as balloons on hidden notification-area icons and reports clicks on them.
 * Show checks a request and passes it to Impl::Display, which adds an icon, attaches the balloon
 * and records both under the notification's id in the live map. The shell answers through messages
 * to a message-only window, whose procedure finds the Impl in the window's user data. OnCallback
 * then looks up the entry by icon id, removes it and, for a click, emits the activation. The map
 * and the counters have no lock, so calls must stay on the window's thread.
 */
#include "tovalin/win32/Win32NotificationManager.h"

#include "tovalin/platform/Utf8ToWide.h"
#include "tovalin/win32/Win32IconConversion.h"
#include "tovalin/win32/Win32PendingException.h"
#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/runtime/AsyncOperationState.h"
#include "tovalin/runtime/Signal.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace Tovalin::Platform::Win32 {

namespace {

constexpr const WCHAR* NotificationClassName = u"Tovalin.Win32.Notifications";
constexpr UINT NotificationCallbackMessage = WM_APP + 302;
// Given as cbSize in each NOTIFYICONDATAW here; the shell reads the structure's layout from it.
constexpr DWORD NotificationDataSize = 976;
// Applied after a new entry is stored, so the 129th notification pushes out the oldest.
constexpr std::size_t MaximumLiveNotifications = 128;
constexpr std::size_t MaximumNotificationActions = 10;

// Cuts the text to the field's size less one unit and always terminates it: a field of 128 units
// takes at most 127 of text.
template <std::size_t N>
void CopyNotificationText(WCHAR (&field)[N], const std::u16string& text)
{
    const std::size_t length = std::min(text.size(), N - 1);
    std::copy_n(text.data(), length, field);
    field[length] = u'\0';
}

// Needs a title or a body, at most ten actions, and a non-empty label and unique non-empty id for
// each action. A failed insert into the set reveals a repeated id.
bool IsValidNotificationRequest(const NotificationRequest& request)
{
    if (request.Title.empty() && request.Body.empty())
        return false;
    if (request.Actions.size() > MaximumNotificationActions)
        return false;
    std::unordered_set<std::string> ids;
    for (const NotificationAction& action : request.Actions) {
        if (action.Id.empty() || action.Label.empty() || !ids.insert(action.Id).second)
            return false;
    }
    return true;
}

DWORD BalloonIconFor(std::int32_t kind)
{
    if (kind == 0)
        return NIIF_INFO;
    if (kind == 2)
        return NIIF_WARNING;
    // Kinds other than 0 and 2 show no icon in the balloon.
    return NIIF_NONE;
}

// Declared ahead because the class registration takes its address, while its body needs the
// complete Impl.
LRESULT NotificationWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

struct NotificationClassRegistration {
    ATOM atom = 0;
    // Kept with the outcome, since later managers throw with it long after GetLastError has moved
    // on.
    DWORD error = 0;
};

// One attempt per process; later managers get the same outcome.
const NotificationClassRegistration& RegisterNotificationClass()
{
    static const NotificationClassRegistration registration = [] {
        WNDCLASSEXW windowClass {};
        windowClass.cbSize = sizeof(WNDCLASSEXW);
        windowClass.lpfnWndProc = &NotificationWindowProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = NotificationClassName;
        NotificationClassRegistration result;
        result.atom = RegisterClassExW(&windowClass);
        if (result.atom == 0)
            result.error = GetLastError();
        return result;
    }();
    return registration;
}

} // namespace

// The window procedure takes a shared reference from the raw pointer in the window's user data, so
// an Impl has to be created through std::make_shared.
class Win32NotificationManager::Impl : public std::enable_shared_from_this<Impl> {
public:
    // Copies of an entry share the same icon handle, so just one of them may be passed to
    // DeleteIcon.
    struct NotificationEntry {
        UINT iconId = 0;
        HICON icon = nullptr;
        // False for the stock icon from LoadIconW, which is shared and must not be destroyed.
        bool ownsIcon = false;
        // Age mark for eviction; the smallest value is the oldest entry.
        std::uint64_t sequence = 0;
    };

    Impl()
    {
        const NotificationClassRegistration& registration = RegisterNotificationClass();
        if (registration.atom == 0)
            throw std::runtime_error("Failed to register Tovalin notification window class. GetLastError="
                + std::to_string(registration.error));
        window = CreateWindowExW(0, NotificationClassName, u"Tovalin Notifications", 0, 0, 0, 0, 0, HWND_MESSAGE,
            nullptr, GetModuleHandleW(nullptr), nullptr);
        if (window == nullptr)
            throw std::runtime_error("Failed to create Tovalin notification message window.");
        // Messages sent during CreateWindowExW arrive before this pointer is set, and the
        // procedure gives them default handling.
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }

    ~Impl()
    {
        // The shell knows an icon by its window and id, so the icons go while the window still
        // exists.
        for (auto& [id, entry] : live)
            DeleteIcon(entry);
        live.clear();
        if (window != nullptr) {
            // Cleared before DestroyWindow, which sends further messages; they must not reach an
            // object that is being destroyed.
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            DestroyWindow(window);
        }
        activated.DisconnectAll();
    }

    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    std::optional<std::string> Display(const NotificationRequest& request);
    void Remove(const std::string& id);
    void OnCallback(WPARAM wParam, LPARAM lParam);

    HWND window = nullptr;
    UINT nextIconId = 1;
    std::uint64_t nextIdNumber = 1;
    std::uint64_t nextSequence = 1;
    std::unordered_map<std::string, NotificationEntry> live;
    Signal<const NotificationActivation&> activated;

private:
    void DeleteIcon(const NotificationEntry& entry) const;
    std::string MakeId();
    UINT TakeIconId();
    std::uint64_t TakeSequence();
    void EvictOldest(const std::string& keep);
};

// Takes the icon out of the notification area first and destroys the handle after that. It leaves
// the live map alone; callers keep the map in step.
void Win32NotificationManager::Impl::DeleteIcon(const NotificationEntry& entry) const
{
    NOTIFYICONDATAW data {};
    data.cbSize = NotificationDataSize;
    data.hWnd = window;
    data.uID = entry.iconId;
    Shell_NotifyIconW(NIM_DELETE, &data);
    if (entry.ownsIcon && entry.icon != nullptr)
        DestroyIcon(entry.icon);
}

std::string Win32NotificationManager::Impl::MakeId()
{
    for (;;) {
        std::string id = "tovalin-notification-" + std::to_string(nextIdNumber++);
        // A caller may have chosen an id of the same form, so numbers already live are passed
        // over.
        if (live.find(id) == live.end())
            return id;
    }
}

// After 0xFFFFFFFF the counter wraps to 0, which is skipped, and ids of notifications still live
// are skipped too. A reused id would send callbacks to the wrong entry.
UINT Win32NotificationManager::Impl::TakeIconId()
{
    for (;;) {
        const UINT id = nextIconId++;
        if (id == 0)
            continue;
        const bool taken
            = std::any_of(live.begin(), live.end(), [id](const auto& pair) { return pair.second.iconId == id; });
        if (!taken)
            return id;
    }
}

std::uint64_t Win32NotificationManager::Impl::TakeSequence()
{
    // Zero here means the counter has wrapped: 1 is handed out now and 2 comes next.
    if (nextSequence == 0) {
        nextSequence = 2;
        return 1;
    }
    return nextSequence++;
}

// Scans the whole map for the lowest sequence until the limit holds again. The entry named by keep
// is passed over, so a notification just added cannot evict itself.
void Win32NotificationManager::Impl::EvictOldest(const std::string& keep)
{
    while (live.size() > MaximumLiveNotifications) {
        auto oldest = live.end();
        for (auto it = live.begin(); it != live.end(); ++it) {
            if (it->first == keep)
                continue;
            if (oldest == live.end() || it->second.sequence < oldest->second.sequence)
                oldest = it;
        }
        if (oldest == live.end())
            return;
        DeleteIcon(oldest->second);
        live.erase(oldest);
    }
}

// Works in two shell calls, adding the icon and then setting its balloon, and records the entry
// only when both succeed. A failure removes what was already made and returns nullopt.
std::optional<std::string> Win32NotificationManager::Impl::Display(const NotificationRequest& request)
{
    if (request.Title.empty() && request.Body.empty())
        return std::nullopt;
    const std::string id = request.Id.empty() ? MakeId() : request.Id;
    const std::string tip = request.Title.empty() ? std::string("Tovalin") : request.Title;

    NotificationEntry entry;
    entry.icon = CreateIconFromImage(request.Icon, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
    entry.ownsIcon = entry.icon != nullptr;
    if (entry.icon == nullptr)
        entry.icon = LoadIconW(nullptr, IDI_APPLICATION);
    // A replacement gets a new icon id as well, so a late callback for the old icon finds no entry
    // and cannot close the new notification.
    entry.iconId = TakeIconId();

    NOTIFYICONDATAW data {};
    data.cbSize = NotificationDataSize;
    data.hWnd = window;
    data.uID = entry.iconId;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_STATE;
    data.uCallbackMessage = NotificationCallbackMessage;
    data.hIcon = entry.icon;
    CopyNotificationText(data.szTip, Utf8ToWide(tip));
    // State and mask together keep the icon itself out of sight; it is there only to carry the
    // balloon.
    data.dwState = NIS_HIDDEN;
    data.dwStateMask = NIS_HIDDEN;
    if (!Shell_NotifyIconW(NIM_ADD, &data)) {
        if (entry.ownsIcon)
            DestroyIcon(entry.icon);
        return std::nullopt;
    }
    // With this flag alone, the modify call changes the balloon and leaves icon, tip and hidden
    // state as they were added.
    data.uFlags = NIF_INFO;
    data.dwInfoFlags = BalloonIconFor(request.Kind);
    // The shell takes an empty text as "remove the balloon": a notification
    // with only a title shows it as the text.
    const bool titleOnly = request.Body.empty();
    CopyNotificationText(data.szInfoTitle, Utf8ToWide(titleOnly ? std::string() : request.Title));
    CopyNotificationText(data.szInfo, Utf8ToWide(titleOnly ? request.Title : request.Body));
    if (!Shell_NotifyIconW(NIM_MODIFY, &data)) {
        DeleteIcon(entry);
        return std::nullopt;
    }
    try {
        entry.sequence = TakeSequence();
        if (auto existing = live.find(id); existing != live.end()) {
            // The old entry is copied before it is overwritten, because its icon id and handle are
            // still needed to delete it.
            const NotificationEntry replaced = existing->second;
            existing->second = entry;
            DeleteIcon(replaced);
        } else {
            if (!live.emplace(id, entry).second) {
                DeleteIcon(entry);
                return std::nullopt;
            }
            EvictOldest(id);
        }
    } catch (...) {
        DeleteIcon(entry);
        return std::nullopt;
    }
    return id;
}

// Unknown ids are ignored. The id may refer to the key inside the map, as when OnCallback passes
// it, so it must not be used after the erase.
void Win32NotificationManager::Impl::Remove(const std::string& id)
{
    auto found = live.find(id);
    if (found == live.end())
        return;
    const NotificationEntry entry = found->second;
    live.erase(found);
    DeleteIcon(entry);
}

void Win32NotificationManager::Impl::OnCallback(WPARAM wParam, LPARAM lParam)
{
    // As NIM_SETVERSION is not sent here, wParam carries the icon id and lParam the plain event
    // code.
    const auto iconId = static_cast<UINT>(wParam & 0xFFFFFFFFu);
    auto found = std::find_if(live.begin(), live.end(), [iconId](const auto& pair) { return pair.second.iconId == iconId; });
    if (found == live.end())
        return;
    switch (static_cast<UINT>(lParam)) {
    case NIN_BALLOONUSERCLICK: {
        NotificationActivation activation;
        activation.NotificationId = found->first;
        // The id was copied into the activation first, since this erases the map's key. Removing
        // before emitting lets a handler show a notification with the same id again without losing
        // it afterwards.
        Remove(activation.NotificationId);
        activated.Emit(activation);
        break;
    }
    case NIN_BALLOONHIDE:
    case NIN_BALLOONTIMEOUT:
        Remove(found->first);
        break;
    default:
        break;
    }
}

namespace {

LRESULT NotificationWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* state = reinterpret_cast<Win32NotificationManager::Impl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // The pointer is null while the window is being created or destroyed.
    if (state == nullptr || message != NotificationCallbackMessage)
        return DefWindowProcW(window, message, wParam, lParam);
    try {
        // The manager may go while a callback runs; the state stays until the message is handled.
        std::shared_ptr<Win32NotificationManager::Impl> keepAlive = state->shared_from_this();
        keepAlive->OnCallback(wParam, lParam);
    } catch (...) {
        // An exception must not unwind through the system code that called this procedure, so it
        // is parked for a later rethrow.
        StorePendingException(std::current_exception());
    }
    return 0;
}

} // namespace

Win32NotificationManager::Win32NotificationManager(DispatcherHandle dispatcher)
    : m_dispatcher(std::move(dispatcher))
    , m_impl(std::make_shared<Impl>())
{
}

// Gives up the manager's share of the Impl. If a callback is running, its own reference keeps the
// window and icons until it returns.
Win32NotificationManager::~Win32NotificationManager() = default;

std::int32_t Win32NotificationManager::GetAvailability() { return 0; }

bool Win32NotificationManager::SupportsActions() { return false; }

Subscription Win32NotificationManager::SubscribeActivated(std::function<void(const NotificationActivation&)> callback)
{
    // An empty callback gives a default Subscription and connects nothing.
    if (!callback)
        return {};
    return m_impl->activated.Connect(std::move(callback));
}

// Reports 0 when shown, 1 for an invalid request, 3 for a valid one with actions, which balloons
// do not offer, and 6 when displaying fails or throws. The result carries the generated id if the
// request had none and was shown.
AsyncOperation Win32NotificationManager::Show(
    const NotificationRequest& request, std::function<void(NotificationShowResult)> completed)
{
    AsyncOperationCompleter completer = ::Tovalin::Internal::AsyncOperationState::Create(m_dispatcher);
    AsyncOperation operation = completer.GetOperation();
    std::int32_t status = 1;
    std::string resultId = request.Id;
    try {
        if (IsValidNotificationRequest(request)) {
            // Assumes failure until Display returns an id.
            status = 6;
            if (request.Actions.empty()) {
                if (std::optional<std::string> shown = m_impl->Display(request)) {
                    status = 0;
                    resultId = std::move(*shown);
                }
            } else {
                status = 3;
            }
        }
    } catch (...) {
        status = 6;
        resultId = request.Id;
    }
    std::function<void()> delivery;
    if (completed) {
        delivery = [completed = std::move(completed), status, resultId]() {
            completed(NotificationShowResult { status, resultId });
        };
    }
    // The callback is handed to the completer instead of being called here; without one the
    // delivery is empty and only the status is set.
    completer.Complete(status == 0 ? AsyncOperationStatus::Completed : AsyncOperationStatus::Failed, std::move(delivery));
    return operation;
}

void Win32NotificationManager::Withdraw(const std::string& id) { m_impl->Remove(id); }

} // namespace Tovalin::Platform::Win32
