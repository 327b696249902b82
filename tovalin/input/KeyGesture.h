#pragma once

#include "tovalin/properties/ValueBox.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace Tovalin {

// Logical keys; values are fixed because raw input and settings carry them.
enum class Key : std::int32_t {
    None = 0,
    Tab = 1, Enter, Escape, Space, Backspace, Delete, Insert, Home, End, PageUp, PageDown, Left, Right, Up, Down,
    A = 16, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    D0 = 42, D1, D2, D3, D4, D5, D6, D7, D8, D9,
    F1 = 52, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    F13, F14, F15, F16, F17, F18, F19, F20, F21, F22, F23, F24,
    LeftShift = 76, RightShift, LeftCtrl, RightCtrl, LeftAlt, RightAlt, LeftSuper, RightSuper,
    Menu = 84, CapsLock, NumLock, ScrollLock, PrintScreen, Pause,
    Numpad0 = 90, Numpad1, Numpad2, Numpad3, Numpad4, Numpad5, Numpad6, Numpad7, Numpad8, Numpad9,
    NumpadAdd = 100, NumpadSubtract, NumpadMultiply, NumpadDivide, NumpadDecimal, NumpadEnter,
    Plus = 106, Minus, Comma, Period, Semicolon, Quote, BracketLeft, BracketRight, Backslash, Slash, Backtick,
};

// Key positions, independent of the keyboard layout, named as the web's
// KeyboardEvent code values; 0 is none.
enum class PhysicalKey : std::int32_t {
    None = 0,
    Backquote = 1, Backslash, BracketLeft, BracketRight, Comma,
    Digit0 = 6, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
    Equal = 16, IntlBackslash, IntlRo, IntlYen,
    KeyA = 20, KeyB, KeyC, KeyD, KeyE, KeyF, KeyG, KeyH, KeyI, KeyJ, KeyK, KeyL, KeyM,
    KeyN, KeyO, KeyP, KeyQ, KeyR, KeyS, KeyT, KeyU, KeyV, KeyW, KeyX, KeyY, KeyZ,
    Minus = 46, Period, Quote, Semicolon, Slash,
    AltLeft = 51, AltRight, Backspace, CapsLock, ContextMenu, ControlLeft, ControlRight, Enter, MetaLeft, MetaRight,
    ShiftLeft, ShiftRight, Space, Tab,
    Convert = 65, KanaMode, Lang1, Lang2, Lang3, Lang4, Lang5, NonConvert,
    Delete = 73, End, Help, Home, Insert, PageDown, PageUp,
    ArrowDown = 80, ArrowLeft, ArrowRight, ArrowUp,
    NumLock = 84,
    Numpad0 = 85, Numpad1, Numpad2, Numpad3, Numpad4, Numpad5, Numpad6, Numpad7, Numpad8, Numpad9,
    NumpadAdd = 95, NumpadComma, NumpadDecimal, NumpadDivide, NumpadEnter, NumpadEqual, NumpadMultiply, NumpadSubtract,
    Escape = 103,
    F1 = 104, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    F13, F14, F15, F16, F17, F18, F19, F20, F21, F22, F23, F24,
    Pause = 128, PrintScreen, ScrollLock,
};

// Bits: 1 Shift, 2 Ctrl, 4 Alt, 8 Super.
using KeyModifiers = std::uint8_t;

namespace KeyModifier {
inline constexpr KeyModifiers None = 0;
inline constexpr KeyModifiers Shift = 1;
inline constexpr KeyModifiers Control = 2;
inline constexpr KeyModifiers Alt = 4;
inline constexpr KeyModifiers Super = 8;
} // namespace KeyModifier

// A platform-neutral modifier purpose, resolved through a role map when matched.
enum class KeyModifierRole : std::uint8_t {
    None = 0,
    PrimaryCommand = 1,
    WordNavigation = 2,
    LineNavigation = 3,
    VerticalDocumentNavigation = 4,
    HomeEndDocumentNavigation = 5,
};

// Entry r - 1 holds the modifiers standing for role r; 0 means the platform has none.
using KeyModifierRoleMap = std::array<KeyModifiers, 5>;

inline constexpr KeyModifierRoleMap WindowsKeyModifierRoles{
    KeyModifier::Control, KeyModifier::Control, 0, 0, KeyModifier::Control};

enum class KeyGestureMatchKind : std::int32_t {
    Logical = 0,
    Physical = 1,
};

// A keyboard shortcut: one key plus modifiers, optionally with a modifier role.
// Its text form ("Ctrl+Shift+Z", "PrimaryCommand+S", "Ctrl+Code(KeyA)") is how
// settings store hot keys and how users and automation clients type them.
class KeyGesture {
public:
    constexpr KeyGesture() noexcept = default;
    constexpr KeyGesture(Key key, KeyModifiers modifiers) noexcept : m_key(key), m_modifiers(modifiers) {}
    constexpr KeyGesture(Key key, KeyModifierRole role, KeyModifiers modifiers) noexcept
        : m_key(key), m_modifiers(modifiers), m_modifierRole(role)
    {
    }
    constexpr KeyGesture(PhysicalKey physicalKey, KeyModifiers modifiers) noexcept
        : m_physicalKey(physicalKey), m_modifiers(modifiers), m_matchKind(KeyGestureMatchKind::Physical)
    {
    }

    constexpr Key GetKey() const noexcept { return m_key; }
    constexpr PhysicalKey GetPhysicalKey() const noexcept { return m_physicalKey; }
    constexpr KeyModifiers GetModifiers() const noexcept { return m_modifiers; }
    constexpr KeyModifierRole GetModifierRole() const noexcept { return m_modifierRole; }
    constexpr KeyGestureMatchKind GetMatchKind() const noexcept { return m_matchKind; }

    bool IsEmpty() const noexcept;
    KeyModifiers GetEffectiveModifiers(const KeyModifierRoleMap& roles) const noexcept;
    bool Matches(Key key, PhysicalKey physicalKey, KeyModifiers modifiers,
        const KeyModifierRoleMap& roles) const noexcept;

    // Never throws: text that is not a gesture returns false and leaves the
    // result as it was.
    static bool TryParse(std::string_view text, KeyGesture& result) noexcept;
    // Throws std::invalid_argument for text that is not a gesture.
    static KeyGesture Parse(std::string_view text);

    // The text form; "" for the empty gesture.
    std::string ToString() const;
    // The text with the role replaced by this platform's modifiers, for
    // display; "" when the gesture cannot be typed on this platform.
    std::string ToPlatformString(const KeyModifierRoleMap& roles) const;

    friend constexpr bool operator==(const KeyGesture&, const KeyGesture&) noexcept = default;

private:
    Key m_key = Key::None;
    PhysicalKey m_physicalKey = PhysicalKey::None;
    KeyModifiers m_modifiers = 0;
    KeyModifierRole m_modifierRole = KeyModifierRole::None;
    KeyGestureMatchKind m_matchKind = KeyGestureMatchKind::Logical;
};

// Boxed gestures share one heap block, as the hot-key and binding tables copy them often.
template <>
struct ValueBoxForceHeap<KeyGesture> : std::true_type {};

} // namespace Tovalin
