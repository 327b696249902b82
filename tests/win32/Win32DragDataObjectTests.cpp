/*
 * Exercises the OLE side of drag and drop in both directions: a DataTransfer payload offered
 * through DragDataObject, and any IDataObject read back by TransferFromDataObject. Formats travel
 * as FORMATETC records listed by FormatEnumerator, and their content as global memory blocks that
 * the receiver releases. ForeignDataObject plays another program's object, for input that
 * DragDataObject would not produce. Clipboard format ids are registered by name, so a test and the
 * code under test get the same id for the same name.
 */
#include "tovalin/win32/Win32DragDataObject.h"

#include "tovalin/win32/Win32ClipboardFormats.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace Tovalin;
using namespace Tovalin::Platform::Win32;

// Releases a COM object at the end of a scope.
template <typename Interface>
struct ComHolder {
    // Takes over one existing reference without calling AddRef, so use one holder per reference.
    // Left null, its address can serve as the out parameter of calls such as EnumFormatEtc and
    // Clone.
    Interface* object = nullptr;
    ~ComHolder()
    {
        if (object != nullptr)
            object->Release();
    }
    Interface* operator->() const { return object; }
};

// Builds a request for the whole content (index -1) with no target device. The id is narrowed to
// the 16-bit CLIPFORMAT, which loses nothing, as registered format ids lie within 16 bits.
FORMATETC GlobalRequest(UINT id, DWORD tymed = TYMED_HGLOBAL, DWORD aspect = DVASPECT_CONTENT)
{
    return FORMATETC { static_cast<CLIPFORMAT>(id), nullptr, aspect, -1, tymed };
}

// Copies the full size of the block, so a comparison also covers the terminator and any surplus
// bytes. The block stays owned by the caller.
std::vector<std::uint8_t> BlockBytes(HGLOBAL block)
{
    const SIZE_T size = GlobalSize(block);
    const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(block));
    std::vector<std::uint8_t> copy(bytes, bytes + size);
    GlobalUnlock(block);
    return copy;
}

// Another program's data object: the formats it holds as raw blocks, with or
// without a format enumerator.
class ForeignDataObject final : public IDataObject {
public:
    struct Entry {
        UINT id;
        std::vector<std::uint8_t> bytes;
    };

    ForeignDataObject(std::vector<Entry> entries, bool enumerates) : m_entries(std::move(entries)), m_enumerates(enumerates) { }

    // Refuses every interface, IUnknown included, so code that reads this object has to manage
    // with the IDataObject pointer it was given. The out pointer is cleared, as COM requires on
    // failure.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed counts, because the object lives on the test's stack and must not be deleted through
    // Release.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* request, STGMEDIUM* medium) override
    {
        ++gets;
        const Entry* entry = Find(*request);
        if (entry == nullptr)
            return DV_E_FORMATETC;
        // Each call hands out a new block. With pUnkForRelease null the block belongs to the
        // receiver, and ReleaseStgMedium frees it.
        const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, entry->bytes.size());
        std::memcpy(GlobalLock(block), entry->bytes.data(), entry->bytes.size());
        GlobalUnlock(block);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = block;
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return DV_E_FORMATETC; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* request) override
    {
        return Find(*request) != nullptr ? S_OK : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC** formats) override
    {
        *formats = nullptr;
        // Models a source that cannot list its formats; the out pointer is already null at this
        // point, so the caller has nothing to release.
        if (!m_enumerates)
            return E_NOTIMPL;
        std::vector<FORMATETC> records;
        for (const Entry& entry : m_entries)
            records.push_back(GlobalRequest(entry.id));
        *formats = new FormatEnumerator(std::move(records));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override
    {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

    int gets = 0;

private:
    // The medium is a set of flags, so a request for global memory or a stream matches, while one
    // for a stream alone does not. Aspect and index are not looked at, and the first entry with
    // the id wins.
    const Entry* Find(const FORMATETC& request) const
    {
        if ((request.tymed & TYMED_HGLOBAL) == 0)
            return nullptr;
        for (const Entry& entry : m_entries) {
            if (entry.id == request.cfFormat)
                return &entry;
        }
        return nullptr;
    }

    std::vector<Entry> m_entries;
    bool m_enumerates;
};

// Gives the bytes of a UTF-16 text block in memory order with its two-byte terminator: "x" becomes
// 78 00 00 00, and an empty text is the terminator alone.
std::vector<std::uint8_t> WideBytes(std::u16string_view text)
{
    std::vector<std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
        reinterpret_cast<const std::uint8_t*>(text.data() + text.size()));
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

class Win32DragDataObjectTest : public ::testing::Test {
protected:
    // Resetting before and after keeps simulated state from leaking in from other suites or out to
    // them.
    void SetUp() override { Win32Compat::Testing::ResetState(); }
    void TearDown() override { Win32Compat::Testing::ResetState(); }
};

TEST_F(Win32DragDataObjectTest, EveryObjectAnswersItsOwnIdentitiesOnly)
{
    ComHolder<IDataObject> data { new DragDataObject(DataTransfer {}) };
    ComHolder<IEnumFORMATETC> formats { new FormatEnumerator({}) };
    ComHolder<IDropSource> source { new DragSource() };
    // Pairs each object with the interface it must answer to, besides IUnknown, and one that it
    // must refuse.
    struct Case {
        const char* name;
        IUnknown* object;
        const IID& own;
        const IID& other;
    };
    const Case cases[] = {
        { "data object", data.object, IID_IDataObject, IID_IDropSource },
        { "format enumerator", formats.object, IID_IEnumFORMATETC, IID_IDataObject },
        { "drag source", source.object, IID_IDropSource, IID_IDropTarget },
    };
    for (const Case& c : cases) {
        for (const IID* identity : { &IID_IUnknown, &c.own }) {
            void* found = nullptr;
            EXPECT_EQ(c.object->QueryInterface(*identity, &found), S_OK) << c.name;
            // Both identities must give the same address, which is how COM clients tell whether
            // two pointers mean one object.
            EXPECT_EQ(found, c.object) << c.name;
            // One reference from the query; dropping it leaves the object alive.
            EXPECT_EQ(c.object->Release(), 1u) << c.name;
        }
        // Starts as a non-null dummy, so finding null afterwards proves that the failed query
        // cleared it.
        void* refused = reinterpret_cast<void*>(1);
        EXPECT_EQ(c.object->QueryInterface(c.other, &refused), E_NOINTERFACE) << c.name;
        EXPECT_EQ(refused, nullptr) << c.name;
        EXPECT_EQ(c.object->QueryInterface(c.own, nullptr), E_POINTER) << c.name;
    }
}

TEST_F(Win32DragDataObjectTest, TheDataObjectOffersOneGlobalFormatPerMappedItemAndRefusesOtherRequests)
{
    DataTransfer payload;
    payload.SetText("hello");
    // Has no clipboard counterpart, so it must be left out without disturbing the items around it:
    // four items are set and three formats are offered.
    payload.SetString(DataFormat(DataFormatKind::Standard, DataFormatValueKind::String, "NotMapped"), "x");
    payload.SetHtml("<b>b</b>");
    payload.SetBytes(DataFormat::Application("com.example.blob", DataFormatValueKind::Bytes), { 1, 2, 3 });
    ComHolder<IDataObject> data { new DragDataObject(payload) };
    // Registering a name again returns the id it already has, so these are the ids the data object
    // uses for its own records.
    const UINT html = RegisterClipboardFormatW(u"HTML Format");
    const UINT blob = RegisterClipboardFormatW(u"Tovalin.Application.bytes:com.example.blob");

    ComHolder<IEnumFORMATETC> formats;
    ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, &formats.object), S_OK);
    FORMATETC records[4] {};
    ULONG fetched = 0;
    // Asking for four records when three exist gives S_FALSE with a count of 3, which also shows
    // that there is no hidden fourth.
    EXPECT_EQ(formats->Next(4, records, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 3u);
    // The records keep the order in which the items were set, which matters because a drop target
    // may take the first format it understands.
    EXPECT_EQ(records[0].cfFormat, CF_UNICODETEXT);
    EXPECT_EQ(records[1].cfFormat, html);
    EXPECT_EQ(records[2].cfFormat, blob);
    for (ULONG index = 0; index < fetched; ++index) {
        EXPECT_EQ(records[index].ptd, nullptr);
        EXPECT_EQ(records[index].dwAspect, static_cast<DWORD>(DVASPECT_CONTENT));
        EXPECT_EQ(records[index].lindex, -1);
        EXPECT_EQ(records[index].tymed, static_cast<DWORD>(TYMED_HGLOBAL));
    }

    struct Case {
        const char* name;
        FORMATETC request;
        HRESULT expected;
    };
    // A request is accepted when its media include global memory, even beside others, but the
    // aspect has to be content. A refusal is DV_E_FORMATETC whichever part fails to match.
    const Case cases[] = {
        { "text", GlobalRequest(CF_UNICODETEXT), S_OK },
        { "text in any of several media", GlobalRequest(CF_UNICODETEXT, TYMED_HGLOBAL | TYMED_ISTREAM), S_OK },
        { "text as a stream only", GlobalRequest(CF_UNICODETEXT, TYMED_ISTREAM), DV_E_FORMATETC },
        { "text as an icon", GlobalRequest(CF_UNICODETEXT, TYMED_HGLOBAL, DVASPECT_ICON), DV_E_FORMATETC },
        { "files not offered", GlobalRequest(CF_HDROP), DV_E_FORMATETC },
        { "application bytes", GlobalRequest(blob), S_OK },
    };
    for (const Case& c : cases) {
        FORMATETC request = c.request;
        // QueryGetData and GetData are held to the same answer, so a target that asks first is not
        // surprised when it fetches.
        EXPECT_EQ(data->QueryGetData(&request), c.expected) << c.name;
        STGMEDIUM medium {};
        EXPECT_EQ(data->GetData(&request, &medium), c.expected) << c.name;
        if (c.expected == S_OK) {
            EXPECT_EQ(medium.tymed, static_cast<DWORD>(TYMED_HGLOBAL)) << c.name;
            EXPECT_EQ(medium.pUnkForRelease, nullptr) << c.name;
            // The rendered block belongs to the receiver here, so each successful fetch needs its
            // own release.
            ReleaseStgMedium(&medium);
        }
    }
    FORMATETC text = GlobalRequest(CF_UNICODETEXT);
    STGMEDIUM medium {};
    ASSERT_EQ(data->GetData(&text, &medium), S_OK);
    // Ten bytes for the five UTF-16 units of "hello" and two for the terminator.
    EXPECT_EQ(BlockBytes(medium.hGlobal), WideBytes(u"hello"));
    ReleaseStgMedium(&medium);

    EXPECT_EQ(data->QueryGetData(nullptr), E_POINTER);
    EXPECT_EQ(data->GetData(nullptr, &medium), E_POINTER);
    EXPECT_EQ(data->GetData(&text, nullptr), E_POINTER);
    EXPECT_EQ(data->GetDataHere(&text, &medium), DV_E_FORMATETC);
    EXPECT_EQ(data->SetData(&text, &medium, FALSE), E_NOTIMPL);
    DWORD connection = 0;
    EXPECT_EQ(data->DAdvise(&text, 0, nullptr, &connection), OLE_E_ADVISENOTSUPPORTED);
    EXPECT_EQ(data->DUnadvise(0), OLE_E_ADVISENOTSUPPORTED);
    EXPECT_EQ(data->EnumDAdvise(nullptr), OLE_E_ADVISENOTSUPPORTED);
    FORMATETC canonical = text;
    // Filled with a dummy address so that the null found below must have been written by the call.
    // DATA_S_SAMEFORMATETC tells the caller that the canonical record equals the request, and OLE
    // wants its device pointer null.
    canonical.ptd = reinterpret_cast<DVTARGETDEVICE*>(&canonical);
    EXPECT_EQ(data->GetCanonicalFormatEtc(&text, &canonical), DATA_S_SAMEFORMATETC);
    EXPECT_EQ(canonical.ptd, nullptr);
    // Another non-null dummy: a refused direction must still clear the out pointer, or a caller
    // could release garbage.
    IEnumFORMATETC* setFormats = reinterpret_cast<IEnumFORMATETC*>(1);
    EXPECT_EQ(data->EnumFormatEtc(DATADIR_SET, &setFormats), E_NOTIMPL);
    EXPECT_EQ(setFormats, nullptr);
    EXPECT_EQ(data->EnumFormatEtc(DATADIR_GET, nullptr), E_POINTER);
}

TEST_F(Win32DragDataObjectTest, APayloadWhoseFilesCannotBeExportedOffersNothing)
{
    std::vector<std::string> paths;
    // The 4097 paths are enough to make the export fail. The assertion on ExportNativeFiles below
    // confirms that first, so the rest cannot pass for another reason.
    for (int index = 0; index < 4097; ++index)
        paths.push_back("/tmp/file" + std::to_string(index));
    DataTransfer payload;
    payload.SetText("beside the files");
    payload.SetFileSource(MakeLocalTransferFileSource(std::move(paths)));
    ASSERT_NE(payload.ExportNativeFiles().code, 0);
    ComHolder<IDataObject> data { new DragDataObject(payload) };
    ComHolder<IEnumFORMATETC> formats;
    ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, &formats.object), S_OK);
    FORMATETC record {};
    // Any non-zero start will do; it shows that the enumerator writes the count even when it has
    // no records to give.
    ULONG fetched = 7;
    EXPECT_EQ(formats->Next(1, &record, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    FORMATETC text = GlobalRequest(CF_UNICODETEXT);
    // The text could be rendered by itself, but a failed file export withdraws the whole payload,
    // so a target never receives part of it.
    EXPECT_EQ(data->QueryGetData(&text), DV_E_FORMATETC);
}

TEST_F(Win32DragDataObjectTest, TheEnumeratorSkipsResetsAndClonesAtItsPosition)
{
    // The ids are arbitrary and just tell the records apart.
    const std::vector<FORMATETC> three { GlobalRequest(1), GlobalRequest(2), GlobalRequest(3) };
    ComHolder<IEnumFORMATETC> formats { new FormatEnumerator(three) };
    // Skipping exactly to the end succeeds; S_FALSE is kept for a skip that wants more records
    // than are left, as the next skip shows.
    EXPECT_EQ(formats->Skip(3), S_OK);
    FORMATETC record {};
    ULONG fetched = 9;
    EXPECT_EQ(formats->Next(1, &record, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(formats->Skip(1), S_FALSE);

    EXPECT_EQ(formats->Reset(), S_OK);
    EXPECT_EQ(formats->Skip(1), S_OK);
    ComHolder<IEnumFORMATETC> clone;
    // Taken at index 1, so the clone has to copy the position as well as the records.
    ASSERT_EQ(formats->Clone(&clone.object), S_OK);
    EXPECT_EQ(formats->Clone(nullptr), E_POINTER);
    // Both go on from the second record, each on its own.
    EXPECT_EQ(formats->Next(1, &record, nullptr), S_OK);
    EXPECT_EQ(record.cfFormat, 2);
    // One record is left at this point, so skipping five falls short. The clone, read next, still
    // yields records 2 and 3, which proves that the positions are separate.
    EXPECT_EQ(formats->Skip(5), S_FALSE);
    FORMATETC pair[2] {};
    EXPECT_EQ(clone->Next(2, pair, &fetched), S_OK);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(pair[0].cfFormat, 2);
    EXPECT_EQ(pair[1].cfFormat, 3);
    EXPECT_EQ(clone->Next(1, nullptr, &fetched), E_POINTER);
}

TEST_F(Win32DragDataObjectTest, TheDragSourceDropsOnReleaseAndCancelsOnEscape)
{
    ComHolder<IDropSource> source { new DragSource() };
    struct Case {
        const char* name;
        BOOL escape;
        DWORD keyState;
        HRESULT expected;
    };
    // While any mouse button is down the drag goes on; once none is, modifier keys alone do not
    // hold it and the drop happens. Escape is decided first, so it cancels even with a button
    // held.
    const Case cases[] = {
        { "left button held", FALSE, 0x0001, S_OK },
        { "right button held", FALSE, 0x0002, S_OK },
        { "middle button held", FALSE, 0x0010, S_OK },
        { "only modifiers held", FALSE, 0x0004 | 0x0008, DRAGDROP_S_DROP },
        { "escape with a button held", TRUE, 0x0001, DRAGDROP_S_CANCEL },
    };
    for (const Case& c : cases)
        EXPECT_EQ(source->QueryContinueDrag(c.escape, c.keyState), c.expected) << c.name;
    // This answer leaves the drawing of the drag cursor to OLE, whatever the effect is.
    EXPECT_EQ(source->GiveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);
}

TEST_F(Win32DragDataObjectTest, APayloadRoundTripsThroughItsOwnDataObject)
{
    DataTransfer payload;
    // Characters outside ASCII would come back changed if the conversion between UTF-8 and UTF-16
    // were wrong on either side.
    payload.SetText("Grüße");
    payload.SetHtml("<i>x</i>");
    payload.SetUri("https://example.com/");
    payload.SetString(DataFormat::Application("com.example.note", DataFormatValueKind::String), "note");
    payload.SetFileSource(MakeLocalTransferFileSource({ "/tmp/a b", "/tmp/c" }));
    ComHolder<IDataObject> data { new DragDataObject(payload) };

    // The read goes through the COM interface alone, so what comes back has passed through the
    // rendered blocks and not through the payload object.
    const std::shared_ptr<DataTransfer> read = TransferFromDataObject(data.object);
    EXPECT_EQ(read->GetText(), "Grüße");
    EXPECT_EQ(read->GetHtml(), "<i>x</i>");
    EXPECT_EQ(read->GetUri(), "https://example.com/");
    EXPECT_EQ(read->GetString(DataFormat::Application("com.example.note", DataFormatValueKind::String)), "note");
    const auto files = read->GetNativeFilePaths();
    // Fatal, because the value is dereferenced on the next line.
    ASSERT_EQ(files.status, StorageStatus::Success);
    EXPECT_EQ(*files.value, (std::vector<std::string> { "/tmp/a b", "/tmp/c" }));
    // A null data object gives an empty transfer and not a null pointer, so callers need no extra
    // check.
    EXPECT_TRUE(TransferFromDataObject(nullptr)->Formats().empty());
}

TEST_F(Win32DragDataObjectTest, ForeignDataObjectsAreReadWithVirtualFilesRefusedAndBadNamesSkipped)
{
    const UINT descriptor = RegisterClipboardFormatW(u"FileGroupDescriptorW");
    const UINT contents = RegisterClipboardFormatW(u"FileContents");
    const UINT badName = RegisterClipboardFormatW(u"Tovalin.Application.string:bad name!");
    const UINT other = RegisterClipboardFormatW(u"Other.Program Format");
    struct Case {
        const char* name;
        bool enumerates;
    };
    for (const Case c : { Case { "with an enumerator", true }, Case { "without an enumerator", false } }) {
        // Five formats: the pair that announces OLE virtual files, an application name that is not
        // valid, an unknown format, and a plain text that must survive the trouble with the
        // others.
        ForeignDataObject mail({ { descriptor, { 1, 2 } }, { contents, { 3 } }, { badName, WideBytes(u"x") },
                                   { other, { 9, 8 } }, { CF_UNICODETEXT, WideBytes(u"subject") } },
            c.enumerates);
        std::shared_ptr<DataTransfer> read;
        ASSERT_NO_THROW(read = TransferFromDataObject(&mail)) << c.name;
        const auto files = read->GetNativeFilePaths();
        // Virtual files are reported as unsupported and not as an absent file list, so the user
        // can be told why nothing was dropped.
        EXPECT_EQ(files.status, StorageStatus::NotSupported) << c.name;
        EXPECT_EQ(files.message, "OLE virtual file streams are not supported by this backend.") << c.name;
        EXPECT_EQ(read->GetText(), "subject") << c.name;
        // The badly named format carries the application prefix, so it would show up with this
        // kind if it were not skipped.
        for (const DataFormat& format : read->Formats())
            EXPECT_NE(format.Kind(), DataFormatKind::Application) << c.name;
        // Without an enumerator only the well-known formats are asked for.
        const auto otherBytes
            = read->GetBytes(DataFormat(DataFormatKind::Platform, DataFormatValueKind::Bytes, "Other.Program Format"));
        if (c.enumerates)
            EXPECT_EQ(otherBytes, (std::vector<std::uint8_t> { 9, 8 })) << c.name;
        else
            EXPECT_FALSE(otherBytes.has_value()) << c.name;
    }
}

TEST_F(Win32DragDataObjectTest, RenderingForADragRefusesUnofferedRequestsAndReportsFailedRenderings)
{
    DataTransfer payload;
    payload.SetText("t");
    // Makes CF_HDROP a format the payload has but cannot render, to tell a failed rendering
    // (STG_E_MEDIUMFULL) from a request that was never on offer (DV_E_FORMATETC).
    payload.SetFileSource(MakeLocalTransferFileSource({ "" }));
    STGMEDIUM medium {};
    struct Case {
        const char* name;
        FORMATETC request;
        HRESULT expected;
    };
    const Case cases[] = {
        { "text", GlobalRequest(CF_UNICODETEXT), S_OK },
        { "a file list that cannot be rendered", GlobalRequest(CF_HDROP), STG_E_MEDIUMFULL },
        { "a format the payload lacks", GlobalRequest(RegisterClipboardFormatW(u"PNG")), DV_E_FORMATETC },
        { "another medium", GlobalRequest(CF_UNICODETEXT, TYMED_ISTREAM), DV_E_FORMATETC },
        { "another aspect", GlobalRequest(CF_UNICODETEXT, TYMED_HGLOBAL, DVASPECT_THUMBNAIL), DV_E_FORMATETC },
    };
    for (const Case& c : cases) {
        // Cleared on each pass, so that the null check after a failure sees what this call left
        // and not the handle released in an earlier case.
        medium = STGMEDIUM {};
        EXPECT_EQ(RenderDataObjectFormat(payload, c.request, medium), c.expected) << c.name;
        if (c.expected == S_OK)
            ReleaseStgMedium(&medium);
        else
            EXPECT_EQ(medium.hGlobal, nullptr) << c.name;
    }
}

} // namespace
