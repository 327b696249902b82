/*
 * Implements the COM objects of a drag that starts in this program. DragDataObject fixes its
 * offered formats at construction, checks requests against them and renders the data only when
 * GetData asks; EnumFormatEtc gives a copy of the list to a FormatEnumerator, and DragSource
 * decides when the drag ends. All three share one ownership rule: they start with one reference
 * for their creator, and the Release that reaches 0 deletes them, so they must be created with
 * new.
 */
#include "tovalin/win32/Win32DragDataObject.h"

#include "tovalin/win32/Win32ClipboardFormats.h"
#include "tovalin/win32/Win32PendingException.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <algorithm>
#include <utility>

namespace Tovalin::Platform::Win32 {
namespace {

constexpr DWORD DragSourceButtons = 0x0001 | 0x0002 | 0x0010; // left, right and middle button

// The identity check every object of a drag shares.
template <typename Interface>
HRESULT QueryDragInterface(Interface* self, REFIID riid, const IID& own, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, own)) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    *object = self;
    // The caller receives its own reference and must release it.
    self->AddRef();
    return S_OK;
}

ULONG DecrementReferences(std::atomic<ULONG>& references)
{
    ULONG current = references.load();
    // A failed exchange reloads `current`, so the loop retries with the count another thread left.
    // Stopping at 0 keeps the unsigned count from wrapping around.
    while (current != 0 && !references.compare_exchange_weak(current, current - 1)) { }
    return current == 0 ? 0 : current - 1;
}

std::vector<FORMATETC> OfferedFormats(const DataTransfer& data)
{
    std::vector<FORMATETC> formats;
    if (data.ExportNativeFiles().code != 0)
        return formats;
    for (const DataFormat& format : data.Formats()) {
        const UINT id = ClipboardFormatOfDataFormat(format);
        if (id == 0)
            continue;
        // No target device, and -1 for the whole content rather than one part of it.
        formats.push_back(FORMATETC { static_cast<CLIPFORMAT>(id), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL });
    }
    return formats;
}

} // namespace

// The formats are computed from m_data, as the parameter has been moved from by then. This relies
// on m_data being declared before m_formats, since members are initialised in declaration order.
DragDataObject::DragDataObject(DataTransfer data)
    : m_data(std::move(data))
    , m_formats(OfferedFormats(m_data))
{
}

HRESULT DragDataObject::QueryInterface(REFIID riid, void** object)
{
    return QueryDragInterface<IDataObject>(this, riid, IID_IDataObject, object);
}

ULONG DragDataObject::AddRef()
{
    return ++m_references;
}

ULONG DragDataObject::Release()
{
    const ULONG left = DecrementReferences(m_references);
    if (left == 0)
        delete this;
    // `left` is a local, so returning it touches no member of the deleted object.
    return left;
}

HRESULT DragDataObject::CheckRequest(const FORMATETC& request) const
{
    // tymed is a set of bits: a receiver that accepts global memory or a stream (1 | 4 = 5)
    // passes, one that accepts only a stream (4) does not.
    if ((request.tymed & TYMED_HGLOBAL) == 0 || request.dwAspect != DVASPECT_CONTENT)
        return DV_E_FORMATETC;
    const bool offered = std::any_of(m_formats.begin(), m_formats.end(), [&](const FORMATETC& format) {
        return format.cfFormat == request.cfFormat && (format.tymed & request.tymed) != 0;
    });
    return offered ? S_OK : DV_E_FORMATETC;
}

HRESULT DragDataObject::GetData(FORMATETC* request, STGMEDIUM* medium)
{
    if (request == nullptr || medium == nullptr)
        return E_POINTER;
    if (const HRESULT checked = CheckRequest(*request); checked != S_OK)
        return checked;
    try {
        return RenderDataObjectFormat(m_data, *request, *medium);
    } catch (...) {
        // Nothing may unwind into the receiver; the drag's starter rethrows it.
        StorePendingException(std::current_exception());
        return STG_E_MEDIUMFULL;
    }
}

HRESULT DragDataObject::GetDataHere(FORMATETC*, STGMEDIUM*)
{
    return DV_E_FORMATETC;
}

HRESULT DragDataObject::QueryGetData(FORMATETC* request)
{
    if (request == nullptr)
        return E_POINTER;
    return CheckRequest(*request);
}

HRESULT DragDataObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* canonical)
{
    // COM wants the target device null even when the answer is that the format is already
    // canonical.
    if (canonical != nullptr)
        canonical->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
}

HRESULT DragDataObject::SetData(FORMATETC*, STGMEDIUM*, BOOL)
{
    return E_NOTIMPL;
}

HRESULT DragDataObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats)
{
    if (formats == nullptr)
        return E_POINTER;
    // The other direction would list what SetData accepts, and it accepts nothing.
    if (direction != DATADIR_GET) {
        *formats = nullptr;
        return E_NOTIMPL;
    }
    *formats = new FormatEnumerator(m_formats);
    return S_OK;
}

HRESULT DragDataObject::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*)
{
    return OLE_E_ADVISENOTSUPPORTED;
}

HRESULT DragDataObject::DUnadvise(DWORD)
{
    return OLE_E_ADVISENOTSUPPORTED;
}

HRESULT DragDataObject::EnumDAdvise(IEnumSTATDATA**)
{
    return OLE_E_ADVISENOTSUPPORTED;
}

// The position is limited to the list's size, so that the subtraction in Skip cannot wrap around.
FormatEnumerator::FormatEnumerator(std::vector<FORMATETC> formats, std::size_t position)
    : m_formats(std::move(formats))
    , m_position(std::min(position, m_formats.size()))
{
}

HRESULT FormatEnumerator::QueryInterface(REFIID riid, void** object)
{
    return QueryDragInterface<IEnumFORMATETC>(this, riid, IID_IEnumFORMATETC, object);
}

ULONG FormatEnumerator::AddRef()
{
    return ++m_references;
}

ULONG FormatEnumerator::Release()
{
    const ULONG left = DecrementReferences(m_references);
    if (left == 0)
        delete this;
    return left;
}

HRESULT FormatEnumerator::Next(ULONG count, FORMATETC* records, ULONG* fetched)
{
    if (records == nullptr)
        return E_POINTER;
    ULONG copied = 0;
    while (copied < count && m_position < m_formats.size())
        records[copied++] = m_formats[m_position++];
    if (fetched != nullptr)
        *fetched = copied;
    // With 3 formats and the position at 2, asking for 5 copies 1 and returns S_FALSE; asking for
    // 0 returns S_OK.
    return copied == count ? S_OK : S_FALSE;
}

HRESULT FormatEnumerator::Skip(ULONG count)
{
    const std::size_t left = m_formats.size() - m_position;
    const std::size_t skipped = std::min<std::size_t>(left, count);
    m_position += skipped;
    // From position 1 of 3, skipping 5 moves to the end, which is 2 steps, and returns S_FALSE.
    return skipped < count ? S_FALSE : S_OK;
}

HRESULT FormatEnumerator::Reset()
{
    m_position = 0;
    return S_OK;
}

// The copy starts at the current position, and afterwards the two move independently.
HRESULT FormatEnumerator::Clone(IEnumFORMATETC** copy)
{
    if (copy == nullptr)
        return E_POINTER;
    *copy = new FormatEnumerator(m_formats, m_position);
    return S_OK;
}

HRESULT DragSource::QueryInterface(REFIID riid, void** object)
{
    return QueryDragInterface<IDropSource>(this, riid, IID_IDropSource, object);
}

ULONG DragSource::AddRef()
{
    return ++m_references;
}

ULONG DragSource::Release()
{
    const ULONG left = DecrementReferences(m_references);
    if (left == 0)
        delete this;
    return left;
}

HRESULT DragSource::QueryContinueDrag(BOOL escapePressed, DWORD keyState)
{
    // Tested before the buttons, so Escape cancels even when the last button is already up.
    if (escapePressed)
        return DRAGDROP_S_CANCEL;
    return (keyState & DragSourceButtons) != 0 ? S_OK : DRAGDROP_S_DROP;
}

HRESULT DragSource::GiveFeedback(DWORD)
{
    return DRAGDROP_S_USEDEFAULTCURSORS;
}

} // namespace Tovalin::Platform::Win32
