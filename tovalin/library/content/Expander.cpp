/*
 * Keeps the header button, the content parts, the glyphs and the pseudo-classes in step with
 * IsExpanded. A click changes the button's IsChecked, OnHeaderButtonPropertyChanged turns that
 * into IsExpanded, and OnPropertyChanged then pushes the new value out to the parts and raises the
 * matching event. A new template goes through OnTemplateChanging, which drops the old parts, and
 * then OnApplyTemplate, which finds, binds and updates the new ones. The part fields can be null
 * between those calls, so the update helpers test them before use.
 */
#include "tovalin/library/content/Expander.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/library/buttons/ToggleButton.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"
#include "tovalin/runtime/SetAndRestore.h"
#include "tovalin/styling/TemplateInstance.h"
#include "tovalin/tree/NameScope.h"

#include <array>
#include <optional>
#include <stdexcept>
#include <string>

namespace Tovalin {
namespace {

// These values index the array in ExpanderPartKeys, so a new part needs the same position in both;
// ExpanderPartCount must stay last because it sizes the arrays.
enum ExpanderPart : std::size_t {
    ExpanderHeaderButtonPart,
    ExpanderContentRootPart,
    ExpanderContentPresenterPart,
    ExpanderHeaderPresenterPart,
    ExpanderCollapsedGlyphPart,
    ExpanderExpandedGlyphPart,
    ExpanderPartCount,
};

// In the order the parts are looked up and reported.
const std::array<TemplatePartKey, ExpanderPartCount>& ExpanderPartKeys()
{
    // The final argument says whether the part is required: lookup of any of the first three
    // throws when it is missing, while the last three may come back null.
    static const std::array<TemplatePartKey, ExpanderPartCount> keys {
        TemplatePartKey::Make<ToggleButton>("PART_HeaderButton", true),
        TemplatePartKey::Make<Control>("PART_ContentRoot", true),
        TemplatePartKey::Make<ContentPresenter>("PART_ContentPresenter", true),
        TemplatePartKey::Make<ContentPresenter>("PART_HeaderPresenter", false),
        TemplatePartKey::Make<Control>("PART_CollapsedGlyph", false),
        TemplatePartKey::Make<Control>("PART_ExpandedGlyph", false),
    };
    return keys;
}

// What the template machinery checks before the expander sees the template:
// the names only, so that a missing or mistyped required part fails in
// OnApplyTemplate with the expander's own message, and an optional part of
// another type is simply absent.
const std::array<TemplatePartKey, ExpanderPartCount>& ExpanderReportedPartKeys()
{
    // Calling ExpanderPartKeys inside the initializer guarantees that the source table is built
    // first, and copying by index keeps both tables in one order.
    static const std::array<TemplatePartKey, ExpanderPartCount> keys = [] {
        std::array<TemplatePartKey, ExpanderPartCount> reported;
        for (std::size_t index = 0; index < ExpanderPartCount; ++index)
            reported[index] = ExpanderPartKeys()[index].CheckedByControl();
        return reported;
    }();
    return keys;
}

// A null scope counts as a scope without the part. With no scope, ExpanderContentRootPart
// therefore throws as a required part, while ExpanderCollapsedGlyphPart just returns null.
template <class T>
std::shared_ptr<T> FindExpanderPart(ExpanderPart part, const NameScope* scope)
{
    const TemplatePartKey& key = ExpanderPartKeys()[part];
    std::shared_ptr<T> found = scope != nullptr ? TemplatePartKey::Find<T>(key, *scope) : nullptr;
    if (found == nullptr && key.required)
        TemplatedControl::ThrowMissingTemplatePart(key);
    return found;
}

} // namespace

// No change of IsExpanded has been reported yet, so the initial "collapsed" class has to be set
// here rather than by OnPropertyChanged.
Expander::Expander() { UpdatePseudoClasses(); }

// Detaching in this body happens while the part fields still exist and virtual calls still reach
// Expander's overrides; in a base destructor neither would hold.
Expander::~Expander() { DetachTemplate(); }

// Properties and events

const StyledProperty<bool>& Expander::IsExpandedProperty()
{
    // The static registers the property once, on the first call. Its address then serves as its
    // identity, which is what OnPropertyChanged compares against.
    static const auto& property = *StyledProperty<bool>::Register<Expander>("IsExpanded",
        StyledPropertyMetadata<bool>(
            false, PropertyFlags { .AffectsMeasure = true, .AffectsRender = true, .DefaultBindingMode = 1 }));
    return property;
}

RoutedEvent<Expander, RoutedEventArgs>* Expander::ExpandingEvent()
{
    static auto* const event = RoutedEvent<Expander, RoutedEventArgs>::Register("Expander.Expanding", RoutingStrategies::Bubble);
    return event;
}

RoutedEvent<Expander, RoutedEventArgs>* Expander::CollapsedEvent()
{
    static auto* const event = RoutedEvent<Expander, RoutedEventArgs>::Register("Expander.Collapsed", RoutingStrategies::Bubble);
    return event;
}

bool Expander::GetIsExpanded() const { return GetValue<bool>(IsExpandedProperty()); }

void Expander::SetIsExpanded(bool value) { SetValue(IsExpandedProperty(), value); }

// Change handling

void Expander::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    HeaderedContentControl::OnPropertyChanged(args);
    if (args.property != &IsExpandedProperty())
        return;
    // The classes and parts are updated before the event goes out, so a handler finds the expander
    // already in its new state.
    UpdatePseudoClasses();
    SyncHeaderButton();
    UpdateContentVisibility();
    UpdateGlyphs();
    // A change from false to true picks Expanding, which is raised after the value has changed:
    // its handlers already read true from GetIsExpanded.
    RoutedEvent<Expander, RoutedEventArgs>* event = GetIsExpanded() ? ExpandingEvent() : CollapsedEvent();
    // An unobserved change builds no route.
    if (!HasEventHandlers(event))
        return;
    RoutedEventArgs routed;
    RaiseEvent(event, routed);
}

void Expander::UpdatePseudoClasses()
{
    const bool expanded = GetIsExpanded();
    SetPseudoClass("expanded", expanded);
    SetPseudoClass("collapsed", !expanded);
}

// Before a template is applied there is no button to update; OnApplyTemplate calls this again once
// it has one, so an earlier change of IsExpanded is not lost.
void Expander::SyncHeaderButton()
{
    if (m_headerButton == nullptr)
        return;
    // The button's change comes back to OnHeaderButtonPropertyChanged, which must not echo it.
    const Internal::SetAndRestore<bool> syncing(m_syncingHeaderButton, true);
    // IsExpanded has two states, so the button is kept to two as well; a third, empty state would
    // have nothing to correspond to.
    m_headerButton->SetIsThreeState(false);
    // The box holds an optional bool, the type that OnHeaderButtonPropertyChanged unboxes for this
    // same property, and not a plain bool.
    m_headerButton->SetCurrentValue(ToggleButton::IsCheckedProperty(), ValueBox::Box(std::optional<bool>(GetIsExpanded())));
}

void Expander::UpdateContentVisibility()
{
    const bool expanded = GetIsExpanded();
    if (m_contentRoot != nullptr)
        m_contentRoot->SetIsVisible(expanded);
    if (m_contentPresenter != nullptr)
        m_contentPresenter->SetIsVisible(expanded);
}

// The two glyphs are always given opposite visibility, and a template may supply one, both or
// neither.
void Expander::UpdateGlyphs()
{
    const bool expanded = GetIsExpanded();
    if (m_collapsedGlyph != nullptr)
        m_collapsedGlyph->SetIsVisible(!expanded);
    if (m_expandedGlyph != nullptr)
        m_expandedGlyph->SetIsVisible(expanded);
}

// A click sets IsExpanded as a current value, so a binding or style that
// supplies it stays its source.
void Expander::OnHeaderButtonPropertyChanged(const PropertyChangedEventArgs& args)
{
    if (args.property != &ToggleButton::IsCheckedProperty() || m_syncingHeaderButton || m_headerButton == nullptr)
        return;
    // A value of another type gives a null pointer and an indeterminate button gives an empty
    // optional; both count as collapsed, and only a stored true expands.
    const std::optional<bool>* isChecked = args.newValue.TryUnbox<std::optional<bool>>();
    const bool expanded = isChecked != nullptr && isChecked->value_or(false);
    // If this changes IsExpanded, OnPropertyChanged runs SyncHeaderButton, which writes the same
    // state back to the button with the guard set, so the round trip ends there.
    SetCurrentValue(IsExpandedProperty(), ValueBox::Box(expanded));
}

// Template

void Expander::VisitTemplatePartNames(const TemplatePartVisitor& visitor) const
{
    HeaderedContentControl::VisitTemplatePartNames(visitor);
    for (const TemplatePartKey& key : ExpanderReportedPartKeys())
        visitor(key);
}

// Letting go of the parts here keeps a change of IsExpanded between two templates from reaching
// controls of the old one, and these shared pointers from keeping them alive.
void Expander::OnTemplateChanging()
{
    HeaderedContentControl::OnTemplateChanging();
    m_headerButton.reset();
    m_contentRoot.reset();
    m_contentPresenter.reset();
    m_headerPresenter.reset();
    m_collapsedGlyph.reset();
    m_expandedGlyph.reset();
}

void Expander::OnApplyTemplate(TemplateAppliedEventArgs& args)
{
    HeaderedContentControl::OnApplyTemplate(args);
    // This must come first: it throws when the header button is missing, and the steps below use
    // m_headerButton without a null test.
    FindParts(args.GetNameScope().get());
    FindPartsInHeaderButton();
    BindPresenters();
    // The handler captures a bare this pointer, so the subscription must not outlive the expander.
    OwnTemplateSubscription(m_headerButton->SubscribePropertyChanged(ToggleButton::IsCheckedProperty(),
        [this](const PropertyChangedEventArgs& changed) { OnHeaderButtonPropertyChanged(changed); }));
    // IsExpanded may have been set long before this template existed, so the fresh parts are
    // brought to its present value once.
    SyncHeaderButton();
    UpdateContentVisibility();
    UpdateGlyphs();
}

void Expander::FindParts(const NameScope* scope)
{
    m_headerButton = FindExpanderPart<ToggleButton>(ExpanderHeaderButtonPart, scope);
    m_contentRoot = FindExpanderPart<Control>(ExpanderContentRootPart, scope);
    m_contentPresenter = FindExpanderPart<ContentPresenter>(ExpanderContentPresenterPart, scope);
    m_headerPresenter = FindExpanderPart<ContentPresenter>(ExpanderHeaderPresenterPart, scope);
    m_collapsedGlyph = FindExpanderPart<Control>(ExpanderCollapsedGlyphPart, scope);
    m_expandedGlyph = FindExpanderPart<Control>(ExpanderExpandedGlyphPart, scope);
}

// A template may put the header presenter and the glyphs inside the header
// button's own template.
void Expander::FindPartsInHeaderButton()
{
    // The button's name scope comes from its own template, so that template has to be applied
    // before the scope is asked for.
    m_headerButton->ApplyTemplate();
    const std::shared_ptr<NameScope> scope = m_headerButton->GetTemplateNameScope();
    if (scope == nullptr)
        return;
    // A part found in the expander's own template wins; the button's template only fills the gaps,
    // and these three parts are optional, so a failed second lookup leaves them null.
    if (m_headerPresenter == nullptr)
        m_headerPresenter = FindExpanderPart<ContentPresenter>(ExpanderHeaderPresenterPart, scope.get());
    if (m_collapsedGlyph == nullptr)
        m_collapsedGlyph = FindExpanderPart<Control>(ExpanderCollapsedGlyphPart, scope.get());
    if (m_expandedGlyph == nullptr)
        m_expandedGlyph = FindExpanderPart<Control>(ExpanderExpandedGlyphPart, scope.get());
}

// Runs after both lookups because the header presenter may come from either template; binding
// earlier would miss one that sits inside the button.
void Expander::BindPresenters()
{
    TemplateInstance::BindToAppliedTemplate(*this, HeaderProperty(), m_headerPresenter, ContentPresenter::ContentProperty());
    TemplateInstance::BindToAppliedTemplate(
        *this, HeaderTemplateProperty(), m_headerPresenter, ContentPresenter::ContentTemplateProperty());
    TemplateInstance::BindToAppliedTemplate(*this, ContentProperty(), m_contentPresenter, ContentPresenter::ContentProperty());
    TemplateInstance::BindToAppliedTemplate(
        *this, ContentTemplateProperty(), m_contentPresenter, ContentPresenter::ContentTemplateProperty());
}

// Style and peer

Control::ControlThemeKey Expander::GetStyleKey() const { return ControlThemeKey::ForType(typeid(Expander)); }

std::shared_ptr<AutomationPeer> Expander::OnCreateAutomationPeer() { return CreateExpandAutomationPeer(*this); }

} // namespace Tovalin
