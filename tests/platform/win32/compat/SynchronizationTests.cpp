#include "tests/platform/win32/compat/KernelObjectTestSupport.h"
#include "tovalin/platform/win32/compat/FileApi.h"
#include "tovalin/platform/win32/compat/Synchronization.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

namespace {

using Tovalin::Testing::KernelObjectTest;
using Tovalin::Testing::ScopedKernelHandle;

class SynchronizationTest : public KernelObjectTest {};

TEST_F(SynchronizationTest, EventsKeepOrConsumeTheirSignalByResetType)
{
    struct Case {
        BOOL manualReset;
        BOOL initialState;
        DWORD firstWait;
        DWORD secondWait;
    };
    const Case cases[] = {
        {TRUE, TRUE, WAIT_OBJECT_0, WAIT_OBJECT_0},
        {FALSE, TRUE, WAIT_OBJECT_0, WAIT_TIMEOUT},
        {TRUE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
        {FALSE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
    };
    for (const bool named : {false, true}) {
        for (const Case& row : cases) {
            SCOPED_TRACE(testing::Message() << "named " << named << " manual " << row.manualReset << " initial "
                                            << row.initialState);
            const std::u16string name = UniqueName(u"Local\\Tovalin.Test.Event.");
            ScopedKernelHandle event(CreateEventW(nullptr, row.manualReset, row.initialState, named ? name.c_str() : nullptr));
            ASSERT_TRUE(event.Valid());
            EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
            EXPECT_EQ(WaitForSingleObject(event.Get(), 0), row.firstWait);
            EXPECT_EQ(WaitForSingleObject(event.Get(), 0), row.secondWait);
            ASSERT_TRUE(SetEvent(event.Get()));
            EXPECT_EQ(WaitForSingleObject(event.Get(), 0), WAIT_OBJECT_0);
            ASSERT_TRUE(ResetEvent(event.Get()));
            EXPECT_EQ(WaitForSingleObject(event.Get(), 0), WAIT_TIMEOUT);
        }
    }
}

TEST_F(SynchronizationTest, SetEventWakesAThreadBlockedWithoutTimeOut)
{
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named);
        const std::u16string name = UniqueName(u"Tovalin.Test.Wake.");
        ScopedKernelHandle event(CreateEventW(nullptr, FALSE, FALSE, named ? name.c_str() : nullptr));
        ASSERT_TRUE(event.Valid());
        std::atomic<DWORD> result {WAIT_FAILED};
        std::thread waiter([&] { result = WaitForSingleObject(event.Get(), INFINITE); });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(result.load(), WAIT_FAILED);
        ASSERT_TRUE(SetEvent(event.Get()));
        waiter.join();
        EXPECT_EQ(result.load(), WAIT_OBJECT_0);
        // The auto-reset event went to the waiter.
        EXPECT_EQ(WaitForSingleObject(event.Get(), 0), WAIT_TIMEOUT);
    }
}

TEST_F(SynchronizationTest, AWaitThatTimesOutTakesItsTime)
{
    ScopedKernelHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(event.Get(), 120), WAIT_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(120));
}

TEST_F(SynchronizationTest, AnExistingNameGivesTheSameObjectUntilItsLastHandleCloses)
{
    const std::u16string name = UniqueName(u"Local\\Tovalin.Test.Shared.");
    ScopedKernelHandle first(CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
    ASSERT_TRUE(first.Valid());
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // The reset type and state asked for the second time are ignored.
    ScopedKernelHandle second(CreateEventW(nullptr, FALSE, TRUE, name.c_str()));
    ASSERT_TRUE(second.Valid());
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_EQ(WaitForSingleObject(second.Get(), 0), WAIT_TIMEOUT);
    ASSERT_TRUE(SetEvent(first.Get()));
    EXPECT_EQ(WaitForSingleObject(second.Get(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(second.Get(), 0), WAIT_OBJECT_0);

    first.Reset();
    second.Reset();
    ScopedKernelHandle fresh(CreateEventW(nullptr, FALSE, FALSE, name.c_str()));
    ASSERT_TRUE(fresh.Valid());
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(fresh.Get(), 0), WAIT_TIMEOUT);
}

TEST_F(SynchronizationTest, GlobalAndLocalNamesAreDifferentObjects)
{
    const std::u16string name = UniqueName(u"Tovalin.Test.Namespace.");
    ScopedKernelHandle local(CreateEventW(nullptr, TRUE, FALSE, (u"Local\\" + name).c_str()));
    ScopedKernelHandle bare(CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    ScopedKernelHandle global(CreateEventW(nullptr, TRUE, FALSE, (u"Global\\" + name).c_str()));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    ASSERT_TRUE(SetEvent(local.Get()));
    EXPECT_EQ(WaitForSingleObject(bare.Get(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(global.Get(), 0), WAIT_TIMEOUT);
}

TEST_F(SynchronizationTest, ANameOfAnotherKindOfObjectFailsWithInvalidHandle)
{
    const std::u16string eventName = UniqueName(u"Local\\Tovalin.Test.Kind.");
    const std::u16string mutexName = UniqueName(u"Local\\Tovalin.Test.Kind.");
    ScopedKernelHandle event(CreateEventW(nullptr, TRUE, FALSE, eventName.c_str()));
    ScopedKernelHandle mutex(CreateMutexW(nullptr, FALSE, mutexName.c_str()));
    ASSERT_TRUE(event.Valid());
    ASSERT_TRUE(mutex.Valid());
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(CreateMutexW(nullptr, FALSE, eventName.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, mutexName.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(SynchronizationTest, AMutexIsOwnedRecursivelyByOneThread)
{
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named);
        const std::u16string name = UniqueName(u"Local\\Tovalin.Test.Mutex.");
        ScopedKernelHandle mutex(CreateMutexW(nullptr, TRUE, named ? name.c_str() : nullptr));
        ASSERT_TRUE(mutex.Valid());
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
        EXPECT_EQ(WaitForSingleObject(mutex.Get(), 0), WAIT_OBJECT_0);

        auto otherThreadWait = [&] {
            DWORD result = WAIT_FAILED;
            DWORD releaseError = ERROR_SUCCESS;
            std::thread([&] {
                result = WaitForSingleObject(mutex.Get(), 0);
                SetLastError(ERROR_SUCCESS);
                if (result == WAIT_TIMEOUT && !ReleaseMutex(mutex.Get()))
                    releaseError = GetLastError();
                if (result == WAIT_OBJECT_0)
                    ReleaseMutex(mutex.Get());
            }).join();
            return std::make_pair(result, releaseError);
        };
        EXPECT_EQ(otherThreadWait(), std::make_pair(WAIT_TIMEOUT, ERROR_NOT_OWNER));
        ASSERT_TRUE(ReleaseMutex(mutex.Get()));
        EXPECT_EQ(otherThreadWait().first, static_cast<DWORD>(WAIT_TIMEOUT));
        ASSERT_TRUE(ReleaseMutex(mutex.Get()));
        EXPECT_EQ(otherThreadWait().first, WAIT_OBJECT_0);
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(ReleaseMutex(mutex.Get()));
        EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
    }
}

TEST_F(SynchronizationTest, OpeningAnExistingMutexDoesNotTakeOwnership)
{
    const std::u16string name = UniqueName(u"Local\\Tovalin.Test.Existing.");
    ScopedKernelHandle first(CreateMutexW(nullptr, FALSE, name.c_str()));
    ASSERT_TRUE(first.Valid());
    ScopedKernelHandle second(CreateMutexW(nullptr, TRUE, name.c_str()));
    ASSERT_TRUE(second.Valid());
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(ReleaseMutex(second.Get()));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
}

TEST_F(SynchronizationTest, AMutexWhoseThreadEndedIsAbandonedOnce)
{
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named);
        const std::u16string name = UniqueName(u"Local\\Tovalin.Test.Abandoned.");
        ScopedKernelHandle mutex(CreateMutexW(nullptr, FALSE, named ? name.c_str() : nullptr));
        ASSERT_TRUE(mutex.Valid());
        std::thread([&] { EXPECT_EQ(WaitForSingleObject(mutex.Get(), 0), WAIT_OBJECT_0); }).join();
        ScopedKernelHandle other(CreateEventW(nullptr, FALSE, FALSE, nullptr));
        const HANDLE handles[] = {other.Get(), mutex.Get()};
        EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 1000), WAIT_ABANDONED_0 + 1);
        ASSERT_TRUE(ReleaseMutex(mutex.Get()));
        EXPECT_EQ(WaitForSingleObject(mutex.Get(), 0), WAIT_OBJECT_0);
        ASSERT_TRUE(ReleaseMutex(mutex.Get()));
    }
}

TEST_F(SynchronizationTest, WaitForAnyReportsTheLowestSignalledIndex)
{
    ScopedKernelHandle events[3] = {ScopedKernelHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        ScopedKernelHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        ScopedKernelHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr))};
    const HANDLE handles[] = {events[0].Get(), events[1].Get(), events[2].Get()};
    EXPECT_EQ(WaitForMultipleObjects(3, handles, FALSE, 0), WAIT_TIMEOUT);
    SetEvent(events[2].Get());
    EXPECT_EQ(WaitForMultipleObjects(3, handles, FALSE, 0), WAIT_OBJECT_0 + 2);
    SetEvent(events[1].Get());
    EXPECT_EQ(WaitForMultipleObjects(3, handles, FALSE, 0), WAIT_OBJECT_0 + 1);
    SetEvent(events[0].Get());
    EXPECT_EQ(WaitForMultipleObjects(3, handles, FALSE, 0), WAIT_OBJECT_0);
}

TEST_F(SynchronizationTest, WaitForAllTakesEveryObjectOrNone)
{
    ScopedKernelHandle autoEvent(CreateEventW(nullptr, FALSE, TRUE, nullptr));
    ScopedKernelHandle manualEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ScopedKernelHandle mutex(CreateMutexW(nullptr, FALSE, nullptr));
    const HANDLE handles[] = {autoEvent.Get(), mutex.Get(), manualEvent.Get()};
    EXPECT_EQ(WaitForMultipleObjects(3, handles, TRUE, 20), WAIT_TIMEOUT);
    // Nothing was taken by the wait that could not take everything.
    std::thread([&] { EXPECT_EQ(WaitForSingleObject(mutex.Get(), 0), WAIT_OBJECT_0); ReleaseMutex(mutex.Get()); })
        .join();
    SetEvent(manualEvent.Get());
    EXPECT_EQ(WaitForMultipleObjects(3, handles, TRUE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(autoEvent.Get(), 0), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(mutex.Get()));
}

TEST_F(SynchronizationTest, WaitingOnWhatIsNotAWaitableObjectFails)
{
    ScopedKernelHandle event(CreateEventW(nullptr, TRUE, TRUE, nullptr));
    const std::filesystem::path file = Folder().Path() / "plain";
    ScopedKernelHandle fileHandle(CreateFileW(file.u16string().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(fileHandle.Valid());
    HANDLE tooMany[MAXIMUM_WAIT_OBJECTS + 1];
    std::fill(std::begin(tooMany), std::end(tooMany), event.Get());
    struct Case {
        const char* what;
        DWORD count;
        std::vector<HANDLE> handles;
        DWORD error;
    };
    const Case cases[] = {
        {"unknown handle", 2, {event.Get(), reinterpret_cast<HANDLE>(0xDEAD0)}, ERROR_INVALID_HANDLE},
        {"null handle", 1, {nullptr}, ERROR_INVALID_HANDLE},
        {"file handle", 1, {fileHandle.Get()}, ERROR_INVALID_HANDLE},
        {"no handles", 0, {event.Get()}, ERROR_INVALID_PARAMETER},
        {"too many", MAXIMUM_WAIT_OBJECTS + 1, std::vector<HANDLE>(std::begin(tooMany), std::end(tooMany)),
            ERROR_INVALID_PARAMETER},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(WaitForMultipleObjects(row.count, row.handles.data(), FALSE, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), row.error);
    }
    // Exactly the maximum is fine.
    EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, tooMany, FALSE, 0), WAIT_OBJECT_0);
}

TEST_F(SynchronizationTest, CloseHandleClosesEveryKindOfHandleOnce)
{
    const std::filesystem::path file = Folder().Path() / "closed";
    const HANDLE handles[] = {CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateMutexW(nullptr, TRUE, nullptr),
        CreateEventW(nullptr, TRUE, FALSE, UniqueName(u"Local\\Tovalin.Test.Close.").c_str()),
        CreateFileW(file.u16string().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)};
    for (const HANDLE handle : handles) {
        ASSERT_NE(handle, nullptr);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        EXPECT_TRUE(CloseHandle(handle));
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(CloseHandle(handle));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_FALSE(SetEvent(handle));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
}

TEST_F(SynchronizationTest, HandlesOfOneKindAreRefusedByCallsForAnother)
{
    ScopedKernelHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ScopedKernelHandle mutex(CreateMutexW(nullptr, FALSE, nullptr));
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(SetEvent(mutex.Get()));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(ReleaseMutex(event.Get()));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    DWORD written = 7;
    EXPECT_FALSE(WriteFile(event.Get(), "x", 1, &written, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(written, 0u);
}

TEST_F(SynchronizationTest, NamedObjectsRefuseAnObjectFolderThatIsNotPrivate)
{
    struct Case {
        const char* what;
        void (*prepare)(const std::filesystem::path& folder, const std::filesystem::path& elsewhere);
    };
    const Case cases[] = {
        {"a symbolic link",
            [](const std::filesystem::path& folder, const std::filesystem::path& elsewhere) {
                std::filesystem::create_directory(elsewhere);
                ::chmod(elsewhere.c_str(), 0700);
                std::filesystem::create_directory_symlink(elsewhere, folder);
            }},
        {"open to others",
            [](const std::filesystem::path& folder, const std::filesystem::path&) {
                std::filesystem::create_directory(folder);
                ::chmod(folder.c_str(), 0755);
            }},
        {"a file",
            [](const std::filesystem::path& folder, const std::filesystem::path&) {
                std::FILE* file = std::fopen(folder.c_str(), "w");
                std::fclose(file);
            }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const std::filesystem::path folder = Folder().Path() / "tovalin-objects";
        std::filesystem::remove_all(folder);
        std::filesystem::remove_all(Folder().Path() / "elsewhere");
        row.prepare(folder, Folder().Path() / "elsewhere");
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, UniqueName(u"Local\\Tovalin.Test.Private.").c_str()), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        // Unnamed objects need no folder.
        ScopedKernelHandle unnamed(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        EXPECT_TRUE(unnamed.Valid());
    }
}

TEST_F(SynchronizationTest, NamedObjectsLiveInAPrivateFolderUnderTheirHashedName)
{
    ScopedKernelHandle event(CreateEventW(nullptr, TRUE, FALSE, u"Local\\..\\..\\escape"));
    ASSERT_TRUE(event.Valid());
    const std::filesystem::path folder = Folder().Path() / "tovalin-objects";
    struct stat status {};
    ASSERT_EQ(::lstat(folder.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++entries;
        EXPECT_EQ(entry.path().filename().string().find("escape"), std::string::npos);
    }
    EXPECT_EQ(entries, 1);
    EXPECT_FALSE(std::filesystem::exists(Folder().Path().parent_path() / "escape"));
}

TEST_F(SynchronizationTest, WithoutAnAbsoluteRuntimeFolderNamedObjectsGoBelowTheTemporaryFolder)
{
    const std::filesystem::path temporary = Folder().Path() / "temporary";
    std::filesystem::create_directory(temporary);
    Tovalin::Testing::ScopedEnvironmentVariable temp("TEMP", temporary.string());
    for (const std::optional<std::string>& runtime : {std::optional<std::string>(), std::optional<std::string>("relative")}) {
        Tovalin::Testing::ScopedEnvironmentVariable runtimeFolder("XDG_RUNTIME_DIR", runtime);
        ScopedKernelHandle event(CreateEventW(nullptr, TRUE, FALSE, UniqueName(u"Local\\Tovalin.Test.Temp.").c_str()));
        ASSERT_TRUE(event.Valid()) << GetLastError();
        EXPECT_TRUE(std::filesystem::is_directory(temporary / "tovalin-objects"));
        EXPECT_FALSE(std::filesystem::exists(Folder().Path() / "tovalin-objects"));
    }
}

} // namespace
