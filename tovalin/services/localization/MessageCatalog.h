#pragma once

#include "tovalin/runtime/MessageArguments.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Tovalin {

struct CatalogJsonMember;

// One value of the catalog reader's JSON subset: objects and strings only.
struct CatalogJsonValue {
    enum class Kind : std::uint8_t {
        String = 0,
        Object = 1,
    };

    Kind kind = Kind::String;
    std::string text;
    std::vector<CatalogJsonMember> members; // document order; keys unique

    const CatalogJsonValue* FindMember(std::string_view key) const noexcept;
};

struct CatalogJsonMember {
    std::string key;
    CatalogJsonValue value;
};

// Objects deeper than this are refused: the catalog layout needs three levels,
// and a hostile file must not exhaust the reader's stack.
inline constexpr std::size_t MaxCatalogJsonNesting = 32;

// Reads the whole buffer (an optional UTF-8 byte-order mark first). Throws
// std::invalid_argument whose text ends in " at offset N.".
CatalogJsonValue ReadCatalogJson(std::string_view bytes);

enum class PluralCategory : std::uint8_t {
    Zero = 0,
    One = 1,
    Two = 2,
    Few = 3,
    Many = 4,
    Other = 5,
};

struct PluralForm {
    PluralCategory category = PluralCategory::Other;
    std::string text;
};

// A simple message has a text and no forms; a plural message has forms (one of
// them Other) and an empty text.
struct CatalogMessage {
    std::string text;
    std::vector<PluralForm> forms;
};

// The translated texts of one culture; built once, never changed afterwards.
class MessageCatalog {
public:
    MessageCatalog() = default;
    explicit MessageCatalog(std::string culture) : m_culture(std::move(culture)) {}

    const std::string& Culture() const noexcept { return m_culture; }
    std::size_t Size() const noexcept { return m_messages.size(); }

    const CatalogMessage* Find(std::string_view id) const;
    // The chosen text with its placeholders expanded; none when the id is absent.
    std::optional<std::string> Lookup(std::string_view id, const MessageArguments& arguments) const;

    void Add(std::string id, CatalogMessage message);

private:
    struct IdHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view id) const noexcept { return std::hash<std::string_view>()(id); }
    };

    std::string m_culture;
    std::unordered_map<std::string, CatalogMessage, IdHash, std::equal_to<>> m_messages;
};

// fallbackCulture: normalized or empty; a valid "locale" member replaces it.
MessageCatalog ParseMessageCatalog(std::string_view bytes, std::string_view fallbackCulture);

PluralCategory SelectPluralCategory(std::string_view culture, std::int64_t count) noexcept;

std::string ExpandMessagePlaceholders(std::string_view pattern, const MessageArguments& arguments);

void AppendUtf8(std::string& target, std::uint32_t codePoint);

} // namespace Tovalin
