// OLE drag and drop: OleInitialize's counting, RegisterDragDrop and
// RevokeDragDrop with their documented failures and the reference they hold,
// DoDragDrop's answers to a source that cancels or drops at once, and
// ReleaseStgMedium for a global block and for a release object.

#include "Conformance.h"

#include <cstdlib>

using namespace Conformance;

namespace {

// Counts references and records the calls OLE makes.
class CountingDropTarget final : public IDropTarget {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
            *object = static_cast<IDropTarget*>(this);
            // QueryInterface must hand out a counted pointer, so each interface OLE obtains this
            // way raises references and has to be matched by a Release.
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    // Only counts down and never deletes, because the target is a local variable of
    // CheckRegistration. The object stays readable whatever the count says.
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    // DROPEFFECT_NONE refuses the drag, while S_OK only says that the call itself went well.
    // DragOver and Drop answer the same way.
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override
    {
        *effect = DROPEFFECT_NONE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override
    {
        *effect = DROPEFFECT_NONE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject*, DWORD, POINTL, DWORD* effect) override
    {
        *effect = DROPEFFECT_NONE;
        return S_OK;
    }

    // Starts at 1 for the local variable's own hold, so CheckRegistration expects at least 2 while
    // the target is registered and exactly 1 after it is revoked.
    ULONG references = 1;
};

// Answers every QueryContinueDrag with one result.
class FixedDropSource final : public IDropSource {
public:
    explicit FixedDropSource(HRESULT answer) : answer(answer) { }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropSource)) {
            *object = static_cast<IDropSource*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed numbers instead of a count: the source is a local variable of CheckDoDragDrop, nothing
    // is deleted at zero, and no check looks at its references.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // DoDragDrop asks this from inside its own loop and goes on for as long as the answer is S_OK.
    // The checks answer with DRAGDROP_S_CANCEL and E_UNEXPECTED, both of which end the drag, so
    // the call returns without a user at the mouse.
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD) override
    {
        ++queries;
        // Once escape has been seen it stays recorded, so a later query without it cannot hide it
        // from the check.
        sawEscape = sawEscape || escape;
        return answer;
    }
    // Leaves the cursor to OLE, so the source has no cursor of its own to set or put back.
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

    HRESULT answer;
    int queries = 0;
    bool sawEscape = false;
};

// A data object that offers nothing.
class EmptyData final : public IDataObject {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject)) {
            *object = static_cast<IDataObject*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    // The medium is left untouched, so a caller has to go by the failure code and must not release
    // what it passed in.
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC*, STGMEDIUM*) override { return DV_E_FORMATETC; }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return DV_E_FORMATETC; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC*) override { return DV_E_FORMATETC; }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override
    {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

    // Has to be back at 1 after both drags in CheckDoDragDrop. A higher number means a reference
    // was kept, a lower one that a reference was released too often.
    ULONG references = 1;
};

// The window is created without WS_VISIBLE and is never shown, since registering a drop target
// takes only a window handle. The caller checks for null and destroys the window.
HWND CreatePlainWindow()
{
    WNDCLASSEXW description {};
    description.cbSize = sizeof(description);
    description.lpfnWndProc = &PlainProcedure;
    description.hInstance = GetModuleHandleW(nullptr);
    description.lpszClassName = W32TEXT("Conformance.OleDragDrop");
    RegisterClassExW(&description);
    return CreateWindowExW(0, W32TEXT("Conformance.OleDragDrop"), W32TEXT("ole"), WS_OVERLAPPEDWINDOW, 10, 10, 200,
        200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

void CheckInitialisation()
{
    CheckEqual("OleInitialize first call", static_cast<ULONG>(OleInitialize(nullptr)), static_cast<ULONG>(S_OK));
    // S_FALSE is a success code: the thread was initialised already, yet the call still counts and
    // needs an OleUninitialize of its own.
    CheckEqual("OleInitialize again", static_cast<ULONG>(OleInitialize(nullptr)), static_cast<ULONG>(S_FALSE));
    OleUninitialize();
}

// The steps build on one another. Both refusals come while the window has no target, then the
// target is registered, refused a second time, revoked, and found missing. Moving a step changes
// which answer is right.
void CheckRegistration(HWND window)
{
    CountingDropTarget target;
    CheckEqual("RegisterDragDrop null target", static_cast<ULONG>(RegisterDragDrop(window, nullptr)),
        static_cast<ULONG>(E_INVALIDARG));
    CheckEqual("RegisterDragDrop null window", static_cast<ULONG>(RegisterDragDrop(nullptr, &target)),
        static_cast<ULONG>(DRAGDROP_E_INVALIDHWND));
    CheckEqual("RegisterDragDrop", static_cast<ULONG>(RegisterDragDrop(window, &target)), static_cast<ULONG>(S_OK));
    // Asks for 2 or more rather than exactly 2, because OLE may hold several references while the
    // target is registered. Only the return to 1 after revoking is exact.
    Check("RegisterDragDrop holds a reference", target.references >= 2, "the target was not AddRef'd");
    CheckEqual("RegisterDragDrop twice", static_cast<ULONG>(RegisterDragDrop(window, &target)),
        static_cast<ULONG>(DRAGDROP_E_ALREADYREGISTERED));
    CheckEqual("RevokeDragDrop", static_cast<ULONG>(RevokeDragDrop(window)), static_cast<ULONG>(S_OK));
    // This also covers the refused second registration, which must leave no reference behind. A
    // reference still held here would point at a dead stack object once the function returns.
    CheckEqual("RevokeDragDrop releases every reference", target.references, 1);
    CheckEqual("RevokeDragDrop twice", static_cast<ULONG>(RevokeDragDrop(window)),
        static_cast<ULONG>(DRAGDROP_E_NOTREGISTERED));
}

void CheckDoDragDrop()
{
    EmptyData data;
    FixedDropSource cancelling(DRAGDROP_S_CANCEL);
    DWORD effect = 0x55;
    const HRESULT cancelled = DoDragDrop(&data, &cancelling, DROPEFFECT_COPY, &effect);
    CheckEqual("DoDragDrop cancelled by the source", static_cast<ULONG>(cancelled),
        static_cast<ULONG>(DRAGDROP_S_CANCEL));
    // Without this check, a DoDragDrop that returned DRAGDROP_S_CANCEL on its own, never calling
    // the source, would pass the comparison above.
    Check("DoDragDrop asks the source", cancelling.queries >= 1, "QueryContinueDrag was never called");
    Check("DoDragDrop reports no escape unpressed", !cancelling.sawEscape, "escape was reported");

    // This time the source answers with an error instead of one of the DRAGDROP_S_ success codes,
    // and DoDragDrop has to pass that same error on to its caller.
    FixedDropSource failing(E_UNEXPECTED);
    CheckEqual("DoDragDrop ends with the source's failure",
        static_cast<ULONG>(DoDragDrop(&data, &failing, DROPEFFECT_COPY, &effect)), static_cast<ULONG>(E_UNEXPECTED));
    CheckEqual("DoDragDrop leaves the data object's references", data.references, 1);
}

// Plays the release object in CheckReleaseStgMedium. It does not free itself at zero, as it lives
// on that function's stack, so the count can still be read after the last Release.
class ReleaseCounter final : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }

    ULONG references = 1;
};

// With pUnkForRelease set, ReleaseStgMedium calls Release on that object and leaves the handle
// alone. With a null pointer it would free the global block itself, and the size check and
// GlobalFree below would use a dead handle.
void CheckReleaseStgMedium()
{
    ReleaseCounter owner;
    const HGLOBAL kept = GlobalAlloc(GMEM_MOVEABLE, 8);
    STGMEDIUM medium {};
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = kept;
    medium.pUnkForRelease = &owner;
    ReleaseStgMedium(&medium);
    CheckEqual("ReleaseStgMedium releases the release object", owner.references, 0);
    CheckEqual("ReleaseStgMedium leaves the owner's block", GlobalSize(kept), 8);
    // The block still belongs to this function, because the release object only counts and frees
    // nothing.
    GlobalFree(kept);
}

} // namespace

int main()
{
    CheckInitialisation();
    // FAILED lets S_FALSE through, which is the expected answer here: CheckInitialisation called
    // OleInitialize twice and OleUninitialize once, so the thread is already initialised.
    if (FAILED(OleInitialize(nullptr))) {
        Fail("OleInitialize", "OLE could not be initialised");
        return Finish();
    }
    const HWND window = CreatePlainWindow();
    Check("CreateWindowExW", window != nullptr, "no window");
    if (window != nullptr)
        CheckRegistration(window);
    // The drag and storage medium checks need no window, so they run even if creating one failed.
    CheckDoDragDrop();
    CheckReleaseStgMedium();
    if (window != nullptr)
        DestroyWindow(window);
    OleUninitialize();
    // std::_Exit runs no static destructors or atexit handlers and need not flush streams, so the
    // results printed so far are pushed out first.
    std::fflush(stdout);
    std::_Exit(Finish());
}
