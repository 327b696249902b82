/*
 * Checks how a culture, a version or a program path becomes a documentation link, a feedback mail
 * link or the path of a legal file. The plain tests call free functions and compare their results,
 * while the fixture tests go through shell.application and read what arrived at shell.launcher.
 * The launcher records each URI in openedUris, so the loops empty that list before every step to
 * count only the current call.
 */
#include "app/windows/SupportLinks.h"

#include "tests/app/shell/ShellServicesFixture.h"
#include "tovalin/runtime/ApplicationPaths.h"
#include "tovalin/runtime/MessageArguments.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>

namespace Scrivlet {
namespace {

// Only the part before the first hyphen counts, so zh-Hant-TW is Chinese whatever its script and
// region. The row zhx rules out a bare test for the leading letters zh, and an empty culture
// counts as not Chinese.
TEST(SupportLinks, ChineseIsDecidedByTheLanguagePartAlone)
{
    struct Case {
        const char* culture;
        bool chinese;
    };
    const Case cases[] = {
        { "zh-CN", true }, { "zh-TW", true }, { "zh-Hant-TW", true }, { "zh", true },
        { "en-US", false }, { "de", false }, { "ja", false }, { "zhx", false }, { "", false },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.culture);
        EXPECT_EQ(IsChineseInterfaceCulture(row.culture), row.chinese);
    }
}

// Only the spaces around the version become %20. Dots and hyphens may stand unescaped in a URI, so
// 2.0.0-rc.1 must come through as it is.
TEST(SupportLinks, FeedbackMailCarriesTheVersionUnchangedInItsSubject)
{
    EXPECT_EQ(FeedbackMailLink("1.2.3"), "mailto:support@dovrendal.invalid?subject=Scrivlet%201.2.3%20feedback");
    EXPECT_EQ(FeedbackMailLink("2.0.0-rc.1"), "mailto:support@dovrendal.invalid?subject=Scrivlet%202.0.0-rc.1%20feedback");
}

// Trailing separators go first, then the last name is replaced: /opt/scrivlet/scrivlet// becomes
// /opt/scrivlet/scrivlet and then /opt/scrivlet/NOTICE.txt. Both slash kinds must work on every
// platform, and the comparison as strings also checks that the separators stay as given. For
// /scrivlet the root itself is the folder.
TEST(SupportLinks, LegalFilesLieInTheProgramsFolder)
{
    struct Case {
        const char* program;
        const char* expected;
    };
    const Case cases[] = {
        { "/opt/scrivlet/scrivlet", "/opt/scrivlet/NOTICE.txt" },
        { "/opt/scrivlet/scrivlet//", "/opt/scrivlet/NOTICE.txt" },
        { "C:\\Program Files\\Scrivlet\\Scrivlet.exe", "C:\\Program Files\\Scrivlet\\NOTICE.txt" },
        { "C:\\Program Files\\Scrivlet\\Scrivlet.exe\\", "C:\\Program Files\\Scrivlet\\NOTICE.txt" },
        { "/scrivlet", "/NOTICE.txt" },
        // Without a folder the file would be looked up wherever the program happens to run.
        { "scrivlet", "" },
        { "", "" },
        { "//", "" },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.program);
        EXPECT_EQ(FileBesideProgram(row.program, "NOTICE.txt").string(), row.expected);
    }
}

TEST(SupportLinks, LegalDocumentsFollowTheInterfaceLanguage)
{
    // LegalDocumentPath takes no program path, so the expected folder comes from the running test
    // executable. Only paths are compared; the test does not need the files to exist.
    const std::filesystem::path folder = Tovalin::GetExecutablePath().parent_path();
    ASSERT_FALSE(folder.empty());
    struct Case {
        bool chinese;
        bool privacy;
        const char* file;
    };
    const Case cases[] = {
        { false, true, "PRIVACY.en.txt" },
        { true, true, "PRIVACY.zh-CN.txt" },
        { false, false, "LICENSE.en.txt" },
        { true, false, "LICENSE.zh-CN.txt" },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.file);
        EXPECT_EQ(LegalDocumentPath(row.chinese, row.privacy), folder / row.file);
    }
    EXPECT_EQ(ThirdPartyNoticesPath(), folder / "THIRD-PARTY-NOTICES.txt");
}

TEST(SupportLinks, SupportArgumentsNameTheSupportAddressAndTheOfflineReferencesOnce)
{
    const Tovalin::MessageArguments& arguments = InkApplication::SupportArguments();
    // This has to stop the test on a mismatch, because the loop below indexes the three expected
    // entries by the size of arguments.
    ASSERT_EQ(arguments.size(), 3u);
    const std::pair<std::string, std::string> expected[] = {
        { "supportEmail", "support@dovrendal.invalid" },
        { "offlineUrlZh", DocumentationUrl(true) + "#offline" },
        { "offlineUrlEn", DocumentationUrl(false) + "#offline" },
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        EXPECT_EQ(arguments.GetItems()[i].name, expected[i].first);
        EXPECT_EQ(arguments.GetItems()[i].value, expected[i].second);
    }
    // The expected links come from DocumentationUrl itself, so the loop would still pass if both
    // languages gave the same address. This line catches that.
    EXPECT_NE(expected[1].second, expected[2].second);
    // Equal addresses show that a second call hands out the same object instead of building the
    // arguments again.
    EXPECT_EQ(&InkApplication::SupportArguments(), &arguments);
}

class SupportLinkApplicationTest : public ::testing::Test {
protected:
    // GoogleTest creates a new fixture object for each test, so a changed status or a removed
    // launcher does not carry over through this member.
    Testing::ShellServicesFixture shell;
};

TEST_F(SupportLinkApplicationTest, HelpOpensTheManualOfTheInterfaceLanguage)
{
    shell.LoadCatalogs();
    struct Case {
        const char* culture;
        bool shortcuts;
        const char* url;
    };
    const Case cases[] = {
        { "zh-CN", false, "https://www.dovrendal.invalid/scrivlet/docs" },
        { "zh-TW", false, "https://www.dovrendal.invalid/scrivlet/docs" },
        { "zh-TW", true, "https://www.dovrendal.invalid/scrivlet/docs#shortcuts" },
        { "en-US", false, "https://www.dovrendal.invalid/en/scrivlet/docs" },
        { "de", false, "https://www.dovrendal.invalid/en/scrivlet/docs" },
        { "ja", true, "https://www.dovrendal.invalid/en/scrivlet/docs#shortcuts" },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.culture);
        // The culture changes on one running application, so OpenHelp has to use the culture in
        // force at the call. Cultures other than Chinese, such as de and ja, get the English
        // manual.
        shell.application->SetCultureOverride(row.culture);
        shell.launcher->openedUris.clear();
        shell.application->OpenHelp(row.shortcuts);
        ASSERT_EQ(shell.launcher->openedUris.size(), 1u);
        EXPECT_EQ(shell.launcher->openedUris[0], row.url);
    }
}

// The status comes back unchanged, and the mail link is handed over exactly once even when that
// status is not 0.
TEST_F(SupportLinkApplicationTest, FeedbackMailReturnsTheLaunchersStatus)
{
    for (const std::int32_t status : { 0, 4, 7 }) {
        SCOPED_TRACE(status);
        shell.launcher->status = status;
        shell.launcher->openedUris.clear();
        EXPECT_EQ(shell.application->OpenFeedbackMail(), status);
        ASSERT_EQ(shell.launcher->openedUris.size(), 1u);
        EXPECT_EQ(shell.launcher->openedUris[0], FeedbackMailLink("1.2.3"));
    }
}

TEST_F(SupportLinkApplicationTest, FeedbackMailWithoutALauncherIsStatusOne)
{
    // The launcher is taken away after the fixture is built, so the application must look at the
    // platform again when the mail is opened. The 1 then comes from the application, as no
    // launcher is there to return it.
    shell.platform->launcher = nullptr;
    EXPECT_EQ(shell.application->OpenFeedbackMail(), 1);
}

} // namespace
} // namespace Scrivlet
