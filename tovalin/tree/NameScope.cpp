/*
 * Maps interned names to template parts by linear search. The text overloads turn their name into
 * an id and hand over to the id overloads, where id 0 counts as no name. Registration checks the
 * seal, name, element and duplicates before storing, so a refused call leaves the entries
 * unchanged.
 */
#include "tovalin/tree/NameScope.h"

#include "tovalin/tree/LogicalObject.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace Tovalin {

void NameScope::Register(StringInternerId name, std::shared_ptr<LogicalObject> element)
{
    VerifyCanRegister(name == 0, element);
    VerifyNameIsFree(name);
    m_entries.emplace_back(Entry { name, std::move(element) });
}

void NameScope::Register(std::string_view name, std::shared_ptr<LogicalObject> element)
{
    // Checked before interning, so a refused registration leaves the interner untouched.
    VerifyCanRegister(name.empty(), element);
    // Duplicates are detected only after interning, because the id overload compares ids.
    Register(StringInterner::Intern(name), std::move(element));
}

std::shared_ptr<LogicalObject> NameScope::Find(StringInternerId name) const
{
    if (name == 0)
        return {};
    // Register refuses duplicates, so the first match is the only one.
    for (const Entry& entry : m_entries) {
        if (entry.name == name)
            return entry.element;
    }
    return {};
}

std::shared_ptr<LogicalObject> NameScope::Find(std::string_view name) const
{
    if (name.empty())
        return {};
    // Probing must not grow the process-wide interner.
    return Find(StringInterner::TryFind(name));
}

void NameScope::VerifyCanRegister(bool nameIsEmpty, const std::shared_ptr<LogicalObject>& element) const
{
    if (m_sealed)
        throw std::logic_error("NameScope is sealed.");
    if (nameIsEmpty)
        throw std::invalid_argument("NameScope name cannot be empty.");
    if (element == nullptr)
        throw std::invalid_argument("NameScope element cannot be null.");
}

void NameScope::VerifyNameIsFree(StringInternerId name) const
{
    for (const Entry& entry : m_entries) {
        if (entry.name == name)
            throw std::invalid_argument("NameScope contains a duplicate name: " + std::string(StringInterner::GetString(name)));
    }
}

} // namespace Tovalin
