#pragma once

#include "tovalin/properties/PropertyChangedEventArgs.h"
#include "tovalin/properties/PropertyObject.h"
#include "tovalin/properties/StyledProperty.h"
#include "tovalin/properties/ValidationError.h"
#include "tovalin/runtime/SmallFunction.h"
#include "tovalin/runtime/Subscription.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace Tovalin {

enum class BindingMode : std::int32_t {
    OneWay = 0,
    TwoWay = 1,
    OneTime = 2,
    OneWayToSource = 3,
};

// How a binding finds its source object.
enum class BindingSourceKind : std::int32_t {
    Source = 0,
    DataContext = 1,
    Self = 2,
    TemplatedParent = 3,
    ElementName = 4,
    Ancestor = 5,
};

// When a source-writing binding writes the target's value to its source.
enum class UpdateSourceTrigger : std::int32_t {
    PropertyChanged = 0,
    LostFocus = 1,
    Explicit = 2,
};

constexpr bool IsSourceWritingMode(BindingMode mode) noexcept
{
    return mode == BindingMode::TwoWay || mode == BindingMode::OneWayToSource;
}

// Reads, optionally writes, and optionally follows one value of a source object.
template <class Source, class PathValue>
struct BindingPath {
    using ChangeCallback = Internal::SmallFunction<void(), 16>;

    Internal::SmallFunction<PathValue(Source&), 16> getter;
    Internal::SmallFunction<void(Source&, const PathValue&), 16> setter;
    // The callback may be called on any thread.
    Internal::SmallFunction<Subscription(Source&, ChangeCallback), 16> subscribe;

    // The path of one styled property of the source. The path text only
    // names the path for a reader; the path does not keep it.
    static BindingPath FromProperty(const StyledProperty<PathValue>& property, std::string_view pathText = {});
};

template <class Source, class PathValue, class TargetValue>
struct BindingDescriptor {
    using Path = BindingPath<Source, PathValue>;
    using Converter = Internal::SmallFunction<TargetValue(const PathValue&), 16>;
    using BackConverter = Internal::SmallFunction<PathValue(const TargetValue&), 16>;
    using Validator = Internal::SmallFunction<ValidationResult(const TargetValue&), 16>;

    // Rarely used options, shared between copies until one is changed.
    struct ColdOptions {
        std::string elementName;
        std::uint64_t ancestorLevel = 1;
        Validator validator;
        std::string errorMessage;
    };

    BindingDescriptor(BindingSourceKind kind, Path bindingPath, std::shared_ptr<Source> strongSource,
        std::weak_ptr<Source> weakSourceReference, Converter valueConverter, BackConverter valueBackConverter)
        : sourceKind(kind)
        , path(std::move(bindingPath))
        , source(std::move(strongSource))
        , weakSource(std::move(weakSourceReference))
        , converter(std::move(valueConverter))
        , backConverter(std::move(valueBackConverter))
    {
    }

    // The descriptor's own options: created on first use, cloned first when
    // another descriptor shares them.
    ColdOptions& MutableColdOptions()
    {
        if (!coldOptions)
            coldOptions = std::make_shared<ColdOptions>();
        else if (coldOptions.use_count() > 1)
            coldOptions = std::make_shared<ColdOptions>(*coldOptions);
        return *coldOptions;
    }

    BindingSourceKind sourceKind;
    Path path;
    std::shared_ptr<Source> source;
    std::weak_ptr<Source> weakSource;
    Converter converter;
    BackConverter backConverter;
    std::optional<BindingMode> mode;
    UpdateSourceTrigger updateSourceTrigger = UpdateSourceTrigger::PropertyChanged;
    std::optional<TargetValue> fallbackValue;
    std::optional<TargetValue> targetNullValue;
    std::shared_ptr<ColdOptions> coldOptions;
};

namespace Detail {

[[noreturn]] void ThrowAncestorLevelTooLow();

} // namespace Detail

class Binding {
public:
    Binding() = delete;

    // Binds to the level-th object of type Source above the target on its
    // inheritance chain (1: the nearest), never the target itself.
    template <class Source, class PathValue, class TargetValue = PathValue>
    static BindingDescriptor<Source, PathValue, TargetValue> FromAncestor(const BindingPath<Source, PathValue>& path, std::uint64_t level)
    {
        if (level == 0)
            Detail::ThrowAncestorLevelTooLow();
        BindingDescriptor<Source, PathValue, TargetValue> descriptor(BindingSourceKind::Ancestor, path, nullptr, {},
            [](const PathValue& value) { return TargetValue(value); },
            [](const TargetValue& value) { return PathValue(value); });
        descriptor.MutableColdOptions().ancestorLevel = level;
        return descriptor;
    }
};

template <class Source, class PathValue>
BindingPath<Source, PathValue> BindingPath<Source, PathValue>::FromProperty(const StyledProperty<PathValue>& property, std::string_view)
{
    const StyledProperty<PathValue>* descriptor = &property;
    BindingPath path;
    path.getter = [descriptor](Source& source) { return source.template GetValue<PathValue>(*descriptor); };
    path.setter = [descriptor](Source& source, const PathValue& value) {
        source.SetCurrentValue(*descriptor, ValueBox::Box(PathValue(value)));
    };
    path.subscribe = [descriptor](Source& source, ChangeCallback callback) {
        source.EnsurePropertyApplicable(*descriptor);
        return source.SubscribePropertyChanged(*descriptor,
            [callback = std::move(callback)](const PropertyChangedEventArgs&) { callback(); });
    };
    return path;
}

} // namespace Tovalin
