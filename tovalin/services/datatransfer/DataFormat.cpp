/*
 * Converts data formats to and from the names a platform clipboard uses. An application format's
 * name is the prefix, a tag for the value kind and the identifier; SystemName writes it, and
 * FromSystemName with the same prefix turns it back into an equal format. A name that does not fit
 * this shape becomes a platform format carrying the raw name. Standard formats are shared
 * constants outside this mapping.
 */
#include "tovalin/services/datatransfer/DataFormat.h"

#include <optional>
#include <stdexcept>

namespace Tovalin {

namespace {

// The tag is how the value kind survives in a system name. Changing either text would stop names
// written earlier from being recognized.
constexpr std::string_view StringTag = "string:";
constexpr std::string_view BytesTag = "bytes:";

bool IsApplicationIdentifier(std::string_view identifier) noexcept
{
    // The loop below would accept an empty string, so a name that ends right after its tag has to
    // be refused here.
    if (identifier.empty())
        return false;
    for (const char c : identifier) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.'
            || c == '-' || c == '_';
        if (!allowed)
            return false;
    }
    return true;
}

// The rest after prefix and tag, when it qualifies as an application identifier.
std::optional<std::string_view> TaggedIdentifier(std::string_view name, std::string_view prefix, std::string_view tag)
{
    // The prefix test must come first: substr throws std::out_of_range when the prefix is longer
    // than the name. With prefix "app/" and the bytes tag, "app/bytes:doc.v1" leaves "doc.v1", a
    // view into the caller's name.
    if (!name.starts_with(prefix) || !name.substr(prefix.size()).starts_with(tag))
        return std::nullopt;
    const std::string_view rest = name.substr(prefix.size() + tag.size());
    if (!IsApplicationIdentifier(rest))
        return std::nullopt;
    return rest;
}

} // namespace

DataFormat::DataFormat(DataFormatKind kind, DataFormatValueKind valueKind, std::string identifier)
    : m_kind(kind)
    , m_valueKind(valueKind)
    , m_identifier(std::move(identifier))
{
    // Tests the member because the parameter has already been moved from.
    if (m_identifier.empty())
        throw std::invalid_argument("Data format identifier must not be empty.");
}

const DataFormat& DataFormat::Text()
{
    // A function-local static is built once, on first call and thread-safely, so the reference
    // also works during static initialization elsewhere. The other standard formats do the same.
    static const DataFormat format(DataFormatKind::Standard, DataFormatValueKind::String, "Text");
    return format;
}

const DataFormat& DataFormat::Html()
{
    static const DataFormat format(DataFormatKind::Standard, DataFormatValueKind::String, "Html");
    return format;
}

const DataFormat& DataFormat::Uri()
{
    static const DataFormat format(DataFormatKind::Standard, DataFormatValueKind::String, "Uri");
    return format;
}

const DataFormat& DataFormat::Png()
{
    static const DataFormat format(DataFormatKind::Standard, DataFormatValueKind::Bytes, "Png");
    return format;
}

const DataFormat& DataFormat::Files()
{
    static const DataFormat format(DataFormatKind::Standard, DataFormatValueKind::Files, "Files");
    return format;
}

DataFormat DataFormat::Application(std::string identifier, DataFormatValueKind valueKind)
{
    if (!IsApplicationIdentifier(identifier))
        throw std::invalid_argument(
            "Application data format identifiers may contain only ASCII letters, digits, '.', '-' and '_'.");
    // Files is refused because a system name has a tag only for strings and bytes.
    if (valueKind != DataFormatValueKind::String && valueKind != DataFormatValueKind::Bytes)
        throw std::invalid_argument("Data format value kind does not match the supplied payload.");
    return DataFormat(DataFormatKind::Application, valueKind, std::move(identifier));
}

DataFormat DataFormat::FromSystemName(std::string_view name, std::string_view prefix, DataFormatValueKind platformValueKind)
{
    if (const auto identifier = TaggedIdentifier(name, prefix, StringTag))
        return DataFormat(DataFormatKind::Application, DataFormatValueKind::String, std::string(*identifier));
    if (const auto identifier = TaggedIdentifier(name, prefix, BytesTag))
        return DataFormat(DataFormatKind::Application, DataFormatValueKind::Bytes, std::string(*identifier));
    // Without a valid tag the value kind comes from the caller, and the whole name, prefix
    // included, becomes the identifier. An empty name makes the constructor throw.
    return DataFormat(DataFormatKind::Platform, platformValueKind, std::string(name));
}

std::string DataFormat::SystemName(std::string_view prefix) const
{
    switch (m_kind) {
    case DataFormatKind::Application: {
        std::string name(prefix);
        name += m_valueKind == DataFormatValueKind::Bytes ? BytesTag : StringTag;
        name += m_identifier;
        return name;
    }
    case DataFormatKind::Platform:
        // The identifier already is the complete system name, so the prefix is not applied.
        return m_identifier;
    default:
        throw std::logic_error("Only application and platform data formats have platform system names.");
    }
}

} // namespace Tovalin
