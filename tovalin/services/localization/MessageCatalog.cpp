/*
 * Builds a message catalog from JSON and answers lookups with plural choice and placeholder
 * substitution. Parsing settles the culture first, then stores each message either as plain text
 * or as a list of plural forms; an empty list marks plain text. Lookup finds the message, maps the
 * count to a category by the catalog's language, picks the form and expands its placeholders. Bad
 * structure throws while parsing, whereas an unknown id in a lookup just gives no value.
 */
#include "tovalin/services/localization/MessageCatalog.h"

#include "tovalin/runtime/CultureNames.h"

#include <array>
#include <stdexcept>

namespace Tovalin {

namespace {

struct CategoryName {
    std::string_view name;
    PluralCategory category;
};

constexpr std::array<CategoryName, 6> CategoryNames { {
    { "zero", PluralCategory::Zero },
    { "one", PluralCategory::One },
    { "two", PluralCategory::Two },
    { "few", PluralCategory::Few },
    { "many", PluralCategory::Many },
    { "other", PluralCategory::Other },
} };

std::optional<PluralCategory> CategoryFromName(std::string_view name) noexcept
{
    for (const CategoryName& entry : CategoryNames) {
        if (entry.name == name)
            return entry.category;
    }
    return std::nullopt;
}

// A declared locale wins over the fallback, but one that is not a string or does not normalize is
// passed over silently. The missing-locale error arises only when the fallback is empty too.
std::string CatalogCulture(const CatalogJsonValue& root, std::string_view fallbackCulture)
{
    std::string culture(fallbackCulture);
    const CatalogJsonValue* locale = root.FindMember("locale");
    if (locale != nullptr && locale->kind == CatalogJsonValue::Kind::String) {
        if (std::optional<std::string> normalized = NormalizeCultureName(locale->text))
            culture = std::move(*normalized);
    }
    if (culture.empty())
        throw std::invalid_argument("A message catalog must declare a locale.");
    return culture;
}

// Expects an object, as ParseMessageCatalog ensures by taking strings first. The JSON reader has
// already refused duplicate keys, so no category appears twice.
CatalogMessage BuildPluralMessage(const std::string& id, const CatalogJsonValue& object)
{
    const std::string prefix = "Plural message '" + id;
    if (object.members.empty())
        throw std::invalid_argument(prefix + "' is empty.");
    CatalogMessage message;
    message.forms.reserve(object.members.size());
    bool hasOther = false;
    for (const CatalogJsonMember& member : object.members) {
        const std::optional<PluralCategory> category = CategoryFromName(member.key);
        if (!category || member.value.kind != CatalogJsonValue::Kind::String)
            throw std::invalid_argument(prefix + "' has an invalid form.");
        hasOther = hasOther || *category == PluralCategory::Other;
        message.forms.push_back(PluralForm { *category, member.value.text });
    }
    // A count can fall into a category the catalog leaves out; ChoosePluralText then falls back on
    // this form.
    if (!hasOther)
        throw std::invalid_argument(prefix + "' must include an 'other' form.");
    return message;
}

// Takes the wanted form, then Other, then the first. The list must not be empty, which Lookup
// checks, and the returned reference points into it.
const std::string& ChoosePluralText(const std::vector<PluralForm>& forms, PluralCategory wanted)
{
    for (const PluralForm& form : forms) {
        if (form.category == wanted)
            return form.text;
    }
    for (const PluralForm& form : forms) {
        if (form.category == PluralCategory::Other)
            return form.text;
    }
    return forms.front().text;
}

bool IsOneOf(std::string_view language, std::initializer_list<std::string_view> languages) noexcept
{
    for (std::string_view candidate : languages) {
        if (candidate == language)
            return true;
    }
    return false;
}

} // namespace

const CatalogMessage* MessageCatalog::Find(std::string_view id) const
{
    const auto found = m_messages.find(id);
    return found == m_messages.end() ? nullptr : &found->second;
}

std::optional<std::string> MessageCatalog::Lookup(std::string_view id, const MessageArguments& arguments) const
{
    const CatalogMessage* message = Find(id);
    if (message == nullptr)
        return std::nullopt;
    if (message->forms.empty())
        return ExpandMessagePlaceholders(message->text, arguments);
    // Without a plural count in the arguments the Other form is used.
    PluralCategory wanted = PluralCategory::Other;
    if (const std::optional<std::int64_t> count = arguments.GetPluralCount())
        wanted = SelectPluralCategory(m_culture, *count);
    return ExpandMessagePlaceholders(ChoosePluralText(message->forms, wanted), arguments);
}

// A later message with the same id replaces the earlier one.
void MessageCatalog::Add(std::string id, CatalogMessage message)
{
    m_messages.insert_or_assign(std::move(id), std::move(message));
}

MessageCatalog ParseMessageCatalog(std::string_view bytes, std::string_view fallbackCulture)
{
    const CatalogJsonValue root = ReadCatalogJson(bytes);
    if (root.kind != CatalogJsonValue::Kind::Object)
        throw std::invalid_argument("A message catalog must be a JSON object.");
    MessageCatalog catalog(CatalogCulture(root, fallbackCulture));
    // Root members besides locale and messages are ignored.
    const CatalogJsonValue* messages = root.FindMember("messages");
    if (messages == nullptr)
        throw std::invalid_argument("A message catalog must contain a messages object.");
    if (messages->kind != CatalogJsonValue::Kind::Object)
        throw std::invalid_argument("Catalog messages must be a JSON object.");
    for (const CatalogJsonMember& member : messages->members) {
        if (member.value.kind == CatalogJsonValue::Kind::String)
            catalog.Add(member.key, CatalogMessage { member.value.text, {} });
        else
            catalog.Add(member.key, BuildPluralMessage(member.key, member.value));
    }
    return catalog;
}

// Works from the language subtag alone, so regions of a language share a rule, and ignores the
// sign: -1 selects like 1.
PluralCategory SelectPluralCategory(std::string_view culture, std::int64_t count) noexcept
{
    const std::string_view language = GetLanguageSubtag(culture);
    // The magnitude of INT64_MIN does not fit a signed value.
    const std::uint64_t n = count < 0 ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
    if (IsOneOf(language, { "zh", "ja", "ko", "th", "vi", "id", "ms", "yue" }))
        return PluralCategory::Other;
    if (language == "ar") {
        // The cast relies on PluralCategory giving Zero, One and Two the values 0 to 2.
        if (n <= 2)
            return static_cast<PluralCategory>(n); // Zero, One, Two
        // Beyond 2 only the last two digits matter: 103 leaves 3 and is Few, 111 leaves 11 and is
        // Many, 200 leaves 0 and is Other.
        const std::uint64_t r = n % 100;
        if (r >= 3 && r <= 10)
            return PluralCategory::Few;
        if (r >= 11)
            return PluralCategory::Many;
        return PluralCategory::Other;
    }
    if (IsOneOf(language, { "ru", "uk", "be", "sr" })) {
        const std::uint64_t d = n % 10;
        const std::uint64_t r = n % 100;
        // 21 and 101 take One, but 11 and 111 do not.
        if (d == 1 && r != 11)
            return PluralCategory::One;
        // 22 to 24 take Few, while the second remainder keeps 12 to 14 out.
        if (d >= 2 && d <= 4 && (r < 12 || r > 14))
            return PluralCategory::Few;
        return PluralCategory::Other;
    }
    return n == 1 ? PluralCategory::One : PluralCategory::Other;
}

// Expands in a single pass from left to right. With name set to Ann, {{{name}}} gives {Ann}: the
// first two braces collapse into one, the placeholder ends at the first closing brace, and the
// last two collapse. Inserted values are not scanned again, so braces inside them stay as they
// are.
std::string ExpandMessagePlaceholders(std::string_view pattern, const MessageArguments& arguments)
{
    std::string output;
    output.reserve(pattern.size());
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        const bool hasNext = i + 1 < pattern.size();
        // Doubled braces have to be tested before a single one, or {{ would open a placeholder.
        if (c == '{' && hasNext && pattern[i + 1] == '{') {
            output.push_back('{');
            i += 2;
            continue;
        }
        if (c == '}' && hasNext && pattern[i + 1] == '}') {
            output.push_back('}');
            i += 2;
            continue;
        }
        if (c != '{') {
            output.push_back(c);
            ++i;
            continue;
        }
        const std::size_t close = pattern.find('}', i + 1);
        // Without a closing brace the rest is copied as it stands, doubled opening braces
        // included.
        if (!hasNext || close == std::string_view::npos) {
            output.append(pattern.substr(i));
            break;
        }
        const std::string_view name = pattern.substr(i + 1, close - i - 1);
        // An unknown name keeps its braces, so a missing argument shows in the text.
        if (const MessageArgument* argument = arguments.Find(name))
            output.append(argument->value);
        else
            output.append(pattern.substr(i, close - i + 1));
        i = close + 1;
    }
    return output;
}

} // namespace Tovalin
