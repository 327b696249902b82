#pragma once

#include "tovalin/runtime/InlineVector.h"
#include "tovalin/runtime/StringInterner.h"

#include <memory>
#include <string_view>

namespace Tovalin {

class LogicalObject;

// The names of one template instance: parts are registered while the template
// builds, then the scope is sealed and only looked up. Holds its elements
// strongly, so a part lives at least as long as the scope. Owner thread only.
class NameScope {
public:
    struct Entry {
        StringInternerId name = 0;
        std::shared_ptr<LogicalObject> element;
    };

    NameScope() = default;
    NameScope(const NameScope&) = delete;
    NameScope& operator=(const NameScope&) = delete;

    void Register(StringInternerId name, std::shared_ptr<LogicalObject> element);
    void Register(std::string_view name, std::shared_ptr<LogicalObject> element);

    std::shared_ptr<LogicalObject> Find(StringInternerId name) const;
    std::shared_ptr<LogicalObject> Find(std::string_view name) const;

    void Seal() noexcept { m_sealed = true; }
    bool IsSealed() const noexcept { return m_sealed; }
    std::size_t GetCount() const noexcept { return m_entries.size(); }
    // True while every entry still fits in the slot inside the scope.
    bool UsesInlineStorage() const noexcept { return m_entries.capacity() == 1; }

private:
    void VerifyCanRegister(bool nameIsEmpty, const std::shared_ptr<LogicalObject>& element) const;
    void VerifyNameIsFree(StringInternerId name) const;

    bool m_sealed = false;
    Internal::InlineVector<Entry, 1> m_entries;
};

} // namespace Tovalin
