#pragma once

#include <typeinfo>

namespace Tovalin {

// The theme of a control type: its setters and template. Controls hold it by
// std::shared_ptr and compare it by identity; the style engine applies it.
class ControlTheme {
public:
    explicit ControlTheme(const std::type_info* targetType = nullptr) noexcept : m_targetType(targetType) {}
    ControlTheme(const ControlTheme&) = delete;
    ControlTheme& operator=(const ControlTheme&) = delete;
    virtual ~ControlTheme() = default;

    // The control type the theme is for; null when it is for any control.
    const std::type_info* GetTargetType() const noexcept { return m_targetType; }

private:
    const std::type_info* m_targetType;
};

} // namespace Tovalin
