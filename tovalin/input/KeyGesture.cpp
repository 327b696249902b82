/*
 * Converts keyboard shortcuts between their text form and KeyGesture values, and decides whether a
 * key event matches one. Parsing cuts the text at '+' signs and feeds the pieces to GestureTokens,
 * which looks each up as a modifier or role word first and as a key name second; the gesture is
 * built only once the whole text has been accepted. Formatting goes the other way and writes one
 * fixed spelling where parsing accepts several. Roles stay symbolic in the gesture until a caller
 * passes a role map to match or display it.
 */
#include "tovalin/input/KeyGesture.h"

#include "tovalin/runtime/AsciiCharacters.h"

#include <array>
#include <climits>
#include <optional>
#include <stdexcept>
#include <utility>

namespace Tovalin {

namespace {

using Internal::IsAsciiDigit;
using Internal::IsAsciiSpace;
using Internal::ToAsciiUpper;
using Internal::TrimAsciiSpace;

constexpr char kInvalidKeyGestureMessage[] = "Invalid key gesture.";

// The enum can hold any byte value, so this is the gate before an index of role - 1 is used; None
// (0) fails it as well, since it has no entry in the map.
bool IsRoleValue(KeyModifierRole role) noexcept
{
    const auto value = static_cast<std::uint8_t>(role);
    return value >= 1 && value <= 5;
}

// Callers must have checked IsRoleValue: the subscript is not range-checked, and None would give
// index -1.
KeyModifiers RoleModifiers(KeyModifierRole role, const KeyModifierRoleMap& roles) noexcept
{
    return roles[static_cast<std::uint8_t>(role) - 1];
}

// Numeric-pad keys that type the same thing as a main key match its gestures.
Key FoldNumpadKey(Key key) noexcept
{
    switch (key) {
    case Key::NumpadAdd:
        return Key::Plus;
    case Key::NumpadSubtract:
        return Key::Minus;
    case Key::NumpadDecimal:
        return Key::Period;
    case Key::NumpadEnter:
        return Key::Enter;
    // Multiply, divide and the pad digits are not folded, so a gesture on one of them matches only
    // that pad key.
    default:
        return key;
    }
}

// A gesture without a role is usable with any map; one with a role needs a nonzero entry. In
// WindowsKeyModifierRoles, LineNavigation (3) reads entry 2, which is 0, so the result is false. A
// value above 5 gives false as well.
bool RoleExists(KeyModifierRole role, const KeyModifierRoleMap& roles) noexcept
{
    if (role == KeyModifierRole::None)
        return true;
    return IsRoleValue(role) && RoleModifiers(role, roles) != 0;
}

// The text form is ASCII throughout, so case folding follows the C locale
// whatever locale the process runs in.
bool EqualsIgnoringCase(std::string_view text, std::string_view upperName) noexcept
{
    if (text.size() != upperName.size())
        return false;
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (ToAsciiUpper(text[index]) != ToAsciiUpper(upperName[index]))
            return false;
    }
    return true;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view upperPrefix) noexcept
{
    return text.size() >= upperPrefix.size() && EqualsIgnoringCase(text.substr(0, upperPrefix.size()), upperPrefix);
}

// Reads a decimal number the lenient way the C library does (leading white
// space and a sign allowed, reading stops at the first non-digit), so "F 5"
// and "F5x" both name F5. A number too long for an int names no F key
// instead of failing the whole call.
std::optional<long long> ReadLenientInteger(std::string_view text) noexcept
{
    std::size_t index = 0;
    while (index < text.size() && IsAsciiSpace(text[index]))
        ++index;
    bool negative = false;
    if (index < text.size() && (text[index] == '+' || text[index] == '-')) {
        negative = text[index] == '-';
        ++index;
    }
    if (index >= text.size() || !IsAsciiDigit(text[index]))
        return std::nullopt;
    long long value = 0;
    for (; index < text.size() && IsAsciiDigit(text[index]); ++index) {
        value = value * 10 + (text[index] - '0');
        // Testing after each digit keeps value at or below INT_MAX before the next multiplication
        // by 10, which long long can hold, so a digit string of any length cannot overflow.
        if (value > INT_MAX)
            return std::nullopt;
    }
    return negative ? -value : value;
}

// 1 to 24 from the text after an 'F', or none.
std::optional<int> ReadFunctionKeyNumber(std::string_view token) noexcept
{
    if (token.size() < 2 || ToAsciiUpper(token.front()) != 'F')
        return std::nullopt;
    const std::optional<long long> number = ReadLenientInteger(token.substr(1));
    // The range test also drops negative numbers: "F-3" reads as -3 and "F0" as 0, both refused,
    // as is "F25".
    if (!number || *number < 1 || *number > 24)
        return std::nullopt;
    return static_cast<int>(*number);
}

// "NUMPAD" and a digit: the digit, else none.
std::optional<int> ReadNumpadDigit(std::string_view token) noexcept
{
    // Seven characters are the prefix plus one digit, so longer pad names such as "NumpadAdd" are
    // left to the name tables.
    if (token.size() != 7 || !StartsWithIgnoringCase(token, "NUMPAD") || !IsAsciiDigit(token.back()))
        return std::nullopt;
    return token.back() - '0';
}

// Relies on the letters, digits, pad digits and F keys each being a run of consecutive values in
// both enums; a value inserted inside a run would shift the keys after it. Key::A is 16, so offset
// 2 gives 18, Key::C. The offset is not checked here: callers pass one that lies inside the run.
template <class Enum>
Enum KeyAtOffset(Enum first, int offset) noexcept
{
    return static_cast<Enum>(static_cast<std::int32_t>(first) + offset);
}

struct LogicalKeyName {
    std::string_view name;
    Key key;
};

// Names accepted for logical keys that are not letters, digits, F keys or
// numeric-pad digits.
constexpr std::array<LogicalKeyName, 52> kLogicalKeyNames{{
    {"TAB", Key::Tab}, {"ENTER", Key::Enter}, {"RETURN", Key::Enter}, {"ESC", Key::Escape},
    {"ESCAPE", Key::Escape}, {"SPACE", Key::Space}, {"BACKSPACE", Key::Backspace}, {"DELETE", Key::Delete},
    {"DEL", Key::Delete}, {"INSERT", Key::Insert}, {"INS", Key::Insert}, {"HOME", Key::Home}, {"END", Key::End},
    {"PAGEUP", Key::PageUp}, {"PGUP", Key::PageUp}, {"PAGEDOWN", Key::PageDown}, {"PGDN", Key::PageDown},
    {"LEFT", Key::Left}, {"RIGHT", Key::Right}, {"UP", Key::Up}, {"DOWN", Key::Down}, {"MENU", Key::Menu},
    {"PRINTSCREEN", Key::PrintScreen}, {"PAUSE", Key::Pause}, {"+", Key::Plus}, {"PLUS", Key::Plus},
    {"-", Key::Minus}, {"MINUS", Key::Minus}, {",", Key::Comma}, {"COMMA", Key::Comma}, {".", Key::Period},
    {"PERIOD", Key::Period}, {";", Key::Semicolon}, {"SEMICOLON", Key::Semicolon}, {"/", Key::Slash},
    {"SLASH", Key::Slash}, {"\\", Key::Backslash}, {"BACKSLASH", Key::Backslash}, {"`", Key::Backtick},
    {"BACKTICK", Key::Backtick}, {"'", Key::Quote}, {"QUOTE", Key::Quote}, {"[", Key::BracketLeft},
    {"BRACKETLEFT", Key::BracketLeft}, {"]", Key::BracketRight}, {"BRACKETRIGHT", Key::BracketRight},
    {"NUMPADADD", Key::NumpadAdd}, {"NUMPADSUBTRACT", Key::NumpadSubtract}, {"NUMPADMULTIPLY", Key::NumpadMultiply},
    {"NUMPADDIVIDE", Key::NumpadDivide}, {"NUMPADDECIMAL", Key::NumpadDecimal}, {"NUMPADENTER", Key::NumpadEnter},
}};

struct PhysicalKeyNameEntry {
    std::string_view name;
    PhysicalKey key;
};

// The physical keys that are not digits, letters, numeric-pad digits or F
// keys, in value order; the same names parse and format.
constexpr std::array<PhysicalKeyNameEntry, 60> kPhysicalKeyNames{{
    {"Backquote", PhysicalKey::Backquote}, {"Backslash", PhysicalKey::Backslash},
    {"BracketLeft", PhysicalKey::BracketLeft}, {"BracketRight", PhysicalKey::BracketRight},
    {"Comma", PhysicalKey::Comma}, {"Equal", PhysicalKey::Equal}, {"IntlBackslash", PhysicalKey::IntlBackslash},
    {"IntlRo", PhysicalKey::IntlRo}, {"IntlYen", PhysicalKey::IntlYen}, {"Minus", PhysicalKey::Minus},
    {"Period", PhysicalKey::Period}, {"Quote", PhysicalKey::Quote}, {"Semicolon", PhysicalKey::Semicolon},
    {"Slash", PhysicalKey::Slash}, {"AltLeft", PhysicalKey::AltLeft}, {"AltRight", PhysicalKey::AltRight},
    {"Backspace", PhysicalKey::Backspace}, {"CapsLock", PhysicalKey::CapsLock},
    {"ContextMenu", PhysicalKey::ContextMenu}, {"ControlLeft", PhysicalKey::ControlLeft},
    {"ControlRight", PhysicalKey::ControlRight}, {"Enter", PhysicalKey::Enter}, {"MetaLeft", PhysicalKey::MetaLeft},
    {"MetaRight", PhysicalKey::MetaRight}, {"ShiftLeft", PhysicalKey::ShiftLeft},
    {"ShiftRight", PhysicalKey::ShiftRight}, {"Space", PhysicalKey::Space}, {"Tab", PhysicalKey::Tab},
    {"Convert", PhysicalKey::Convert}, {"KanaMode", PhysicalKey::KanaMode}, {"Lang1", PhysicalKey::Lang1},
    {"Lang2", PhysicalKey::Lang2}, {"Lang3", PhysicalKey::Lang3}, {"Lang4", PhysicalKey::Lang4},
    {"Lang5", PhysicalKey::Lang5}, {"NonConvert", PhysicalKey::NonConvert}, {"Delete", PhysicalKey::Delete},
    {"End", PhysicalKey::End}, {"Help", PhysicalKey::Help}, {"Home", PhysicalKey::Home},
    {"Insert", PhysicalKey::Insert}, {"PageDown", PhysicalKey::PageDown}, {"PageUp", PhysicalKey::PageUp},
    {"ArrowDown", PhysicalKey::ArrowDown}, {"ArrowLeft", PhysicalKey::ArrowLeft},
    {"ArrowRight", PhysicalKey::ArrowRight}, {"ArrowUp", PhysicalKey::ArrowUp}, {"NumLock", PhysicalKey::NumLock},
    {"NumpadAdd", PhysicalKey::NumpadAdd}, {"NumpadComma", PhysicalKey::NumpadComma},
    {"NumpadDecimal", PhysicalKey::NumpadDecimal}, {"NumpadDivide", PhysicalKey::NumpadDivide},
    {"NumpadEnter", PhysicalKey::NumpadEnter}, {"NumpadEqual", PhysicalKey::NumpadEqual},
    {"NumpadMultiply", PhysicalKey::NumpadMultiply}, {"NumpadSubtract", PhysicalKey::NumpadSubtract},
    {"Escape", PhysicalKey::Escape}, {"Pause", PhysicalKey::Pause}, {"PrintScreen", PhysicalKey::PrintScreen},
    {"ScrollLock", PhysicalKey::ScrollLock},
}};

// Tries the names whose key can be computed before scanning the table. "5" gives D0 + 5 = 47 and
// "F12" gives F1 + 11 = 63. A single punctuation character fits neither test in the first block
// and is found in the table.
std::optional<Key> ReadLogicalKeyName(std::string_view token) noexcept
{
    if (token.size() == 1) {
        const char c = ToAsciiUpper(token.front());
        if (c >= 'A' && c <= 'Z')
            return KeyAtOffset(Key::A, c - 'A');
        if (IsAsciiDigit(c))
            return KeyAtOffset(Key::D0, c - '0');
    }
    if (const std::optional<int> number = ReadFunctionKeyNumber(token))
        return KeyAtOffset(Key::F1, *number - 1);
    if (const std::optional<int> digit = ReadNumpadDigit(token))
        return KeyAtOffset(Key::Numpad0, *digit);
    for (const LogicalKeyName& entry : kLogicalKeyNames) {
        if (EqualsIgnoringCase(token, entry.name))
            return entry.key;
    }
    return std::nullopt;
}

// Letters and digits need their prefix here, so a bare "A" names no position. "KeyA" gives 20 and
// "Digit7" gives 6 + 7 = 13.
std::optional<PhysicalKey> ReadPhysicalKeyName(std::string_view name) noexcept
{
    if (name.size() == 4 && StartsWithIgnoringCase(name, "KEY")) {
        const char c = ToAsciiUpper(name.back());
        if (c >= 'A' && c <= 'Z')
            return KeyAtOffset(PhysicalKey::KeyA, c - 'A');
    }
    if (name.size() == 6 && StartsWithIgnoringCase(name, "DIGIT") && IsAsciiDigit(name.back()))
        return KeyAtOffset(PhysicalKey::Digit0, name.back() - '0');
    if (const std::optional<int> digit = ReadNumpadDigit(name))
        return KeyAtOffset(PhysicalKey::Numpad0, *digit);
    if (const std::optional<int> number = ReadFunctionKeyNumber(name))
        return KeyAtOffset(PhysicalKey::F1, *number - 1);
    for (const PhysicalKeyNameEntry& entry : kPhysicalKeyNames) {
        if (EqualsIgnoringCase(name, entry.name))
            return entry.key;
    }
    return std::nullopt;
}

// What a modifier or role word adds to a gesture being parsed.
struct ModifierWord {
    std::string_view name;
    // Zero for role words, whose modifiers are known only once a role map is at hand.
    KeyModifiers modifiers;
    KeyModifierRole role;
};

constexpr std::array<ModifierWord, 16> kModifierWords{{
    {"PRIMARYCOMMAND", 0, KeyModifierRole::PrimaryCommand},
    {"WORDNAVIGATION", 0, KeyModifierRole::WordNavigation},
    {"LINENAVIGATION", 0, KeyModifierRole::LineNavigation},
    {"VERTICALDOCUMENTNAVIGATION", 0, KeyModifierRole::VerticalDocumentNavigation},
    {"HOMEENDDOCUMENTNAVIGATION", 0, KeyModifierRole::HomeEndDocumentNavigation},
    {"CTRL", KeyModifier::Control, KeyModifierRole::None},
    {"CONTROL", KeyModifier::Control, KeyModifierRole::None},
    {"SHIFT", KeyModifier::Shift, KeyModifierRole::None},
    {"ALT", KeyModifier::Alt, KeyModifierRole::None},
    {"OPTION", KeyModifier::Alt, KeyModifierRole::None},
    {"SUPER", KeyModifier::Super, KeyModifierRole::None},
    {"META", KeyModifier::Super, KeyModifierRole::None},
    {"CMD", KeyModifier::Super, KeyModifierRole::None},
    {"COMMAND", KeyModifier::Super, KeyModifierRole::None},
    {"WIN", KeyModifier::Super, KeyModifierRole::None},
    {"WINDOWS", KeyModifier::Super, KeyModifierRole::None},
}};

// The result points into the constant table, so it stays valid; null means the token has to be a
// key name.
const ModifierWord* FindModifierWord(std::string_view token) noexcept
{
    for (const ModifierWord& word : kModifierWords) {
        if (EqualsIgnoringCase(token, word.name))
            return &word;
    }
    return nullptr;
}

// Accumulates the tokens of one gesture.
struct GestureTokens {
    KeyModifiers modifiers = 0;
    KeyModifierRole role = KeyModifierRole::None;
    bool hasKey = false;
    Key key = Key::None;
    PhysicalKey physicalKey = PhysicalKey::None;

    // Takes one trimmed token and returns false as soon as the text cannot be a gesture. Modifier
    // words may stand on either side of the key, so "A+Ctrl" reads like "Ctrl+A", but a second key
    // is refused. After false the fields may be half filled; TryParse then drops the whole object.
    bool Add(std::string_view token) noexcept
    {
        if (token.empty())
            return false;
        if (const ModifierWord* word = FindModifierWord(token))
            return AddModifierWord(*word);
        if (hasKey)
            return false;
        hasKey = true;
        if (IsPhysicalKeyToken(token)) {
            // Drops the five characters of "Code(" and the closing bracket: "Code(KeyA)" has 10
            // characters, so 10 - 6 = 4 are taken from position 5, giving "KeyA".
            const std::optional<PhysicalKey> read = ReadPhysicalKeyName(token.substr(5, token.size() - 6));
            physicalKey = read.value_or(PhysicalKey::None);
            return read.has_value();
        }
        const std::optional<Key> read = ReadLogicalKeyName(token);
        key = read.value_or(Key::None);
        return read.has_value();
    }

    bool AddModifierWord(const ModifierWord& word) noexcept
    {
        if (word.role == KeyModifierRole::None) {
            // Repeating a modifier changes nothing, since OR sets the same bit again; Ctrl and
            // Shift give 2 | 1 = 3.
            modifiers = static_cast<KeyModifiers>(modifiers | word.modifiers);
            return true;
        }
        // A gesture has one role; a second (even the same one) is a mistake.
        if (role != KeyModifierRole::None)
            return false;
        role = word.role;
        return true;
    }

    static bool IsPhysicalKeyToken(std::string_view token) noexcept
    {
        // Seven characters are the prefix, at least one character of a name and the bracket, so
        // "Code()" is not taken as physical and fails as an unknown logical name.
        return token.size() >= 7 && StartsWithIgnoringCase(token, "CODE(") && token.back() == ')';
    }
};

// Indexed by role - 1, so the order must follow the KeyModifierRole values; each name also has to
// stay in kModifierWords for the text to parse back.
constexpr std::array<std::string_view, 5> kRoleNames{
    "PrimaryCommand", "WordNavigation", "LineNavigation", "VerticalDocumentNavigation", "HomeEndDocumentNavigation"};

// Returns a view of either a literal or the caller's buffer, so the buffer must outlive the
// result. The longest text built in it is "Numpad" plus a digit, 7 of its 8 characters. Keys
// without a text, such as LeftShift, give an empty view.
std::string_view LogicalKeyText(Key key, std::array<char, 8>& buffer) noexcept
{
    const auto value = static_cast<std::int32_t>(key);
    auto single = [&](char c) {
        buffer[0] = c;
        return std::string_view(buffer.data(), 1);
    };
    if (key >= Key::A && key <= Key::Z)
        return single(static_cast<char>('A' + value - static_cast<std::int32_t>(Key::A)));
    if (key >= Key::D0 && key <= Key::D9)
        return single(static_cast<char>('0' + value - static_cast<std::int32_t>(Key::D0)));
    if (key >= Key::Numpad0 && key <= Key::Numpad9) {
        constexpr std::string_view prefix = "Numpad";
        prefix.copy(buffer.data(), prefix.size());
        buffer[prefix.size()] = static_cast<char>('0' + value - static_cast<std::int32_t>(Key::Numpad0));
        return std::string_view(buffer.data(), prefix.size() + 1);
    }
    if (key >= Key::F1 && key <= Key::F24) {
        // Key::F12 is 63, so 63 - 52 + 1 = 12, written below as '1' and '2'.
        const int number = value - static_cast<std::int32_t>(Key::F1) + 1;
        buffer[0] = 'F';
        if (number < 10) {
            buffer[1] = static_cast<char>('0' + number);
            return std::string_view(buffer.data(), 2);
        }
        buffer[1] = static_cast<char>('0' + number / 10);
        buffer[2] = static_cast<char>('0' + number % 10);
        return std::string_view(buffer.data(), 3);
    }
    // Where parsing accepts several names, one is fixed here, such as "Esc" or "+". Each is also
    // in kLogicalKeyNames, so it reads back as the same key.
    switch (key) {
    case Key::Tab: return "Tab";
    case Key::Enter: return "Enter";
    case Key::Escape: return "Esc";
    case Key::Space: return "Space";
    case Key::Backspace: return "Backspace";
    case Key::Delete: return "Delete";
    case Key::Insert: return "Insert";
    case Key::Home: return "Home";
    case Key::End: return "End";
    case Key::PageUp: return "PageUp";
    case Key::PageDown: return "PageDown";
    case Key::Left: return "Left";
    case Key::Right: return "Right";
    case Key::Up: return "Up";
    case Key::Down: return "Down";
    case Key::Menu: return "Menu";
    case Key::PrintScreen: return "PrintScreen";
    case Key::Pause: return "Pause";
    case Key::NumpadAdd: return "NumpadAdd";
    case Key::NumpadSubtract: return "NumpadSubtract";
    case Key::NumpadMultiply: return "NumpadMultiply";
    case Key::NumpadDivide: return "NumpadDivide";
    case Key::NumpadDecimal: return "NumpadDecimal";
    case Key::NumpadEnter: return "NumpadEnter";
    case Key::Plus: return "+";
    case Key::Minus: return "-";
    case Key::Comma: return ",";
    case Key::Period: return ".";
    case Key::Semicolon: return ";";
    case Key::Quote: return "'";
    case Key::BracketLeft: return "[";
    case Key::BracketRight: return "]";
    case Key::Backslash: return "\\";
    case Key::Slash: return "/";
    case Key::Backtick: return "`";
    default: break;
    }
    return {};
}

// Computes names for the same runs that ReadPhysicalKeyName computes, and searches the table for
// the rest: F5 is 108, so 108 - 104 + 1 = 5 gives "F5". None has no entry and gives an empty
// string.
std::string PhysicalKeyText(PhysicalKey key)
{
    const auto value = static_cast<std::int32_t>(key);
    auto offsetFrom = [value](PhysicalKey first) { return value - static_cast<std::int32_t>(first); };
    if (key >= PhysicalKey::KeyA && key <= PhysicalKey::KeyZ)
        return std::string("Key") + static_cast<char>('A' + offsetFrom(PhysicalKey::KeyA));
    if (key >= PhysicalKey::Digit0 && key <= PhysicalKey::Digit9)
        return std::string("Digit") + static_cast<char>('0' + offsetFrom(PhysicalKey::Digit0));
    if (key >= PhysicalKey::Numpad0 && key <= PhysicalKey::Numpad9)
        return std::string("Numpad") + static_cast<char>('0' + offsetFrom(PhysicalKey::Numpad0));
    if (key >= PhysicalKey::F1 && key <= PhysicalKey::F24) {
        std::string name = std::to_string(offsetFrom(PhysicalKey::F1) + 1);
        name.insert(name.begin(), 'F');
        return name;
    }
    for (const PhysicalKeyNameEntry& entry : kPhysicalKeyNames) {
        if (entry.key == key)
            return std::string(entry.name);
    }
    return {};
}

std::string KeyText(const KeyGesture& gesture)
{
    if (gesture.GetMatchKind() == KeyGestureMatchKind::Physical) {
        const std::string name = PhysicalKeyText(gesture.GetPhysicalKey());
        // "Code()" would not parse back; a position without a name has no text.
        if (name.empty())
            return {};
        std::string text = "Code(";
        text.append(name).push_back(')');
        return text;
    }
    // Must live until the string has copied the view, which may point into it.
    std::array<char, 8> buffer{};
    return std::string(LogicalKeyText(gesture.GetKey(), buffer));
}

} // namespace

// Only the key of the active match kind counts, so a gesture with modifiers but no key is empty
// too.
bool KeyGesture::IsEmpty() const noexcept
{
    if (m_matchKind == KeyGestureMatchKind::Physical)
        return m_physicalKey == PhysicalKey::None;
    return m_key == Key::None;
}

// Adds the role's modifiers to the gesture's own: PrimaryCommand with Shift gives 2 | 1 = 3 under
// WindowsKeyModifierRoles. A role the map leaves at 0 adds nothing here, which is why Matches and
// ToPlatformString ask RoleExists first.
KeyModifiers KeyGesture::GetEffectiveModifiers(const KeyModifierRoleMap& roles) const noexcept
{
    if (!IsRoleValue(m_modifierRole))
        return m_modifiers;
    return static_cast<KeyModifiers>(m_modifiers | RoleModifiers(m_modifierRole, roles));
}

bool KeyGesture::Matches(Key key, PhysicalKey physicalKey, KeyModifiers modifiers,
    const KeyModifierRoleMap& roles) const noexcept
{
    // Without this test a role that stands for no modifiers would match the bare key: with the
    // Windows map, LineNavigation and Left would fire on Left alone.
    if (!RoleExists(m_modifierRole, roles))
        return false;
    // Only the key of the gesture's own kind is compared; the event's other key is ignored. None
    // is refused explicitly, so an empty gesture does not match an event whose key is None too.
    if (m_matchKind == KeyGestureMatchKind::Physical) {
        if (m_physicalKey == PhysicalKey::None || physicalKey != m_physicalKey)
            return false;
    } else {
        // Folding both sides makes this work in both directions: a gesture on NumpadEnter also
        // matches the main Enter key.
        if (m_key == Key::None || FoldNumpadKey(key) != FoldNumpadKey(m_key))
            return false;
    }
    // Modifiers must be equal, not merely included: Ctrl+S (2) does not match an event with Ctrl
    // and Shift (3).
    return modifiers == GetEffectiveModifiers(roles);
}

// Cuts off one token per round until no separator is left: "Ctrl+Shift+Z" is cut at position 4,
// the rest "Shift+Z" at 5, and "Z" comes last.
bool KeyGesture::TryParse(std::string_view text, KeyGesture& result) noexcept
{
    GestureTokens tokens;
    std::string_view rest = text;
    for (;;) {
        // A '+' ends a token unless it is the token's first character, so
        // "Ctrl++" is "Ctrl" and "+", and "Ctrl+" ends in an empty token.
        const std::size_t end = rest.empty() ? std::string_view::npos : rest.find('+', 1);
        if (!tokens.Add(TrimAsciiSpace(rest.substr(0, end))))
            return false;
        if (end == std::string_view::npos)
            break;
        // A separator was found at end, so end + 1 is at most the size and substr cannot throw out
        // of this noexcept function.
        rest = rest.substr(end + 1);
    }
    // Refuses text made of modifiers alone, such as "Ctrl+Shift".
    if (!tokens.hasKey)
        return false;
    KeyGesture gesture;
    gesture.m_key = tokens.key;
    gesture.m_physicalKey = tokens.physicalKey;
    gesture.m_modifiers = tokens.modifiers;
    gesture.m_modifierRole = tokens.role;
    // A physical name that was read successfully is never None, so this field alone tells the
    // kind.
    gesture.m_matchKind = tokens.physicalKey != PhysicalKey::None ? KeyGestureMatchKind::Physical
                                                                  : KeyGestureMatchKind::Logical;
    // Assigned last, so that each failure above leaves the caller's value untouched.
    result = gesture;
    return true;
}

KeyGesture KeyGesture::Parse(std::string_view text)
{
    KeyGesture gesture;
    if (!TryParse(text, gesture))
        throw std::invalid_argument(kInvalidKeyGestureMessage);
    return gesture;
}

// Writes role, Ctrl, Shift, Alt, Super and then the key, whatever order was typed:
// "shift+control+a" comes back as "Ctrl+Shift+A".
std::string KeyGesture::ToString() const
{
    if (IsEmpty())
        return {};
    std::string text;
    auto append = [&text](std::string_view part) {
        if (part.empty())
            return;
        if (!text.empty())
            text += '+';
        text += part;
    };
    if (IsRoleValue(m_modifierRole))
        append(kRoleNames[static_cast<std::uint8_t>(m_modifierRole) - 1]);
    if (m_modifiers & KeyModifier::Control)
        append("Ctrl");
    if (m_modifiers & KeyModifier::Shift)
        append("Shift");
    if (m_modifiers & KeyModifier::Alt)
        append("Alt");
    if (m_modifiers & KeyModifier::Super)
        append("Super");
    append(KeyText(*this));
    return text;
}

// Resolves the role on a copy and formats that: PrimaryCommand+S becomes "Ctrl+S" under
// WindowsKeyModifierRoles, and a Ctrl the gesture already had is still shown once.
std::string KeyGesture::ToPlatformString(const KeyModifierRoleMap& roles) const
{
    if (!RoleExists(m_modifierRole, roles))
        return {};
    KeyGesture shown = *this;
    shown.m_modifiers = GetEffectiveModifiers(roles);
    // Cleared so that ToString does not write the role's name beside its modifiers.
    shown.m_modifierRole = KeyModifierRole::None;
    return shown.ToString();
}

} // namespace Tovalin
