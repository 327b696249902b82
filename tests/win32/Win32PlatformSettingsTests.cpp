/*
 * Checks how the Win32 settings provider turns registry values, system parameters and the user
 * locale into platform settings. Tests write simulated system state first and then call a getter,
 * which reads it anew. Missing values, wrong registry types and out-of-range numbers must fall
 * back to defaults. Refresh compares fresh values with cached ones and signals the differences;
 * getters fill the same cache, so the order of reads and refreshes matters.
 */
#include "tovalin/win32/Win32PlatformSettings.h"

#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/ConfigurationTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/styling/AccentPalette.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace {

using Tovalin::AccentPalette;
using Tovalin::Color;
using Tovalin::PlatformAccessibilitySettings;
using Tovalin::PlatformColorValues;
using Tovalin::PlatformThemeKind;
using Tovalin::Platform::Win32::Win32PlatformSettings;

// These paths name no root key; the registry hooks take just the path below it.
constexpr const char16_t* SettingsDwmKey = u"Software\\Microsoft\\Windows\\DWM";
constexpr const char16_t* SettingsPersonalizeKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const char16_t* SettingsAccentKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Accent";
constexpr const char16_t* SettingsAccessibilityKey = u"Software\\Microsoft\\Accessibility";

Color OpaqueSettingsColor(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return Color::FromArgb(255, r, g, b);
}

// Lowest byte first, as a REG_DWORD is stored: 0x00D47800 becomes 00 78 D4 00.
std::vector<BYTE> SettingsDwordBytes(DWORD value)
{
    return { static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
        static_cast<BYTE>(value >> 24) };
}

// `size` bytes: as many of the seven entries as fit, each with red 16 times
// its number plus one and a fourth byte of noise, the rest filler.
std::vector<BYTE> SettingsNumberedAccentPalette(std::size_t size)
{
    std::vector<BYTE> bytes(size, 0x5A);
    // An entry is written only if all four of its bytes fit. The seventh ends at index 27, so 27
    // bytes leave it as filler and 28 bytes complete it.
    for (std::size_t entry = 0; entry < 7 && 4 * entry + 3 < size; ++entry) {
        bytes[4 * entry] = static_cast<BYTE>(0x10 * (entry + 1));
        bytes[4 * entry + 1] = 0x20;
        bytes[4 * entry + 2] = 0x30;
        bytes[4 * entry + 3] = 0x77;
    }
    return bytes;
}

// The colour expected for a numbered entry: entry 3 has red 0x40. The fourth byte, 0x77, must not
// show up as alpha, so the colour is opaque.
Color SettingsNumberedPaletteEntry(std::size_t entry)
{
    return OpaqueSettingsColor(static_cast<std::uint8_t>(0x10 * (entry + 1)), 0x20, 0x30);
}

class Win32PlatformSettingsTest : public ::testing::Test {
protected:
    // Runs after the settings member is built, so the provider exists before the reset and has to
    // pick up later changes when it is asked.
    Win32PlatformSettingsTest() { Win32Compat::Testing::ResetState(); }
    ~Win32PlatformSettingsTest() override { Win32Compat::Testing::ResetState(); }

    Win32PlatformSettings settings;
};

struct SettingsAccentColorCase {
    const char* name;
    std::optional<std::vector<BYTE>> value; // none: missing
    // Chosen separately from the bytes, so the same four bytes can be stored under a type that
    // must be refused.
    DWORD type;
    Color expectedAccent;
};

TEST_F(Win32PlatformSettingsTest, AccentComesFromTheDwmValueWithRedLowestOrDefaultsToTheSystemBlue)
{
    const Color systemBlue = OpaqueSettingsColor(0x00, 0x78, 0xD4);
    // Red is the lowest byte: 0x80332211 gives red 0x11, green 0x22 and blue 0x33, and the top
    // byte is ignored. The string and binary rows are also four bytes long, so only their type
    // tells them from a valid value.
    const SettingsAccentColorCase cases[] = {
        { "system blue, top byte set", SettingsDwordBytes(0xFFD47800), REG_DWORD, systemBlue },
        { "system blue, top byte clear", SettingsDwordBytes(0x00D47800), REG_DWORD, systemBlue },
        { "red lowest", SettingsDwordBytes(0x80332211), REG_DWORD, OpaqueSettingsColor(0x11, 0x22, 0x33) },
        { "missing", std::nullopt, REG_DWORD, systemBlue },
        { "stored as binary", SettingsDwordBytes(0x00332211), REG_BINARY, systemBlue },
        { "stored as a string", std::vector<BYTE> { '1', 0, 0, 0 }, REG_SZ, systemBlue },
    };
    for (const SettingsAccentColorCase& c : cases) {
        // Without this the "missing" case would still see the accent of the case before it. It
        // also leaves the theme and palette values absent, hence the Light theme below.
        Win32Compat::Testing::ClearRegistry();
        if (c.value)
            Win32Compat::Testing::SetRegistryValue(SettingsDwmKey, u"AccentColor", c.type, *c.value);

        const PlatformColorValues values = settings.GetColorValues();

        // The whole structure is compared, so the shades must be those derived from the accent,
        // not just the accent itself.
        const PlatformColorValues expected = AccentPalette::FromAccentColor(PlatformThemeKind::Light, c.expectedAccent);
        EXPECT_EQ(values, expected) << c.name;
    }
}

struct SettingsThemeKindCase {
    const char* name;
    bool highContrast;
    std::optional<std::vector<BYTE>> appsUseLightTheme;
    DWORD type;
    PlatformThemeKind expected;
};

TEST_F(Win32PlatformSettingsTest, ThemeKindIsHighContrastFirstThenTheAppsLightThemeDword)
{
    // Only a DWORD of zero selects Dark. A missing value, or a zero stored under another type,
    // counts as Light, and high contrast wins over either setting.
    const SettingsThemeKindCase cases[] = {
        { "apps dark", false, SettingsDwordBytes(0), REG_DWORD, PlatformThemeKind::Dark },
        { "apps light", false, SettingsDwordBytes(1), REG_DWORD, PlatformThemeKind::Light },
        { "missing", false, std::nullopt, REG_DWORD, PlatformThemeKind::Light },
        { "zero stored as a string", false, std::vector<BYTE> { '0', 0, 0, 0 }, REG_SZ, PlatformThemeKind::Light },
        { "zero stored as binary", false, SettingsDwordBytes(0), REG_BINARY, PlatformThemeKind::Light },
        { "high contrast over apps dark", true, SettingsDwordBytes(0), REG_DWORD, PlatformThemeKind::HighContrast },
        { "high contrast over apps light", true, SettingsDwordBytes(1), REG_DWORD, PlatformThemeKind::HighContrast },
    };
    for (const SettingsThemeKindCase& c : cases) {
        Win32Compat::Testing::ClearRegistry();
        // Set in every case, false included, because it is kept apart from the registry values
        // cleared above.
        Win32Compat::Testing::SetHighContrast(c.highContrast);
        if (c.appsUseLightTheme)
            Win32Compat::Testing::SetRegistryValue(SettingsPersonalizeKey, u"AppsUseLightTheme", c.type, *c.appsUseLightTheme);

        EXPECT_EQ(settings.GetColorValues().ThemeKind, c.expected) << c.name;
        EXPECT_EQ(settings.GetAccessibilitySettings().HighContrast, c.highContrast) << c.name;
    }
}

struct SettingsAccentPaletteCase {
    const char* name;
    std::size_t size;
    DWORD type;
    // True if the stored palette is used; false if the colours derived from the accent must
    // remain.
    bool replaces;
};

TEST_F(Win32PlatformSettingsTest, SystemPaletteOfTwentyEightToThirtyTwoBytesReplacesTheAccentAndItsShades)
{
    // Seven entries of four bytes need 28 bytes, so 27 is one short. Up to 32 fit, and the bytes
    // after the seventh entry are ignored. The last row has a fitting size but the wrong type.
    const SettingsAccentPaletteCase cases[] = {
        { "24 bytes: too short", 24, REG_BINARY, false },
        { "27 bytes: too short", 27, REG_BINARY, false },
        { "28 bytes", 28, REG_BINARY, true },
        { "32 bytes", 32, REG_BINARY, true },
        { "33 bytes: does not fit the buffer", 33, REG_BINARY, false },
        { "64 bytes: does not fit the buffer", 64, REG_BINARY, false },
        { "32 bytes of another type", 32, REG_SZ, false },
    };
    // This accent stays in place for all cases, so a refused palette has a known result to fall
    // back to: 11 22 33 and its derived shades. The palette value is simply overwritten on each
    // pass.
    Win32Compat::Testing::SetRegistryDword(SettingsDwmKey, u"AccentColor", 0x00332211);
    const PlatformColorValues derived
        = AccentPalette::FromAccentColor(PlatformThemeKind::Light, OpaqueSettingsColor(0x11, 0x22, 0x33));
    for (const SettingsAccentPaletteCase& c : cases) {
        Win32Compat::Testing::SetRegistryValue(SettingsAccentKey, u"AccentPalette", c.type, SettingsNumberedAccentPalette(c.size));

        const PlatformColorValues values = settings.GetColorValues();

        if (!c.replaces) {
            // A refused palette must leave no trace; not even the entries that were complete may
            // be used.
            EXPECT_EQ(values, derived) << c.name;
            continue;
        }
        EXPECT_EQ(values.ThemeKind, PlatformThemeKind::Light) << c.name;
        // Entries run from the lightest shade to the darkest with the accent in the middle, so
        // entry 0 is AccentLight3 and entry 6 is AccentDark3.
        EXPECT_EQ(values.AccentLight3, SettingsNumberedPaletteEntry(0)) << c.name;
        EXPECT_EQ(values.AccentLight2, SettingsNumberedPaletteEntry(1)) << c.name;
        EXPECT_EQ(values.AccentLight1, SettingsNumberedPaletteEntry(2)) << c.name;
        EXPECT_EQ(values.Accent, SettingsNumberedPaletteEntry(3)) << c.name << ": the fourth entry replaces the accent itself";
        EXPECT_EQ(values.AccentDark1, SettingsNumberedPaletteEntry(4)) << c.name;
        EXPECT_EQ(values.AccentDark2, SettingsNumberedPaletteEntry(5)) << c.name;
        EXPECT_EQ(values.AccentDark3, SettingsNumberedPaletteEntry(6)) << c.name;
    }
}

struct SettingsTextScaleCase {
    std::optional<DWORD> value;
    double expected;
};

TEST_F(Win32PlatformSettingsTest, TextScaleFactorCountsOnlyFromFiftyToFiveHundredPercent)
{
    // The stored number is a percentage: 150 gives 1.5. Values outside 50 to 500 are not clamped
    // but dropped, so 49 and 501 both give 1.0, not 0.5 or 5.0.
    const SettingsTextScaleCase cases[] = {
        { std::nullopt, 1.0 },
        { 49, 1.0 },
        { 50, 0.5 },
        { 150, 1.5 },
        { 500, 5.0 },
        { 501, 1.0 },
        { 0xFFFFFFFF, 1.0 },
    };
    for (const SettingsTextScaleCase& c : cases) {
        // Returns to the missing state first, so a case without a value really tests an absent
        // one.
        Win32Compat::Testing::RemoveRegistryValue(SettingsAccessibilityKey, u"TextScaleFactor");
        if (c.value)
            Win32Compat::Testing::SetRegistryDword(SettingsAccessibilityKey, u"TextScaleFactor", *c.value);

        EXPECT_DOUBLE_EQ(settings.GetAccessibilitySettings().TextScaleFactor, c.expected)
            << (c.value ? std::to_string(*c.value) : "missing");
    }
}

TEST_F(Win32PlatformSettingsTest, AccessibilitySettingsFollowAnimationTransparencyAndHighContrast)
{
    // Read straight after the reset, this shows the starting values: animations and transparency
    // on, high contrast off.
    PlatformAccessibilitySettings settingsRead = settings.GetAccessibilitySettings();
    EXPECT_TRUE(settingsRead.AnimationsEnabled);
    EXPECT_TRUE(settingsRead.TransparencyEnabled) << "missing value";
    EXPECT_FALSE(settingsRead.HighContrast);

    Win32Compat::Testing::SetClientAreaAnimation(false);
    Win32Compat::Testing::SetRegistryDword(SettingsPersonalizeKey, u"EnableTransparency", 0);
    Win32Compat::Testing::SetHighContrast(true);
    settingsRead = settings.GetAccessibilitySettings();
    EXPECT_FALSE(settingsRead.AnimationsEnabled);
    EXPECT_FALSE(settingsRead.TransparencyEnabled);
    EXPECT_TRUE(settingsRead.HighContrast);

    // Replaces the DWORD zero with the text "0". The wrong type counts as missing, so transparency
    // goes back to its default of on.
    Win32Compat::Testing::SetRegistryString(SettingsPersonalizeKey, u"EnableTransparency", u"0");
    EXPECT_TRUE(settings.GetAccessibilitySettings().TransparencyEnabled) << "a string is not the DWORD asked for";
}

TEST_F(Win32PlatformSettingsTest, InputSettingsTakeTheDragRectangleInDipsAndTheDoubleClickTime)
{
    Win32Compat::Testing::SimulatedDisplay display = Win32Compat::Testing::DefaultDisplays().front();
    display.dpiX = 144;
    display.dpiY = 144;
    Win32Compat::Testing::SetDisplays({ display });
    // Windows tells a process that is not DPI-aware that the display has 96 DPI, which would hide
    // the 144 set above and leave the pixel sizes unscaled.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    Win32Compat::Testing::SetSystemMetric(SM_CXDRAG, 6);
    Win32Compat::Testing::SetSystemMetric(SM_CYDRAG, 4);
    Win32Compat::Testing::SetDoubleClickTime(700);

    const Tovalin::PlatformInputSettings input = settings.GetInputSettings(0);

    // At 144 DPI the 6-pixel width is 6 * 96 / 144 = 4 DIPs, while the 4-pixel height would be
    // about 2.67. The expected threshold is thus the one from the width.
    EXPECT_DOUBLE_EQ(input.TapMovementThreshold, 4.0);
    EXPECT_DOUBLE_EQ(input.HoldMovementThreshold, 4.0);
    EXPECT_DOUBLE_EQ(input.PressMovementThreshold, 4.0);
    // The double-click time sets this interval alone; the tap duration and hold delay below stay
    // at 500.
    EXPECT_EQ(input.DoubleTapInterval, 700);
    EXPECT_EQ(input.TapMaxDuration, 500);
    EXPECT_EQ(input.HoldDelay, 500);
    EXPECT_DOUBLE_EQ(input.ManipulationTranslationThreshold, 4.0);
    // Scale and rotation are not distances, so the drag rectangle leaves them at fixed values.
    EXPECT_DOUBLE_EQ(input.ManipulationScaleThreshold, 0.02);
    EXPECT_DOUBLE_EQ(input.ManipulationRotationThreshold, 2.0);
}

TEST_F(Win32PlatformSettingsTest, NoDragRectangleKeepsTheDefaultThresholds)
{
    // Neither zero nor a negative size can serve as a threshold, so all three movement thresholds
    // keep 8.0.
    Win32Compat::Testing::SetSystemMetric(SM_CXDRAG, 0);
    Win32Compat::Testing::SetSystemMetric(SM_CYDRAG, -3);

    const Tovalin::PlatformInputSettings input = settings.GetInputSettings(0);

    EXPECT_DOUBLE_EQ(input.TapMovementThreshold, 8.0);
    EXPECT_DOUBLE_EQ(input.HoldMovementThreshold, 8.0);
    EXPECT_DOUBLE_EQ(input.PressMovementThreshold, 8.0);
}

struct SettingsLocaleCase {
    std::u16string systemName;
    const char* expected;
};

TEST_F(Win32PlatformSettingsTest, LocaleNameIsTheUsersLocaleNormalisedOrEmpty)
{
    std::u16string loneSurrogate = u"en-";
    // Appended as a number because a string literal cannot spell a lone surrogate. A low surrogate
    // with no high one before it is not valid UTF-16.
    loneSurrogate.push_back(static_cast<char16_t>(0xDC00));
    // Usable names get standard casing: language in lower case, script capitalised, region in
    // upper case, so "sr-latn-rs" becomes "sr-Latn-RS". Names that are empty, malformed or not
    // valid text give an empty string.
    const SettingsLocaleCase cases[] = {
        { u"de-CH", "de-CH" },
        { u"en-us", "en-US" },
        { u"sr-latn-rs", "sr-Latn-RS" },
        { u"", "" },
        { u"not a locale!", "" },
        { loneSurrogate, "" },
    };
    for (const SettingsLocaleCase& c : cases) {
        Win32Compat::Testing::SetUserDefaultLocaleName(c.systemName);
        EXPECT_EQ(settings.GetLocaleName(), c.expected) << c.expected;
    }
}

TEST_F(Win32PlatformSettingsTest, RefreshRaisesEachSignalOnlyWhenItsValuesChanged)
{
    // The lists are declared before the subscriptions and so outlive them; the handlers write to
    // them by reference.
    std::vector<PlatformColorValues> colorChanges;
    std::vector<PlatformAccessibilitySettings> accessibilityChanges;
    Tovalin::Subscription colorSubscription
        = settings.ConnectColorValuesChanged([&](const PlatformColorValues& values) { colorChanges.push_back(values); });
    Tovalin::Subscription accessibilitySubscription = settings.ConnectAccessibilitySettingsChanged(
        [&](const PlatformAccessibilitySettings& values) { accessibilityChanges.push_back(values); });

    // No getter has been called yet, so there is nothing cached to match and the first call raises
    // both signals.
    settings.Refresh();
    settings.Refresh();
    EXPECT_EQ(colorChanges.size(), 1u) << "the first refresh raises, the unchanged second does not";
    EXPECT_EQ(accessibilityChanges.size(), 1u);

    Win32Compat::Testing::SetRegistryDword(SettingsDwmKey, u"AccentColor", 0x00332211);
    settings.Refresh();
    ASSERT_EQ(colorChanges.size(), 2u);
    EXPECT_EQ(colorChanges.back().Accent, OpaqueSettingsColor(0x11, 0x22, 0x33));
    EXPECT_EQ(accessibilityChanges.size(), 1u) << "only the colours changed";

    // A stored 125 becomes 1.25. Text scale belongs to the accessibility values alone, so the
    // colour count stays at 2.
    Win32Compat::Testing::SetRegistryDword(SettingsAccessibilityKey, u"TextScaleFactor", 125);
    settings.Refresh();
    EXPECT_EQ(colorChanges.size(), 2u) << "only the accessibility settings changed";
    ASSERT_EQ(accessibilityChanges.size(), 2u);
    EXPECT_DOUBLE_EQ(accessibilityChanges.back().TextScaleFactor, 1.25);

    // High contrast is part of both sets of values, as the theme kind and as an accessibility
    // flag, so a single change raises both signals.
    Win32Compat::Testing::SetHighContrast(true);
    settings.Refresh();
    ASSERT_EQ(colorChanges.size(), 3u);
    EXPECT_EQ(colorChanges.back().ThemeKind, PlatformThemeKind::HighContrast);
    ASSERT_EQ(accessibilityChanges.size(), 3u);
    EXPECT_TRUE(accessibilityChanges.back().HighContrast);
}

TEST_F(Win32PlatformSettingsTest, GetterReadsBeforeRefreshCountAsTheCachedValues)
{
    int colorChanges = 0;
    Tovalin::Subscription subscription = settings.ConnectColorValuesChanged([&](const PlatformColorValues&) { ++colorChanges; });
    // The result is dropped on purpose: the call is made to fill the cache, so that the first
    // Refresh, which raised a signal in the test above, finds no difference.
    settings.GetColorValues();

    settings.Refresh();

    EXPECT_EQ(colorChanges, 0) << "the getter already cached these values";
}

TEST_F(Win32PlatformSettingsTest, KeepsTheBaseModifierRolesTextSettingsAndRefreshRequest)
{
    const Tovalin::PlatformModifierRoles roles = settings.GetModifierRoles();
    EXPECT_EQ(roles.PrimaryCommand, 2);
    EXPECT_EQ(roles.WordNavigation, 2);
    EXPECT_EQ(roles.LineNavigation, 0);
    EXPECT_EQ(roles.VerticalDocumentNavigation, 0);
    EXPECT_EQ(roles.HomeEndDocumentNavigation, 2);

    const Tovalin::PlatformTextSettings text = settings.GetTextSettings();
    EXPECT_EQ(text.CaretBlinkInterval, 500);
    EXPECT_EQ(text.CaretBlinkDelay, 1000);
    // Connecting gives back an empty subscription, so a caller cannot count on being told about
    // text setting changes.
    EXPECT_FALSE(static_cast<bool>(settings.ConnectTextSettingsChanged([] {})));
    // Values are available at once, without a Refresh, and the refresh request below likewise
    // returns an empty handle.
    EXPECT_TRUE(settings.HasValues());
    EXPECT_FALSE(static_cast<bool>(settings.RequestRefresh([] {})));
}

} // namespace
