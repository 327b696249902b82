/*
 * Maps a control to the automation view of it: reads are answered from the owner's properties, and
 * owner changes are translated into automation events. The constructor subscribes to the owner,
 * its validation and its visual ancestors; the handlers then pass through
 * HandleOwnerPropertyChanged, which raises the mapped events, calls the derived hook and checks
 * the name. Reads go through RequireOwner, which throws once the owner is gone, while event
 * handlers test TryGetOwner and return quietly. The name is cached when it is computed, because a
 * change event needs the earlier text.
 */
#include "tovalin/automation/ControlAutomationPeer.h"

#include "tovalin/automation/AutomationElementExceptions.h"
#include "tovalin/controls/AutomationProperties.h"
#include "tovalin/controls/Control.h"
#include "tovalin/controls/Validation.h"
#include "tovalin/input/KeyGesture.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/input/IInputRoot.h"
#include "tovalin/input/VisualTree.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace Tovalin {
namespace {

// Peers computing their names on this thread: two controls that label each
// other with blank names would otherwise recurse without end.
thread_local std::vector<const ControlAutomationPeer*> t_peersNaming;

// Lists a peer in t_peersNaming for as long as the scope lives, also when naming throws. GetName
// asks IsNaming before it opens a scope, so a peer is listed at most once and the erase in the
// destructor removes just that entry.
class NamingScope {
public:
    explicit NamingScope(const ControlAutomationPeer& peer) : m_peer(peer) { t_peersNaming.push_back(&peer); }
    NamingScope(const NamingScope&) = delete;
    NamingScope& operator=(const NamingScope&) = delete;
    ~NamingScope() { std::erase(t_peersNaming, &m_peer); }

    static bool IsNaming(const ControlAutomationPeer& peer)
    {
        return std::find(t_peersNaming.begin(), t_peersNaming.end(), &peer) != t_peersNaming.end();
    }

private:
    const ControlAutomationPeer& m_peer;
};

// An empty string is blank too, since all_of is true for an empty range.
bool IsBlankName(const std::string& name)
{
    return std::all_of(name.begin(), name.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    });
}

// The properties that can move or resize a rectangle measured from the root. The test is used for
// the owner and for its ancestors alike.
bool IsBoundsProperty(const PropertyBase* property)
{
    return property == &Visual::LocalBoundsProperty() || property == &Visual::LayoutBoundsInParentProperty()
        || property == &Visual::RenderTransformProperty() || property == &Visual::RenderTransformOriginProperty();
}

// Visuals that are not controls have no peer, so their children take their place: a plain visual
// holding two controls contributes those two peers. A hidden visual drops its whole subtree, and
// the walk stops at each control, whose own peer lists what lies below.
void CollectChildPeers(const Visual& parent, std::vector<std::shared_ptr<AutomationPeer>>& peers)
{
    for (const std::shared_ptr<Visual>& child : parent.GetVisualChildren()) {
        if (!child || !child->GetIsVisible())
            continue;
        if (auto* control = dynamic_cast<Control*>(child.get()))
            peers.push_back(control->GetAutomationPeer());
        else
            CollectChildPeers(*child, peers);
    }
}

// Skips the same non-control visuals as CollectChildPeers, so that the parent of a peer is the one
// that lists it as a child.
Control* NearestControlAncestor(const Visual& visual)
{
    for (Visual* ancestor = visual.GetVisualParent(); ancestor != nullptr; ancestor = ancestor->GetVisualParent()) {
        if (auto* control = dynamic_cast<Control*>(ancestor))
            return control;
    }
    return nullptr;
}

// The result refers into the box or to the static empty string, so it must not be kept longer than
// the box.
const std::string& MessageIn(const ValueBox& box)
{
    static const std::string none;
    const auto* result = box.TryUnbox<ValidationResult>();
    return result != nullptr ? result->Message() : none;
}

// The primary result is requested only when the summary has one; an empty summary gives a default
// result.
ValidationResult PrimaryResultOf(const ValidationSummary& summary)
{
    return summary.IsEmpty() ? ValidationResult {} : summary.GetPrimaryResult();
}

} // namespace

// m_ownerShared records whether a shared pointer held the owner at this moment. If none did, the
// weak pointer is expired from the start and says nothing about the owner's life, so TryGetOwner
// must not judge by it.
ControlAutomationPeer::ControlAutomationPeer(Control& owner)
    : m_owner(&owner)
    , m_ownerWeak(owner.weak_from_this())
    , m_ownerShared(!m_ownerWeak.expired())
    , m_ownerSubscription(owner.SubscribePropertyChanged(
          [this](const PropertyChangedEventArgs& args) { HandleOwnerPropertyChanged(args); }))
{
    SubscribeValidation();
    SubscribeAncestors();
}

ControlAutomationPeer::~ControlAutomationPeer()
{
    // The callbacks capture a raw this, so they have to be cancelled before the members they use
    // are destroyed.
    CancelSubscriptions();
}

void ControlAutomationPeer::CancelSubscriptions() noexcept
{
    m_ancestorSubscriptions.clear();
    m_nameSourceSubscription.Reset();
    m_nameSource.reset();
    m_validationSubscription.Reset();
    m_ownerSubscription.Reset();
}

void ControlAutomationPeer::Disconnect() noexcept
{
    CancelSubscriptions();
    // From here on TryGetOwner gives null and RequireOwner throws, though clients may still hold
    // the peer.
    m_owner = nullptr;
    m_ownerWeak.reset();
}

Control* ControlAutomationPeer::TryGetOwner() const noexcept
{
    // An expired weak pointer means a destroyed owner only if the owner was shared when the peer
    // was made. For other owners the raw pointer is used until Disconnect clears it.
    if (m_owner == nullptr || (m_ownerShared && m_ownerWeak.expired()))
        return nullptr;
    return m_owner;
}

// The reference does not keep the owner alive; a caller that runs foreign code while using it
// needs its own shared pointer, as GetName takes.
Control& ControlAutomationPeer::RequireOwner() const
{
    Control* owner = TryGetOwner();
    if (owner == nullptr)
        throw AutomationElementNotAvailableException();
    return *owner;
}

bool ControlAutomationPeer::IsTemplatePart() const
{
    return RequireOwner().GetTemplatedParent() != nullptr;
}

// Defaults of the role hooks.

AutomationControlType ControlAutomationPeer::GetAutomationControlTypeCore() const { return AutomationControlType::Custom; }
std::string ControlAutomationPeer::GetClassNameCore() const { return "Control"; }
std::string ControlAutomationPeer::GetNameCore() const { return {}; }
// Derived peers can name another source; GetName consults it only when the explicit name is blank.
std::shared_ptr<AutomationPeer> ControlAutomationPeer::GetNameSourcePeer() const { return GetLabeledBy(); }
bool ControlAutomationPeer::IsPasswordCore() const { return false; }
bool ControlAutomationPeer::IsContentElementCore() const { return true; }
bool ControlAutomationPeer::IsControlElementCore() const { return true; }
void ControlAutomationPeer::OnOwnerPropertyChanged(const PropertyChangedEventArgs&) {}

// Properties.

std::string ControlAutomationPeer::GetAcceleratorKey() const { return AutomationProperties::GetAcceleratorKey(RequireOwner()); }
std::string ControlAutomationPeer::GetAccessKey() const { return AutomationProperties::GetAccessKey(RequireOwner()); }
std::string ControlAutomationPeer::GetAutomationId() const { return AutomationProperties::GetAutomationId(RequireOwner()); }
std::string ControlAutomationPeer::GetItemStatus() const { return AutomationProperties::GetItemStatus(RequireOwner()); }
std::string ControlAutomationPeer::GetItemType() const { return AutomationProperties::GetItemType(RequireOwner()); }
AutomationLiveSetting ControlAutomationPeer::GetLiveSetting() const { return AutomationProperties::GetLiveSetting(RequireOwner()); }
int ControlAutomationPeer::GetHeadingLevel() const { return AutomationProperties::GetHeadingLevel(RequireOwner()); }
bool ControlAutomationPeer::HasKeyboardFocus() const { return RequireOwner().GetIsFocused(); }
bool ControlAutomationPeer::IsEnabled() const { return RequireOwner().ComputeIsEffectivelyEnabled(); }
bool ControlAutomationPeer::IsKeyboardFocusable() const { return RequireOwner().GetIsFocusable(); }
bool ControlAutomationPeer::IsPassword() const { return IsPasswordCore(); }

std::optional<AutomationLandmarkType> ControlAutomationPeer::GetLandmarkType() const
{
    return AutomationProperties::GetLandmarkType(RequireOwner());
}

AutomationControlType ControlAutomationPeer::GetAutomationControlType() const
{
    // An override on the owner wins over the type that the derived peer supplies.
    return AutomationProperties::GetControlTypeOverride(RequireOwner()).value_or(GetAutomationControlTypeCore());
}

std::string ControlAutomationPeer::GetClassName() const
{
    std::string className = AutomationProperties::GetClassNameOverride(RequireOwner());
    // An empty override counts as none, the same rule that the change event for this property
    // applies.
    return className.empty() ? GetClassNameCore() : className;
}

Rect ControlAutomationPeer::GetBoundingRectangle() const
{
    const Control& owner = RequireOwner();
    return owner.TransformRectToRoot(owner.GetLocalBounds());
}

std::vector<std::shared_ptr<AutomationPeer>> ControlAutomationPeer::GetChildren() const
{
    std::vector<std::shared_ptr<AutomationPeer>> children;
    CollectChildPeers(RequireOwner(), children);
    return children;
}

std::shared_ptr<AutomationPeer> ControlAutomationPeer::GetLabeledBy() const
{
    const std::shared_ptr<Control> label = AutomationProperties::GetLabeledBy(RequireOwner());
    return label ? label->GetAutomationPeer() : nullptr;
}

std::shared_ptr<AutomationPeer> ControlAutomationPeer::GetParent() const
{
    Control* parent = NearestControlAncestor(RequireOwner());
    return parent != nullptr ? parent->GetAutomationPeer() : nullptr;
}

// Tries three sources in turn: the explicit name, the name of the source peer, then GetNameCore.
// With an explicit name of two spaces and a label named "Email" the result is "Email"; if the
// label's name is blank too, GetNameCore decides. As a side effect the call refreshes m_cachedName
// and the subscription to the source.
std::string ControlAutomationPeer::GetName() const
{
    Control& owner = RequireOwner();
    // Naming calls into other peers and virtual hooks; this keeps a shared owner alive until the
    // end, since the owner reference above does not.
    const std::shared_ptr<LogicalObject> keepOwner = m_ownerWeak.lock();
    // Ends label cycles. If A and B label each other and both names are blank, A asks B, B asks A,
    // and A answers with an empty string here; B then falls back to its GetNameCore, and A uses
    // that.
    if (NamingScope::IsNaming(*this))
        return {};
    const NamingScope naming(*this);

    std::string name = AutomationProperties::GetName(owner);
    const bool blank = IsBlankName(name);
    const std::shared_ptr<AutomationPeer> source = blank ? GetNameSourcePeer() : nullptr;
    // Called with null as well when the explicit name is not blank, which drops the subscription
    // to a label that no longer matters.
    UpdateNameSource(source);
    if (blank && source)
        name = source->GetName();
    if (IsBlankName(name))
        name = GetNameCore();
    m_cachedName = name;
    return name;
}

void ControlAutomationPeer::UpdateNameSource(const std::shared_ptr<AutomationPeer>& source) const
{
    // An unchanged source needs no work. The second half covers a source that has been destroyed:
    // its weak pointer locks to null and equals a null source, yet the old subscription is still
    // held and has to be released.
    if (source == m_nameSource.lock() && (source != nullptr || m_nameSourceSubscription.IsEmpty()))
        return;
    m_nameSourceSubscription.Reset();
    m_nameSource = source;
    if (!source)
        return;
    // GetName is const, but the listener set up here raises events, which is not.
    auto* self = const_cast<ControlAutomationPeer*>(this);
    m_nameSourceSubscription = source->SubscribePropertyChanged([self](const AutomationPropertyChangedEventArgs& args) {
        // Without a cached name nobody has been given one yet, so there is no old value to
        // announce.
        if (args.property != AutomationPropertyId::Name || !self->m_cachedName || self->TryGetOwner() == nullptr)
            return;
        // GetName overwrites m_cachedName and the parameter below is a reference, so the earlier
        // text has to be copied first.
        const std::optional<std::string> cached = self->m_cachedName;
        self->RaiseNameChangeSince(cached);
    });
}

// Recomputes the name and raises an event only if it differs from the given one. The argument must
// be a value that GetName does not overwrite, because the comparison follows that call.
void ControlAutomationPeer::RaiseNameChangeSince(const std::optional<std::string>& cachedName)
{
    if (!cachedName)
        return;
    std::string name = GetName();
    if (name != *cachedName)
        RaisePropertyChangedEvent(AutomationPropertyId::Name, ValueBox::Box(*cachedName), ValueBox::Box(std::move(name)));
}

// Joins the help text and the validation message with a line break: "Enter a number" and "Too
// large" become two lines. If either is empty the other stands alone, without a break.
std::string ControlAutomationPeer::ComposeHelpText(const std::string& helpText, const std::string& message) const
{
    if (message.empty())
        return helpText;
    if (helpText.empty())
        return message;
    return helpText + '\n' + message;
}

std::string ControlAutomationPeer::GetHelpText() const
{
    Control& owner = RequireOwner();
    return ComposeHelpText(AutomationProperties::GetHelpText(owner), Validation::GetResult(owner).Message());
}

// Takes the view as a parameter, so that a change event can evaluate the old view as well as the
// new one. Default leaves the decision to the derived peer and excludes template parts; the
// explicit views override both.
bool ControlAutomationPeer::IsControlElementIn(AccessibilityView view) const
{
    switch (view) {
    case AccessibilityView::Default:
        return IsControlElementCore() && !IsTemplatePart();
    case AccessibilityView::Control:
    case AccessibilityView::Content:
        return true;
    case AccessibilityView::Raw:
        break;
    }
    return false;
}

// Stricter than IsControlElementIn: the Control view puts an element among the controls but not
// among the content.
bool ControlAutomationPeer::IsContentElementIn(AccessibilityView view) const
{
    switch (view) {
    case AccessibilityView::Default:
        return IsContentElementCore() && !IsTemplatePart();
    case AccessibilityView::Content:
        return true;
    case AccessibilityView::Control:
    case AccessibilityView::Raw:
        break;
    }
    return false;
}

bool ControlAutomationPeer::IsControlElement() const
{
    return IsControlElementIn(AutomationProperties::GetAccessibilityView(RequireOwner()));
}

bool ControlAutomationPeer::IsContentElement() const
{
    return IsContentElementIn(AutomationProperties::GetAccessibilityView(RequireOwner()));
}

bool ControlAutomationPeer::IsClippedAway() const
{
    const Control& owner = RequireOwner();
    // An owner outside a visual tree has nothing to be seen in, so it counts as clipped.
    if (owner.GetVisualRoot() == nullptr)
        return true;
    // The topmost visual supplies the rectangle to compare against; clipping by visuals in between
    // is not considered.
    const Visual* root = &owner;
    while (root->GetVisualParent() != nullptr)
        root = root->GetVisualParent();
    const Rect bounds = owner.TransformRectToRoot(owner.GetLocalBounds());
    const Rect rootBounds = root->GetLocalBounds();
    // Width of the overlap, held at zero when there is none. With a root from 0 to 800, an owner
    // from 790 to 890 overlaps by 10 and is visible, while one from 800 to 900 overlaps by 0 and
    // is clipped. An owner of zero size is clipped wherever it lies.
    const double width = std::max(0.0, std::min(bounds.Right(), rootBounds.Right()) - std::max(bounds.x, rootBounds.x));
    const double height
        = std::max(0.0, std::min(bounds.Bottom(), rootBounds.Bottom()) - std::max(bounds.y, rootBounds.y));
    return width <= 0.0 || height <= 0.0;
}

bool ControlAutomationPeer::IsOffscreen() const
{
    const Control& owner = RequireOwner();
    // One hidden visual on the way up is enough, since it hides everything below it.
    for (const Visual* visual = &owner; visual != nullptr; visual = visual->GetVisualParent()) {
        if (!visual->GetIsVisible())
            return true;
    }
    return IsClippedAway();
}

void ControlAutomationPeer::SetFocus()
{
    Control& owner = RequireOwner();
    IInputRoot* inputRoot = VisualTree::GetHostInputRoot(owner.GetVisualRoot());
    FocusManager* focusManager = inputRoot != nullptr ? inputRoot->GetFocusManager() : nullptr;
    // A missing focus manager and a refused focus request end in the same exception.
    if (focusManager == nullptr || !focusManager->Focus(&owner, 1, KeyModifier::None))
        throw std::runtime_error("The automation element cannot receive keyboard focus.");
}

bool ControlAutomationPeer::BringIntoView()
{
    return RequireOwner().BringIntoView();
}

// Following the owner.

void ControlAutomationPeer::SubscribeValidation()
{
    // Runs in the constructor and again on each owner property change, because the attempt below
    // may yield an empty subscription. Once one is held, later calls return here.
    Control* owner = TryGetOwner();
    if (owner == nullptr || !m_validationSubscription.IsEmpty())
        return;
    m_validationSubscription = Validation::TrySubscribeSummaryChanged(*owner, [this](const ValidationSummary& summary) {
        try {
            Control* current = TryGetOwner();
            if (current == nullptr)
                return;
            ValidationResult result = PrimaryResultOf(summary);
            const std::string helpText = AutomationProperties::GetHelpText(*current);
            // Both texts use the present help text, so they differ by the validation message
            // alone. The previous message comes from m_validationResult, as the callback receives
            // only the new summary.
            std::string oldHelp = ComposeHelpText(helpText, m_validationResult.Message());
            std::string newHelp = ComposeHelpText(helpText, result.Message());
            // Stored before the event is raised, so a change triggered by a listener starts from
            // the right old message.
            m_validationResult = std::move(result);
            RaisePropertyChangedEvent(AutomationPropertyId::HelpText, ValueBox::Box(std::move(oldHelp)),
                ValueBox::Box(std::move(newHelp)));
        } catch (...) {
            // A failing listener must not break the validation that informs it.
        }
    });
    // Baseline for the first callback, which needs an old message to compare with.
    if (!m_validationSubscription.IsEmpty())
        m_validationResult = Validation::GetResult(*owner);
}

// A rectangle measured from the root also moves when an ancestor moves, so each ancestor is
// watched. The list is rebuilt as a whole, which releases visuals that are no longer above the
// owner.
void ControlAutomationPeer::SubscribeAncestors()
{
    m_ancestorSubscriptions.clear();
    Control* owner = TryGetOwner();
    if (owner == nullptr)
        return;
    for (Visual* ancestor = owner->GetVisualParent(); ancestor != nullptr; ancestor = ancestor->GetVisualParent()) {
        m_ancestorSubscriptions.push_back(ancestor->SubscribePropertyChanged([this](const PropertyChangedEventArgs& args) {
            if (IsBoundsProperty(args.property) && TryGetOwner() != nullptr)
                RaiseBoundsChanged();
        }));
    }
}

void ControlAutomationPeer::RaiseBoundsChanged()
{
    // The previous rectangle is not kept, so the old value is empty. An empty and a filled box are
    // never equal, so the event is not suppressed.
    RaisePropertyChangedEvent(AutomationPropertyId::BoundingRectangle, ValueBox {}, ValueBox::Box(GetBoundingRectangle()));
}

// The order matters: validation is connected first, as the mapping checks that subscription; then
// come the mapped events, the derived hook and last the name, which may depend on what the hook
// handled.
void ControlAutomationPeer::HandleOwnerPropertyChanged(const PropertyChangedEventArgs& args)
{
    if (TryGetOwner() == nullptr)
        return;
    SubscribeValidation();
    RaiseMappedOwnerChange(args);
    // Copied before the hook, since any GetName call made in there would replace the cached text.
    const std::optional<std::string> cachedName = m_cachedName;
    OnOwnerPropertyChanged(args);
    // Listeners have run by now and may have disconnected the peer, so the owner is checked again.
    if (TryGetOwner() != nullptr)
        RaiseNameChangeSince(cachedName);
}

// Finds the automation property that corresponds to the changed owner property and raises it.
// Values with the same meaning on both sides pass unchanged; the others are converted just as the
// matching getter would do it, so events and reads agree. Properties without a branch raise
// nothing here.
void ControlAutomationPeer::RaiseMappedOwnerChange(const PropertyChangedEventArgs& args)
{
    using Id = AutomationPropertyId;
    const PropertyBase* property = args.property;
    Control& owner = RequireOwner();
    const auto raiseAsIs = [&](Id id) { RaisePropertyChangedEvent(id, args.oldValue, args.newValue); };

    if (IsBoundsProperty(property)) {
        // The chain of ancestors may have changed with the new layout position, so it is
        // subscribed afresh before the rectangle is announced.
        if (property == &Visual::LayoutBoundsInParentProperty())
            SubscribeAncestors();
        RaiseBoundsChanged();
    } else if (property == &Control::IsFocusedProperty()) {
        raiseAsIs(Id::HasKeyboardFocus);
    } else if (property == &Control::IsEffectivelyEnabledProperty()) {
        raiseAsIs(Id::IsEnabled);
    } else if (property == &Control::IsFocusableProperty()) {
        raiseAsIs(Id::IsKeyboardFocusable);
    } else if (property == &Visual::IsVisibleProperty()) {
        // Clipping is taken as equal on both sides. For an unclipped owner, hiding it raises false
        // to true; for a clipped one both values are true and RaisePropertyChangedEvent drops the
        // event.
        const bool clipped = IsClippedAway();
        const auto* oldVisible = args.oldValue.TryUnbox<bool>();
        const auto* newVisible = args.newValue.TryUnbox<bool>();
        RaisePropertyChangedEvent(Id::IsOffscreen, ValueBox::Box(clipped || (oldVisible != nullptr && !*oldVisible)),
            ValueBox::Box(clipped || (newVisible != nullptr && !*newVisible)));
        // GetChildren leaves out hidden visuals, so the parent's set of children has changed.
        if (const std::shared_ptr<AutomationPeer> parent = GetParent())
            parent->RaiseStructureChanged();
    } else if (property == &AutomationProperties::AcceleratorKeyProperty()) {
        raiseAsIs(Id::AcceleratorKey);
    } else if (property == &AutomationProperties::AccessKeyProperty()) {
        raiseAsIs(Id::AccessKey);
    } else if (property == &AutomationProperties::AutomationIdProperty()) {
        raiseAsIs(Id::AutomationId);
    } else if (property == &AutomationProperties::ClassNameOverrideProperty()) {
        const auto classNameIn = [&](const ValueBox& box) {
            const auto* name = box.TryUnbox<std::string>();
            return ValueBox::Box(name != nullptr && !name->empty() ? *name : GetClassNameCore());
        };
        RaisePropertyChangedEvent(Id::ClassName, classNameIn(args.oldValue), classNameIn(args.newValue));
    } else if (property == &AutomationProperties::HelpTextProperty()) {
        const std::string& message = Validation::GetResult(owner).Message();
        const auto helpIn = [&](const ValueBox& box) {
            const auto* text = box.TryUnbox<std::string>();
            return ValueBox::Box(ComposeHelpText(text != nullptr ? *text : std::string(), message));
        };
        RaisePropertyChangedEvent(Id::HelpText, helpIn(args.oldValue), helpIn(args.newValue));
    } else if (property == &Validation::ValidationResultProperty()) {
        // While a summary subscription is held, its callback announces the help text; raising it
        // here too would report one change twice.
        if (!m_validationSubscription.IsEmpty())
            return;
        const std::string helpText = AutomationProperties::GetHelpText(owner);
        RaisePropertyChangedEvent(Id::HelpText, ValueBox::Box(ComposeHelpText(helpText, MessageIn(args.oldValue))),
            ValueBox::Box(ComposeHelpText(helpText, MessageIn(args.newValue))));
    } else if (property == &AutomationProperties::ItemStatusProperty()) {
        raiseAsIs(Id::ItemStatus);
    } else if (property == &AutomationProperties::ItemTypeProperty()) {
        raiseAsIs(Id::ItemType);
    } else if (property == &AutomationProperties::LabeledByProperty()) {
        raiseAsIs(Id::LabeledBy);
    } else if (property == &AutomationProperties::LandmarkTypeProperty()) {
        raiseAsIs(Id::LandmarkType);
    } else if (property == &AutomationProperties::LiveSettingProperty()) {
        raiseAsIs(Id::LiveSetting);
    } else if (property == &AutomationProperties::HeadingLevelProperty()) {
        // A box without a level stays empty rather than becoming 0.
        const auto levelIn = [](const ValueBox& box) {
            const auto* level = box.TryUnbox<std::int32_t>();
            return level != nullptr ? ValueBox::Box(static_cast<int>(*level)) : ValueBox {};
        };
        RaisePropertyChangedEvent(Id::HeadingLevel, levelIn(args.oldValue), levelIn(args.newValue));
    } else if (property == &AutomationProperties::ControlTypeOverrideProperty()) {
        // There are two layers to open: the box may lack the optional, and the optional may be
        // empty. Either way the derived peer's type applies, as in GetAutomationControlType.
        const auto typeIn = [&](const ValueBox& box) {
            const auto* type = box.TryUnbox<std::optional<AutomationControlType>>();
            return ValueBox::Box(type != nullptr && type->has_value() ? **type : GetAutomationControlTypeCore());
        };
        RaisePropertyChangedEvent(Id::ControlType, typeIn(args.oldValue), typeIn(args.newValue));
    } else if (property == &AutomationProperties::AccessibilityViewProperty()) {
        const auto viewIn = [](const ValueBox& box) {
            const auto* view = box.TryUnbox<AccessibilityView>();
            return view != nullptr ? *view : AccessibilityView::Default;
        };
        const AccessibilityView oldView = viewIn(args.oldValue);
        const AccessibilityView newView = viewIn(args.newValue);
        // Both memberships are evaluated for both views, and equal pairs are dropped. Going from
        // Control to Content thus raises only IsContentElement, since the control membership is
        // true before and after.
        RaisePropertyChangedEvent(Id::IsControlElement, ValueBox::Box(IsControlElementIn(oldView)),
            ValueBox::Box(IsControlElementIn(newView)));
        RaisePropertyChangedEvent(Id::IsContentElement, ValueBox::Box(IsContentElementIn(oldView)),
            ValueBox::Box(IsContentElementIn(newView)));
        // Membership in the views affects the tree at this peer and in its parent's list, so both
        // announce it.
        RaiseStructureChanged();
        if (const std::shared_ptr<AutomationPeer> parent = GetParent())
            parent->RaiseStructureChanged();
    }
}

void ControlAutomationPeer::OnOwnerChildrenChanged()
{
    RaiseStructureChanged();
    if (TryGetOwner() != nullptr)
        RaiseNameChangeSince(m_cachedName);
}

void ControlAutomationPeer::OnOwnerTemplatedParentChanged(bool hadTemplatedParent, bool hasTemplatedParent)
{
    Control* owner = TryGetOwner();
    // Only the Default view looks at the templated parent; under an explicit view, or when one
    // templated parent replaces another, neither membership changes.
    if (hadTemplatedParent == hasTemplatedParent || owner == nullptr
        || AutomationProperties::GetAccessibilityView(*owner) != AccessibilityView::Default)
        return;
    // The old and new membership are computed from the flags, because IsTemplatePart can tell only
    // the present state. A control whose core answers are true goes from true to false in both
    // views when it becomes a template part.
    RaisePropertyChangedEvent(AutomationPropertyId::IsControlElement,
        ValueBox::Box(IsControlElementCore() && !hadTemplatedParent), ValueBox::Box(IsControlElementCore() && !hasTemplatedParent));
    RaisePropertyChangedEvent(AutomationPropertyId::IsContentElement,
        ValueBox::Box(IsContentElementCore() && !hadTemplatedParent), ValueBox::Box(IsContentElementCore() && !hasTemplatedParent));
    if (auto parent = std::dynamic_pointer_cast<ControlAutomationPeer>(GetParent()))
        parent->RaiseStructureChanged();
}

} // namespace Tovalin
