/*
 * Tests file dialogs through their COM interfaces, with a simulated user in place of a real one. A
 * test queues an answer, creates a dialog, calls Show, which acts on that answer, and then reads
 * the results or the record of how the dialog was set up. An answer that keeps the dialog open
 * runs a callback inside Show, from which a test can post messages, answer from another thread or
 * look at the owner window. Queued answers and records are shared state outside the dialogs, so
 * the fixture resets them before and after each test.
 */
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/ShellDialogsTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include "tests/platform/win32/compat/TestWindows.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace Simulated = Win32Compat::Testing;
using Simulated::FileDialogAnswer;
using Simulated::FileDialogAnswerKind;

// ERROR_CANCELLED (1223, or 0x4C7) in HRESULT form, which is what Show returns when the user
// dismisses a dialog.
constexpr HRESULT DialogCancelled = static_cast<HRESULT>(0x800704C7u);

// Widens each char on its own, which is right for ASCII text and not for multi-byte UTF-8.
std::u16string ToU16(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// The file-system path of an item, or the failure of asking for it.
std::variant<HRESULT, std::u16string> FileSystemPath(IShellItem* item)
{
    LPWSTR name = nullptr;
    const HRESULT result = item->GetDisplayName(SIGDN_FILESYSPATH, &name);
    if (FAILED(result)) {
        // A failed call must leave no string behind, as the caller would not know to free it.
        EXPECT_EQ(name, nullptr);
        return result;
    }
    // Copied first, because the string belongs to the caller and is freed on the next line.
    std::u16string path(name);
    CoTaskMemFree(name);
    return path;
}

// Gives a path or an error code for each result, in order, so one vector can describe a mixed
// selection. The list is empty when the dialog has no results to give.
std::vector<std::variant<HRESULT, std::u16string>> ResultPaths(IFileOpenDialog* dialog)
{
    std::vector<std::variant<HRESULT, std::u16string>> paths;
    IShellItemArray* items = nullptr;
    if (FAILED(dialog->GetResults(&items)))
        return paths;
    DWORD count = 0;
    EXPECT_EQ(items->GetCount(&count), S_OK);
    for (DWORD index = 0; index < count; ++index) {
        IShellItem* item = nullptr;
        EXPECT_EQ(items->GetItemAt(index, &item), S_OK);
        paths.push_back(FileSystemPath(item));
        // GetItemAt hands out a reference of its own, apart from the one the array holds.
        item->Release();
    }
    // Starts as a pointer that is not null, so the check below proves that the failing call
    // cleared it. Index count is the first one out of range.
    IShellItem* beyond = reinterpret_cast<IShellItem*>(&paths);
    EXPECT_EQ(items->GetItemAt(count, &beyond), E_INVALIDARG);
    EXPECT_EQ(beyond, nullptr);
    items->Release();
    return paths;
}

// Gives each test a fresh simulation state and COM set up on its thread. Tests release the dialogs
// they create before the destructor shuts COM down.
class FileDialogsTest : public ::testing::Test {
protected:
    FileDialogsTest()
    {
        Simulated::ResetState();
        // S_OK, and not S_FALSE, also shows that no earlier test left COM initialised on this
        // thread.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE), S_OK);
    }

    ~FileDialogsTest() override
    {
        CoUninitialize();
        Simulated::ResetState();
    }

    // Creates a dialog through the class factory, as application code does. The caller receives
    // one reference and must release it.
    template <typename Dialog>
    Dialog* Create(const CLSID& clsid, const IID& iid)
    {
        Dialog* dialog = nullptr;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(&dialog)), S_OK);
        return dialog;
    }

    IFileOpenDialog* CreateOpen() { return Create<IFileOpenDialog>(CLSID_FileOpenDialog, IID_IFileOpenDialog); }
    IFileSaveDialog* CreateSave() { return Create<IFileSaveDialog>(CLSID_FileSaveDialog, IID_IFileSaveDialog); }
};

// Pairs each kind of answer with the result of Show, and checks that an item can be fetched only
// after a success.
TEST_F(FileDialogsTest, ShowReturnsTheUsersAnswer)
{
    struct Case {
        const char* name;
        // Empty means that nothing is queued, which must act like a dismissed dialog and not block
        // the test.
        std::optional<FileDialogAnswer> answer;
        HRESULT expected;
    };
    FileDialogAnswer cancel;
    cancel.kind = FileDialogAnswerKind::Cancel;
    FileDialogAnswer failure;
    failure.kind = FileDialogAnswerKind::Fail;
    failure.failure = E_OUTOFMEMORY;
    // Keeps its default values, which stand for a confirmation with no item picked.
    FileDialogAnswer acceptNothing;
    const Case cases[] = {
        {"dismissed", cancel, DialogCancelled},
        {"no answer queued", std::nullopt, DialogCancelled},
        {"cannot be shown", failure, E_OUTOFMEMORY},
        {"confirmed without an item", acceptNothing, DialogCancelled},
        {"picked", FileDialogAnswer {FileDialogAnswerKind::Accept, {{u"/tmp/picked.txt"}}, E_FAIL, {}}, S_OK},
    };
    for (const Case& c : cases) {
        if (c.answer)
            Simulated::QueueFileDialogAnswer(*c.answer);
        IFileOpenDialog* dialog = CreateOpen();
        EXPECT_EQ(dialog->Show(nullptr), c.expected) << c.name;
        IShellItem* result = nullptr;
        // After a cancel or a failure there is no result, and asking for one is an error in the
        // order of calls.
        EXPECT_EQ(dialog->GetResult(&result), SUCCEEDED(c.expected) ? S_OK : E_UNEXPECTED) << c.name;
        if (result != nullptr)
            result->Release();
        dialog->Release();
    }
}

TEST_F(FileDialogsTest, ResultsFollowTheSelectionModeAndKeepThePickedOrder)
{
    // The second item is marked as having no file-system path, so asking for its path must fail
    // while its place in the order is kept.
    const std::vector<Simulated::FileDialogItem> picked = {
        {u"/data/a.png"}, {u"library item", false}, {u"/data/c.png"}};
    struct Case {
        FILEOPENDIALOGOPTIONS options;
        std::vector<std::variant<HRESULT, std::u16string>> expected;
    };
    const Case cases[] = {
        {FOS_FILEMUSTEXIST | FOS_ALLOWMULTISELECT, {u"/data/a.png", E_INVALIDARG, u"/data/c.png"}},
        // A single-selection dialog cannot return more than the first.
        {FOS_FILEMUSTEXIST, {u"/data/a.png"}},
    };
    for (const Case& c : cases) {
        // The E_FAIL here plays no part in an accepted answer; the expected result of Show is
        // still S_OK.
        Simulated::QueueFileDialogAnswer({FileDialogAnswerKind::Accept, picked, E_FAIL, {}});
        IFileOpenDialog* dialog = CreateOpen();
        // Set before Show, because the selection mode decides how many of the three picked items
        // are returned.
        ASSERT_EQ(dialog->SetOptions(c.options), S_OK);
        ASSERT_EQ(dialog->Show(nullptr), S_OK);
        EXPECT_EQ(ResultPaths(dialog), c.expected) << std::hex << c.options;
        dialog->Release();
    }
}

TEST_F(FileDialogsTest, SaveDialogAddsTheDefaultExtensionOnlyToANameWithout)
{
    struct Case {
        std::u16string defaultExtension;
        std::u16string picked;
        std::u16string expected;
    };
    // Only the last path component counts and its leading dot does not start an extension. So
    // "/data.dir/.hidden" gains ".png" although it has two dots, while "shot.jpg" keeps its own
    // ending.
    const Case cases[] = {
        {u"png", u"/data/shot", u"/data/shot.png"},
        {u"png", u"/data/shot.jpg", u"/data/shot.jpg"},
        {u"png", u"/data.dir/.hidden", u"/data.dir/.hidden.png"},
        {u"", u"/data/shot", u"/data/shot"},
    };
    for (const Case& c : cases) {
        Simulated::QueueFileDialogAnswer({FileDialogAnswerKind::Accept, {{c.picked}}, E_FAIL, {}});
        IFileSaveDialog* dialog = CreateSave();
        // The last case makes no call at all, to cover a dialog that was never given an extension.
        if (!c.defaultExtension.empty()) {
            ASSERT_EQ(dialog->SetDefaultExtension(c.defaultExtension.c_str()), S_OK);
        }
        ASSERT_EQ(dialog->Show(nullptr), S_OK);
        IShellItem* item = nullptr;
        ASSERT_EQ(dialog->GetResult(&item), S_OK);
        EXPECT_EQ(std::get<std::u16string>(FileSystemPath(item)), c.expected);
        item->Release();
        dialog->Release();
    }
}

// Sets every recorded property to a value of its own and reads all of them back from the one
// record that Show leaves.
TEST_F(FileDialogsTest, RecordsHowEachDialogWasSetUp)
{
    Tovalin::Testing::TemporaryDirectory folder;
    const std::u16string folderPath = ToU16(folder.Path().string());
    IShellItem* start = nullptr;
    ASSERT_EQ(SHCreateItemFromParsingName(folderPath.c_str(), nullptr, IID_IShellItem,
                  reinterpret_cast<void**>(&start)),
        S_OK);

    IFileSaveDialog* dialog = CreateSave();
    FILEOPENDIALOGOPTIONS defaults = 0;
    // Read before SetOptions, as that call replaces the whole set instead of adding to it; the
    // record below must hold 0x842 and none of the defaults.
    EXPECT_EQ(dialog->GetOptions(&defaults), S_OK);
    EXPECT_EQ(defaults, FOS_OVERWRITEPROMPT | FOS_NOREADONLYRETURN | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR);
    const COMDLG_FILTERSPEC filters[] = {{u"Images", u"*.png;*.jpg"}, {u"*.txt", u"*.txt"}};
    EXPECT_EQ(dialog->SetOptions(0x842), S_OK);
    EXPECT_EQ(dialog->SetFileTypes(2, filters), S_OK);
    // File types count from 1, so this selects "Images".
    EXPECT_EQ(dialog->SetFileTypeIndex(1), S_OK);
    EXPECT_EQ(dialog->SetTitle(u"Save the capture"), S_OK);
    EXPECT_EQ(dialog->SetFileName(u"capture.png"), S_OK);
    EXPECT_EQ(dialog->SetDefaultFolder(start), S_OK);
    // Not a real window. The value is there to be found again in the record.
    const HWND owner = reinterpret_cast<HWND>(0x1234);
    // No answer is queued, so the dialog is cancelled, yet its set-up must still be recorded.
    dialog->Show(owner);
    // Released before the record is read, which holds the folder as a path and not as this item.
    start->Release();
    dialog->Release();

    std::vector<Simulated::FileDialogRecord> records = Simulated::TakeFileDialogRecords();
    ASSERT_EQ(records.size(), 1u);
    const Simulated::FileDialogRecord& record = records.front();
    EXPECT_TRUE(record.save);
    EXPECT_EQ(record.owner, owner);
    EXPECT_EQ(record.options, 0x842u);
    EXPECT_EQ(record.fileTypeNames, (std::vector<std::u16string> {u"Images", u"*.txt"}));
    EXPECT_EQ(record.fileTypePatterns, (std::vector<std::u16string> {u"*.png;*.jpg", u"*.txt"}));
    EXPECT_EQ(record.fileTypeIndex, 1u);
    EXPECT_EQ(record.title, u"Save the capture");
    EXPECT_EQ(record.fileName, u"capture.png");
    EXPECT_EQ(record.defaultExtension, u"");
    EXPECT_EQ(record.defaultFolder, folderPath);
    // The default folder and the folder to open in are separate settings, and setting the first
    // must not fill the second.
    EXPECT_EQ(record.folder, std::nullopt);
    // Taking the records also empties the list.
    EXPECT_TRUE(Simulated::TakeFileDialogRecords().empty());
}

TEST_F(FileDialogsTest, FileTypesAreSetOnceAndNeverForAFolderPicker)
{
    const COMDLG_FILTERSPEC filters[] = {{u"Text", u"*.txt"}};
    IFileOpenDialog* dialog = CreateOpen();
    // A refused call does not count as setting the types, so the next one still succeeds.
    EXPECT_EQ(dialog->SetFileTypes(1, nullptr), E_INVALIDARG);
    EXPECT_EQ(dialog->SetFileTypes(1, filters), S_OK);
    EXPECT_EQ(dialog->SetFileTypes(1, filters), E_UNEXPECTED);
    dialog->Release();

    IFileOpenDialog* folderPicker = CreateOpen();
    EXPECT_EQ(folderPicker->SetOptions(FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM), S_OK);
    // Fails on the first attempt, since a dialog that picks folders has no use for file types.
    EXPECT_EQ(folderPicker->SetFileTypes(1, filters), E_UNEXPECTED);
    // These two options contradict each other: one allows items outside the file system and the
    // other forbids them.
    EXPECT_EQ(folderPicker->SetOptions(FOS_ALLNONSTORAGEITEMS | FOS_FORCEFILESYSTEM), E_INVALIDARG);
    folderPicker->Release();
}

// The dialog's modal loop runs the thread's messages, as Windows' does, so
// that work posted to the thread is not held up while a dialog is open.
TEST_F(FileDialogsTest, ModalLoopDispatchesTheThreadsMessagesAndCanBeClosedFromThem)
{
    TestWindows::TestWindowLog log;
    IFileOpenDialog* dialog = CreateOpen();
    constexpr UINT CloseRequest = WM_APP + 7;
    // Answers the close request alone and leaves other messages to the window's usual handling.
    log.handler = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != CloseRequest)
            return std::nullopt;
        EXPECT_EQ(dialog->Close(E_ABORT), S_OK);
        return 0;
    };
    const HWND window = TestWindows::CreateLoggingWindow(log);
    ASSERT_NE(window, nullptr);
    // Posted before Show, so it can be delivered in time only if the dialog's own loop dispatches
    // messages.
    ASSERT_TRUE(PostMessageW(window, WM_APP + 1, 0, 0));

    bool queuedRanFirst = false;
    FileDialogAnswer answer;
    answer.kind = FileDialogAnswerKind::StayOpen;
    answer.whileOpen = [&] {
        // Exactly one delivery by now shows that the loop ran the waiting message before this
        // callback.
        queuedRanFirst = log.Between(WM_APP + 1, WM_APP + 1).size() == 1;
        EXPECT_TRUE(Simulated::IsFileDialogOpen());
        // Posted and not sent, so that Close is called from a message dispatched by the modal
        // loop.
        PostMessageW(window, CloseRequest, 0, 0);
    };
    Simulated::QueueFileDialogAnswer(answer);
    // Show returns the code that was passed to Close.
    EXPECT_EQ(dialog->Show(window), E_ABORT);
    EXPECT_TRUE(queuedRanFirst);
    EXPECT_FALSE(Simulated::IsFileDialogOpen());
    // With the dialog gone there is nothing left to close, and a closed dialog has no results
    // either.
    EXPECT_EQ(dialog->Close(E_ABORT), E_UNEXPECTED);
    IShellItemArray* none = nullptr;
    EXPECT_EQ(dialog->GetResults(&none), E_UNEXPECTED);
    dialog->Release();
    DestroyWindow(window);
}

TEST_F(FileDialogsTest, AnOpenDialogTakesAnAnswerFromAnotherThread)
{
    // Declared outside the callback so that the thread can be joined after Show returns.
    std::thread answering;
    FileDialogAnswer answer;
    answer.kind = FileDialogAnswerKind::StayOpen;
    answer.whileOpen = [&] {
        // Started from within the callback, so the dialog is certain to be open when the answer is
        // given.
        answering = std::thread([] {
            EXPECT_TRUE(
                Simulated::AnswerOpenFileDialog({FileDialogAnswerKind::Accept, {{u"/data/late.txt"}}, E_FAIL, {}}));
        });
    };
    Simulated::QueueFileDialogAnswer(answer);
    IFileOpenDialog* dialog = CreateOpen();
    EXPECT_EQ(dialog->Show(nullptr), S_OK);
    // Show can return while the other thread is still finishing its call, so it is joined before
    // the test goes on.
    answering.join();
    EXPECT_EQ(ResultPaths(dialog), (std::vector<std::variant<HRESULT, std::u16string>> {u"/data/late.txt"}));
    dialog->Release();
    // An answer has nowhere to go when no dialog is open.
    EXPECT_FALSE(Simulated::AnswerOpenFileDialog({}));
}

// Covers both starting states, because closing the dialog must restore the owner's state and not
// simply enable it.
TEST_F(FileDialogsTest, AnOpenDialogDisablesItsOwnerUntilItCloses)
{
    TestWindows::TestWindowLog log;
    TestWindows::ScopedWindow enabledOwner(TestWindows::CreateLoggingWindow(log));
    TestWindows::ScopedWindow disabledOwner(TestWindows::CreateLoggingWindow(log));
    EnableWindow(disabledOwner.Get(), FALSE);
    struct Case {
        const char* name;
        HWND owner;
        bool enabledAfter;
    };
    const Case cases[] = {
        { "an enabled owner is enabled again", enabledOwner.Get(), true },
        { "a disabled owner stays disabled", disabledOwner.Get(), false },
    };
    for (const Case& c : cases) {
        // Still empty if the callback never ran, which the check below tells apart from an owner
        // seen as disabled.
        std::optional<bool> enabledWhileOpen;
        FileDialogAnswer answer;
        answer.kind = FileDialogAnswerKind::StayOpen;
        // Looks at the owner while Show is running, then cancels the dialog so that Show can
        // return.
        answer.whileOpen = [&] {
            enabledWhileOpen = IsWindowEnabled(c.owner) != FALSE;
            EXPECT_TRUE(Simulated::AnswerOpenFileDialog({FileDialogAnswerKind::Cancel, {}, E_FAIL, {}}));
        };
        Simulated::QueueFileDialogAnswer(answer);
        IFileOpenDialog* dialog = CreateOpen();
        EXPECT_EQ(dialog->Show(c.owner), DialogCancelled) << c.name;
        dialog->Release();
        EXPECT_EQ(enabledWhileOpen, std::optional<bool>(false)) << c.name;
        EXPECT_EQ(IsWindowEnabled(c.owner) != FALSE, c.enabledAfter) << c.name;
    }
}

TEST_F(FileDialogsTest, AQuitRequestEndsTheDialogAndStaysQueuedForTheOuterLoop)
{
    FileDialogAnswer answer;
    answer.kind = FileDialogAnswerKind::StayOpen;
    // The quit arrives inside the dialog's loop, which must end the dialog but must not swallow
    // the message.
    answer.whileOpen = [] { PostQuitMessage(7); };
    Simulated::QueueFileDialogAnswer(answer);
    IFileOpenDialog* dialog = CreateOpen();
    EXPECT_EQ(dialog->Show(nullptr), DialogCancelled);
    dialog->Release();
    MSG message {};
    // The message must still be there with its exit code 7, or the application's main loop would
    // never end. Removing it here also keeps it from reaching later tests.
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(message.wParam, 7u);
}

TEST_F(FileDialogsTest, ItemsFromParsingNamesNeedAnExistingAbsolutePath)
{
    Tovalin::Testing::TemporaryDirectory folder;
    const std::string file = (folder.Path() / "note.txt").string();
    std::ofstream(file) << "x";
    struct Case {
        std::u16string path;
        const IID* iid;
        HRESULT expected;
    };
    // A bare "note.txt" is refused although such a file exists in the folder, since a relative
    // name is not looked up. 0x80070002 is ERROR_FILE_NOT_FOUND in HRESULT form.
    const Case cases[] = {
        {ToU16(file), &IID_IShellItem, S_OK},
        {ToU16(folder.Path().string()), &IID_IUnknown, S_OK},
        {ToU16(file) + u".missing", &IID_IShellItem, static_cast<HRESULT>(0x80070002u)},
        {u"note.txt", &IID_IShellItem, static_cast<HRESULT>(0x80070002u)},
        {u"", &IID_IShellItem, E_INVALIDARG},
        {ToU16(file), &IID_IFileDialog, E_NOINTERFACE},
    };
    for (const Case& c : cases) {
        // Starts as its own address, so a null after a failed call shows that the call cleared it.
        void* item = &item;
        EXPECT_EQ(SHCreateItemFromParsingName(c.path.c_str(), nullptr, *c.iid, &item), c.expected)
            << std::string(c.path.begin(), c.path.end());
        if (SUCCEEDED(c.expected))
            static_cast<IUnknown*>(item)->Release();
        else
            EXPECT_EQ(item, nullptr);
    }

    IShellItem* item = nullptr;
    ASSERT_EQ(
        SHCreateItemFromParsingName(ToU16(file).c_str(), nullptr, IID_IShellItem, reinterpret_cast<void**>(&item)),
        S_OK);
    SFGAOF attributes = 0;
    // S_OK means that all the requested attributes are present and S_FALSE that some are not, so a
    // plain file gives S_FALSE for the folder attribute.
    EXPECT_EQ(item->GetAttributes(SFGAO_FILESYSTEM | SFGAO_STREAM, &attributes), S_OK);
    EXPECT_EQ(item->GetAttributes(SFGAO_FOLDER, &attributes), S_FALSE);
    EXPECT_EQ(std::get<std::u16string>(FileSystemPath(item)), ToU16(file));
    LPWSTR name = nullptr;
    // The display name is the last path component, unlike the full path asked for above.
    ASSERT_EQ(item->GetDisplayName(SIGDN_NORMALDISPLAY, &name), S_OK);
    EXPECT_EQ(std::u16string(name), u"note.txt");
    CoTaskMemFree(name);
    IShellItem* parent = nullptr;
    // The parent is a separate item with its own reference, so both are released.
    ASSERT_EQ(item->GetParent(&parent), S_OK);
    EXPECT_EQ(std::get<std::u16string>(FileSystemPath(parent)), ToU16(folder.Path().string()));
    parent->Release();
    item->Release();
}

} // namespace
