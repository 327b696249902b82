#include "tovalin/platform/win32/compat/ShObjIdl.h"

#include "tovalin/platform/win32/compat/ShellDialogsInternal.h"
#include "tovalin/platform/win32/compat/ShellDialogsTesting.h"
#include "tovalin/platform/win32/compat/Threads.h"
#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/platform/win32/compat/WinUser.h"
#include "tovalin/platform/win32/compat/WinUserWindowState.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace {

using Win32Compat::Testing::FileDialogAnswer;
using Win32Compat::Testing::FileDialogAnswerKind;
using Win32Compat::Testing::FileDialogItem;
using Win32Compat::Testing::FileDialogRecord;

// A dialog being shown, for answers that arrive while it stays open.
struct OpenFileDialogSlot {
    DWORD threadId = 0;
    std::optional<FileDialogAnswer> answer;
};

struct FileDialogScript {
    std::mutex mutex;
    std::deque<FileDialogAnswer> answers;
    std::vector<FileDialogRecord> records;
    std::optional<HRESULT> creationFailure;
    // Innermost last: a dialog may be shown from work run inside another's loop.
    std::vector<std::shared_ptr<OpenFileDialogSlot>> openDialogs;
};

FileDialogScript& Script()
{
    static FileDialogScript script;
    return script;
}

FileDialogAnswer TakeNextAnswer()
{
    FileDialogScript& script = Script();
    std::lock_guard lock(script.mutex);
    if (script.answers.empty()) {
        FileDialogAnswer dismissed;
        dismissed.kind = FileDialogAnswerKind::Cancel;
        return dismissed;
    }
    FileDialogAnswer answer = std::move(script.answers.front());
    script.answers.pop_front();
    return answer;
}

constexpr HRESULT CancelledByUser = HRESULT_FROM_WIN32(ERROR_CANCELLED);

// Defaults the system's dialogs report before any SetOptions.
constexpr FILEOPENDIALOGOPTIONS OpenDialogDefaultOptions = FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST | FOS_NOCHANGEDIR;
constexpr FILEOPENDIALOGOPTIONS SaveDialogDefaultOptions = FOS_OVERWRITEPROMPT | FOS_NOREADONLYRETURN
    | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR;

bool HasExtension(std::u16string_view path)
{
    const std::size_t slash = path.rfind(u'/');
    const std::u16string_view name = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind(u'.');
    return dot != std::u16string_view::npos && dot != 0;
}

template <typename Interface>
class FileDialogObject : public Interface {
public:
    explicit FileDialogObject(bool save)
        : m_save(save), m_options(save ? SaveDialogDefaultOptions : OpenDialogDefaultOptions)
    {
    }

    virtual ~FileDialogObject() { ReleaseResults(); }

    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }

    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG remaining = --m_references;
        if (remaining == 0)
            delete this;
        return remaining;
    }

    HRESULT STDMETHODCALLTYPE Show(HWND hwndOwner) override
    {
        if (m_showing)
            return E_UNEXPECTED;
        RecordSetUp(hwndOwner);
        ReleaseResults();
        m_showing = true;
        m_closed = false;
        struct ShowingScope {
            bool& showing;
            ~ShowingScope() { showing = false; }
        } showingScope {m_showing};
        // A modal dialog disables its owner while it is open and enables it
        // again before it closes, unless the owner was disabled already.
        struct OwnerDisabledScope {
            HWND owner = nullptr;
            bool reenable = false;
            ~OwnerDisabledScope()
            {
                if (reenable && IsWindow(owner))
                    EnableWindow(owner, TRUE);
            }
        } ownerScope;
        if (hwndOwner != nullptr && IsWindow(hwndOwner)) {
            ownerScope.owner = hwndOwner;
            ownerScope.reenable = EnableWindow(hwndOwner, FALSE) == FALSE;
        }
        return RunModalLoop(TakeNextAnswer());
    }

    HRESULT STDMETHODCALLTYPE SetFileTypes(UINT cFileTypes, const COMDLG_FILTERSPEC* rgFilterSpec) override
    {
        if (rgFilterSpec == nullptr)
            return E_INVALIDARG;
        if (m_fileTypesSet || (m_options & FOS_PICKFOLDERS) != 0)
            return E_UNEXPECTED;
        for (UINT index = 0; index < cFileTypes; ++index) {
            const COMDLG_FILTERSPEC& entry = rgFilterSpec[index];
            if (entry.pszName == nullptr || entry.pszSpec == nullptr)
                return E_INVALIDARG;
        }
        for (UINT index = 0; index < cFileTypes; ++index) {
            m_fileTypeNames.emplace_back(rgFilterSpec[index].pszName);
            m_fileTypePatterns.emplace_back(rgFilterSpec[index].pszSpec);
        }
        m_fileTypesSet = true;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetFileTypeIndex(UINT iFileType) override
    {
        m_fileTypeIndex = iFileType;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetFileTypeIndex(UINT* piFileType) override
    {
        if (piFileType == nullptr)
            return E_POINTER;
        *piFileType = m_fileTypeIndex;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Advise(IFileDialogEvents*, DWORD* pdwCookie) override
    {
        if (pdwCookie != nullptr)
            *pdwCookie = 0;
        return E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE Unadvise(DWORD) override { return E_INVALIDARG; }

    HRESULT STDMETHODCALLTYPE SetOptions(FILEOPENDIALOGOPTIONS fos) override
    {
        // Items outside the file system and file-system-only contradict.
        if ((fos & FOS_ALLNONSTORAGEITEMS) != 0 && (fos & FOS_FORCEFILESYSTEM) != 0)
            return E_INVALIDARG;
        m_options = fos;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetOptions(FILEOPENDIALOGOPTIONS* pfos) override
    {
        if (pfos == nullptr)
            return E_POINTER;
        *pfos = m_options;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetDefaultFolder(IShellItem* psi) override
    {
        if (psi == nullptr)
            return E_INVALIDARG;
        m_defaultFolder = Win32Compat::Internal::ShellItemPath(psi);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetFolder(IShellItem* psi) override
    {
        if (psi == nullptr)
            return E_INVALIDARG;
        m_folder = Win32Compat::Internal::ShellItemPath(psi);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetFolder(IShellItem** ppsi) override
    {
        if (ppsi == nullptr)
            return E_POINTER;
        *ppsi = nullptr;
        const std::optional<std::u16string>& folder = m_folder ? m_folder : m_defaultFolder;
        if (!folder)
            return E_FAIL;
        *ppsi = Win32Compat::Internal::MakeShellItem(*folder, true);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetCurrentSelection(IShellItem** ppsi) override
    {
        if (ppsi == nullptr)
            return E_POINTER;
        *ppsi = nullptr;
        return E_FAIL;
    }

    HRESULT STDMETHODCALLTYPE SetFileName(LPCWSTR pszName) override
    {
        m_fileName = pszName == nullptr ? std::u16string() : std::u16string(pszName);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetFileName(LPWSTR* pszName) override
    {
        if (pszName == nullptr)
            return E_POINTER;
        *pszName = Win32Compat::Internal::CopyToTaskMemory(m_fileName);
        return *pszName == nullptr ? E_OUTOFMEMORY : S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetTitle(LPCWSTR pszTitle) override
    {
        m_title = pszTitle == nullptr ? std::u16string() : std::u16string(pszTitle);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetOkButtonLabel(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetFileNameLabel(LPCWSTR) override { return S_OK; }

    HRESULT STDMETHODCALLTYPE GetResult(IShellItem** ppsi) override
    {
        if (ppsi == nullptr)
            return E_POINTER;
        *ppsi = nullptr;
        if (m_results.empty())
            return E_UNEXPECTED;
        m_results.front()->AddRef();
        *ppsi = m_results.front();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE AddPlace(IShellItem* psi, FDAP) override
    {
        return psi == nullptr ? E_INVALIDARG : S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetDefaultExtension(LPCWSTR pszDefaultExtension) override
    {
        m_defaultExtension = pszDefaultExtension == nullptr ? std::u16string() : std::u16string(pszDefaultExtension);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Close(HRESULT hr) override
    {
        if (!m_showing)
            return E_UNEXPECTED;
        // Called from work the modal loop dispatches, which looks at this
        // as soon as that work returns.
        m_closed = true;
        m_closeResult = hr;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetClientGuid(REFGUID) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ClearClientData() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetFilter(IShellItemFilter*) override { return S_OK; }

protected:
    HRESULT QueryDialogInterface(REFIID riid, const IID& ownInterface, void** ppvObject)
    {
        if (ppvObject == nullptr)
            return E_POINTER;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IModalWindow) && !IsEqualIID(riid, IID_IFileDialog)
            && !IsEqualIID(riid, ownInterface)) {
            *ppvObject = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        *ppvObject = static_cast<Interface*>(this);
        return S_OK;
    }

    bool IsShowing() const { return m_showing; }
    const std::vector<IShellItem*>& Results() const { return m_results; }

private:
    void RecordSetUp(HWND owner)
    {
        FileDialogRecord record;
        record.save = m_save;
        record.owner = owner;
        record.options = m_options;
        record.fileTypeNames = m_fileTypeNames;
        record.fileTypePatterns = m_fileTypePatterns;
        record.fileTypeIndex = m_fileTypeIndex;
        record.title = m_title;
        record.fileName = m_fileName;
        record.defaultExtension = m_defaultExtension;
        record.folder = m_folder;
        record.defaultFolder = m_defaultFolder;
        FileDialogScript& script = Script();
        std::lock_guard lock(script.mutex);
        script.records.push_back(std::move(record));
    }

    // Runs queued messages as the real dialog's loop would; false when the
    // thread was told to quit, which is passed on to the loop outside.
    static bool PumpQueuedMessages()
    {
        MSG message {};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(message.wParam));
                return false;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        return true;
    }

    HRESULT RunModalLoop(FileDialogAnswer answer)
    {
        auto slot = std::make_shared<OpenFileDialogSlot>();
        slot->threadId = GetCurrentThreadId();
        {
            FileDialogScript& script = Script();
            std::lock_guard lock(script.mutex);
            script.openDialogs.push_back(slot);
        }
        struct SlotRemoval {
            std::shared_ptr<OpenFileDialogSlot> slot;
            ~SlotRemoval()
            {
                FileDialogScript& script = Script();
                std::lock_guard lock(script.mutex);
                std::erase(script.openDialogs, slot);
            }
        } removal {slot};

        if (!PumpQueuedMessages())
            return CancelledByUser;
        if (answer.whileOpen) {
            std::function<void()> whileOpen = std::move(answer.whileOpen);
            whileOpen();
            if (!PumpQueuedMessages())
                return CancelledByUser;
        }
        for (;;) {
            // Looked at before every wait: the wake-up an answer posts may
            // already have been taken by one of the pumps above.
            {
                FileDialogScript& script = Script();
                std::lock_guard lock(script.mutex);
                if (slot->answer) {
                    answer = std::move(*slot->answer);
                    slot->answer.reset();
                }
            }
            if (m_closed)
                return m_closeResult;
            if (answer.kind != FileDialogAnswerKind::StayOpen)
                return ApplyAnswer(answer);
            MSG message {};
            const BOOL got = GetMessageW(&message, nullptr, 0, 0);
            if (got == 0) {
                PostQuitMessage(static_cast<int>(message.wParam));
                return CancelledByUser;
            }
            if (got == -1)
                return E_FAIL;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    HRESULT ApplyAnswer(const FileDialogAnswer& answer)
    {
        if (answer.kind == FileDialogAnswerKind::Fail)
            return answer.failure;
        if (answer.kind != FileDialogAnswerKind::Accept || answer.items.empty())
            return CancelledByUser;
        // A single-selection dialog takes only the first item picked.
        const bool several = !m_save && (m_options & FOS_ALLOWMULTISELECT) != 0;
        const std::size_t count = several ? answer.items.size() : 1;
        for (std::size_t index = 0; index < count; ++index) {
            const FileDialogItem& item = answer.items[index];
            std::u16string path = item.path;
            if (m_save && item.fileSystem && !m_defaultExtension.empty() && !HasExtension(path))
                path += u"." + m_defaultExtension;
            m_results.push_back(Win32Compat::Internal::MakeShellItem(std::move(path), item.fileSystem));
        }
        return S_OK;
    }

    void ReleaseResults()
    {
        for (IShellItem* item : m_results)
            item->Release();
        m_results.clear();
    }

    std::atomic<ULONG> m_references {1};
    const bool m_save;
    FILEOPENDIALOGOPTIONS m_options;
    std::vector<std::u16string> m_fileTypeNames;
    std::vector<std::u16string> m_fileTypePatterns;
    bool m_fileTypesSet = false;
    UINT m_fileTypeIndex = 0;
    std::u16string m_title;
    std::u16string m_fileName;
    std::u16string m_defaultExtension;
    std::optional<std::u16string> m_folder;
    std::optional<std::u16string> m_defaultFolder;
    bool m_showing = false;
    bool m_closed = false;
    HRESULT m_closeResult = S_OK;
    std::vector<IShellItem*> m_results;
};

class FileOpenDialogObject final : public FileDialogObject<IFileOpenDialog> {
public:
    FileOpenDialogObject() : FileDialogObject(false) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override
    {
        return QueryDialogInterface(riid, IID_IFileOpenDialog, ppvObject);
    }

    HRESULT STDMETHODCALLTYPE GetResults(IShellItemArray** ppenum) override
    {
        if (ppenum == nullptr)
            return E_POINTER;
        *ppenum = nullptr;
        if (Results().empty())
            return E_UNEXPECTED;
        *ppenum = Win32Compat::Internal::MakeShellItemArray(Results());
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetSelectedItems(IShellItemArray** ppsai) override
    {
        if (ppsai == nullptr)
            return E_POINTER;
        *ppsai = nullptr;
        return IsShowing() ? E_FAIL : E_UNEXPECTED;
    }
};

class FileSaveDialogObject final : public FileDialogObject<IFileSaveDialog> {
public:
    FileSaveDialogObject() : FileDialogObject(true) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override
    {
        return QueryDialogInterface(riid, IID_IFileSaveDialog, ppvObject);
    }

    HRESULT STDMETHODCALLTYPE SetSaveAsItem(IShellItem* psi) override
    {
        if (psi == nullptr)
            return E_INVALIDARG;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetProperties(IPropertyStore*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetCollectedProperties(IPropertyDescriptionList*, BOOL) override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE GetProperties(IPropertyStore** ppStore) override
    {
        if (ppStore != nullptr)
            *ppStore = nullptr;
        return E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE ApplyProperties(IShellItem*, IPropertyStore*, HWND, IFileOperationProgressSink*) override
    {
        return E_NOTIMPL;
    }
};

} // namespace

namespace Win32Compat::Internal {

HRESULT CreateFileDialog(bool save, REFIID riid, void** ppv)
{
    {
        FileDialogScript& script = Script();
        std::lock_guard lock(script.mutex);
        if (script.creationFailure)
            return *script.creationFailure;
    }
    IUnknown* dialog = save ? static_cast<IUnknown*>(static_cast<IFileSaveDialog*>(new FileSaveDialogObject()))
                            : static_cast<IUnknown*>(static_cast<IFileOpenDialog*>(new FileOpenDialogObject()));
    const HRESULT result = dialog->QueryInterface(riid, ppv);
    dialog->Release();
    return result;
}

} // namespace Win32Compat::Internal

namespace Win32Compat::Testing {

void QueueFileDialogAnswer(FileDialogAnswer answer)
{
    FileDialogScript& script = Script();
    std::lock_guard lock(script.mutex);
    script.answers.push_back(std::move(answer));
}

std::vector<FileDialogRecord> TakeFileDialogRecords()
{
    FileDialogScript& script = Script();
    std::lock_guard lock(script.mutex);
    return std::exchange(script.records, {});
}

bool AnswerOpenFileDialog(FileDialogAnswer answer)
{
    if (answer.kind == FileDialogAnswerKind::StayOpen)
        return false;
    DWORD threadId = 0;
    {
        FileDialogScript& script = Script();
        std::lock_guard lock(script.mutex);
        if (script.openDialogs.empty())
            return false;
        OpenFileDialogSlot& slot = *script.openDialogs.back();
        slot.answer = std::move(answer);
        threadId = slot.threadId;
    }
    PostThreadMessageW(threadId, WM_NULL, 0, 0);
    return true;
}

bool IsFileDialogOpen()
{
    FileDialogScript& script = Script();
    std::lock_guard lock(script.mutex);
    return !script.openDialogs.empty();
}

void SetFileDialogCreationFailure(std::optional<HRESULT> failure)
{
    FileDialogScript& script = Script();
    std::lock_guard lock(script.mutex);
    script.creationFailure = failure;
}

void ResetShellDialogs()
{
    {
        FileDialogScript& script = Script();
        std::lock_guard lock(script.mutex);
        script.answers.clear();
        script.records.clear();
        script.creationFailure.reset();
    }
    SetKnownFolderRoots(std::nullopt, std::nullopt);
}

} // namespace Win32Compat::Testing
