#pragma once

// The data of another program's drag as an OLE data object: the formats the
// bridge read from the drag's source, each as a global memory block. The
// bytes are all here before any target sees the object, so a target's
// GetData never waits on the other program.

#include "tovalin/platform/win32/compat/Ole2.h"

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

namespace Win32Compat::Internal {

class DesktopDragData final : public IDataObject {
public:
    using Formats = std::vector<std::pair<UINT, std::vector<std::uint8_t>>>;

    // With one reference, the caller's.
    explicit DesktopDragData(Formats formats);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* request, STGMEDIUM* medium) override;
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* request, STGMEDIUM* medium) override;
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* request) override;
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* request, FORMATETC* canonical) override;
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC* request, STGMEDIUM* medium, BOOL release) override;
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override;
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override;
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override;
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override;

private:
    ~DesktopDragData() = default;
    const std::pair<UINT, std::vector<std::uint8_t>>* Find(const FORMATETC* request) const;

    std::atomic<ULONG> m_references { 1 };
    Formats m_formats;
};

} // namespace Win32Compat::Internal
