#include "tovalin/platform/win32/compat/ShObjIdl.h"

#include "tovalin/platform/win32/compat/CompatText.h"
#include "tovalin/platform/win32/compat/ShellDialogsInternal.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <atomic>
#include <cstring>
#include <optional>
#include <sys/stat.h>

namespace {


std::optional<struct stat> StatShellPath(const std::u16string& path)
{
    std::optional<std::string> native = Win32Compat::Detail::Utf16ToUtf8Strict(path);
    if (!native || native->empty() || native->find('\0') != std::string::npos)
        return std::nullopt;
    struct stat status {};
    if (::stat(native->c_str(), &status) != 0)
        return std::nullopt;
    return status;
}

// The last component of a path, without trailing separators; "/" for the root.
std::u16string LastComponent(std::u16string_view path)
{
    while (path.size() > 1 && path.back() == u'/')
        path.remove_suffix(1);
    const std::size_t slash = path.rfind(u'/');
    if (slash == std::u16string_view::npos || path.size() == 1)
        return std::u16string(path);
    return std::u16string(path.substr(slash + 1));
}

std::optional<std::u16string> ParentPath(std::u16string_view path)
{
    while (path.size() > 1 && path.back() == u'/')
        path.remove_suffix(1);
    const std::size_t slash = path.rfind(u'/');
    if (slash == std::u16string_view::npos || path.size() <= 1)
        return std::nullopt;
    return std::u16string(slash == 0 ? path.substr(0, 1) : path.substr(0, slash));
}

class ShellItemObject final : public IShellItem {
public:
    ShellItemObject(std::u16string path, bool fileSystem) : m_path(std::move(path)), m_fileSystem(fileSystem) {}
    virtual ~ShellItemObject() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override
    {
        if (ppvObject == nullptr)
            return E_POINTER;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IShellItem)) {
            *ppvObject = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        *ppvObject = static_cast<IShellItem*>(this);
        return S_OK;
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }

    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG remaining = --m_references;
        if (remaining == 0)
            delete this;
        return remaining;
    }

    HRESULT STDMETHODCALLTYPE BindToHandler(IBindCtx*, REFGUID, REFIID, void** ppv) override
    {
        if (ppv != nullptr)
            *ppv = nullptr;
        return E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE GetParent(IShellItem** ppsi) override
    {
        if (ppsi == nullptr)
            return E_POINTER;
        *ppsi = nullptr;
        std::optional<std::u16string> parent = m_fileSystem ? ParentPath(m_path) : std::nullopt;
        if (!parent)
            return MK_E_NOOBJECT;
        *ppsi = Win32Compat::Internal::MakeShellItem(std::move(*parent), true);
        return *ppsi == nullptr ? E_OUTOFMEMORY : S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetDisplayName(SIGDN sigdnName, LPWSTR* ppszName) override
    {
        if (ppszName == nullptr)
            return E_POINTER;
        *ppszName = nullptr;
        std::optional<std::u16string> name = DisplayName(sigdnName);
        if (!name)
            return E_INVALIDARG;
        *ppszName = Win32Compat::Internal::CopyToTaskMemory(*name);
        return *ppszName == nullptr ? E_OUTOFMEMORY : S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetAttributes(SFGAOF sfgaoMask, SFGAOF* psfgaoAttribs) override
    {
        if (psfgaoAttribs == nullptr)
            return E_POINTER;
        const SFGAOF attributes = Attributes() & sfgaoMask;
        *psfgaoAttribs = attributes;
        return attributes == sfgaoMask ? S_OK : S_FALSE;
    }

    HRESULT STDMETHODCALLTYPE Compare(IShellItem* psi, SICHINTF, int* piOrder) override
    {
        if (psi == nullptr || piOrder == nullptr)
            return E_POINTER;
        const std::u16string other = Win32Compat::Internal::ShellItemPath(psi);
        const int order = m_path.compare(other);
        *piOrder = order < 0 ? -1 : (order > 0 ? 1 : 0);
        return order == 0 ? S_OK : S_FALSE;
    }

private:
    std::optional<std::u16string> DisplayName(SIGDN kind) const
    {
        switch (kind) {
        case SIGDN_FILESYSPATH:
            if (!m_fileSystem)
                return std::nullopt;
            return m_path;
        case SIGDN_DESKTOPABSOLUTEPARSING:
        case SIGDN_DESKTOPABSOLUTEEDITING:
            return m_path;
        case SIGDN_NORMALDISPLAY:
        case SIGDN_PARENTRELATIVEPARSING:
        case SIGDN_PARENTRELATIVEEDITING:
        case SIGDN_PARENTRELATIVEFORADDRESSBAR:
        case SIGDN_PARENTRELATIVE:
        case SIGDN_PARENTRELATIVEFORUI:
            return LastComponent(m_path);
        case SIGDN_URL:
            return std::nullopt;
        }
        return std::nullopt;
    }

    SFGAOF Attributes() const
    {
        if (!m_fileSystem)
            return 0;
        SFGAOF attributes = SFGAO_FILESYSTEM;
        if (std::optional<struct stat> status = StatShellPath(m_path)) {
            if (S_ISDIR(status->st_mode))
                attributes |= SFGAO_FOLDER;
            else
                attributes |= SFGAO_STREAM;
        }
        return attributes;
    }

    std::atomic<ULONG> m_references {1};
    const std::u16string m_path;
    const bool m_fileSystem;
};

class ShellItemArrayObject final : public IShellItemArray {
public:
    explicit ShellItemArrayObject(const std::vector<IShellItem*>& items) : m_items(items)
    {
        for (IShellItem* item : m_items)
            item->AddRef();
    }

    virtual ~ShellItemArrayObject()
    {
        for (IShellItem* item : m_items)
            item->Release();
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override
    {
        if (ppvObject == nullptr)
            return E_POINTER;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IShellItemArray)) {
            *ppvObject = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        *ppvObject = static_cast<IShellItemArray*>(this);
        return S_OK;
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }

    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG remaining = --m_references;
        if (remaining == 0)
            delete this;
        return remaining;
    }

    HRESULT STDMETHODCALLTYPE BindToHandler(IBindCtx*, REFGUID, REFIID, void** ppvOut) override
    {
        if (ppvOut != nullptr)
            *ppvOut = nullptr;
        return E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE GetPropertyStore(GETPROPERTYSTOREFLAGS, REFIID, void** ppv) override
    {
        if (ppv != nullptr)
            *ppv = nullptr;
        return E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE GetPropertyDescriptionList(REFPROPERTYKEY, REFIID, void** ppv) override
    {
        if (ppv != nullptr)
            *ppv = nullptr;
        return E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE GetAttributes(SIATTRIBFLAGS attribFlags, SFGAOF sfgaoMask,
        SFGAOF* psfgaoAttribs) override
    {
        if (psfgaoAttribs == nullptr)
            return E_POINTER;
        const bool all = attribFlags != SIATTRIBFLAGS_OR;
        SFGAOF combined = all ? sfgaoMask : 0;
        for (IShellItem* item : m_items) {
            SFGAOF attributes = 0;
            item->GetAttributes(sfgaoMask, &attributes);
            combined = all ? (combined & attributes) : (combined | attributes);
        }
        if (m_items.empty())
            combined = 0;
        *psfgaoAttribs = combined;
        return combined == sfgaoMask ? S_OK : S_FALSE;
    }

    HRESULT STDMETHODCALLTYPE GetCount(DWORD* pdwNumItems) override
    {
        if (pdwNumItems == nullptr)
            return E_POINTER;
        *pdwNumItems = static_cast<DWORD>(m_items.size());
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetItemAt(DWORD dwIndex, IShellItem** ppsi) override
    {
        if (ppsi == nullptr)
            return E_POINTER;
        *ppsi = nullptr;
        if (dwIndex >= m_items.size())
            return E_INVALIDARG;
        m_items[dwIndex]->AddRef();
        *ppsi = m_items[dwIndex];
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE EnumItems(IEnumShellItems** ppenumShellItems) override
    {
        if (ppenumShellItems != nullptr)
            *ppenumShellItems = nullptr;
        return E_NOTIMPL;
    }

private:
    std::atomic<ULONG> m_references {1};
    const std::vector<IShellItem*> m_items;
};

} // namespace

namespace Win32Compat::Internal {

IShellItem* MakeShellItem(std::u16string path, bool fileSystem)
{
    return new ShellItemObject(std::move(path), fileSystem);
}

IShellItemArray* MakeShellItemArray(const std::vector<IShellItem*>& items)
{
    return new ShellItemArrayObject(items);
}

std::u16string ShellItemPath(IShellItem* item)
{
    LPWSTR name = nullptr;
    if (item == nullptr || FAILED(item->GetDisplayName(SIGDN_DESKTOPABSOLUTEPARSING, &name)) || name == nullptr)
        return {};
    std::u16string path(name);
    CoTaskMemFree(name);
    return path;
}

LPWSTR CopyToTaskMemory(std::u16string_view text)
{
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, text.data(), text.size() * sizeof(WCHAR));
    copy[text.size()] = u'\0';
    return copy;
}

} // namespace Win32Compat::Internal

HRESULT SHCreateItemFromParsingName(LPCWSTR pszPath, IBindCtx*, REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    if (pszPath == nullptr || pszPath[0] == u'\0')
        return E_INVALIDARG;
    std::u16string path(pszPath);
    if (path.front() != u'/' || !StatShellPath(path))
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    IShellItem* item = Win32Compat::Internal::MakeShellItem(std::move(path), true);
    const HRESULT result = item->QueryInterface(riid, ppv);
    item->Release();
    return result;
}
