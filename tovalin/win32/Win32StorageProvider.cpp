/*
 * Shows the Windows file and folder dialogs as cancellable asynchronous operations, and answers
 * direct questions about paths, known folders and folder watching. A pick copies the caller's
 * options into a request, wraps it in a session and posts that to the dispatcher. There the dialog
 * runs, the chosen items become paths and then storage items, and the session completes the
 * operation with them. Cancellation is handled on the same thread, from within the message loop of
 * the open dialog, so the pointer to that dialog has no lock.
 */
#include "tovalin/win32/Win32StorageProvider.h"

#include "tovalin/platform/Utf8ToWide.h"
#include "tovalin/win32/Win32StorageWatcher.h"
#include "tovalin/platform/win32/compat/Objbase.h"
#include "tovalin/platform/win32/compat/ShObjIdl.h"
#include "tovalin/platform/win32/compat/ShlObj.h"
#include "tovalin/platform/win32/compat/StringConversion.h"
#include "tovalin/platform/win32/compat/WinUser.h"
#include "tovalin/services/storage/StorageBookmark.h"

#include <climits>
#include <filesystem>
#include <utility>

namespace Tovalin::Platform::Win32 {

namespace {

// Also the code Show returns when the user dismisses the dialog, so a dismissal and a close from
// the program both end as Cancelled.
constexpr HRESULT PickerCancelled = HRESULT_FROM_WIN32(ERROR_CANCELLED);
constexpr std::int32_t FolderWatchAvailable = 0;
constexpr std::int32_t FolderWatchUnavailable = 3;

// Owns one reference to a COM object.
template <typename Interface>
class ComReference {
public:
    ComReference() = default;
    ComReference(const ComReference&) = delete;
    ComReference& operator=(const ComReference&) = delete;
    ~ComReference()
    {
        if (m_object != nullptr)
            m_object->Release();
    }

    Interface* Get() const { return m_object; }
    Interface* operator->() const { return m_object; }
    // For out-parameters of the Windows calls.
    void** Out() { return reinterpret_cast<void**>(&m_object); }
    // Does not release an object already held, so it is meant for an empty reference.
    Interface** Put() { return &m_object; }

private:
    Interface* m_object = nullptr;
};

// CoInitializeEx for the length of one dialog, balanced only when it counted.
class PickerComScope {
public:
    // The file dialogs need a single-threaded apartment. On a thread that is already multithreaded
    // the call fails, nothing is uninitialized, and RunPickerDialog reports Failed.
    PickerComScope() : m_result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~PickerComScope()
    {
        if (m_result == S_OK || m_result == S_FALSE)
            CoUninitialize();
    }
    PickerComScope(const PickerComScope&) = delete;
    PickerComScope& operator=(const PickerComScope&) = delete;

    bool Succeeded() const { return SUCCEEDED(m_result); }

private:
    HRESULT m_result;
};

enum class PickerKind { OpenFiles, SaveFile, PickFolders };

// The dialog job's own copy of the caller's options, with the provider's
// owner window appended.
struct PickerDialogRequest {
    PickerKind kind = PickerKind::OpenFiles;
    bool allowMultiple = false;
    std::string title;
    std::string suggestedFileName;
    StorageFolder startFolder;
    std::vector<StoragePickerFileType> fileTypes;
    // Not owned, and may be null for a dialog without an owner.
    HWND ownerWindow = nullptr;
};

struct PickedPaths {
    // Failed by default, so the early "return {}" exits of RunPickerDialog report a failure.
    StoragePickerStatus status = StoragePickerStatus::Failed;
    std::vector<std::string> paths;
};

// What the cancellation handler and the dialog share of a session,
// whatever item type the session delivers.
class PickerSessionCore {
public:
    // The completer is built from the member and not from the parameter, which has been moved from
    // by then. This depends on m_dispatcher being declared before m_completer.
    explicit PickerSessionCore(DispatcherHandle dispatcher)
        : m_dispatcher(std::move(dispatcher)), m_completer(Tovalin::Internal::AsyncOperationState::Create(m_dispatcher))
    {
    }

    const DispatcherHandle& Dispatcher() const { return m_dispatcher; }
    AsyncOperationCompleter& Completer() { return m_completer; }
    bool IsCancellationRequested() const { return m_completer.IsCancellationRequested(); }

    // Closes the dialog being shown, if any; UI thread.
    void CloseActiveDialog()
    {
        // Makes the Show call in progress return PickerCancelled. With no dialog open there is
        // nothing to close, and the checks in Run and ShowDialog notice the request instead.
        if (m_activeDialog != nullptr)
            m_activeDialog->Close(PickerCancelled);
    }

    // Shows the dialog so that a cancellation can close it while it is open.
    HRESULT ShowDialog(IFileDialog* dialog, HWND ownerWindow)
    {
        if (IsCancellationRequested())
            return PickerCancelled;
        // The handle was stored when the provider was created, and the window may have been
        // destroyed before the posted job runs.
        if (ownerWindow != nullptr && !IsWindow(ownerWindow))
            return HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE);
        m_activeDialog = dialog;
        // Looks again, since a request may have arrived after the first check; the dialog then
        // does not open at all.
        if (IsCancellationRequested()) {
            m_activeDialog = nullptr;
            return PickerCancelled;
        }
        // Show blocks but runs its own message loop, which lets the cancellation handler run on
        // this thread while m_activeDialog is set.
        const HRESULT result = dialog->Show(ownerWindow);
        // Cleared as soon as Show returns: the pointer holds no reference, and a late cancellation
        // must not reach a released dialog.
        m_activeDialog = nullptr;
        return result;
    }

private:
    DispatcherHandle m_dispatcher;
    AsyncOperationCompleter m_completer;
    IFileDialog* m_activeDialog = nullptr;
};

// Adds the typed callback and the runner to the shared core. Both are moved out of the session
// when used, so neither can run twice.
template <typename Result>
class DeferredPickerSession final : public PickerSessionCore {
public:
    using Callback = std::function<void(Result)>;
    using Runner = std::function<Result(DeferredPickerSession&)>;

    DeferredPickerSession(DispatcherHandle dispatcher, Callback callback, Runner runner)
        : PickerSessionCore(std::move(dispatcher)), m_callback(std::move(callback)), m_runner(std::move(runner))
    {
    }

    // The posted job, on the UI thread.
    void Run()
    {
        // A request cancelled before its turn still gets a Cancelled result, and no dialog
        // appears.
        if (IsCancellationRequested()) {
            Complete(Failure(StoragePickerStatus::Cancelled));
            return;
        }
        // A cancellation can slip in between the check above and the start, so it is tested again
        // when the start is refused.
        if (!Completer().TryStart()) {
            if (IsCancellationRequested())
                Complete(Failure(StoragePickerStatus::Cancelled));
            return;
        }
        // Taking the runner out of the session also takes the copied request with it, so both are
        // freed when Run returns, however long the session lives.
        Runner runner = std::exchange(m_runner, Runner());
        if (!runner) {
            Complete(Failure(StoragePickerStatus::Failed));
            return;
        }
        Result result;
        // An exception ends as a Failed result; otherwise the operation would stay open and the
        // posted job would throw into the dispatcher.
        try {
            result = runner(*this);
        } catch (...) {
            result = Failure(StoragePickerStatus::Failed);
        }
        Complete(std::move(result));
    }

    // Only the first completion of the operation counts; a later one drops
    // its delivery, so the callback runs at most once.
    void Complete(Result result)
    {
        // Worked out before the result is moved into the delivery below; a status other than
        // Success or Cancelled stays Failed.
        AsyncOperationStatus status = AsyncOperationStatus::Failed;
        if (result.status == StoragePickerStatus::Success)
            status = AsyncOperationStatus::Completed;
        else if (result.status == StoragePickerStatus::Cancelled)
            status = AsyncOperationStatus::Cancelled;
        std::function<void()> delivery;
        if (m_callback) {
            // The exchange empties m_callback, so a second call has no delivery to pass on. The
            // closure is mutable because it moves the result into the callback.
            delivery = [callback = std::exchange(m_callback, Callback()), result = std::move(result)]() mutable {
                callback(std::move(result));
            };
        }
        Completer().Complete(status, std::move(delivery));
    }

    static Result Failure(StoragePickerStatus status)
    {
        Result result;
        result.status = status;
        return result;
    }

private:
    Callback m_callback;
    Runner m_runner;
};

struct PickerFilter {
    std::u16string name;
    std::u16string patterns;
};

// One filter per file type with at least one non-empty pattern, named by its
// label or, without one, by its patterns.
std::vector<PickerFilter> BuildPickerFilters(const std::vector<StoragePickerFileType>& fileTypes)
{
    std::vector<PickerFilter> filters;
    for (const StoragePickerFileType& fileType : fileTypes) {
        // Joins patterns the way the dialog expects: "*.png", "" and "*.jpg" become "*.png;*.jpg",
        // the empty one leaving no stray semicolon.
        std::string joined;
        for (const std::string& pattern : fileType.patterns) {
            if (pattern.empty())
                continue;
            if (!joined.empty())
                joined += ';';
            joined += pattern;
        }
        // A file type without a usable pattern is left out, since it would be a filter that
        // matches nothing.
        if (joined.empty())
            continue;
        PickerFilter filter;
        filter.patterns = Utf8ToWide(joined);
        filter.name = fileType.label.empty() ? filter.patterns : Utf8ToWide(fileType.label);
        filters.push_back(std::move(filter));
    }
    return filters;
}

// The file-system path of an item; empty when it has none.
std::string ItemFileSystemPath(IShellItem* item)
{
    LPWSTR name = nullptr;
    // Virtual shell items have no file-system path, so the call fails for them and the result is
    // empty.
    if (item == nullptr || FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &name)) || name == nullptr)
        return {};
    std::string path = WideToUtf8Lenient(name);
    // The shell allocates the name with the COM task allocator, so it has to be freed with
    // CoTaskMemFree.
    CoTaskMemFree(name);
    return path;
}

// FOS_FORCEFILESYSTEM is set for each kind, because a choice is passed on as a path and an item
// without one could not be delivered.
FILEOPENDIALOGOPTIONS PickerOptions(const PickerDialogRequest& request)
{
    switch (request.kind) {
    case PickerKind::OpenFiles:
        return FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST | FOS_FORCEFILESYSTEM
            | (request.allowMultiple ? FOS_ALLOWMULTISELECT : 0);
    case PickerKind::SaveFile:
        // The file need not exist, only its folder; choosing an existing name makes the dialog ask
        // about overwriting.
        return FOS_PATHMUSTEXIST | FOS_FORCEFILESYSTEM | FOS_OVERWRITEPROMPT;
    case PickerKind::PickFolders:
        return FOS_PATHMUSTEXIST | FOS_FORCEFILESYSTEM | FOS_PICKFOLDERS
            | (request.allowMultiple ? FOS_ALLOWMULTISELECT : 0);
    }
    return 0;
}

// Applies the request before the dialog is shown. Titles, folders, filters and names are optional:
// one that is empty or cannot be converted is skipped, and the dialog keeps its default.
void SetUpPickerDialog(IFileDialog* dialog, const PickerDialogRequest& request)
{
    dialog->SetOptions(PickerOptions(request));
    if (!request.title.empty()) {
        const std::u16string title = Utf8ToWide(request.title);
        if (!title.empty())
            dialog->SetTitle(title.c_str());
    }
    const std::optional<std::string> startPath = request.startFolder.TryGetNativePath();
    if (startPath && !startPath->empty()) {
        const std::u16string widePath = Utf8ToWide(*startPath);
        ComReference<IShellItem> folder;
        // A start folder that can no longer be resolved is skipped. SetDefaultFolder is a
        // suggestion: Windows prefers the folder used most recently, if it remembers one.
        if (!widePath.empty()
            && SUCCEEDED(SHCreateItemFromParsingName(widePath.c_str(), nullptr, IID_IShellItem, folder.Out())))
            dialog->SetDefaultFolder(folder.Get());
    }
    if (request.kind != PickerKind::PickFolders) {
        const std::vector<PickerFilter> filters = BuildPickerFilters(request.fileTypes);
        if (!filters.empty()) {
            // The entries point into the strings of filters, so that vector must stay alive and
            // unchanged until SetFileTypes returns.
            std::vector<COMDLG_FILTERSPEC> entries;
            for (const PickerFilter& filter : filters)
                entries.push_back({filter.name.c_str(), filter.patterns.c_str()});
            dialog->SetFileTypes(static_cast<UINT>(entries.size()), entries.data());
            // The index counts from one, so this selects the first filter.
            dialog->SetFileTypeIndex(1);
        }
    }
    if (request.kind == PickerKind::SaveFile && !request.suggestedFileName.empty()) {
        const std::u16string fileName = Utf8ToWide(request.suggestedFileName);
        if (!fileName.empty())
            dialog->SetFileName(fileName.c_str());
    }
}

// Call it after Show has succeeded; before that the dialog has no result to give.
std::vector<std::string> CollectPickedPaths(IFileDialog* dialog, PickerKind kind)
{
    std::vector<std::string> paths;
    auto addPath = [&paths](IShellItem* item) {
        std::string path = ItemFileSystemPath(item);
        // Items without a path are dropped, so three chosen items can give two paths.
        // RunPickerDialog reports a failure when none is left.
        if (!path.empty())
            paths.push_back(std::move(path));
    };
    if (kind == PickerKind::SaveFile) {
        ComReference<IShellItem> item;
        if (SUCCEEDED(dialog->GetResult(item.Put())))
            addPath(item.Get());
        return paths;
    }
    ComReference<IShellItemArray> items;
    DWORD count = 0;
    // The cast holds because RunPickerDialog creates an IFileOpenDialog for the two kinds that get
    // this far; the save dialog has returned above.
    if (FAILED(static_cast<IFileOpenDialog*>(dialog)->GetResults(items.Put())) || FAILED(items->GetCount(&count)))
        return paths;
    for (DWORD index = 0; index < count; ++index) {
        ComReference<IShellItem> item;
        if (SUCCEEDED(items->GetItemAt(index, item.Put())))
            addPath(item.Get());
    }
    return paths;
}

// Runs one dialog from creation to the list of paths, blocking the UI thread's job until it
// closes. It reports problems through the status.
PickedPaths RunPickerDialog(const PickerDialogRequest& request, PickerSessionCore& session)
{
    // Declared before the dialog, so the dialog is released before CoUninitialize runs.
    PickerComScope com;
    if (!com.Succeeded())
        return {};
    const bool save = request.kind == PickerKind::SaveFile;
    ComReference<IFileDialog> dialog;
    // Class and interface must be chosen by the same condition, because CollectPickedPaths relies
    // on the interface that was asked for here.
    if (FAILED(CoCreateInstance(save ? CLSID_FileSaveDialog : CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
            save ? IID_IFileSaveDialog : IID_IFileOpenDialog, dialog.Out())))
        return {};
    SetUpPickerDialog(dialog.Get(), request);
    const HRESULT shown = session.ShowDialog(dialog.Get(), request.ownerWindow);
    if (FAILED(shown))
        return {shown == PickerCancelled ? StoragePickerStatus::Cancelled : StoragePickerStatus::Failed, {}};
    PickedPaths picked;
    picked.paths = CollectPickedPaths(dialog.Get(), request.kind);
    // The user confirmed a choice, but without a usable path there is nothing to deliver, so this
    // is a failure and not a cancellation.
    picked.status = picked.paths.empty() ? StoragePickerStatus::Failed : StoragePickerStatus::Success;
    return picked;
}

// Keeps the order of the paths. The item type comes from makeItem, which lets file and folder
// picks share the rest of the code.
template <typename Item>
StoragePickerResult<Item> PickerResultOf(PickedPaths picked, Item (*makeItem)(std::string))
{
    StoragePickerResult<Item> result;
    result.status = picked.status;
    if (picked.status != StoragePickerStatus::Success)
        return result;
    for (std::string& path : picked.paths)
        result.items.push_back(makeItem(std::move(path)));
    return result;
}

// Common start of the three picks. It returns an operation in every case; when the handler cannot
// be registered or the job cannot be posted, that operation is completed as Failed.
template <typename Item>
AsyncOperation StartPickerSession(const DispatcherHandle& dispatcher, PickerDialogRequest request,
    std::function<void(StoragePickerResult<Item>)> callback, Item (*makeItem)(std::string))
{
    using Session = DeferredPickerSession<StoragePickerResult<Item>>;
    auto runner = [request = std::move(request), makeItem](Session& session) {
        return PickerResultOf(RunPickerDialog(request, session), makeItem);
    };
    auto session = std::make_shared<Session>(dispatcher, std::move(callback), std::move(runner));

    // The handler must not keep the session alive: a session whose job was
    // discarded ends with its last completer.
    std::weak_ptr<Session> weakSession = session;
    // The handler goes through the session's dispatcher, as CloseActiveDialog must run on the
    // thread that shows the dialog. It is registered before the job is posted, so it is in place
    // when the dialog opens.
    const bool registered = session->Completer().SetCancellationCallback(session->Dispatcher(), [weakSession] {
        if (std::shared_ptr<Session> locked = weakSession.lock())
            locked->CloseActiveDialog();
    });
    if (!registered) {
        session->Complete(Session::Failure(StoragePickerStatus::Failed));
        return session->Completer().GetOperation();
    }
    AsyncOperation operation = session->Completer().GetOperation();
    bool posted = false;
    try {
        // The job's copy of the pointer keeps the session alive after this function returns.
        posted = session->Dispatcher().Post([session] { session->Run(); });
    } catch (...) {
        // A dispatcher that throws is treated like one that refuses the job.
        posted = false;
    }
    if (!posted)
        session->Complete(Session::Failure(StoragePickerStatus::Failed));
    return operation;
}

// Gives null for a value outside the enumeration, which TryGetKnownFolder turns into an empty
// result.
const KNOWNFOLDERID* KnownFolderId(KnownStorageFolder folder)
{
    switch (folder) {
    case KnownStorageFolder::Desktop:
        return &FOLDERID_Desktop;
    case KnownStorageFolder::Documents:
        return &FOLDERID_Documents;
    case KnownStorageFolder::Downloads:
        return &FOLDERID_Downloads;
    case KnownStorageFolder::Music:
        return &FOLDERID_Music;
    case KnownStorageFolder::Pictures:
        return &FOLDERID_Pictures;
    case KnownStorageFolder::Videos:
        return &FOLDERID_Videos;
    case KnownStorageFolder::Profile:
        return &FOLDERID_Profile;
    case KnownStorageFolder::Screenshots:
        return &FOLDERID_Screenshots;
    }
    return nullptr;
}

// Gives the type of what is at the path, or nothing if it cannot be determined. It does not throw,
// so the TryGet methods can treat a bad path as "not there".
std::optional<std::filesystem::file_type> NativeItemType(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    try {
        const std::u16string widePath = Utf8ToWide(path);
        if (widePath.empty())
            return std::nullopt;
        std::error_code error;
        // status follows links, so a link to a directory counts as a directory.
        const std::filesystem::file_status status = std::filesystem::status(std::filesystem::path(widePath), error);
        if (error)
            return std::nullopt;
        return status.type();
    } catch (...) {
        return std::nullopt;
    }
}

StorageFile MakePickedFile(std::string path)
{
    return CreateLocalStorageFile(std::move(path));
}

StorageFolder MakePickedFolder(std::string path)
{
    return CreateLocalStorageFolder(std::move(path));
}

} // namespace

// The watcher may be null; folder watching is then reported as unavailable while the rest keeps
// working.
Win32StorageProvider::Win32StorageProvider(DispatcherHandle dispatcher, HWND ownerWindow,
    std::shared_ptr<Win32StorageWatcher> watcher)
    : m_dispatcher(std::move(dispatcher)), m_ownerWindow(ownerWindow), m_watcher(std::move(watcher))
{
}

Win32StorageProvider::~Win32StorageProvider() = default;

std::int32_t Win32StorageProvider::GetAccessRestrictions() const
{
    return 0;
}

std::vector<StorageFolder> Win32StorageProvider::GetGrantedFolders() const
{
    return {};
}

std::int32_t Win32StorageProvider::GetRemainingAccessGrants() const
{
    return 0;
}

std::int32_t Win32StorageProvider::GetFolderWatchAvailability() const
{
    return m_watcher != nullptr && m_watcher->IsAvailable() ? FolderWatchAvailable : FolderWatchUnavailable;
}

AsyncOperation Win32StorageProvider::PickOpenFiles(const FileOpenPickerOptions& options,
    std::function<void(StoragePickerResult<StorageFile>)> callback)
{
    // The options are copied because the dialog runs in a later job, when the caller's object may
    // be gone.
    PickerDialogRequest request;
    request.kind = PickerKind::OpenFiles;
    request.allowMultiple = options.allowMultiple;
    request.title = options.title;
    request.fileTypes = options.fileTypes;
    request.startFolder = options.startFolder;
    request.ownerWindow = m_ownerWindow;
    return StartPickerSession(m_dispatcher, std::move(request), std::move(callback), &MakePickedFile);
}

AsyncOperation Win32StorageProvider::PickSaveFile(const FileSavePickerOptions& options,
    std::function<void(StoragePickerResult<StorageFile>)> callback)
{
    // allowMultiple stays false, as a save has one target.
    PickerDialogRequest request;
    request.kind = PickerKind::SaveFile;
    request.title = options.title;
    request.suggestedFileName = options.suggestedFileName;
    request.startFolder = options.startFolder;
    request.fileTypes = options.fileTypes;
    request.ownerWindow = m_ownerWindow;
    return StartPickerSession(m_dispatcher, std::move(request), std::move(callback), &MakePickedFile);
}

AsyncOperation Win32StorageProvider::PickFolders(const FolderPickerOptions& options,
    std::function<void(StoragePickerResult<StorageFolder>)> callback)
{
    // No file types are copied, since SetUpPickerDialog sets no filters for folders.
    PickerDialogRequest request;
    request.kind = PickerKind::PickFolders;
    request.allowMultiple = options.allowMultiple;
    request.title = options.title;
    request.startFolder = options.startFolder;
    request.ownerWindow = m_ownerWindow;
    return StartPickerSession(m_dispatcher, std::move(request), std::move(callback), &MakePickedFolder);
}

AsyncOperation Win32StorageProvider::ResolveCapabilityToken(const DispatcherHandle& dispatcher,
    std::vector<std::uint8_t> token, std::function<void(StorageResult<StorageItem>)> callback)
{
    // Uses the dispatcher passed in and not the provider's own.
    return OpenBookmark(dispatcher, std::move(token), std::move(callback));
}

StorageResult<Subscription> Win32StorageProvider::WatchFolder(const StorageFolder& folder,
    std::function<void(const StorageFolderChangeSet&)> callback)
{
    // Repeats the test of GetFolderWatchAvailability, so a caller that skipped it gets a failure
    // result and no null access.
    if (m_watcher == nullptr || !m_watcher->IsAvailable()) {
        return StorageResult<Subscription>::Failure(StorageStatus::Failed,
            "The Windows storage watcher is unavailable.");
    }
    return m_watcher->Watch(folder, std::move(callback));
}

std::optional<StorageFile> Win32StorageProvider::TryGetFileFromPath(const std::string& path)
{
    // An empty optional also compares unequal, so a missing item, an unreadable one and a
    // directory all end here.
    if (NativeItemType(path) != std::filesystem::file_type::regular)
        return std::nullopt;
    return CreateLocalStorageFile(path);
}

std::optional<StorageFolder> Win32StorageProvider::TryGetFolderFromPath(const std::string& path)
{
    if (NativeItemType(path) != std::filesystem::file_type::directory)
        return std::nullopt;
    return CreateLocalStorageFolder(path);
}

// Windows may know a folder's location although the folder does not exist, so the path goes
// through TryGetFolderFromPath. For Screenshots, the fallback calls this method once more with
// Pictures, which has no fallback of its own.
std::optional<StorageFolder> Win32StorageProvider::TryGetKnownFolder(KnownStorageFolder folder)
{
    const KNOWNFOLDERID* id = KnownFolderId(folder);
    if (id == nullptr)
        return std::nullopt;
    std::optional<StorageFolder> found;
    LPWSTR path = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(*id, 0, nullptr, &path)) && path != nullptr && path[0] != u'\0')
        found = TryGetFolderFromPath(WideToUtf8Lenient(path));
    // Runs after success and failure alike; CoTaskMemFree accepts null.
    CoTaskMemFree(path);
    // Systems without a Screenshots folder keep screenshots in Pictures.
    if (!found && folder == KnownStorageFolder::Screenshots)
        return TryGetKnownFolder(KnownStorageFolder::Pictures);
    return found;
}

} // namespace Tovalin::Platform::Win32
