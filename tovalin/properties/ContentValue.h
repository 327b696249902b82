#pragma once

#include "tovalin/properties/ValueBox.h"

#include <memory>
#include <utility>

namespace Tovalin {

class Visual;

// The value of content properties: an element, data, or nothing (the
// default). Elements compare by identity, data by its own equality.
class ContentValue {
public:
    ContentValue() noexcept = default;
    ContentValue(std::shared_ptr<Visual> element) noexcept : m_element(std::move(element)) {}
    explicit ContentValue(ValueBox data) noexcept : m_data(std::move(data)) {}

    template <class T>
    static ContentValue FromData(T value)
    {
        return ContentValue(ValueBox::Box(std::move(value)));
    }

    bool IsEmpty() const noexcept { return m_element == nullptr && m_data.IsEmpty(); }
    // The element held, or empty when the value holds data or nothing.
    const std::shared_ptr<Visual>& GetElement() const noexcept { return m_element; }
    const ValueBox& GetData() const noexcept { return m_data; }

    friend bool operator==(const ContentValue& a, const ContentValue& b)
    {
        return a.m_element == b.m_element && a.m_data == b.m_data;
    }

private:
    std::shared_ptr<Visual> m_element;
    ValueBox m_data;
};

} // namespace Tovalin
