#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tovalin {

struct MessageArgument {
    std::string name;
    std::string value;
    std::int64_t number = 0;
    bool hasNumber = false;
};

// The named values that fill "{name}" placeholders of a message, in insertion order;
// duplicate names are kept and the first one wins a lookup.
class MessageArguments {
public:
    void Add(std::string name, std::string value);
    void AddNumber(std::string name, std::int64_t number);

    const MessageArgument* Find(std::string_view name) const noexcept;
    std::optional<std::int64_t> GetPluralCount() const noexcept;

    const std::vector<MessageArgument>& GetItems() const noexcept { return m_items; }
    std::size_t size() const noexcept { return m_items.size(); }
    bool empty() const noexcept { return m_items.empty(); }
    auto begin() const noexcept { return m_items.begin(); }
    auto end() const noexcept { return m_items.end(); }

private:
    std::vector<MessageArgument> m_items;
};

} // namespace Tovalin
