/*
 * Checks the simulated COM calls: initialisation, creation of the file dialogs, task memory and
 * the mapping of Windows errors to HRESULTs. The apartment state is kept per thread, so most
 * apartment cases run their calls inside OnFreshThread and pair successful initialisations with
 * uninitialises there. The simulated layer also holds state for the whole process, such as an
 * injected creation failure, which the fixture resets around each of its tests. The HRESULT test
 * needs none of that state and stands outside the fixture.
 */
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/Objbase.h"
#include "tovalin/platform/win32/compat/ShObjIdl.h"
#include "tovalin/platform/win32/compat/ShellDialogsTesting.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Apartments belong to threads, so each case runs on a fresh one.
template <typename Body>
void OnFreshThread(Body body)
{
    // Joining before the return lets a body capture the caller's locals by reference, and keeps
    // the bodies of a loop from overlapping.
    std::thread thread(body);
    thread.join();
}

// The reset runs on both sides of a test because the test that injects a creation failure does not
// withdraw it itself.
class ComApartmentsTest : public ::testing::Test {
protected:
    ComApartmentsTest() { Win32Compat::Testing::ResetState(); }
    ~ComApartmentsTest() override { Win32Compat::Testing::ResetState(); }
};

TEST_F(ComApartmentsTest, InitialisationsCountPerThreadAndKeepTheirKind)
{
    OnFreshThread([] {
        struct Step {
            LPVOID reserved;
            DWORD flags;
            HRESULT expected;
        };
        int dummy = 0;
        // The rows run in order on one thread and build on each other. The first opens the
        // apartment and the second raises the count to two, although it leaves out
        // COINIT_DISABLE_OLE1DDE: only the threading kind has to match. The last two are refused
        // for a non-null reserved pointer and for a flag bit that is not accepted, and count
        // nothing.
        const Step steps[] = {
            {nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE, S_OK},
            {nullptr, COINIT_APARTMENTTHREADED, S_FALSE},
            // The other kind is refused and not counted.
            {nullptr, COINIT_MULTITHREADED, RPC_E_CHANGED_MODE},
            {&dummy, COINIT_APARTMENTTHREADED, E_INVALIDARG},
            {nullptr, COINIT_APARTMENTTHREADED | 0x100, E_INVALIDARG},
        };
        for (const Step& step : steps)
            EXPECT_EQ(CoInitializeEx(step.reserved, step.flags), step.expected) << std::hex << step.flags;
        // Two counted calls: the apartment ends with the second uninitialise.
        CoUninitialize();
        void* dialog = nullptr;
        // One of the two counted calls is still open here, so creation works.
        EXPECT_EQ(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog, &dialog),
            S_OK);
        // The dialog is released while its apartment still exists.
        static_cast<IUnknown*>(dialog)->Release();
        CoUninitialize();
        // The count has now reached zero. Had a refused row been counted, this creation would
        // still succeed.
        EXPECT_EQ(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog, &dialog),
            CO_E_NOTINITIALIZED);
        // A fresh apartment may be of the other kind.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        CoUninitialize();
    });
}

TEST_F(ComApartmentsTest, ApartmentsOfOneThreadDoNotReachAnother)
{
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    // The other thread asks for the other kind while this one's apartment is open. State shared by
    // the process would give RPC_E_CHANGED_MODE instead of S_OK.
    OnFreshThread([] { EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK); CoUninitialize(); });
    CoUninitialize();
}

TEST_F(ComApartmentsTest, CreationReportsEachRefusalWithANullResult)
{
    struct Case {
        const char* name;
        bool initialised;
        const CLSID* clsid;
        bool outer;
        DWORD context;
        const IID* iid;
        HRESULT expected;
    };
    const CLSID unknownClass = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    // Each row is valid but for one thing, so the code it expects points to a single check. The
    // aggregation row asks for IID_IUnknown, the interface COM requires of an aggregated creation,
    // so the interface cannot be the reason for its refusal.
    const Case cases[] = {
        {"outside an apartment", false, &CLSID_FileOpenDialog, false, CLSCTX_INPROC_SERVER, &IID_IFileOpenDialog,
            CO_E_NOTINITIALIZED},
        {"unknown class", true, &unknownClass, false, CLSCTX_INPROC_SERVER, &IID_IUnknown, REGDB_E_CLASSNOTREG},
        {"out-of-process only", true, &CLSID_FileSaveDialog, false, CLSCTX_LOCAL_SERVER, &IID_IFileSaveDialog,
            REGDB_E_CLASSNOTREG},
        {"aggregation", true, &CLSID_FileSaveDialog, true, CLSCTX_INPROC_SERVER, &IID_IUnknown,
            CLASS_E_NOAGGREGATION},
        {"open dialog as save dialog", true, &CLSID_FileOpenDialog, false, CLSCTX_ALL, &IID_IFileSaveDialog,
            E_NOINTERFACE},
        {"save dialog as open dialog", true, &CLSID_FileSaveDialog, false, CLSCTX_ALL, &IID_IFileOpenDialog,
            E_NOINTERFACE},
    };
    for (const Case& c : cases) {
        OnFreshThread([&] {
            if (c.initialised) {
                ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
            }
            // Starts as a non-null value, so that finding null afterwards proves the failing call
            // wrote it. The same address serves as the outer object; it is no real IUnknown, so
            // the refusal must come before any call through it.
            void* result = &result;
            EXPECT_EQ(CoCreateInstance(*c.clsid, c.outer ? reinterpret_cast<IUnknown*>(&result) : nullptr, c.context,
                          *c.iid, &result),
                c.expected)
                << c.name;
            EXPECT_EQ(result, nullptr) << c.name;
            if (c.initialised)
                CoUninitialize();
        });
    }
    // This thread has not been initialised by the test, yet the answer is E_POINTER and not
    // CO_E_NOTINITIALIZED: the missing result pointer is noticed first.
    EXPECT_EQ(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr), E_POINTER);
}

TEST_F(ComApartmentsTest, DialogsAnswerForTheirBaseInterfacesAndCreationFailuresCanBeInjected)
{
    OnFreshThread([] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        IFileSaveDialog* dialog = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileSaveDialog,
                      reinterpret_cast<void**>(&dialog)),
            S_OK);
        // The four interfaces form one chain of single inheritance, so they are expected at the
        // same address. Each successful query adds a reference, which the Release in the loop
        // gives back; that leaves the one from creation, and the Release after the loop must
        // return 0.
        for (const IID* iid : {&IID_IUnknown, &IID_IModalWindow, &IID_IFileDialog, &IID_IFileSaveDialog}) {
            void* same = nullptr;
            EXPECT_EQ(dialog->QueryInterface(*iid, &same), S_OK);
            EXPECT_EQ(static_cast<IFileSaveDialog*>(same), dialog);
            dialog->Release();
        }
        EXPECT_EQ(dialog->Release(), 0u);

        // The arguments below are otherwise good and the apartment is open, so the error can only
        // be the injected one.
        Win32Compat::Testing::SetFileDialogCreationFailure(E_OUTOFMEMORY);
        void* failed = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog, &failed),
            E_OUTOFMEMORY);
        EXPECT_EQ(failed, nullptr);
        CoUninitialize();
    });
}

TEST_F(ComApartmentsTest, TaskMemoryGivesDistinctBlocksEvenForZeroBytes)
{
    // Both blocks are alive when they are compared; freeing the first earlier would allow its
    // address to be used again.
    void* first = CoTaskMemAlloc(0);
    void* second = CoTaskMemAlloc(0);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(first, second);
    CoTaskMemFree(first);
    CoTaskMemFree(second);
    CoTaskMemFree(nullptr);
}

TEST(HresultFromWin32, ShapesWindowsErrorsAndPassesHresultsThrough)
{
    struct Case {
        DWORD error;
        HRESULT expected;
    };
    // A plain error keeps its low 16 bits under 0x80070000: 1400 is 0x578 and becomes 0x80070578.
    // Zero stays S_OK, and a value with the top bit set, such as 0x80004005, is already an HRESULT
    // and comes back unchanged.
    const Case cases[] = {
        {0, S_OK},
        {ERROR_CANCELLED, static_cast<HRESULT>(0x800704C7u)},
        {ERROR_FILE_NOT_FOUND, static_cast<HRESULT>(0x80070002u)},
        {1400, static_cast<HRESULT>(0x80070578u)},
        {0x80004005u, E_FAIL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HRESULT_FROM_WIN32(c.error), c.expected) << c.error;
    // S_FALSE is 1, so success is told by the sign and not by equality with S_OK.
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
    EXPECT_TRUE(FAILED(E_FAIL));
}

} // namespace
