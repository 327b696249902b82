/*
 * Collects a theme's setters, rules and base while it is open, then freezes them by flattening the
 * Extends chain into one setter list. The mutators here call ThrowIfSealed before they touch
 * anything. Sealing recurses to the base first, so a theme copies a list that is already resolved.
 * The two free functions choose the theme for a control: its own one first, else a resource found
 * under its theme key.
 */
#include "tovalin/styling/ControlTheme.h"

#include "tovalin/controls/Control.h"
#include "tovalin/properties/StyledObject.h"

#include <algorithm>
#include <stdexcept>
#include <typeinfo>

namespace Tovalin {

ControlTheme::ControlTheme() = default;

ControlTheme::~ControlTheme() = default;

void ControlTheme::ThrowIfSealed() const
{
    // m_sealing counts as well, so code that runs during sealing cannot change setters that are
    // being resolved.
    if (m_sealed || m_sealing)
        throw std::logic_error("A sealed ControlTheme cannot be modified.");
}

ControlTheme& ControlTheme::AddRule(StyleRule rule)
{
    ThrowIfSealed();
    m_sheet.AddRule(std::move(rule));
    return *this;
}

void ControlTheme::SetExtends(std::shared_ptr<ControlTheme> base)
{
    ThrowIfSealed();
    if (base.get() == this)
        throw std::invalid_argument("A ControlTheme cannot extend itself.");
    m_extends = std::move(base);
}

void ControlTheme::SetTargetType(const std::type_info* type)
{
    ThrowIfSealed();
    m_targetType = type;
}

void ControlTheme::SetTargetTest(TargetTest test)
{
    ThrowIfSealed();
    m_targetTest = std::move(test);
}

void ControlTheme::Seal()
{
    std::vector<const ControlTheme*> chain;
    SealWithinChain(chain);
}

void ControlTheme::SealWithinChain(std::vector<const ControlTheme*>& chain)
{
    // A base shared by several themes is resolved once; later chains return here and reuse its
    // list.
    if (m_sealed)
        return;
    // If A extends B and B extends A, sealing A marks A, enters B, and comes back to A with
    // m_sealing set, which throws.
    if (m_sealing || std::find(chain.begin(), chain.end(), this) != chain.end())
        throw std::invalid_argument("ControlTheme Extends contains a cycle.");
    m_sealing = true;
    chain.push_back(this);
    try {
        m_effectiveSetters.clear();
        // The base has to be finished first, because ResolveEffectiveSetters copies its effective
        // list.
        if (m_extends)
            m_extends->SealWithinChain(chain);
        ResolveEffectiveSetters();
        m_sheet.Seal();
    } catch (...) {
        // Undoing the marks lets the theme be changed and sealed again. A base that finished
        // before the failure stays sealed.
        m_sealing = false;
        chain.pop_back();
        m_effectiveSetters.clear();
        throw;
    }
    m_sealed = true;
    m_sealing = false;
    chain.pop_back();
}

void ControlTheme::ResolveEffectiveSetters()
{
    if (m_extends && m_extends.get() != this)
        m_effectiveSetters = m_extends->m_effectiveSetters;
    // Properties are matched by address. A base list of Width, Height with own setters Height,
    // Margin gives Width, own Height, Margin.
    for (const StyleSetter& own : m_setters) {
        const auto inherited = std::find_if(m_effectiveSetters.begin(), m_effectiveSetters.end(),
            [&](const StyleSetter& setter) { return &setter.GetProperty() == &own.GetProperty(); });
        // An own setter overrides the base's in place, so the base's order stays.
        if (inherited != m_effectiveSetters.end())
            *inherited = own;
        else
            m_effectiveSetters.push_back(own);
    }
}

std::span<const StyleSetter> ControlTheme::GetEffectiveSetters()
{
    Seal();
    return m_effectiveSetters;
}

bool ControlTheme::IsApplicableTo(const Control& control) const
{
    // The chain may not be sealed yet, so it can still hold a cycle; a theme met twice ends the
    // walk with false.
    std::vector<const ControlTheme*> visited;
    for (const ControlTheme* theme = this; theme != nullptr; theme = theme->m_extends.get()) {
        if (std::find(visited.begin(), visited.end(), theme) != visited.end())
            return false;
        visited.push_back(theme);
        if (theme->m_targetTest && !theme->m_targetTest(control))
            return false;
    }
    return true;
}

ControlThemeLookup TryFindControlThemeResource(StyledObject& element, const ResourceKey<>& key)
{
    ControlThemeLookup lookup;
    lookup.status = element.TryFindResource(key, &typeid(std::shared_ptr<ControlTheme>), lookup.value);
    const bool found = lookup.status == ResourceLookupStatus::Found;
    // Throws in both bad cases: Found with an empty box, and any other status with a value.
    if (found == lookup.value.IsEmpty())
        throw std::logic_error("Resource lookup status and value disagree.");
    return lookup;
}

std::shared_ptr<ControlTheme> ResolveControlTheme(Control& control)
{
    if (std::shared_ptr<ControlTheme> own = control.GetControlTheme())
        return own;
    const Control::ControlThemeKey key = control.GetControlThemeKey();
    if (!key.IsValid())
        return nullptr;
    const ControlThemeLookup lookup = TryFindControlThemeResource(control, ResourceKey<>(key));
    if (lookup.status != ResourceLookupStatus::Found)
        return nullptr;
    return lookup.value.Unbox<std::shared_ptr<ControlTheme>>();
}

} // namespace Tovalin
