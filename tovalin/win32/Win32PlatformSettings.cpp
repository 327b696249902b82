/*
 * Reads the user's colours, input thresholds, accessibility choices and locale from the registry
 * and from system calls. The free functions do most of the reading and turn a missing or malformed
 * value into a default or an empty optional. The class stores the last colour values and
 * accessibility settings it returned, and Refresh compares a new read with them to decide which
 * signals to raise. Input settings and the locale are neither stored nor signalled.
 */
#include "tovalin/win32/Win32PlatformSettings.h"

#include "tovalin/platform/Utf8ToWide.h"
#include "tovalin/win32/Win32DpiFunctions.h"
#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/runtime/CultureNames.h"
#include "tovalin/styling/AccentPalette.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace Tovalin::Platform::Win32 {

namespace {

constexpr const WCHAR* SettingsDwmKeyPath = u"Software\\Microsoft\\Windows\\DWM";
constexpr const WCHAR* SettingsPersonalizeKeyPath = u"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const WCHAR* SettingsAccentKeyPath = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Accent";
constexpr const WCHAR* SettingsAccessibilityKeyPath = u"Software\\Microsoft\\Accessibility";

// Opaque blue, used when the DWM accent colour cannot be read.
constexpr Color SettingsDefaultAccentColor = Color::FromArgb(255, 0x00, 0x78, 0xD4);

// The palette holds seven 4-byte entries; a value longer than the buffer is
// refused by the registry and so ignored.
constexpr DWORD AccentPaletteBufferSize = 32;
// Seven entries of four bytes make 7 * 4 = 28. With fewer bytes the last entry, which is read from
// bytes 24 to 26, could come from the zeros the buffer starts with.
constexpr DWORD AccentPaletteMinimumSize = 28;

// An empty result stands for a missing value or one of another type, so callers can tell it from a
// stored 0 and keep their own default.
std::optional<DWORD> ReadSettingsDword(const WCHAR* keyPath, const WCHAR* valueName)
{
    DWORD type = REG_NONE;
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, keyPath, valueName, RRF_RT_REG_DWORD, &type, &value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    // The flag already restricts the type; this also insists that all four bytes were written.
    if (type != REG_DWORD || size != sizeof(value))
        return std::nullopt;
    return value;
}

std::optional<std::array<BYTE, AccentPaletteBufferSize>> ReadSystemAccentPalette()
{
    std::array<BYTE, AccentPaletteBufferSize> palette {};
    DWORD type = REG_NONE;
    DWORD size = AccentPaletteBufferSize;
    if (RegGetValueW(HKEY_CURRENT_USER, SettingsAccentKeyPath, u"AccentPalette", RRF_RT_REG_BINARY, &type, palette.data(), &size)
        != ERROR_SUCCESS)
        return std::nullopt;
    // size went in as the buffer's capacity and now holds the bytes written: 28 to 32 are
    // accepted, while 20 would drop the whole palette.
    if (type != REG_BINARY || size < AccentPaletteMinimumSize || size > AccentPaletteBufferSize)
        return std::nullopt;
    return palette;
}

bool IsSystemHighContrastOn()
{
    HIGHCONTRASTW highContrast {};
    // The call fails unless the structure states its own size first. A failure counts as high
    // contrast being off.
    highContrast.cbSize = sizeof(HIGHCONTRASTW);
    if (!SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(HIGHCONTRASTW), &highContrast, 0))
        return false;
    return (highContrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

Color ReadDwmAccentColor()
{
    // For example, a stored 0xFFD47800 gives red 0x00, green 0x78 and blue 0xD4, the same colour
    // as the default.
    const std::optional<DWORD> value = ReadSettingsDword(SettingsDwmKeyPath, u"AccentColor");
    if (!value)
        return SettingsDefaultAccentColor;
    // Red is the lowest byte; the top byte is not an alpha the accent honours.
    return Color::FromArgb(255, static_cast<std::uint8_t>(*value), static_cast<std::uint8_t>(*value >> 8),
        static_cast<std::uint8_t>(*value >> 16));
}

PlatformThemeKind ReadSystemThemeKind()
{
    // High contrast is tested first because it overrides the light or dark choice.
    if (IsSystemHighContrastOn())
        return PlatformThemeKind::HighContrast;
    const std::optional<DWORD> appsUseLightTheme = ReadSettingsDword(SettingsPersonalizeKeyPath, u"AppsUseLightTheme");
    // An empty optional does not equal 0, so a missing value means light and only a stored 0 means
    // dark.
    return appsUseLightTheme == DWORD { 0 } ? PlatformThemeKind::Dark : PlatformThemeKind::Light;
}

void ApplySystemPalette(PlatformColorValues& values, const std::array<BYTE, AccentPaletteBufferSize>& palette)
{
    // Entry i starts at byte 4 * i and holds red, green and blue; its fourth byte is skipped and
    // alpha is set to 255. Entry 3, the accent itself, is read from bytes 12, 13 and 14, with the
    // lighter shades before it and the darker ones after.
    const auto entry = [&](std::size_t index) {
        return Color::FromArgb(255, palette[4 * index], palette[4 * index + 1], palette[4 * index + 2]);
    };
    values.AccentLight3 = entry(0);
    values.AccentLight2 = entry(1);
    values.AccentLight1 = entry(2);
    values.Accent = entry(3);
    values.AccentDark1 = entry(4);
    values.AccentDark2 = entry(5);
    values.AccentDark3 = entry(6);
}

PlatformColorValues ReadSystemColorValues()
{
    const Color accent = ReadDwmAccentColor();
    const PlatformThemeKind themeKind = ReadSystemThemeKind();
    // The order matters: shades derived from the accent fill the values first, then the system's
    // own palette, if readable, replaces the seven accent fields and leaves the rest alone.
    PlatformColorValues values = AccentPalette::FromAccentColor(themeKind, accent);
    if (const auto palette = ReadSystemAccentPalette())
        ApplySystemPalette(values, *palette);
    return values;
}

PlatformAccessibilitySettings ReadSystemAccessibilitySettings()
{
    // Starts from the structure's own defaults; apart from high contrast, a setting that cannot be
    // read keeps its default.
    PlatformAccessibilitySettings settings;
    BOOL animations = TRUE;
    if (SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animations, 0))
        settings.AnimationsEnabled = animations != FALSE;
    settings.HighContrast = IsSystemHighContrastOn();
    const std::optional<DWORD> textScale = ReadSettingsDword(SettingsAccessibilityKeyPath, u"TextScaleFactor");
    // The value is a percentage, so 150 becomes 1.5. The limits 50 and 500 are accepted; 49 or 501
    // is ignored and the default stays.
    if (textScale && *textScale >= 50 && *textScale <= 500)
        settings.TextScaleFactor = static_cast<double>(*textScale) / 100.0;
    if (const std::optional<DWORD> transparency = ReadSettingsDword(SettingsPersonalizeKeyPath, u"EnableTransparency"))
        settings.TransparencyEnabled = *transparency != 0;
    return settings;
}

bool AccessibilitySettingsDiffer(const PlatformAccessibilitySettings& a, const PlatformAccessibilitySettings& b)
{
    // A NaN text scale compares unequal, so it always counts as a change.
    return a.AnimationsEnabled != b.AnimationsEnabled || a.TextScaleFactor != b.TextScaleFactor
        || a.HighContrast != b.HighContrast || a.TransparencyEnabled != b.TransparencyEnabled;
}

} // namespace

Win32PlatformSettings::~Win32PlatformSettings()
{
    // Lets go of the handlers, and of what they captured, while the other members still exist.
    m_colorValuesChanged.DisconnectAll();
    m_accessibilitySettingsChanged.DisconnectAll();
}

PlatformColorValues Win32PlatformSettings::GetColorValues()
{
    // The stored copy is the baseline for the next Refresh, so each call here moves it.
    m_colorValues = ReadSystemColorValues();
    m_hasColorValues = true;
    return m_colorValues;
}

Subscription Win32PlatformSettings::ConnectColorValuesChanged(std::function<void(const PlatformColorValues&)> callback)
{
    return m_colorValuesChanged.Connect(std::move(callback));
}

PlatformInputSettings Win32PlatformSettings::GetInputSettings(std::int32_t)
{
    PlatformInputSettings settings;
    // Zero means the time could not be had, and the default interval stays.
    if (const UINT doubleClickTime = GetDoubleClickTime(); doubleClickTime != 0)
        settings.DoubleTapInterval = doubleClickTime;
    // Each threshold is a single distance, so the larger of the two axes is used. The metrics are
    // pixels at the system DPI: 6 pixels at 144 DPI become 6 * 96 / 144 = 4 DIPs. A DPI of 0
    // leaves the pixels unscaled, and a distance of 0 leaves the default thresholds.
    const int dragPixels = std::max(GetSystemMetrics(SM_CXDRAG), GetSystemMetrics(SM_CYDRAG));
    const UINT systemDpi = GetSystemDpi();
    const double pixelsToDips = systemDpi != 0 ? 96.0 / static_cast<double>(systemDpi) : 1.0;
    const double dragDistance = static_cast<double>(dragPixels) * pixelsToDips;
    if (dragDistance > 0.0) {
        settings.TapMovementThreshold = dragDistance;
        settings.HoldMovementThreshold = dragDistance;
        settings.PressMovementThreshold = dragDistance;
    }
    return settings;
}

PlatformAccessibilitySettings Win32PlatformSettings::GetAccessibilitySettings()
{
    m_accessibilitySettings = ReadSystemAccessibilitySettings();
    m_hasAccessibilitySettings = true;
    return m_accessibilitySettings;
}

Subscription Win32PlatformSettings::ConnectAccessibilitySettingsChanged(
    std::function<void(const PlatformAccessibilitySettings&)> callback)
{
    return m_accessibilitySettingsChanged.Connect(std::move(callback));
}

std::string Win32PlatformSettings::GetLocaleName()
{
    std::array<WCHAR, LOCALE_NAME_MAX_LENGTH> buffer {};
    // The count includes the terminator: "en-US" gives 6, and the search below ends at index 5. A
    // failed call gives 0 and so an empty name.
    const int written = GetUserDefaultLocaleName(buffer.data(), static_cast<int>(buffer.size()));
    if (written <= 0)
        return {};
    // Up to the terminator, and never past the buffer whatever the count says.
    const auto limit = buffer.begin() + std::min<std::size_t>(static_cast<std::size_t>(written), buffer.size());
    const auto end = std::find(buffer.begin(), limit, u'\0');
    const std::string name = WideToUtf8(std::u16string_view(buffer.data(), static_cast<std::size_t>(end - buffer.begin())));
    if (name.empty())
        return {};
    // A name that cannot be normalised also comes back empty, so callers have one case for an
    // unknown locale.
    return NormalizeCultureName(name).value_or(std::string {});
}

void Win32PlatformSettings::Refresh()
{
    // Flag and values are copied first because GetColorValues overwrites both. The signal carries
    // the local result, so a handler that calls the getter again does not alter what later
    // handlers receive.
    const bool hadColorValues = m_hasColorValues;
    const PlatformColorValues previousColorValues = m_colorValues;
    const PlatformColorValues colorValues = GetColorValues();
    if (!hadColorValues || colorValues != previousColorValues)
        m_colorValuesChanged.Emit(colorValues);

    // A colour handler that throws leaves before this point, so the accessibility baseline stays
    // as it was and the next call still finds the difference.
    const bool hadAccessibilitySettings = m_hasAccessibilitySettings;
    const PlatformAccessibilitySettings previousAccessibilitySettings = m_accessibilitySettings;
    const PlatformAccessibilitySettings accessibilitySettings = GetAccessibilitySettings();
    if (!hadAccessibilitySettings || AccessibilitySettingsDiffer(accessibilitySettings, previousAccessibilitySettings))
        m_accessibilitySettingsChanged.Emit(accessibilitySettings);
}

} // namespace Tovalin::Platform::Win32
