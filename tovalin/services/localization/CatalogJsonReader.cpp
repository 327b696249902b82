/*
 * Parses the small JSON subset that message catalogs use, nested objects with string leaves, into
 * a tree of CatalogJsonValue. One recursive-descent reader runs over the buffer: ReadValue picks
 * string or object, ReadObject calls it back for each member, and a single position moves forward
 * through all of them. Refused input ends in std::invalid_argument with the byte offset, so no
 * partial tree is returned. AppendUtf8 turns decoded Unicode escapes into bytes.
 */
#include "tovalin/services/localization/MessageCatalog.h"

#include "tovalin/runtime/HexDigitValue.h"

#include <stdexcept>

namespace Tovalin {

namespace {

bool IsJsonWhitespace(unsigned char byte) noexcept
{
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' || byte == '\r';
}

// Offsets count from the start of the buffer, byte-order mark included. A byte
// that was read and refused counts as consumed; the first byte of a refused
// value, key or trailing content does not.
class CatalogJsonReader {
public:
    explicit CatalogJsonReader(std::string_view bytes) : m_bytes(bytes)
    {
        // The mark is skipped but still counted, so the first byte after it is reported as offset
        // 3.
        if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
            m_position = 3;
    }

    CatalogJsonValue ReadDocument()
    {
        CatalogJsonValue root = ReadValue(0);
        SkipWhitespace();
        if (!AtEnd())
            Fail("Unexpected trailing JSON content.");
        return root;
    }

private:
    [[noreturn]] void Fail(const char* message) const
    {
        throw std::invalid_argument(std::string(message) + " at offset " + std::to_string(m_position) + ".");
    }

    [[noreturn]] void FailAtEnd() const { Fail("Unexpected end of JSON."); }

    bool AtEnd() const noexcept { return m_position >= m_bytes.size(); }
    // Peek and Take do not check for the end; callers test AtEnd first. The cast to unsigned char
    // keeps bytes from 0x80 up from turning negative in comparisons such as the one against 0x20.
    unsigned char Peek() const noexcept { return static_cast<unsigned char>(m_bytes[m_position]); }
    unsigned char Take() noexcept { return static_cast<unsigned char>(m_bytes[m_position++]); }

    void SkipWhitespace() noexcept
    {
        while (!AtEnd() && IsJsonWhitespace(Peek()))
            ++m_position;
    }

    // Depth counts the objects around the value, so the root object is level 1 and siblings do not
    // add up. Strings do not count towards the limit.
    CatalogJsonValue ReadValue(std::size_t depth)
    {
        SkipWhitespace();
        if (AtEnd())
            FailAtEnd();
        if (Peek() == '"') {
            CatalogJsonValue value;
            value.text = ReadString();
            return value;
        }
        if (Peek() == '{')
            return ReadObject(depth + 1);
        Fail("JSON catalogs only accept objects and strings.");
    }

    CatalogJsonValue ReadObject(std::size_t depth)
    {
        // Each level costs stack frames, so the limit also bounds the recursion. It is tested
        // before the brace is consumed, so the offset names that brace.
        if (depth > MaxCatalogJsonNesting)
            Fail("JSON objects are nested too deeply.");
        ++m_position;
        CatalogJsonValue object;
        object.kind = CatalogJsonValue::Kind::Object;
        SkipWhitespace();
        // An empty object is accepted only here. Inside the loop a key must follow each comma, so
        // {"a":"b",} fails at offset 9, the closing brace.
        if (!AtEnd() && Peek() == '}') {
            ++m_position;
            return object;
        }
        for (;;) {
            SkipWhitespace();
            if (AtEnd() || Peek() != '"')
                Fail("JSON object keys must be strings.");
            std::string key = ReadString();
            if (object.FindMember(key) != nullptr)
                Fail("Duplicate JSON object key.");
            SkipWhitespace();
            if (AtEnd())
                FailAtEnd();
            if (Take() != ':')
                Fail("Unexpected character.");
            CatalogJsonValue value = ReadValue(depth);
            object.members.push_back(CatalogJsonMember { std::move(key), std::move(value) });
            SkipWhitespace();
            if (AtEnd())
                FailAtEnd();
            const unsigned char separator = Take();
            if (separator == '}')
                return object;
            if (separator != ',')
                Fail("Expected comma or closing brace.");
        }
    }

    std::string ReadString()
    {
        ++m_position; // the opening quote
        std::string text;
        for (;;) {
            if (AtEnd())
                Fail("Unterminated JSON string.");
            const unsigned char byte = Take();
            if (byte == '"')
                return text;
            // Bytes from 0x80 up are copied unchanged, which carries multi-byte UTF-8 through
            // without decoding it.
            if (byte < 0x20)
                Fail("Unescaped control character in JSON string.");
            if (byte != '\\') {
                text.push_back(static_cast<char>(byte));
                continue;
            }
            ReadEscape(text);
        }
    }

    void ReadEscape(std::string& text)
    {
        if (AtEnd())
            FailAtEnd();
        switch (Take()) {
        case '"': text.push_back('"'); return;
        case '/': text.push_back('/'); return;
        case '\\': text.push_back('\\'); return;
        case 'b': text.push_back('\b'); return;
        case 'f': text.push_back('\f'); return;
        case 'n': text.push_back('\n'); return;
        case 'r': text.push_back('\r'); return;
        case 't': text.push_back('\t'); return;
        case 'u': ReadUnicodeEscape(text); return;
        default: Fail("Invalid JSON escape.");
        }
    }

    std::uint32_t ReadFourHexDigits()
    {
        std::uint32_t unit = 0;
        for (int i = 0; i < 4; ++i) {
            if (AtEnd())
                FailAtEnd();
            const int digit = Internal::HexDigitValue(Take());
            if (digit < 0)
                Fail("Invalid Unicode escape.");
            // The first digit is the most significant: 0, 0, 4, 1 gives 0x41.
            unit = unit * 16 + static_cast<std::uint32_t>(digit);
        }
        return unit;
    }

    // A lone surrogate is kept as it is: only a high surrogate that is followed
    // by a backslash must complete a pair.
    void ReadUnicodeEscape(std::string& text)
    {
        const std::uint32_t high = ReadFourHexDigits();
        // A high surrogate right before the closing quote takes this path and is written alone;
        // one followed by \n does not, and fails below.
        if (high < 0xD800 || high > 0xDBFF || AtEnd() || Peek() != '\\') {
            AppendUtf8(text, high);
            return;
        }
        ++m_position;
        if (AtEnd())
            FailAtEnd();
        if (Take() != 'u')
            Fail("Invalid Unicode surrogate pair.");
        const std::uint32_t low = ReadFourHexDigits();
        if (low < 0xDC00 || low > 0xDFFF)
            Fail("Invalid Unicode surrogate pair.");
        // Each half carries ten bits: D83D and DE00 give 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600.
        AppendUtf8(text, 0x10000 + (high - 0xD800) * 0x400 + (low - 0xDC00));
    }

    std::string_view m_bytes;
    std::size_t m_position = 0;
};

} // namespace

// Scans the members in order and gives null when the key is absent. The pointer refers into
// members, so adding a member can invalidate it.
const CatalogJsonValue* CatalogJsonValue::FindMember(std::string_view key) const noexcept
{
    for (const CatalogJsonMember& member : members) {
        if (member.key == key)
            return &member.value;
    }
    return nullptr;
}

CatalogJsonValue ReadCatalogJson(std::string_view bytes)
{
    return CatalogJsonReader(bytes).ReadDocument();
}

// The lead byte announces the length and each following byte carries six bits: 0x20AC becomes E2
// 82 AC. Nothing is validated, so a surrogate takes the three-byte branch, and the caller must
// keep to 0x10FFFF or below.
void AppendUtf8(std::string& target, std::uint32_t codePoint)
{
    if (codePoint < 0x80) {
        target.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        target.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        target.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint <= 0xFFFF) {
        target.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        target.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        target.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        target.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        target.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        target.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        target.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

} // namespace Tovalin
