/*
 * Tests how translation catalogs are loaded from an asset folder, how a requested culture is
 * matched to one of them, and how a key is looked up. The fixture mounts a fake package of
 * in-memory JSON files and counts culture notifications. Setting a culture or loading catalogs
 * both select again, so the tests vary their order. A lookup goes from the selected catalog to the
 * English one and ends at the key itself.
 */
#include "tovalin/services/LocalizationManager.h"

#include "tovalin/services/AssetManager.h"

#include "tests/support/FakeAssetProvider.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>

namespace {

using Tovalin::AssetManager;
using Tovalin::AssetUri;
using Tovalin::LocalizationManager;
using Tovalin::MessageArguments;
using Tovalin::Testing::FakeAssetProvider;

// The messages are pasted in as raw JSON members, so callers supply the quotes and commas
// themselves. The default gives a catalog with one entry, for tests that care only about the
// culture.
std::string Catalog(const std::string& culture, const std::string& messages = "\"k\":\"v\"")
{
    return "{\"locale\":\"" + culture + "\",\"messages\":{" + messages + "}}";
}

// A manager with one catalog per culture, loaded from "i18n/" of a fake package.
struct Fixture {
    // Does not load the catalogs, so that a test can first choose a culture or reset the counter.
    explicit Fixture(std::map<std::string, std::string> files) : assets(false)
    {
        mount = assets.Mount(std::make_shared<FakeAssetProvider>("a.b", std::move(files)));
        // The callback captures this, so a fixture must not be copied or moved.
        changes = localization.SubscribeCultureChanged([this] { ++changed; });
    }

    void Load() { localization.LoadCatalogs(assets, AssetUri::Parse("asset://a.b/i18n/")); }

    AssetManager assets;
    Tovalin::AssetMountHandle mount;
    LocalizationManager localization;
    Tovalin::Subscription changes;
    int changed = 0;
};

// Names each file after its culture. The map sorts the files, so the order in which a test lists
// the cultures has no effect.
std::map<std::string, std::string> CatalogsFor(std::initializer_list<const char*> cultures)
{
    std::map<std::string, std::string> files;
    for (const char* culture : cultures)
        files[std::string("i18n/") + culture + ".json"] = Catalog(culture);
    return files;
}

// Without a catalog the key comes back untouched: its {name} placeholder is not filled, although a
// matching argument is given. The requested culture is then reported as it is.
TEST(LocalizationManager, WithoutCatalogsAnswersTheKeyUnchanged)
{
    LocalizationManager localization;
    MessageArguments arguments;
    arguments.Add("name", "x");
    EXPECT_EQ(localization.Translate("scrivlet.{name}", arguments), "scrivlet.{name}");
    localization.SetSystemCulture("de-DE");
    EXPECT_EQ(localization.CurrentCulture(), "de-DE");
}

TEST(LocalizationManager, SelectsTheCultureThroughFallbacks)
{
    struct Case {
        std::initializer_list<const char*> catalogs;
        const char* requested;
        const char* selected;
    };
    // The cases show the order of the search. An exact or shorter tag comes first: zh-Hant-HK
    // finds zh-Hant, and de-AT finds de. Next comes the first catalog of the same language, so
    // zh-TW takes zh-CN and de-CH takes de-AT. After that comes en, and last the first catalog
    // there is, as when es-ES ends at de.
    const Case cases[] = {
        { { "en", "de", "fr" }, "de-AT", "de" },
        { { "en", "de", "fr" }, "pt-BR", "en" },
        { { "en", "de", "fr" }, "zh-Hant-TW", "en" },
        { { "de", "en", "es", "fr", "ja", "pt-BR", "zh-CN" }, "zh-TW", "zh-CN" },
        { { "de", "en", "es", "fr", "ja", "pt-BR", "zh-CN" }, "pt-PT", "pt-BR" },
        { { "de", "en", "es", "fr", "ja", "pt-BR", "zh-CN" }, "ko-KR", "en" },
        { { "de", "fr" }, "es-ES", "de" },
        { { "zh-CN", "zh-TW" }, "zh-Hant-HK", "zh-CN" },
        { { "zh-CN", "zh-TW", "zh-Hant" }, "zh-Hant-HK", "zh-Hant" },
        { { "de-AT", "de-DE" }, "de-CH", "de-AT" },
    };
    for (const Case& c : cases) {
        Fixture fixture(CatalogsFor(c.catalogs));
        fixture.Load();
        fixture.localization.SetSystemCulture(c.requested);
        EXPECT_EQ(fixture.localization.CurrentCulture(), c.selected) << c.requested;
    }
}

TEST(LocalizationManager, NotifiesOnlyWhenTheEffectiveCultureChanges)
{
    Fixture fixture(CatalogsFor({ "en", "de", "fr" }));
    fixture.localization.SetSystemCulture("de-DE");
    EXPECT_EQ(fixture.changed, 1); // no catalogs yet: the request itself
    fixture.Load();
    EXPECT_EQ(fixture.localization.CurrentCulture(), "de");
    // Loading moved the effective culture from de-DE to de, which counts as a change although
    // nobody set a culture.
    EXPECT_EQ(fixture.changed, 2);

    fixture.localization.SetCulture("fr");
    fixture.localization.SetCulture("fr");
    EXPECT_EQ(fixture.changed, 3);
    fixture.localization.SetSystemCulture("en-US"); // stored, but the explicit culture rules
    EXPECT_EQ(fixture.localization.CurrentCulture(), "fr");
    EXPECT_EQ(fixture.changed, 3);
    // Returning to the system culture uses the en-US stored earlier. It resolves to en, so the
    // effective culture changes and the fourth notification comes now rather than when en-US was
    // set.
    fixture.localization.UseSystemCulture();
    EXPECT_EQ(fixture.localization.CurrentCulture(), "en");
    EXPECT_EQ(fixture.changed, 4);
    fixture.localization.SetCulture("");
    EXPECT_EQ(fixture.changed, 4);
}

TEST(LocalizationManager, TranslatesThroughTheCatalogChain)
{
    // Only English has "b", and French has no "n", so both must come from English while fr is
    // selected. Japanese has its own "n" with both plural forms.
    Fixture fixture({
        { "i18n/en.json", Catalog("en", "\"a\":\"A en\",\"b\":\"B en\",\"n\":{\"one\":\"one\",\"other\":\"{count} many\"}") },
        { "i18n/fr.json", Catalog("fr", "\"a\":\"A fr\"") },
        { "i18n/ja.json", Catalog("ja", "\"n\":{\"one\":\"ichi\",\"other\":\"{count} ko\"}") },
    });
    fixture.Load();
    fixture.localization.SetCulture("fr");
    EXPECT_EQ(fixture.localization.Translate("a", {}), "A fr");
    EXPECT_EQ(fixture.localization.Translate("b", {}), "B en");
    EXPECT_EQ(fixture.localization.Translate("missing", {}), "missing");

    MessageArguments one;
    one.AddNumber("count", 1);
    EXPECT_EQ(fixture.localization.Translate("n", one), "one");
    // Japanese has the single plural category "other", so the "one" text of its catalog stays
    // unused even for a count of 1.
    fixture.localization.SetCulture("ja");
    EXPECT_EQ(fixture.localization.Translate("n", one), "1 ko"); // the Japanese catalog's rule decides
}

TEST(LocalizationManager, LoadingSkipsBrokenFilesAndLetsTheLastFileOfACultureWin)
{
    // Two files name de, and the later b.json replaces a.json as a whole: "first" is gone, not
    // merged. The file en_us.json has no locale, so its name is used and normalized to en-US.
    // Files in a subfolder, outside the folder or without the .json ending are not loaded, and
    // broken or empty ones are skipped without stopping the rest.
    Fixture fixture({
        { "i18n/a.json", Catalog("de", "\"first\":\"1\"") },
        { "i18n/b.json", Catalog("de", "\"second\":\"2\"") },
        { "i18n/broken.json", "{\"locale\":\"fr\"," },
        { "i18n/empty.json", "" },
        { "i18n/en_us.json", "{\"messages\":{\"k\":\"from file name\"}}" },
        { "i18n/fr.txt", Catalog("fr") },
        { "i18n/.json", Catalog("es") },
        { "i18n/sub/it.json", Catalog("it") },
        { "other/ja.json", Catalog("ja") },
    });
    fixture.localization.SetSystemCulture("en-US");
    // Setting the culture above has already sent one notification, so the counter starts again to
    // count just those from loading.
    fixture.changed = 0;
    fixture.Load();
    EXPECT_EQ(fixture.changed, 0); // en-US stays selected
    ASSERT_NE(fixture.localization.FindCatalog("de"), nullptr);
    EXPECT_EQ(fixture.localization.FindCatalog("de")->Find("first"), nullptr);
    EXPECT_NE(fixture.localization.FindCatalog("de")->Find("second"), nullptr);
    EXPECT_EQ(fixture.localization.Translate("k", {}), "from file name");
    EXPECT_NE(fixture.localization.FindCatalog("es"), nullptr) << "a bare \".json\" still names its locale";
    for (const char* absent : { "fr", "it", "ja", "" })
        EXPECT_EQ(fixture.localization.FindCatalog(absent), nullptr) << absent;
}

TEST(LocalizationManager, LoadsTheCompiledPackagesCatalogs)
{
    // With true the manager finds the test package without a mount, whereas the fixture passes
    // false and mounts its own.
    AssetManager assets(true);
    LocalizationManager localization;
    localization.SetSystemCulture("de-CH");
    localization.LoadCatalogs(assets, AssetUri::Parse("asset://com.tovalin.tests/i18n/"));
    EXPECT_EQ(localization.CurrentCulture(), "de");
    MessageArguments arguments;
    arguments.Add("name", "Welt");
    EXPECT_EQ(localization.Translate("greeting", arguments), "Hallo Welt");
    EXPECT_EQ(localization.Translate("only.en", arguments), "English");
    // The address must name a folder; that of a single catalog file is refused.
    EXPECT_THROW(localization.LoadCatalogs(assets, AssetUri::Parse("asset://com.tovalin.tests/i18n/de.json")),
        std::invalid_argument);
}

} // namespace
