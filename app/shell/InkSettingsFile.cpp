/*
 * Reads the application's settings from a key-value store and writes them back, using the same
 * tables and key names in both directions. InkSettings::Read starts from default values and
 * replaces a field only when its stored text is usable, then repairs combinations such as repeated
 * shortcuts. InkSettings::Write normalizes what it stores and finishes with a single Save. Text
 * with line breaks is kept out in both directions. A new setting needs matching code in both
 * methods, and a new free text also belongs in DropUnstorableSettingText.
 */
#include "app/session/InkSettings.h"

#include "app/session/HotKeyActions.h"
#include "app/session/HotKeyScope.h"
#include "app/shell/InkSettingReaders.h"

#include "tovalin/runtime/ApplicationSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace Scrivlet {

using Tovalin::ApplicationSettings;
using Tovalin::Color;
using Tovalin::KeyGesture;

namespace {

// The position in this table is the index into hiddenToolbarItems, so reordering it would attach
// stored choices to other items. The keys say "show" while the array says "hidden"; Read and Write
// both invert the value.
constexpr const char* SettingsFileToolbarItemKeys[InkToolbarItemCount] = {
    "toolbarShowSelect", "toolbarShowPen", "toolbarShowHighlighter", "toolbarShowLine", "toolbarShowArrow",
    "toolbarShowRectangle", "toolbarShowEllipse", "toolbarShowText", "toolbarShowEraser", "toolbarShowMosaic",
    "toolbarShowFade", "toolbarShowBoard", "toolbarShowUndo", "toolbarShowRedo", "toolbarShowClear",
};

// No longer read here; Write removes them so that they disappear from existing files.
constexpr const char* SettingsFileRetiredKeys[] = { "rememberLastStyle", "lastStrokeColor", "lastStrokeThickness" };

// The tool-style fields that share the colour and size encodings, in the file's key names.
struct SettingsFileColorField {
    const char* key;
    Color InkToolStyles::*field;
};

struct SettingsFileSizeField {
    const char* key;
    double InkToolStyles::*field;
    InkTool tool; // whose size control bounds the value
};

// Read and Write both loop over this table, so one line here covers both directions for a colour.
constexpr SettingsFileColorField SettingsFileStyleColors[] = {
    { "penColor", &InkToolStyles::penColor },
    { "highlighterColor", &InkToolStyles::highlighterColor },
    { "lineColor", &InkToolStyles::lineColor },
    { "arrowColor", &InkToolStyles::arrowColor },
    { "rectangleColor", &InkToolStyles::rectangleColor },
    { "ellipseColor", &InkToolStyles::ellipseColor },
    { "textColor", &InkToolStyles::textColor },
};

// The tool in each line selects the range a read value is clamped to, so a wrong one would
// silently change stored sizes. The eraser is listed for its key and field but is bounded
// separately.
constexpr SettingsFileSizeField SettingsFileStyleSizes[] = {
    { "penThickness", &InkToolStyles::penThickness, InkTool::Pen },
    { "highlighterThickness", &InkToolStyles::highlighterThickness, InkTool::Highlighter },
    { "lineThickness", &InkToolStyles::lineThickness, InkTool::Line },
    { "arrowThickness", &InkToolStyles::arrowThickness, InkTool::Arrow },
    { "rectangleThickness", &InkToolStyles::rectangleThickness, InkTool::Rectangle },
    { "ellipseThickness", &InkToolStyles::ellipseThickness, InkTool::Ellipse },
    { "textFontSize", &InkToolStyles::textFontSize, InkTool::Text },
    { "mosaicWidth", &InkToolStyles::mosaicWidth, InkTool::Mosaic },
    { "eraserDiameter", &InkToolStyles::eraserDiameter, InkTool::Eraser },
};

struct SettingsFileStringField {
    const char* key;
    std::string InkSettings::*field;
};

// These are plain texts to the store; nothing here checks that they parse as versions.
// DropUnstorableSettingText lists the same fields by hand and has to be kept in step.
constexpr SettingsFileStringField SettingsFileVersionFields[] = {
    { "skippedUpdateVersion", &InkSettings::skippedUpdateVersion },
    { "availableUpdateVersion", &InkSettings::availableUpdateVersion },
    { "announcedUpdateVersion", &InkSettings::announcedUpdateVersion },
    { "notifiedUpdateVersion", &InkSettings::notifiedUpdateVersion },
    { "highestUpdateVersionSeen", &InkSettings::highestUpdateVersionSeen },
};

// ---- reading ----

// Free text that the file could not hold again reads as missing.
std::string SettingsFileText(const ApplicationSettings& store, const char* key)
{
    std::string text = store.TryGetString(key).value_or(std::string {});
    return IsStorableSettingText(text) ? text : std::string {};
}

void ReadSettingsFileBool(const ApplicationSettings& store, const char* key, bool& field)
{
    // A missing or unreadable value leaves the field as it is, so the caller's default stands.
    if (const std::optional<bool> value = store.TryGetBool(key))
        field = *value;
}

// A whole decimal of at least 1 replaces the size; anything else keeps it.
void ReadSettingsFileSize(const ApplicationSettings& store, const char* key, double& field)
{
    const std::optional<std::int32_t> value = store.TryGetInt(key);
    if (value && *value >= 1)
        field = *value;
}

// Goes through text because TryGetInt holds only 32 bits. Missing, malformed, zero and negative
// values all become 0, which the update schedule treats as no known time: "-5" gives 0,
// "1700000000" gives itself.
std::int64_t ReadSettingsFileTime(const ApplicationSettings& store, const char* key)
{
    const std::optional<std::string> text = store.TryGetString(key);
    const std::optional<std::int64_t> value = text ? ParseSettingInteger(*text) : std::nullopt;
    return value && *value > 0 ? *value : 0;
}

// Sets `field` to the value of the word that the stored text equals; other texts keep it.
template <typename Enum, std::size_t N>
void ReadSettingsFileWord(const ApplicationSettings& store, const char* key,
    const std::pair<const char*, Enum> (&words)[N], Enum& field)
{
    const std::optional<std::string> text = store.TryGetString(key);
    if (!text)
        return;
    // The comparison is exact, including case: "Dark" does not match "dark" and leaves the field
    // unchanged.
    for (const auto& [word, value] : words) {
        if (*text == word) {
            field = value;
            return;
        }
    }
}

// Missing keeps the default, empty clears it, text the parser refuses keeps the default.
void ReadSettingsFileGesture(const ApplicationSettings& store, const std::string& key, KeyGesture& field)
{
    const std::optional<std::string> text = store.TryGetString(key);
    if (!text)
        return;
    if (text->empty()) {
        field = KeyGesture();
        return;
    }
    // Parsed into a local, so that a refused text cannot leave the field half changed.
    KeyGesture parsed;
    if (KeyGesture::TryParse(*text, parsed))
        field = parsed;
}

// The earlier command keeps a shortcut that a later one repeats; the two
// scopes of one command are never compared with each other.
void ClearRepeatedGestures(InkSettings& settings)
{
    // Looks at both scopes of each command before this one, so a global shortcut also blocks an
    // annotation shortcut of a later command. For command 0 the loop does not run, and its
    // shortcuts stay.
    const auto repeatsEarlier = [&settings](std::size_t command, const KeyGesture& gesture) {
        for (std::size_t earlier = 0; earlier < command; ++earlier) {
            if (KeyGesturesConflict(gesture, settings.globalHotKeys[earlier])
                || KeyGesturesConflict(gesture, settings.annotationHotKeys[earlier]))
                return true;
        }
        return false;
    };
    // Goes upward and clears in place, so later commands are compared with what the earlier ones
    // have left. If command 1 loses a shortcut to command 0, command 2 is compared with the
    // emptied entry, not with the one removed.
    for (std::size_t command = 0; command < InkCommandCount; ++command) {
        if (repeatsEarlier(command, settings.globalHotKeys[command]))
            settings.globalHotKeys[command] = KeyGesture();
        if (repeatsEarlier(command, settings.annotationHotKeys[command]))
            settings.annotationHotKeys[command] = KeyGesture();
    }
}

void ReadSettingsFileHotKeys(const ApplicationSettings& store, InkSettings& settings)
{
    for (std::size_t command = 0; command < InkCommandCount; ++command) {
        // The key names come from the action's name, with a suffix for the global scope and a
        // prefix for the annotation scope. Write builds them the same way; renaming an action
        // would orphan its stored shortcuts.
        const std::string name(HotKeyActions()[command].name);
        KeyGesture& global = settings.globalHotKeys[command];
        KeyGesture& annotation = settings.annotationHotKeys[command];
        ReadSettingsFileGesture(store, name + "HotKey", global);
        ReadSettingsFileGesture(store, "annotation." + name, annotation);
        // A shortcut not allowed in its scope is emptied, not put back to the default. The test
        // covers defaults as well, since a missing key leaves them in place.
        if (!IsAllowedHotKeyGesture(global, HotKeyScope::Global))
            global = KeyGesture();
        if (!IsAllowedHotKeyGesture(annotation, HotKeyScope::Annotation))
            annotation = KeyGesture();
    }
    // Has to wait until all commands are read. A stored shortcut of an early command may equal the
    // default of a later one whose key is missing; the later command then loses it.
    ClearRepeatedGestures(settings);
}

constexpr std::pair<const char*, InkThemeMode> SettingsFileThemeWords[] = {
    { "light", InkThemeMode::Light }, { "dark", InkThemeMode::Dark },
};
// Only "vertical" is listed: "horizontal", which Write also stores, matches nothing and so keeps
// the default.
constexpr std::pair<const char*, InkToolbarOrientation> SettingsFileOrientationWords[] = {
    { "vertical", InkToolbarOrientation::Vertical },
};
constexpr std::pair<const char*, InkArrowHeadStyle> SettingsFileArrowStyleWords[] = {
    { "open", InkArrowHeadStyle::Open }, { "filled", InkArrowHeadStyle::Filled },
};
constexpr std::pair<const char*, InkArrowHeadPlacement> SettingsFileArrowPlacementWords[] = {
    { "end", InkArrowHeadPlacement::End }, { "start", InkArrowHeadPlacement::Start },
    { "both", InkArrowHeadPlacement::Both },
};
constexpr std::pair<const char*, InkShapeMode> SettingsFileShapeModeWords[] = {
    { "outline", InkShapeMode::Outline }, { "fill", InkShapeMode::Fill },
};
// The field is a plain byte rather than the enum, hence the casts here and in the comparison when
// writing.
constexpr std::pair<const char*, std::uint8_t> SettingsFileBoardWords[] = {
    { "white", static_cast<std::uint8_t>(InkBoardMode::Whiteboard) },
    { "black", static_cast<std::uint8_t>(InkBoardMode::Blackboard) },
};

void ReadSettingsFileToolStyles(const ApplicationSettings& store, InkToolStyles& styles)
{
    // The current value is passed as the fallback, so an invalid colour keeps the default already
    // in the struct.
    for (const SettingsFileColorField& color : SettingsFileStyleColors)
        styles.*color.field = ReadSettingColor(store, color.key, styles.*color.field);
    // A size beyond what the tool's control offers costs every stroke or
    // note dearly; the eraser keeps its own rule of a reset to its default.
    for (const SettingsFileSizeField& size : SettingsFileStyleSizes) {
        ReadSettingsFileSize(store, size.key, styles.*size.field);
        if (size.tool != InkTool::Eraser) {
            const auto [smallest, largest] = InkToolStyles::SizeRange(size.tool);
            // The clamp also applies when the key was missing. If a tool's range ended at 50, a
            // stored 500 would become 50, whereas a stored 0 is refused by the read above and
            // leaves the default to be clamped.
            styles.*size.field = std::clamp(styles.*size.field, smallest, largest);
        }
    }
    // Needs the value read in the loop above, so it has to come after it.
    styles.eraserDiameter = styles.UsableEraserDiameter();
    ReadSettingsFileWord(store, "arrowHeadStyle", SettingsFileArrowStyleWords, styles.arrowHeadStyle);
    ReadSettingsFileWord(store, "arrowHeadPlacement", SettingsFileArrowPlacementWords, styles.arrowHeadPlacement);
    ReadSettingsFileWord(store, "rectangleMode", SettingsFileShapeModeWords, styles.rectangleMode);
    ReadSettingsFileWord(store, "ellipseMode", SettingsFileShapeModeWords, styles.ellipseMode);
    // Unlike the fields around it, a missing or unusable font name becomes empty instead of
    // keeping the default.
    styles.textFontFamily = SettingsFileText(store, "textFontFamily");
    ReadSettingsFileBool(store, "textBold", styles.textBold);
    ReadSettingsFileBool(store, "textItalic", styles.textItalic);
    ReadSettingsFileWord(store, "boardStyle", SettingsFileBoardWords, styles.boardStyle);
}

void ReadSettingsFilePointer(const ApplicationSettings& store, PointerHighlightSettings& pointer)
{
    ReadSettingsFileBool(store, "pointerHighlight", pointer.highlight);
    ReadSettingsFileBool(store, "pointerClicks", pointer.clicks);
    ReadSettingsFileSize(store, "pointerDiameter", pointer.diameter);
    pointer.highlightColor = ReadSettingColor(store, "pointerHighlightColor", pointer.highlightColor);
    pointer.primaryColor = ReadSettingColor(store, "pointerPrimaryColor", pointer.primaryColor);
    pointer.secondaryColor = ReadSettingColor(store, "pointerSecondaryColor", pointer.secondaryColor);
    // Runs after all pointer fields are filled, so it works on stored values and defaults
    // together.
    pointer.Normalize();
}

// ---- writing ----

// Sizes and coordinates are stored as whole numbers: truncated toward zero
// and held within 32 bits; a NaN stores the field's default.
std::int32_t SettingsFileWholeNumber(double value, double fallback)
{
    // NaN is dealt with first: it compares false with both limits and would reach the cast, where
    // its conversion is undefined.
    if (std::isnan(value))
        value = fallback;
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    // Converting a double outside the integer's range is undefined too, so the limits are returned
    // directly: 1e12 gives 2147483647. Inside the range the cast drops the fraction, so 7.9 gives
    // 7 and -7.9 gives -7.
    if (value <= lowest)
        return std::numeric_limits<std::int32_t>::min();
    if (value >= highest)
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

std::string SettingsFileColorText(Color color)
{
    // Room for eight digits and the terminating zero. Alpha comes first: a=FF, r=12, g=34, b=AB
    // gives "FF1234AB", the order ReadSettingColor expects.
    char text[9];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X", color.a, color.r, color.g, color.b);
    return text;
}

// A text the file cannot hold leaves the key's stored value alone rather than
// failing the whole save.
void WriteSettingsFileText(ApplicationSettings& store, const char* key, const std::string& text)
{
    if (IsStorableSettingText(text))
        store.SetString(key, text);
}

// "system" is missing from SettingsFileThemeWords, so reading it back keeps the default theme.
// Values outside the two named cases are written as "system" too.
const char* ThemeWord(InkThemeMode theme)
{
    switch (theme) {
    case InkThemeMode::Light:
        return "light";
    case InkThemeMode::Dark:
        return "dark";
    default:
        return "system";
    }
}

const char* ArrowPlacementWord(InkArrowHeadPlacement placement)
{
    switch (placement) {
    case InkArrowHeadPlacement::Start:
        return "start";
    case InkArrowHeadPlacement::Both:
        return "both";
    default:
        return "end";
    }
}

const char* ShapeModeWord(InkShapeMode mode)
{
    return mode == InkShapeMode::Fill ? "fill" : "outline";
}

void WriteSettingsFilePointer(const PointerHighlightSettings& value, ApplicationSettings& store)
{
    // Works on a copy, because the caller's settings are const and Normalize changes its object.
    PointerHighlightSettings pointer = value;
    pointer.Normalize();
    store.SetBool("pointerHighlight", pointer.highlight);
    store.SetBool("pointerClicks", pointer.clicks);
    // The 40 is stored only if the diameter is still NaN after Normalize.
    store.SetInt("pointerDiameter", SettingsFileWholeNumber(pointer.diameter, 40));
    store.SetString("pointerHighlightColor", SettingsFileColorText(pointer.highlightColor));
    store.SetString("pointerPrimaryColor", SettingsFileColorText(pointer.primaryColor));
    store.SetString("pointerSecondaryColor", SettingsFileColorText(pointer.secondaryColor));
}

void WriteSettingsFileToolStyles(const InkToolStyles& styles, ApplicationSettings& store)
{
    // Supplies the replacement for a size that is NaN; built once, on the first call.
    static const InkToolStyles defaults;
    for (const SettingsFileColorField& color : SettingsFileStyleColors)
        store.SetString(color.key, SettingsFileColorText(styles.*color.field));
    for (const SettingsFileSizeField& size : SettingsFileStyleSizes)
        store.SetInt(size.key, SettingsFileWholeNumber(styles.*size.field, defaults.*size.field));
    // Overwrites the eraser value the loop has just stored with the one Read would settle on, so
    // the order of the two matters.
    store.SetInt("eraserDiameter", SettingsFileWholeNumber(styles.UsableEraserDiameter(), defaults.eraserDiameter));
    store.SetString("arrowHeadStyle", styles.arrowHeadStyle == InkArrowHeadStyle::Filled ? "filled" : "open");
    store.SetString("arrowHeadPlacement", ArrowPlacementWord(styles.arrowHeadPlacement));
    store.SetString("rectangleMode", ShapeModeWord(styles.rectangleMode));
    store.SetString("ellipseMode", ShapeModeWord(styles.ellipseMode));
    WriteSettingsFileText(store, "textFontFamily", styles.textFontFamily);
    store.SetBool("textBold", styles.textBold);
    store.SetBool("textItalic", styles.textItalic);
    // Any style other than the blackboard is written as "white", so an unexpected byte does not
    // reach the file.
    const bool black = styles.boardStyle == static_cast<std::uint8_t>(InkBoardMode::Blackboard);
    store.SetString("boardStyle", black ? "black" : "white");
}

void WriteSettingsFileToolbarPosition(const InkSettings& settings, ApplicationSettings& store)
{
    // The four position keys are stored together or not at all. Coordinates without a display id
    // would be of no use, since Read ignores the flag when the id is empty.
    const bool remembered = settings.rememberToolbarPosition && settings.hasToolbarPosition
        && !settings.toolbarDisplayId.empty() && IsStorableSettingText(settings.toolbarDisplayId);
    if (!remembered) {
        // Removing the keys, rather than just clearing the flag, also takes an old display id and
        // coordinates out of the store.
        for (const char* key : { "hasToolbarPosition", "toolbarDisplayId", "toolbarX", "toolbarY" })
            store.Remove(key);
        return;
    }
    store.SetBool("hasToolbarPosition", true);
    store.SetString("toolbarDisplayId", settings.toolbarDisplayId);
    store.SetInt("toolbarX", SettingsFileWholeNumber(settings.toolbarX, 0));
    store.SetInt("toolbarY", SettingsFileWholeNumber(settings.toolbarY, 0));
}

} // namespace

// The rule for all free texts here: a carriage return or line feed makes a text unstorable. Empty
// text passes, so clearing a setting can be saved.
bool IsStorableSettingText(std::string_view text) noexcept
{
    return text.find_first_of("\r\n") == std::string_view::npos;
}

// Clears unstorable texts in memory, so that the running settings agree with what a later Read
// would return. Write by itself would skip such a text and leave the older stored value in place.
void DropUnstorableSettingText(InkSettings& settings)
{
    for (std::string* text : { &settings.locale, &settings.toolStyles.textFontFamily, &settings.toolbarDisplayId,
             &settings.highestUpdateVersionSeen, &settings.skippedUpdateVersion, &settings.announcedUpdateVersion,
             &settings.notifiedUpdateVersion, &settings.availableUpdateVersion }) {
        if (!IsStorableSettingText(*text))
            text->clear();
    }
    // A position needs its display, so the flag falls with the id, whether the id was cleared
    // above or was empty already.
    if (settings.toolbarDisplayId.empty())
        settings.hasToolbarPosition = false;
}

InkSettings InkSettings::Read(ApplicationSettings& store, bool* loaded)
{
    InkSettings settings;
    // A failed load does not stop the reading; missing keys keep their defaults, and the caller
    // learns of the failure through loaded, which may be null.
    const bool wasLoaded = store.Load();
    if (loaded)
        *loaded = wasLoaded;

    ReadSettingsFileBool(store, "startWithSystem", settings.startWithSystem);
    settings.locale = SettingsFileText(store, "locale");
    ReadSettingsFileWord(store, "theme", SettingsFileThemeWords, settings.theme);
    const std::optional<std::string> accent = store.TryGetString("accentColor");
    const Color transparent = Color::FromArgb(0, 0, 0, 0);
    const Color accentColor = accent ? ParseColorText(*accent, transparent) : transparent;
    // Only a fully opaque colour is accepted. Missing or malformed text turns into the transparent
    // fallback with alpha 0 and so leaves accentColor unset; "80FF0000" is refused as well,
    // because its alpha is 80.
    if (accentColor.a == 0xFF)
        settings.accentColor = accentColor;
    ReadSettingsFileWord(store, "toolbarOrientation", SettingsFileOrientationWords, settings.toolbarOrientation);
    ReadSettingsFileBool(store, "showToolbarOnStart", settings.showToolbarOnStart);
    ReadSettingsFileBool(store, "notifyOnLaunch", settings.notifyOnLaunch);
    ReadSettingsFileBool(store, "confirmClear", settings.confirmClear);
    ReadSettingsFileBool(store, "rememberToolbarPosition", settings.rememberToolbarPosition);
    for (std::size_t item = 0; item < InkToolbarItemCount; ++item) {
        // Starts as true for each item, so an item whose key is missing is shown.
        bool shown = true;
        ReadSettingsFileBool(store, SettingsFileToolbarItemKeys[item], shown);
        settings.hiddenToolbarItems[item] = !shown;
    }
    ReadSettingsFilePointer(store, settings.pointer);
    ReadSettingsFileToolStyles(store, settings.toolStyles);

    settings.toolbarDisplayId = SettingsFileText(store, "toolbarDisplayId");
    settings.toolbarX = store.TryGetInt("toolbarX").value_or(0);
    settings.toolbarY = store.TryGetInt("toolbarY").value_or(0);
    // The flag is read only with a usable display id; a file that holds the flag alone does not
    // yield a position.
    if (!settings.toolbarDisplayId.empty())
        ReadSettingsFileBool(store, "hasToolbarPosition", settings.hasToolbarPosition);

    ReadSettingsFileBool(store, "autoCheckUpdates", settings.autoCheckUpdates);
    settings.lastUpdateCheck = ReadSettingsFileTime(store, "lastUpdateCheck");
    settings.lastUpdateAttempt = ReadSettingsFileTime(store, "lastUpdateAttempt");
    for (const SettingsFileStringField& version : SettingsFileVersionFields)
        settings.*version.field = SettingsFileText(store, version.key);

    ReadSettingsFileHotKeys(store, settings);
    return settings;
}

// Changes the store key by key and then saves it; the result is that of Save. The keys are already
// changed in the store when saving fails.
bool InkSettings::Write(const InkSettings& settings, ApplicationSettings& store)
{
    WriteSettingsFilePointer(settings.pointer, store);

    store.SetBool("startWithSystem", settings.startWithSystem);
    WriteSettingsFileText(store, "locale", settings.locale);
    store.SetString("theme", ThemeWord(settings.theme));
    if (settings.accentColor) {
        Color accent = *settings.accentColor;
        // Alpha is forced to opaque because Read refuses anything else; otherwise a translucent
        // accent would be lost at the next start.
        accent.a = 0xFF;
        store.SetString("accentColor", SettingsFileColorText(accent));
    } else {
        // Having no accent is expressed by a missing key, so an earlier one has to be removed.
        store.Remove("accentColor");
    }
    const bool vertical = settings.toolbarOrientation == InkToolbarOrientation::Vertical;
    store.SetString("toolbarOrientation", vertical ? "vertical" : "horizontal");
    store.SetBool("showToolbarOnStart", settings.showToolbarOnStart);
    store.SetBool("notifyOnLaunch", settings.notifyOnLaunch);
    store.SetBool("confirmClear", settings.confirmClear);
    store.SetBool("rememberToolbarPosition", settings.rememberToolbarPosition);

    for (std::size_t item = 0; item < InkToolbarItemCount; ++item)
        store.SetBool(SettingsFileToolbarItemKeys[item], !settings.hiddenToolbarItems[item]);
    for (const char* key : SettingsFileRetiredKeys)
        store.Remove(key);

    WriteSettingsFileToolStyles(settings.toolStyles, store);
    WriteSettingsFileToolbarPosition(settings, store);

    for (std::size_t command = 0; command < InkCommandCount; ++command) {
        const std::string name(HotKeyActions()[command].name);
        // Shortcuts are written even when empty: a missing key would bring the default back at the
        // next Read, while empty text keeps the shortcut cleared.
        store.SetString(name + "HotKey", settings.globalHotKeys[command].ToString());
        store.SetString("annotation." + name, settings.annotationHotKeys[command].ToString());
    }

    store.SetBool("autoCheckUpdates", settings.autoCheckUpdates);
    // Time stamps pass 2038 and the 32-bit integer calls: they are stored as 64-bit decimals.
    store.SetString("lastUpdateCheck", std::to_string(settings.lastUpdateCheck));
    store.SetString("lastUpdateAttempt", std::to_string(settings.lastUpdateAttempt));
    // A version text with a line break is skipped, and the store keeps the value it had for that
    // key.
    for (const SettingsFileStringField& version : SettingsFileVersionFields)
        WriteSettingsFileText(store, version.key, settings.*version.field);

    return store.Save();
}

} // namespace Scrivlet
