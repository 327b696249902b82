#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Tovalin {

enum class DataFormatKind : std::int32_t {
    Standard = 0,
    Application = 1,
    Platform = 2,
};

enum class DataFormatValueKind : std::int32_t {
    String = 0, // UTF-8 text
    Bytes = 1,  // a byte vector
    Files = 2,  // a file source
};

// Names one kind of value in a clipboard or drag payload. Equal when kind,
// value kind and identifier are all equal.
class DataFormat {
public:
    // Throws std::invalid_argument for an empty identifier.
    DataFormat(DataFormatKind kind, DataFormatValueKind valueKind, std::string identifier);

    static const DataFormat& Text();
    static const DataFormat& Html();
    static const DataFormat& Uri();
    static const DataFormat& Png();
    static const DataFormat& Files();

    // Identifier of ASCII letters, digits, '.', '-' and '_'; value kind String or Bytes.
    static DataFormat Application(std::string identifier, DataFormatValueKind valueKind);
    // The format a platform clipboard name stands for.
    static DataFormat FromSystemName(std::string_view name, std::string_view prefix, DataFormatValueKind platformValueKind);

    // The name a platform backend registers; standard formats have none (std::logic_error).
    std::string SystemName(std::string_view prefix) const;

    DataFormatKind Kind() const noexcept { return m_kind; }
    DataFormatValueKind ValueKind() const noexcept { return m_valueKind; }
    const std::string& Identifier() const noexcept { return m_identifier; }

    friend bool operator==(const DataFormat&, const DataFormat&) = default;

private:
    DataFormatKind m_kind;
    DataFormatValueKind m_valueKind;
    std::string m_identifier;
};

} // namespace Tovalin
