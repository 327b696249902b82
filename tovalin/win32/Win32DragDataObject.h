#pragma once

// The COM objects of a drag this program starts: the data object that
// serves a DataTransfer in the clipboard formats, its format enumerator, and
// the drop source that answers DoDragDrop from the key state.

#include "tovalin/platform/win32/compat/Ole2.h"
#include "tovalin/services/datatransfer/DataTransfer.h"

#include <atomic>
#include <vector>

namespace Tovalin::Platform::Win32 {

// Serves its own copy of a payload; offers one global-memory format per item
// that has a clipboard format, or none at all when the payload's files cannot
// be exported. Freed by the Release that reaches 0.
class DragDataObject final : public IDataObject {
public:
    explicit DragDataObject(DataTransfer data);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* request, STGMEDIUM* medium) override;
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* request, STGMEDIUM* medium) override;
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* request) override;
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* request, FORMATETC* canonical) override;
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC* request, STGMEDIUM* medium, BOOL release) override;
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override;
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* request, DWORD flags, IAdviseSink* sink, DWORD* connection) override;
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD connection) override;
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** advises) override;

private:
    ~DragDataObject() = default;

    // S_OK when the request names an offered format with a global-memory medium.
    HRESULT CheckRequest(const FORMATETC& request) const;

    std::atomic<ULONG> m_references { 1 };
    DataTransfer m_data;
    std::vector<FORMATETC> m_formats;
};

// Walks its own copy of a format list.
class FormatEnumerator final : public IEnumFORMATETC {
public:
    explicit FormatEnumerator(std::vector<FORMATETC> formats, std::size_t position = 0);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE Next(ULONG count, FORMATETC* records, ULONG* fetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC** copy) override;

private:
    ~FormatEnumerator() = default;

    std::atomic<ULONG> m_references { 1 };
    std::vector<FORMATETC> m_formats;
    std::size_t m_position = 0;
};

// Drops when the last mouse button goes up, cancels on Escape, and leaves
// the cursor to the system.
class DragSource final : public IDropSource {
public:
    DragSource() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escapePressed, DWORD keyState) override;
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override;

private:
    ~DragSource() = default;

    std::atomic<ULONG> m_references { 1 };
};

} // namespace Tovalin::Platform::Win32
