/*
 * Presents a fixed set of clipboard formats, already held as bytes, as a read-only OLE data
 * object. A target lists the formats through the enumerator or probes them with QueryGetData, then
 * GetData copies one into a new global memory block. Both classes count their own references and
 * delete themselves on the last Release.
 */
#include "tovalin/platform/win32/compat/DesktopDragData.h"

#include "tovalin/platform/win32/compat/GlobalMemory.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <algorithm>
#include <cstring>

namespace Win32Compat::Internal {
namespace {

// An lindex of -1 asks for the whole content, and global memory is the one medium offered, which
// matches what Find accepts.
FORMATETC DesktopDragFormatOf(UINT id)
{
    return FORMATETC { static_cast<CLIPFORMAT>(id), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL };
}

// Walks its own copy of the format ids, so it stays usable after the data object that made it is
// gone.
class DesktopDragFormatEnumerator final : public IEnumFORMATETC {
public:
    DesktopDragFormatEnumerator(std::vector<UINT> ids, std::size_t next) : m_ids(std::move(ids)), m_next(next) { }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IEnumFORMATETC)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<IEnumFORMATETC*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is kept in a local because no member may be read once the object is deleted.
        const ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE Next(ULONG count, FORMATETC* formats, ULONG* fetched) override
    {
        // COM lets the caller omit the fetched count only when asking for a single element, where
        // the return code already tells whether it came.
        if (formats == nullptr || (count > 1 && fetched == nullptr))
            return E_POINTER;
        ULONG given = 0;
        while (given < count && m_next < m_ids.size())
            formats[given++] = DesktopDragFormatOf(m_ids[m_next++]);
        if (fetched != nullptr)
            *fetched = given;
        // S_FALSE marks a short read: with three ids and the position at 2, Next(2) writes one
        // format, sets fetched to 1 and returns S_FALSE.
        return given == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override
    {
        // Taken before the position moves, and used as the cap so that m_next never passes the
        // end. Skip(5) with two ids left moves by two and returns S_FALSE.
        const std::size_t left = m_ids.size() - m_next;
        m_next += std::min<std::size_t>(count, left);
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override
    {
        m_next = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC** copy) override
    {
        // The copy continues from the current position, not from the start, and carries a single
        // reference that belongs to the caller.
        if (copy == nullptr)
            return E_POINTER;
        *copy = new DesktopDragFormatEnumerator(m_ids, m_next);
        return S_OK;
    }

private:
    // Private, so that the object can end only through Release and cannot live on the stack.
    ~DesktopDragFormatEnumerator() = default;

    // Starts at one for the creator, who must not call AddRef for that first reference.
    std::atomic<ULONG> m_references { 1 };
    std::vector<UINT> m_ids;
    std::size_t m_next = 0;
};

} // namespace

DesktopDragData::DesktopDragData(Formats formats)
    : m_formats(std::move(formats))
{
}

HRESULT DesktopDragData::QueryInterface(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IDataObject)) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    *object = static_cast<IDataObject*>(this);
    AddRef();
    return S_OK;
}

ULONG DesktopDragData::AddRef()
{
    return ++m_references;
}

ULONG DesktopDragData::Release()
{
    const ULONG left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

// Shared by GetData and QueryGetData, so both accept the same requests. tymed is a mask, so a
// request naming several media passes if global memory is among them, while the aspect must match
// exactly. If an id occurs twice, the first entry is used. The pointer leads into m_formats and is
// valid only while this object lives.
const std::pair<UINT, std::vector<std::uint8_t>>* DesktopDragData::Find(const FORMATETC* request) const
{
    if (request == nullptr || (request->tymed & TYMED_HGLOBAL) == 0 || request->dwAspect != DVASPECT_CONTENT)
        return nullptr;
    const auto found = std::find_if(m_formats.begin(), m_formats.end(),
        [request](const auto& format) { return format.first == request->cfFormat; });
    return found == m_formats.end() ? nullptr : &*found;
}

HRESULT DesktopDragData::GetData(FORMATETC* request, STGMEDIUM* medium)
{
    if (request == nullptr || medium == nullptr)
        return E_INVALIDARG;
    const auto* format = Find(request);
    if (format == nullptr)
        return DV_E_FORMATETC;
    const std::vector<std::uint8_t>& bytes = format->second;
    // Every call makes a separate block, so a target may change or free its own without touching
    // the stored bytes. An empty format still asks for one byte, since a movable block of size
    // zero has no memory to lock.
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.empty() ? 1 : bytes.size());
    if (block == nullptr)
        return E_OUTOFMEMORY;
    void* target = GlobalLock(block);
    if (target == nullptr) {
        // The medium has not been filled in yet, so the block still belongs to this method and
        // must be freed here.
        GlobalFree(block);
        return E_OUTOFMEMORY;
    }
    if (!bytes.empty())
        std::memcpy(target, bytes.data(), bytes.size());
    GlobalUnlock(block);
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = block;
    // A null pUnkForRelease hands the block to the receiver, whose ReleaseStgMedium then frees it.
    medium->pUnkForRelease = nullptr;
    return S_OK;
}

HRESULT DesktopDragData::GetDataHere(FORMATETC*, STGMEDIUM*)
{
    return E_NOTIMPL;
}

HRESULT DesktopDragData::QueryGetData(FORMATETC* request)
{
    // A null request is answered with DV_E_FORMATETC through Find, whereas GetData rejects it
    // earlier with E_INVALIDARG.
    return Find(request) != nullptr ? S_OK : DV_E_FORMATETC;
}

HRESULT DesktopDragData::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* canonical)
{
    if (canonical != nullptr)
        canonical->ptd = nullptr;
    // Says that the data does not vary with the details of the request, so the caller can go on
    // using its own FORMATETC; only ptd is written.
    return DATA_S_SAMEFORMATETC;
}

HRESULT DesktopDragData::SetData(FORMATETC*, STGMEDIUM*, BOOL)
{
    return E_NOTIMPL;
}

HRESULT DesktopDragData::EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats)
{
    if (formats == nullptr)
        return E_POINTER;
    // Only the formats to read are listed; SetData takes none, so the other direction has nothing
    // to enumerate.
    if (direction != DATADIR_GET) {
        *formats = nullptr;
        return E_NOTIMPL;
    }
    // The ids keep the order of m_formats, which is the order a target sees them in.
    std::vector<UINT> ids;
    for (const auto& format : m_formats)
        ids.push_back(format.first);
    *formats = new DesktopDragFormatEnumerator(std::move(ids), 0);
    return S_OK;
}

HRESULT DesktopDragData::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*)
{
    // The formats do not change after construction, so there would be no change to notify a sink
    // of.
    return OLE_E_ADVISENOTSUPPORTED;
}

HRESULT DesktopDragData::DUnadvise(DWORD)
{
    return OLE_E_ADVISENOTSUPPORTED;
}

HRESULT DesktopDragData::EnumDAdvise(IEnumSTATDATA**)
{
    return OLE_E_ADVISENOTSUPPORTED;
}

} // namespace Win32Compat::Internal
