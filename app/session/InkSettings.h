#pragma once

#include "app/ink/InkToolStyles.h"
#include "app/canvas/PointerHighlightSettings.h"

#include "tovalin/input/KeyGesture.h"
#include "tovalin/runtime/Color.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Tovalin {
class ApplicationSettings;
}

namespace Scrivlet {

enum class InkThemeMode : std::int32_t {
    System = 0,
    Light = 1,
    Dark = 2,
};

enum class InkToolbarOrientation : std::int32_t {
    Horizontal = 0,
    Vertical = 1,
};

// The toolbar items whose visibility the user chooses; the values index InkSettings::hiddenToolbarItems.
enum class InkToolbarItem : std::uint8_t {
    Select = 0, Pen, Highlighter, Line, Arrow, Rectangle, Ellipse, Text, Eraser, Mosaic, Fade, Board, Undo, Redo, Clear,
};

inline constexpr std::size_t InkToolbarItemCount = 15;

// The message key of the item's name where the settings window lists it; empty past the last item.
std::string_view InkToolbarItemLabelKey(InkToolbarItem item) noexcept;

// The commands that carry shortcuts; the values index both hot-key arrays of InkSettings. The order is also
// the order in which shortcuts are compared for duplicates.
enum class InkCommand : std::uint8_t {
    Hide = 0, Mouse, ToggleDraw, Toolbar,
    Select, Pen, Highlighter, Line, Arrow, Rectangle, Ellipse, Text, Eraser, Mosaic,
    Fade, Board, Undo, Redo, Clear, PointerHighlight, ClickFeedback,
    CycleSize, DecreaseSize, IncreaseSize, CycleColor, Color1, Color2, Color3, Color4, Color5, Color6,
    PreviousTool,
};

inline constexpr std::size_t InkCommandCount = 32;

using InkHotKeys = std::array<Tovalin::KeyGesture, InkCommandCount>;

// The shortcuts of a new record: global ones work from any application, annotation ones on the canvas and
// the toolbar. An empty gesture is unassigned.
InkHotKeys DefaultGlobalHotKeys();
InkHotKeys DefaultAnnotationHotKeys();

// The application's settings record: every user preference, with the defaults of a new record. A plain
// value; the windows and background saves work on copies.
struct InkSettings {
    bool startWithSystem = false;
    std::string locale; // empty: follow the system
    InkThemeMode theme = InkThemeMode::System;
    std::optional<Tovalin::Color> accentColor; // empty: follow the system accent
    InkToolbarOrientation toolbarOrientation = InkToolbarOrientation::Horizontal;
    bool showToolbarOnStart = true;
    bool notifyOnLaunch = true;
    bool confirmClear = false;
    bool rememberToolbarPosition = true;
    InkToolStyles toolStyles;
    PointerHighlightSettings pointer;
    std::string toolbarDisplayId;
    double toolbarX = 0;
    double toolbarY = 0;
    // True only with a non-empty toolbarDisplayId.
    bool hasToolbarPosition = false;
    std::string highestUpdateVersionSeen;
    bool autoCheckUpdates = true;
    // Seconds since 1970-01-01 UTC.
    std::int64_t lastUpdateCheck = 0;
    std::int64_t lastUpdateAttempt = 0;
    std::string skippedUpdateVersion;
    std::string announcedUpdateVersion;
    std::string notifiedUpdateVersion;
    std::string availableUpdateVersion;
    std::array<bool, InkToolbarItemCount> hiddenToolbarItems{};
    InkHotKeys globalHotKeys = DefaultGlobalHotKeys();
    InkHotKeys annotationHotKeys = DefaultAnnotationHotKeys();

    bool IsToolbarItemHidden(InkToolbarItem item) const { return hiddenToolbarItems[static_cast<std::size_t>(item)]; }
    const Tovalin::KeyGesture& GlobalHotKey(InkCommand command) const
    {
        return globalHotKeys[static_cast<std::size_t>(command)];
    }
    const Tovalin::KeyGesture& AnnotationHotKey(InkCommand command) const
    {
        return annotationHotKeys[static_cast<std::size_t>(command)];
    }

    // Loads the store's file and reads every key into a default record; every
    // missing or bad value keeps its default. `loaded` tells whether the file
    // was read.
    static InkSettings Read(Tovalin::ApplicationSettings& store, bool* loaded = nullptr);
    // Sets the record's keys in the store, removes the retired ones, keeps keys
    // it does not know, then saves the store once: true when the file was
    // written. A free-text field the file cannot hold leaves its key as it was.
    static bool Write(const InkSettings& settings, Tovalin::ApplicationSettings& store);
};

// Whether free text can go into the settings file, which holds one line per key.
bool IsStorableSettingText(std::string_view text) noexcept;

// Empties the free-text fields (locale, font family, display id, versions)
// that the settings file could not hold, so that the record always saves.
void DropUnstorableSettingText(InkSettings& settings);

// A settings colour: exactly eight hexadecimal digits of either case, read as AARRGGBB. Any other text,
// the empty text included, gives the fallback.
Tovalin::Color ParseColorText(std::string_view text, Tovalin::Color fallback) noexcept;

} // namespace Scrivlet
