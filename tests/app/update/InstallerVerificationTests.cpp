/*
 * Checks that an installer on disk is accepted only when it is the exact file the signed package
 * describes, and that this stays true until it is launched. The fixture writes a file and a
 * matching package, a test disturbs one of the two, and VerifyInstaller gives a result whose
 * verifiedInstaller is then passed to LaunchInstaller. Launching needs a completed verification
 * first, and the file stays locked until that object is released. The Win32 calls go to a
 * compatibility layer whose state is shared by the tests, so it has to be put back after each one.
 * The last test covers the removal of old installers from a folder.
 */
#include "app/update/InstallerVerification.h"

#include "tests/support/FileContents.h"
#include "tests/support/TemporaryDirectory.h"

#include "tovalin/platform/win32/compat/Bcrypt.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/FileApi.h"
#include "tovalin/platform/win32/compat/ShellExecuteTesting.h"
#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/platform/win32/compat/WinUser.h"
#include "tovalin/runtime/OperationCancelledException.h"
#include "tovalin/services/network/SignatureVerification.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <set>
#include <string>

namespace ScrivletUpdate {
namespace {

namespace fs = std::filesystem;
namespace Shell = Win32Compat::Testing;
using Tovalin::Testing::ReadAll;
using Tovalin::Testing::WriteAll;

// Used for a wrong size, for no file at all and for a link, so these cases cannot be told apart by
// message.
constexpr std::string_view InstallerMissing = "installer is missing or its size changed";
// Used both for a wrong hash during verification and for a path that names another file at launch.
constexpr std::string_view InstallerChanged = "installer no longer matches signed SHA-256";

// Spans several 64 KiB blocks and ends inside one.
std::string InstallerTestBytes()
{
    // 200003 is three blocks of 65536 (196608) plus 3395 bytes, so hashing has to handle a short
    // last block.
    std::string bytes(200003, '\0');
    std::uint32_t state = 12345;
    for (char& byte : bytes) {
        // The unsigned product wraps modulo 2^32, which is well defined, and the fixed start value
        // gives the same bytes on every run. The top byte is taken because the low bits of such a
        // generator repeat quickly.
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

// Members are public because the case tables change the fixture through lambdas that take it by
// reference.
class InstallerVerification : public testing::Test {
public:
    // Runs before each test and again for every row of the case tables, so it must restore
    // everything a row may change: the file, the bytes, the size and the hash.
    void SetUp() override
    {
        m_bytes = InstallerTestBytes();
        m_path = m_folder.Path() / "ScrivletSetup-1.3.0.exe";
        WriteAll(m_path, m_bytes);
        m_package.versionText = "1.3.0";
        m_package.size = m_bytes.size();
        // The expected hash comes from the bytes in memory, not from the file, so a later change
        // on disk cannot alter what is expected.
        ASSERT_TRUE(Tovalin::ComputeSha256(m_bytes.data(), m_bytes.size(), m_package.sha256));
        Shell::ResetShellExecute();
    }

    // Brings back a hash provider that a test switched off. Without this the switch would carry
    // over into later tests of the same process.
    void TearDown() override { Win32Compat::Testing::ResetState(); }

    // Passes an empty cancellation token and reads the path and package anew on each call, so it
    // sees whatever a case has just changed.
    DownloadResult Verify() const { return VerifyInstaller(m_path.u16string(), m_package, {}); }

    // A different file with the installer's size, ready to be renamed over it.
    fs::path OtherFile(std::string bytes) const
    {
        // Placed in the installer's own folder, so that the rename stays within one file system
        // and replaces the target in a single step.
        const fs::path other = m_folder.Path() / "other.bin";
        WriteAll(other, bytes);
        return other;
    }

    Tovalin::Testing::TemporaryDirectory m_folder;
    fs::path m_path;
    std::string m_bytes;
    UpdatePackage m_package;
};

// Each row starts from an intact file, applies one change and verifies. Size and file kind are
// reported with one message and the hash with another, so the expected message also shows which
// check refused the file.
TEST_F(InstallerVerification, AcceptsOnlyTheSignedBytesAtThePath)
{
    struct Case {
        const char* name;
        std::function<void(InstallerVerification&)> change;
        DownloadStatus status;
        std::string_view message;
    };
    const Case cases[] = {
        {"intact", [](InstallerVerification&) {}, DownloadStatus::Completed, ""},
        {"one byte more", [](InstallerVerification& t) { WriteAll(t.m_path, t.m_bytes + "x"); },
            DownloadStatus::VerificationFailed, InstallerMissing},
        {"one byte less", [](InstallerVerification& t) { WriteAll(t.m_path, t.m_bytes.substr(1)); },
            DownloadStatus::VerificationFailed, InstallerMissing},
        {"same size, last byte changed",
            [](InstallerVerification& t) {
                std::string bytes = t.m_bytes;
                // Flipping the lowest bit keeps the size at 200003, so only the hash can reveal
                // the change.
                bytes.back() ^= 1;
                WriteAll(t.m_path, bytes);
            },
            DownloadStatus::VerificationFailed, InstallerChanged},
        {"missing", [](InstallerVerification& t) { fs::remove(t.m_path); }, DownloadStatus::VerificationFailed,
            InstallerMissing},
        // A link is refused even when it leads to the right bytes: the
        // folder entry itself must be the file.
        {"link to an identical copy",
            [](InstallerVerification& t) {
                const fs::path copy = t.m_folder.Path() / "copy.exe";
                fs::rename(t.m_path, copy);
                fs::create_symlink(copy, t.m_path);
            },
            DownloadStatus::VerificationFailed, InstallerMissing},
        // A link opened as itself has its own size: one whose size is the
        // signed size must still be refused as a link, not read.
        {"link whose own size is the signed size",
            [](InstallerVerification& t) {
                // On POSIX the size of a symbolic link is the length of its target text, here 8
                // for "copy.exe". The package is cut down to 8 bytes to match, with the right hash
                // for them, so size and content both agree and only the link itself is left as a
                // reason to refuse. The relative target resolves against the link's own folder.
                const std::string target = "copy.exe";
                t.m_bytes = t.m_bytes.substr(0, target.size());
                t.m_package.size = t.m_bytes.size();
                // A failed assertion here only leaves the lambda; the loop would still go on to
                // verify this row.
                ASSERT_TRUE(Tovalin::ComputeSha256(t.m_bytes.data(), t.m_bytes.size(), t.m_package.sha256));
                WriteAll(t.m_folder.Path() / target, t.m_bytes);
                fs::remove(t.m_path);
                fs::create_symlink(target, t.m_path);
            },
            DownloadStatus::VerificationFailed, InstallerMissing},
        {"dangling link",
            [](InstallerVerification& t) {
                fs::remove(t.m_path);
                fs::create_symlink(t.m_folder.Path() / "nowhere", t.m_path);
            },
            DownloadStatus::VerificationFailed, InstallerMissing},
        {"folder",
            [](InstallerVerification& t) {
                // A folder fails when it is opened, before size or hash matter, which is why this
                // row expects StorageFailed rather than VerificationFailed.
                fs::remove(t.m_path);
                fs::create_directory(t.m_path);
            },
            DownloadStatus::StorageFailed, "could not open installer"},
    };
    for (const Case& c : cases) {
        // Undoes the previous row, including the shortened bytes and package of the link case.
        SetUp();
        c.change(*this);
        const DownloadResult result = Verify();
        EXPECT_EQ(result.code, c.status) << c.name;
        EXPECT_EQ(result.message, c.message) << c.name;
        // The held file and its path are given out only on Completed, so a caller cannot launch
        // something that was refused.
        EXPECT_EQ(result.verifiedInstaller != nullptr, c.status == DownloadStatus::Completed) << c.name;
        EXPECT_EQ(result.installerPath, c.status == DownloadStatus::Completed ? m_path.u16string() : u"")
            << c.name;
        std::error_code ignored;
        // The path may now hold a folder, a link or nothing. remove_all deals with each, does not
        // follow a link, and reports through the error code instead of throwing, so the next SetUp
        // finds the path free.
        fs::remove_all(m_path, ignored);
    }
}

// A FIFO planted at the path would hold a blocking open until a writer came.
TEST_F(InstallerVerification, AFifoAtThePathIsRefusedWithoutWaiting)
{
    // mkfifo fails if the name is already taken, so the regular file has to go first.
    fs::remove(m_path);
    ASSERT_EQ(::mkfifo(m_path.c_str(), 0600), 0);
    // Runs on its own thread so that this one can put a limit on the wait.
    std::future<DownloadResult> verifying = std::async(std::launch::async, [this] { return Verify(); });
    // The future's destructor also waits for the thread, so simply returning here would hang the
    // test. Opening the FIFO for reading and writing supplies the missing writer, and that open
    // does not itself wait for a peer on Linux.
    if (verifying.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // Let the stuck open through so that the test ends.
        const int writer = ::open(m_path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        verifying.wait();
        if (writer >= 0)
            ::close(writer);
        FAIL() << "verification waited on the FIFO";
    }
    const DownloadResult result = verifying.get();
    EXPECT_EQ(result.code, DownloadStatus::StorageFailed);
    EXPECT_EQ(result.message, "could not open installer");
    EXPECT_EQ(result.verifiedInstaller, nullptr);
}

TEST_F(InstallerVerification, ReportsAMissingHashProviderAndCancellation)
{
    // The file is intact here, so the failure can only come from the missing provider.
    Win32Compat::Testing::SetCryptoAlgorithmAvailable(BCRYPT_SHA256_ALGORITHM, false);
    const DownloadResult unavailable = Verify();
    EXPECT_EQ(unavailable.code, DownloadStatus::VerificationFailed);
    EXPECT_EQ(unavailable.message, "Windows SHA-256 is unavailable");
    // The provider must be back before the next part, so that cancellation is the only thing out
    // of order there.
    Win32Compat::Testing::ResetState();

    Tovalin::CancellationToken cancelled;
    {
        // Destroying the completer at the end of the block without completing the operation leaves
        // its token cancelled.
        Tovalin::AsyncOperationCompleter completer = Tovalin::Internal::AsyncOperationState::Create({});
        cancelled = completer.GetCancellationToken();
    }
    // Cancellation arrives as an exception, not as a DownloadResult, so callers have to handle
    // both.
    EXPECT_THROW(VerifyInstaller(m_path.u16string(), m_package, cancelled), Tovalin::OperationCancelledException);
}

TEST_F(InstallerVerification, LaunchesTheVerifiedFileThroughTheShell)
{
    const DownloadResult verified = Verify();
    ASSERT_EQ(verified.code, DownloadStatus::Completed);
    // Starts with text in it to show that a successful launch clears the error.
    std::string error = "stale";
    ASSERT_TRUE(LaunchInstaller(*verified.verifiedInstaller, error));
    EXPECT_EQ(error, "");

    const std::vector<Shell::ShellExecuteRecord> requests = Shell::TakeShellExecuteRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].operation, u"open");
    EXPECT_EQ(requests[0].file, m_path.u16string());
    EXPECT_EQ(requests[0].parameters, std::nullopt);
    EXPECT_EQ(requests[0].directory, std::nullopt);
    EXPECT_EQ(requests[0].showCommand, SW_SHOWNORMAL);
    // SEE_MASK_NOASYNC keeps the call from returning before the start is done, and
    // SEE_MASK_NOCLOSEPROCESS asks for a process handle, which the caller then has to close.
    EXPECT_EQ(requests[0].mask, SEE_MASK_NOASYNC | SEE_MASK_NOCLOSEPROCESS);
}

TEST_F(InstallerVerification, LaunchFailureNamesTheShellError)
{
    const DownloadResult verified = Verify();
    ASSERT_EQ(verified.code, DownloadStatus::Completed);
    // Verification has already passed, so the failure comes from the shell alone. This constant is
    // 1260, the decimal number expected in the message.
    Shell::SetShellExecuteExError(ERROR_ACCESS_DISABLED_BY_POLICY);
    std::string error;
    EXPECT_FALSE(LaunchInstaller(*verified.verifiedInstaller, error));
    EXPECT_EQ(error, "ShellExecuteEx failed with Windows error 1260");
}

// Here the file changes after a successful verification, while verifiedInstaller is still held.
// The swaps use std::filesystem directly, so the sharing rules of the Win32 layer do not stop them
// and LaunchInstaller has to notice by itself. An identical copy is refused too, so it is the
// file's identity that counts, not just its content.
TEST_F(InstallerVerification, RefusesToLaunchWhenThePathNoLongerNamesTheVerifiedFile)
{
    struct Case {
        const char* name;
        std::function<void(InstallerVerification&)> swap;
    };
    const Case cases[] = {
        {"other bytes renamed over it",
            [](InstallerVerification& t) {
                std::string bytes = t.m_bytes;
                bytes[0] ^= 1;
                fs::rename(t.OtherFile(bytes), t.m_path);
            }},
        {"identical copy renamed over it", [](InstallerVerification& t) { fs::rename(t.OtherFile(t.m_bytes), t.m_path); }},
        {"removed", [](InstallerVerification& t) { fs::remove(t.m_path); }},
        {"moved away, a link to it in its place",
            [](InstallerVerification& t) {
                // The link leads to the very file that was verified, yet the launch is refused
                // because the path itself now names a link.
                const fs::path moved = t.m_folder.Path() / "moved.exe";
                fs::rename(t.m_path, moved);
                fs::create_symlink(moved, t.m_path);
            }},
    };
    for (const Case& c : cases) {
        SetUp();
        const DownloadResult verified = Verify();
        ASSERT_EQ(verified.code, DownloadStatus::Completed) << c.name;
        c.swap(*this);
        std::string error;
        EXPECT_FALSE(LaunchInstaller(*verified.verifiedInstaller, error)) << c.name;
        EXPECT_EQ(error, InstallerChanged) << c.name;
        // The refusal has to come before the shell is asked; an error after the start would be too
        // late.
        EXPECT_TRUE(Shell::TakeShellExecuteRequests().empty()) << c.name;
        std::error_code ignored;
        fs::remove(m_path, ignored);
    }
}

TEST_F(InstallerVerification, HeldInstallerCannotBeWrittenOrReplacedUntilReleased)
{
    // Not const, because the held file is released further down.
    DownloadResult verified = Verify();
    ASSERT_EQ(verified.code, DownloadStatus::Completed);
    const std::u16string path = m_path.u16string();
    const std::u16string other = OtherFile(m_bytes).u16string();

    // The request shares reading, writing and deletion, so the violation must come from the
    // sharing mode of the handle held since verification.
    HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    // The replacement has the same bytes and is still refused, since the lock does not look at
    // content. The successful launch below shows that neither this nor the deletion went through.
    EXPECT_FALSE(MoveFileExW(other.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(DeleteFileW(path.c_str()));
    // Reading stays open to others, the shell's start included.
    HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, 0, nullptr);
    // This open does not share writing, and under Windows sharing rules it would fail if the held
    // handle had write access. Its success shows that the file is held for reading only.
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    CloseHandle(reader);

    std::string error;
    EXPECT_TRUE(LaunchInstaller(*verified.verifiedInstaller, error)) << error;
    // Releasing the object ends the lock, and the same replacement that failed above now succeeds.
    verified.verifiedInstaller.reset();
    EXPECT_TRUE(MoveFileExW(other.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
}

TEST(StaleInstallers, RemovesEarlierInstallersAndPartialFilesOnly)
{
    const Tovalin::Testing::TemporaryDirectory folder;
    // A name goes when it starts with "ScrivletSetup-" and ends in ".exe" or ".part". Versions are
    // not compared: the partial 1.3.1 file goes although it is newer than the 1.3.0 that stays,
    // and the text between may be empty.
    const std::vector<std::string> removed = {
        "ScrivletSetup-1.2.9.exe", "ScrivletSetup-1.3.1.exe.part", "ScrivletSetup-.exe", "ScrivletSetup-x.part"};
    // The first name is the installer to keep. The others each miss the pattern, for example by
    // lower case, a further suffix or the absent hyphen.
    const std::vector<std::string> kept = {"ScrivletSetup-1.3.0.exe", "Other-1.2.9.exe", "ScrivletSetup-1.2.9.msi",
        "scrivletsetup-1.2.9.exe", "ScrivletSetup-1.2.9.exe.bak", "notes.txt", "Setup.exe", "ScrivletSetup.exe"};
    for (const std::string& name : removed)
        WriteAll(folder.Path() / name, "x");
    for (const std::string& name : kept)
        WriteAll(folder.Path() / name, "x");
    // The name fits the pattern, but folders are left alone.
    fs::create_directory(folder.Path() / "ScrivletSetup-folder.exe");

    RemoveStaleInstallers(folder.Path().u16string(), (folder.Path() / "ScrivletSetup-1.3.0.exe").u16string());

    std::set<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.Path()))
        left.insert(entry.path().filename().string());
    // Sets are compared because a directory is listed in no fixed order.
    std::set<std::string> expected(kept.begin(), kept.end());
    expected.insert("ScrivletSetup-folder.exe");
    EXPECT_EQ(left, expected);

    // A folder that cannot be listed ends the pass quietly.
    EXPECT_NO_THROW(RemoveStaleInstallers((folder.Path() / "missing").u16string(), u""));
}

} // namespace
} // namespace ScrivletUpdate
