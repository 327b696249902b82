/*
 * Checks the translation catalogs built into the program against each other and against the
 * application's source code. ReadAppCatalogs turns the embedded files into plain maps,
 * AppPlaceholders reduces a text to the placeholders in it, and KeysUsedByTheApplication scans the
 * sources for key literals. The tests combine these to show that the expected cultures are there,
 * that used keys have an English text, and that translations match English in keys and
 * placeholders. English is the reference throughout, and some of its texts are fixed word for
 * word.
 */
#include "tovalin/services/AssetManager.h"
#include "tovalin/services/assets/Asset.h"
#include "tovalin/services/assets/AssetUri.h"
#include "tovalin/services/localization/MessageCatalog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using AppCatalogTexts = std::map<std::string, std::string>;

// The view points into the asset's own memory, so the asset must stay alive as long as the view is
// used.
std::string_view AppCatalogBytes(const Tovalin::Asset& asset)
{
    return { reinterpret_cast<const char*>(asset.Data()), static_cast<std::size_t>(asset.Size()) };
}

// culture -> (key -> text), as the program carries them.
std::map<std::string, AppCatalogTexts> ReadAppCatalogs()
{
    const Tovalin::AssetManager assets(true);
    std::map<std::string, AppCatalogTexts> catalogs;
    for (const Tovalin::AssetUri& uri :
        assets.Enumerate(Tovalin::AssetUri::Parse("asset://com.dovrendal.scrivlet/i18n/"), false)) {
        const Tovalin::Asset asset = assets.Open(uri);
        const std::string_view bytes = AppCatalogBytes(asset);
        // The bytes are read twice: this parse gives the culture and the number of messages, the
        // JSON read below gives the texts.
        const Tovalin::MessageCatalog catalog = Tovalin::ParseMessageCatalog(bytes, "");
        const std::string file = std::filesystem::path(uri.Path()).stem().string();
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and does
        // not compile in a function that returns one.
        EXPECT_EQ(catalog.Culture(), file) << "the file name and the locale disagree";
        AppCatalogTexts& texts = catalogs[catalog.Culture()];
        const Tovalin::CatalogJsonValue root = Tovalin::ReadCatalogJson(bytes);
        for (const Tovalin::CatalogJsonMember& member : root.FindMember("messages")->members)
            texts[member.key] = member.value.text;
        // A key written twice in the file would take one place in the map, so differing counts
        // show that the two readings disagree.
        EXPECT_EQ(texts.size(), catalog.Size());
    }
    return catalogs;
}

// The offline reference has an English and a Chinese address; a catalog
// names the one of its own language, so the two count as one placeholder.
std::multiset<std::string> AppPlaceholders(const std::string& text)
{
    static const std::regex placeholder(R"(\{[^{}]*\})");
    // A multiset keeps repeats but not order: a translation may move {version} within the
    // sentence, yet using it twice where English has it once is a difference.
    std::multiset<std::string> names;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder); it != std::sregex_iterator(); ++it)
        names.insert(it->str() == "{offlineUrlZh}" ? std::string("{offlineUrlEn}") : it->str());
    return names;
}

// Every whole "scrivlet.*" key literal in the application's sources; prefixes
// that code completes ("scrivlet.tool." + name) end in a dot and are left out.
std::set<std::string> KeysUsedByTheApplication()
{
    // The last character before the closing quote may not be a dot, which is what leaves the
    // prefixes out. The raw string needs its own delimiter because the pattern contains a
    // parenthesis followed by a quote.
    static const std::regex literal(R"re("(scrivlet\.[A-Za-z0-9_.]*[A-Za-z0-9_])")re");
    std::set<std::string> keys;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(SCRIVLET_APP_SOURCE_DIR)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h"))
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string source((std::istreambuf_iterator<char>(in)), {});
        // Works on the text and not on parsed code, so a quoted key inside a comment counts as
        // used too. Group 1 is the key without its quotes.
        for (auto it = std::sregex_iterator(source.begin(), source.end(), literal); it != std::sregex_iterator(); ++it)
            keys.insert((*it)[1].str());
    }
    return keys;
}

TEST(AppCatalogs, TheProgramCarriesTheSevenCultures)
{
    const std::map<std::string, AppCatalogTexts> catalogs = ReadAppCatalogs();
    std::set<std::string> cultures;
    for (const auto& [culture, texts] : catalogs)
        cultures.insert(culture);
    // Compares whole sets, so an extra culture fails as well as a missing one.
    EXPECT_EQ(cultures, (std::set<std::string> { "de", "en", "es", "fr", "ja", "pt-BR", "zh-CN" }));
}

TEST(AppCatalogs, EveryKeyTheApplicationUsesHasAnEnglishText)
{
    const std::map<std::string, AppCatalogTexts> catalogs = ReadAppCatalogs();
    const AppCatalogTexts& english = catalogs.at("en");
    const std::set<std::string> used = KeysUsedByTheApplication();
    // With an empty set the loop below would check nothing and pass. One key known to be used
    // proves that the scan reached the sources.
    EXPECT_TRUE(used.contains("scrivlet.notify.ready")) << "the source scan found nothing";
    for (const std::string& key : used)
        EXPECT_TRUE(english.contains(key)) << key;
}

TEST(AppCatalogs, EveryCatalogTranslatesEveryEnglishKeyWithItsPlaceholders)
{
    const std::map<std::string, AppCatalogTexts> catalogs = ReadAppCatalogs();
    const AppCatalogTexts& english = catalogs.at("en");
    // English goes through the loop as well; compared with itself, it can only fail on an empty
    // text.
    for (const auto& [culture, texts] : catalogs) {
        SCOPED_TRACE(culture);
        for (const auto& [key, text] : english) {
            const auto found = texts.find(key);
            if (found == texts.end()) {
                ADD_FAILURE() << "missing " << key;
                // There is no text to look at, so the remaining checks are skipped and the next
                // key is tried.
                continue;
            }
            EXPECT_FALSE(found->second.empty()) << key;
            EXPECT_EQ(AppPlaceholders(found->second), AppPlaceholders(text)) << key;
        }
        // The reverse direction: a key left behind in a translation after English dropped it is
        // reported here.
        for (const auto& [key, text] : texts)
            EXPECT_TRUE(english.contains(key)) << "not in English: " << key;
    }
}

TEST(AppCatalogs, EnglishTextsAreTheDesignedOnes)
{
    // A copy, not a reference: the map returned by ReadAppCatalogs is gone at the end of this
    // statement.
    const AppCatalogTexts english = ReadAppCatalogs().at("en");
    struct Case {
        const char* key;
        const char* text;
    };
    // The texts are compared as stored, with placeholders such as {version} still unfilled.
    const Case cases[] = {
        { "scrivlet.app.name", "Scrivlet" },
        { "scrivlet.notify.ready", "Scrivlet is running. Use the toolbar or the draw shortcut to annotate the screen." },
        { "scrivlet.notify.update", "Scrivlet {version} is available. Review and download it when convenient." },
        { "scrivlet.app.trayUpdateTooltip", "Scrivlet · Version {version} available" },
        { "scrivlet.app.trayTooltip", "Scrivlet — annotate the screen" },
        { "scrivlet.settings.emailFailed", "Could not open your email app. Send your message to {supportEmail}." },
        { "scrivlet.settings.hotkeyDuplicate", "This shortcut is already assigned to another Scrivlet command." },
        { "scrivlet.settings.hotkeyConflict", "It is already in use." },
        { "scrivlet.settings.hotkeyFailed", "Could not register the shortcut." },
        { "scrivlet.tray.updateAvailable", "Update available…" },
        { "scrivlet.tray.exit", "Exit Scrivlet" },
    };
    for (const Case& row : cases)
        EXPECT_EQ(english.at(row.key), row.text) << row.key;
}

} // namespace
