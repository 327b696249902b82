#pragma once

#include "tovalin/properties/DataTemplateRef.h"
#include "tovalin/properties/ValueBox.h"

#include <cstdint>
#include <optional>
#include <string>
#include <typeinfo>

namespace Tovalin {

class LogicalObject;
class StyledObject;

enum class DataTemplateResolutionStatus : std::uint8_t {
    None = 0,
    Found = 1,
    Ambiguous = 2,
};

struct DataTemplateResolution {
    DataTemplateResolutionStatus status = DataTemplateResolutionStatus::None;
    // Set only when found.
    DataTemplateRef dataTemplate;
    // The element whose own collection supplied the result; null for the application and the theme.
    LogicalObject* source = nullptr;
    const std::type_info* runtimeType = nullptr;
    // Set only when ambiguous.
    std::optional<std::string> message;
};

// The type templates are matched for: the dynamic type of a held observable
// object, else the boxed type; null for empty content.
const std::type_info* GetContentRuntimeType(const ValueBox& content);

// Searches the start element and its logical ancestors, then the application,
// then the current theme package. An ambiguous result is returned, not thrown.
DataTemplateResolution ResolveDataTemplate(StyledObject* start, const ValueBox& content);

} // namespace Tovalin
