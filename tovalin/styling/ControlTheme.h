#pragma once

#include "tovalin/properties/ResourceLookupResult.h"
#include "tovalin/properties/ValueBox.h"
#include "tovalin/properties/ValueSource.h"
#include "tovalin/properties/ResourceKey.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/StyleSetter.h"
#include "tovalin/styling/StyleSheet.h"

#include <functional>
#include <memory>
#include <span>
#include <typeinfo>
#include <utility>
#include <vector>

namespace Tovalin {

class Control;
class StyledObject;

// The look of one control class: setters for its properties (the template
// among them), style rules for its states, a test of the controls it may be
// applied to, and optionally a base theme it extends. Once sealed it never
// changes, so many controls share it.
class ControlTheme {
public:
    using TargetTest = std::function<bool(const Control&)>;

    ControlTheme();
    ~ControlTheme();
    ControlTheme(const ControlTheme&) = delete;
    ControlTheme& operator=(const ControlTheme&) = delete;

    // A constant for the property, as a style value.
    template <class T>
    ControlTheme& AddSetter(const PropertyBase& property, T value)
    {
        ThrowIfSealed();
        m_setters.AddOrReplace(StyleSetter::FromValue(property, ValueBox::Box(std::move(value)), ValueKind::Style));
        return *this;
    }

    // The theme resource named by the reference, expected to hold a T.
    template <class T>
    ControlTheme& AddResourceSetter(const PropertyBase& property, const NamedResourceReference& reference)
    {
        ThrowIfSealed();
        m_setters.AddResourceSetter<T>(property, reference);
        return *this;
    }

    ControlTheme& AddRule(StyleRule rule);
    // Refuses the theme itself; longer cycles are found when sealing.
    void SetExtends(std::shared_ptr<ControlTheme> base);
    void SetTargetType(const std::type_info* type);
    void SetTargetTest(TargetTest test);
    void ThrowIfSealed() const;

    // Resolves the Extends chain into the effective setters and seals the
    // theme and its sheet; a failure leaves the theme unsealed.
    void Seal();
    bool IsSealed() const noexcept { return m_sealed; }
    // The base chain's setters overridden per property by this theme's own, at
    // the base's positions; seals the theme first.
    std::span<const StyleSetter> GetEffectiveSetters();
    // Whether every theme of the Extends chain accepts the control.
    bool IsApplicableTo(const Control& control) const;

    const std::type_info* GetTargetType() const noexcept { return m_targetType; }
    const TargetTest& GetTargetTest() const noexcept { return m_targetTest; }
    const std::shared_ptr<ControlTheme>& GetExtends() const noexcept { return m_extends; }
    const SetterList& GetSetters() const noexcept { return m_setters; }
    StyleSheet& GetStyleSheet() noexcept { return m_sheet; }
    const StyleSheet& GetStyleSheet() const noexcept { return m_sheet; }

private:
    void SealWithinChain(std::vector<const ControlTheme*>& chain);
    void ResolveEffectiveSetters();

    // Destroyed in reverse: effective setters, sheet, own setters, Extends, test.
    const std::type_info* m_targetType = nullptr;
    TargetTest m_targetTest;
    std::shared_ptr<ControlTheme> m_extends;
    SetterList m_setters;
    StyleSheet m_sheet;
    bool m_sealed = false;
    bool m_sealing = false;
    std::vector<StyleSetter> m_effectiveSetters;
};

// A theme lookup's answer: the value is present exactly when the status is Found.
struct ControlThemeLookup {
    ResourceLookupStatus status = ResourceLookupStatus::NotFound;
    ValueBox value;
};

// The element-level resource lookup for a std::shared_ptr<ControlTheme>.
ControlThemeLookup TryFindControlThemeResource(StyledObject& element, const ResourceKey<>& key);

// The theme to apply to the control: its ControlTheme property, else the theme
// found under its effective theme key; null when there is none.
std::shared_ptr<ControlTheme> ResolveControlTheme(Control& control);

} // namespace Tovalin
