/*
 * Stores message values as text in insertion order, keeping the integer beside the text for
 * numbers so that a plural form can be chosen later.
 */
#include "tovalin/runtime/MessageArguments.h"

namespace Tovalin {

void MessageArguments::Add(std::string name, std::string value)
{
    m_items.push_back(MessageArgument { std::move(name), std::move(value), 0, false });
}

void MessageArguments::AddNumber(std::string name, std::int64_t number)
{
    m_items.push_back(MessageArgument { std::move(name), std::to_string(number), number, true });
}

// The pointer leads into the vector, so a later Add or AddNumber can invalidate it.
const MessageArgument* MessageArguments::Find(std::string_view name) const noexcept
{
    for (const MessageArgument& argument : m_items) {
        if (argument.name == name)
            return &argument;
    }
    return nullptr;
}

// An explicit numeric "count" selects the plural form; otherwise the first number does.
std::optional<std::int64_t> MessageArguments::GetPluralCount() const noexcept
{
    // With files = 3 and count = 1 the result is 1; if count was added as text, it is 3.
    if (const MessageArgument* count = Find("count"); count != nullptr && count->hasNumber)
        return count->number;
    for (const MessageArgument& argument : m_items) {
        if (argument.hasNumber)
            return argument.number;
    }
    return std::nullopt;
}

} // namespace Tovalin
