/*
 * Keeps a per-control counter of style changes and tells the visual root when a control must be
 * restyled. Style and resource notifications run the base handler first and then end in
 * BumpStyleState, which raises the counter, queues a request with the root and publishes the new
 * number. Resource changes are filtered beforehand, so a bump follows just when the control's
 * theme is looked up by a key they concern.
 */
#include "tovalin/controls/Control.h"

#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/tree/IVisualRoot.h"

#include <exception>

namespace Tovalin {

const DirectProperty<Control, std::uint64_t>& Control::StyleStateVersionProperty()
{
    static const DirectProperty<Control, std::uint64_t>& property = *DirectProperty<Control, std::uint64_t>::Register(
        "StyleStateVersion", [](const Control& control) { return control.GetStyleStateVersion(); });
    return property;
}

std::uint64_t Control::GetStyleStateVersion() const
{
    VerifyOwnerThread(*this);
    return m_styleStateVersion;
}

void Control::BumpStyleState(StyleUpdateScope scope, StyleUpdateReason reason, StyleStateChange change)
{
    // Both calls come before the counter moves, so an exception here leaves the version as it was
    // and nothing queued.
    const auto& versionProperty = StyleStateVersionProperty();
    ValidateDirectPropertyChange(versionProperty, typeid(std::uint64_t));
    const std::uint64_t previous = m_styleStateVersion;
    m_styleStateVersion = previous + 1;

    // The version is published even when the root's request fails.
    std::exception_ptr failure;
    // A control outside a visual tree has no root to ask, yet its version still moves and is
    // published.
    if (IVisualRoot* root = GetVisualRoot()) {
        try {
            root->QueueStyleUpdate(*this, scope, reason, change);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (m_styleStateVersion != previous) {
        try {
            // The new value is read again because the root's call may bump this control too. From
            // 7, the outer call sets 8, a nested one sets 9 and reports 8 to 9, and this line then
            // reports 7 to 9.
            RaiseDirectPropertyChanged(versionProperty, ValueBox::Box(std::uint64_t(previous)),
                ValueBox::Box(std::uint64_t(m_styleStateVersion)));
        } catch (...) {
            Internal::KeepFirstException(failure);
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

void Control::OnStylesChanged()
{
    Visual::OnStylesChanged();
    BumpStyleState(StyleUpdateScope::Subtree, StyleUpdateReason::Scope);
}

void Control::OnResourcesChanged(const ResourceChangedEventArgs& args)
{
    Visual::OnResourcesChanged(args);
    // An explicit theme does not depend on resources.
    if (GetControlTheme())
        return;
    const ControlThemeKey themeKey = GetControlThemeKey();
    if (!themeKey.IsValid())
        return;
    if (!args.Concerns(ResourceKey<>(themeKey)))
        return;
    BumpStyleState(StyleUpdateScope::Subtree, StyleUpdateReason::Scope);
}

} // namespace Tovalin
