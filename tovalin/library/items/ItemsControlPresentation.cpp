/*
 * Keeps the realised containers of a control in step with its items, panel and template. Work runs
 * inside nested presentation transactions counted by m_transactionDepth; requests that arrive
 * while one is open, or inside a container callback, set pending flags and invalidate measure
 * instead of running. When the outermost transaction commits, RunPresentationPasses can work those
 * flags off, panel before reset, and MeasureOverride does so before and after its own layout. The
 * presenter found in the template holds the panel and does the realising; m_itemsPresenter is a
 * plain pointer to it and must be cleared whenever that presenter is let go.
 */
#include "tovalin/library/items/ItemsControl.h"

#include "tovalin/controls/StackPanel.h"
#include "tovalin/library/items/ItemsChange.h"
#include "tovalin/library/items/ItemsPresenter.h"
#include "tovalin/library/items/VirtualizingPanel.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/runtime/SetAndRestore.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace Tovalin {

// ---- Transactions ----

ItemsControl::PresentationTransaction::PresentationTransaction(ItemsControl& owner, PresentationTransactionKind kind) noexcept
    : m_owner(&owner)
    , m_keepAlive(owner.weak_from_this().lock())
    , m_kind(kind)
{
}

// The duty to end the transaction moves along: the source is left without an owner, so its
// destructor and Commit do nothing and the depth is lowered once.
ItemsControl::PresentationTransaction::PresentationTransaction(PresentationTransaction&& other) noexcept
    : m_owner(std::exchange(other.m_owner, nullptr))
    , m_keepAlive(std::move(other.m_keepAlive))
    , m_kind(other.m_kind)
{
}

// A transaction that was never committed ends here as a failed one. Members are destroyed after
// this body, so an owner held by m_keepAlive outlives the call.
ItemsControl::PresentationTransaction::~PresentationTransaction()
{
    ItemsControl* owner = std::exchange(m_owner, nullptr);
    if (owner == nullptr)
        return;
    try {
        owner->EndPresentationTransaction(m_kind, false);
    } catch (...) {
        // Released by an exception: that one is on its way already.
    }
}

void ItemsControl::PresentationTransaction::Commit()
{
    // Emptied before the passes run: if they throw, the destructor finds no owner and does not
    // lower the depth a second time.
    ItemsControl* owner = std::exchange(m_owner, nullptr);
    if (owner != nullptr)
        owner->EndPresentationTransaction(m_kind, true);
}

ItemsControl::PresentationTransaction ItemsControl::BeginPresentationTransaction(PresentationTransactionKind kind)
{
    // Matched by the decrement in EndPresentationTransaction. The returned object has to be kept
    // by the caller, since dropping it at once ends the transaction as uncommitted.
    ++m_transactionDepth;
    return PresentationTransaction(*this, kind);
}

void ItemsControl::EndPresentationTransaction(PresentationTransactionKind kind, bool committed)
{
    if (m_transactionDepth != 0)
        --m_transactionDepth;
    // Only the transaction that brings the depth to zero goes on, so its kind alone decides which
    // passes run. With a Passes transaction inside a NoPasses one, the inner commit stops here at
    // depth 1 and the outer one runs nothing, which leaves the flags for a later pass or measure.
    if (m_transactionDepth != 0)
        return;
    if (!committed) {
        // Only a pending reset is worth running on the way out of a failure,
        // and its own failure must not replace the one unwinding.
        if (m_pendingReset && !IsInContainerCallback()) {
            try {
                RunPresentationPasses(false);
            } catch (...) {
            }
        }
        return;
    }
    if (kind == PresentationTransactionKind::Passes)
        RunPresentationPasses(false);
    else if (kind == PresentationTransactionKind::PassesWithRealization)
        RunPresentationPasses(true);
}

void ItemsControl::RequestPresentationReset()
{
    if (m_destroying)
        return;
    // The reset is only noted. It runs when an outermost transaction commits with passes, or at
    // the measure requested below, so this may be called in the middle of other container work.
    m_pendingReset = true;
    InvalidateMeasure();
}

void ItemsControl::ForgetItemsPresenter(ItemsPresenter& presenter) noexcept
{
    // A late call from a presenter that has been replaced must not disconnect its successor.
    // Nothing is called on the presenter itself, because this also runs from its destructor.
    if (m_itemsPresenter != &presenter)
        return;
    m_itemsPresenter = nullptr;
    m_ownsPanel = false;
}

// ---- Item notifications ----

void ItemsControl::OnViewItemsChanged(const ItemsChangedEventArgs& args)
{
    // Positional changes cannot be applied in the middle of other container work, so args is given
    // up for a reset. The extra flag makes that reset report itself through OnItemsChanged.
    if (m_transactionDepth != 0 || IsInContainerCallback()) {
        m_resetNotificationPending = true;
        RequestPresentationReset();
        return;
    }
    PresentationTransaction transaction = BeginPresentationTransaction(PresentationTransactionKind::PassesWithRealization);
    // A waiting reset supersedes the single change, as the containers are already out of date. The
    // flag is taken down before the pass, so the commit does not repeat it, while a request made
    // during the pass raises it again.
    if (m_pendingReset) {
        m_pendingReset = false;
        m_resetNotificationPending = true;
        RunResetPass();
    } else {
        ApplyItemsNotification(args);
    }
    transaction.Commit();
}

void ItemsControl::ApplyItemsNotification(const ItemsChangedEventArgs& args)
{
    const std::span<const ItemsChange> changes(args.Changes.data(), args.Changes.size());
    // Changes are applied one by one only if they describe the view as it is now. If args carries
    // version 7 and the view is already at 8, the indices may no longer fit and the whole list is
    // reset, as it is for an empty change list.
    const bool trusted = !changes.empty() && args.Version == m_itemsView.GetVersion();
    const bool hasReset = std::any_of(changes.begin(), changes.end(),
        [](const ItemsChange& change) { return change.Kind == ItemsChangeKind::Reset; });
    if (!trusted || hasReset) {
        m_resetNotificationPending = true;
        RunResetPass();
        return;
    }
    // An attach made by this call neither realises containers nor requests a reset, so the new
    // presenter goes on to receive the changes below.
    if (m_itemsPresenter == nullptr)
        ApplyTemplateForItems();
    if (!m_pendingReset) {
        OnItemsChanging(changes);
        // Read after OnItemsChanging, so a presenter dropped or replaced during that call is not
        // used.
        if (ItemsPresenter* presenter = m_itemsPresenter)
            presenter->ApplyItemsChanges(changes);
        // A handler changed the items again under the presenter: what it saw
        // is stale, so the rest is left to a reset.
        if (m_itemsView.GetVersion() != args.Version) {
            m_resetNotificationPending = true;
            RequestPresentationReset();
            return;
        }
        OnItemsChanged(changes);
    }
    InvalidateMeasure();
}

void ItemsControl::RunResetPass()
{
    if (m_resetNotificationPending) {
        // Lowered before the hook runs, so a notification deferred from inside it raises the flag
        // for the next pass instead of being lost.
        m_resetNotificationPending = false;
        const ItemsChange reset = ItemsChange::Reset();
        OnItemsChanged(std::span<const ItemsChange>(&reset, 1));
    }
    // With a presenter the rebuild happens here. Without one the template is applied first, and
    // since callers hold a transaction open, a presenter attached by it leaves a pending reset for
    // a later pass. If no presenter turns up, only the view hook and a new measure remain.
    if (m_itemsPresenter != nullptr) {
        RefreshContainers();
        return;
    }
    // Attaching a presenter requests the reset that realises its containers.
    ApplyTemplateCounted();
    if (m_itemsPresenter != nullptr)
        return;
    OnItemsViewChanged();
    InvalidateMeasure();
}

void ItemsControl::RefreshContainers()
{
    PresentationTransaction transaction = BeginPresentationTransaction(PresentationTransactionKind::PassesWithRealization);
    if (ItemsPresenter* presenter = m_itemsPresenter)
        presenter->ClearRealizedContainers();
    // Looked up again, because clearing may have dropped or replaced the presenter; realising goes
    // to whichever is current now.
    if (ItemsPresenter* presenter = m_itemsPresenter) {
        presenter->RealizeContainers();
        OnItemsViewChanged();
    }
    InvalidateMeasure();
    transaction.Commit();
}

// ---- Presentation passes ----

void ItemsControl::RunPresentationPasses(bool includeRealization)
{
    if (m_destroying)
        return;
    // Passes can raise new requests, so each turn takes the flags as they stand, runs the passes
    // and looks again until nothing is pending.
    for (int iteration = 0;; ++iteration) {
        if (m_transactionDepth != 0 || IsInContainerCallback() || m_destroying)
            return;
        if (!m_pendingReset && !m_pendingPanelRefresh)
            return;
        // Without realization a panel refresh on its own stays pending; it waits for a run that
        // includes realization, such as the one around measure.
        if (!includeRealization && !m_pendingReset)
            return;
        // Tested only once more work is known to be waiting, so work that settles in the last
        // allowed turn does not throw. With a limit of 3, turns 0, 1 and 2 run, and the check at 3
        // throws.
        if (iteration == MaxPresentationIterations) {
            // Left pending, so that a later measure tries again.
            RequestPresentationReset();
            throw std::logic_error("ItemsControl presentation callbacks did not converge.");
        }
        const bool resetWasPending = std::exchange(m_pendingReset, false);
        // A depth of 1 makes requests from callbacks defer themselves, and nested transactions end
        // at 1 rather than starting a second loop inside this one.
        m_transactionDepth = 1;
        try {
            // The panel goes first, so that a reset in the same turn realises into the new panel.
            if (includeRealization)
                RunPanelPass();
            if (resetWasPending)
                RunResetPass();
        } catch (...) {
            m_transactionDepth = 0;
            // Only the reset has to be put back: RunPanelPass lowers its own flag after its work
            // is done, so a panel pass that throws is still pending.
            if (resetWasPending)
                m_pendingReset = true;
            throw;
        }
        m_transactionDepth = 0;
    }
}

void ItemsControl::RunPanelPass()
{
    if (!m_pendingPanelRefresh)
        return;
    // Remembered to notice a factory set while this pass runs: if it is 3 here and 4 at the end,
    // the refresh stays pending.
    const std::uint64_t generation = m_panelFactoryGeneration;
    // Without a presenter, applying the template attaches one, and that builds the panel. A
    // presenter whose panel was set explicitly keeps it, and the refresh counts as done.
    if (m_itemsPresenter == nullptr) {
        ApplyTemplateCounted();
    } else if (m_ownsPanel) {
        const std::shared_ptr<Panel> panel = MakeItemsPanel();
        m_itemsPresenter->ReplaceItemsPanel(panel, false);
        ApplySpacing(*panel);
    }
    // A factory installed meanwhile still needs its own pass.
    if (m_panelFactoryGeneration == generation)
        m_pendingPanelRefresh = false;
    InvalidateMeasure();
}

std::shared_ptr<Panel> ItemsControl::MakeItemsPanel()
{
    // A missing factory, or one that returns null, falls back to CreateItemsPanel. Callers
    // dereference the result only after ReplaceItemsPanel, which throws on null.
    std::shared_ptr<Panel> panel;
    if (m_itemsPanelFactory)
        panel = m_itemsPanelFactory();
    if (panel == nullptr)
        panel = CreateItemsPanel();
    return panel;
}

void ItemsControl::ApplySpacing(Panel& panel) const
{
    // Panels of other types have no spacing to set here and are left as they are.
    if (auto* virtualizing = dynamic_cast<VirtualizingPanel*>(&panel))
        virtualizing->SetItemSpacing(GetSpacing());
    else if (auto* stack = dynamic_cast<StackPanel*>(&panel))
        stack->SetSpacing(GetSpacing());
}

void ItemsControl::SetItemsPanelFactory(ItemsPanelFactory factory)
{
    VerifyOwnerThread(*this);
    m_itemsPanelFactory = std::move(factory);
    // Raised together with the factory, so that a RunPanelPass under way can tell that its panel
    // came from an older one.
    ++m_panelFactoryGeneration;
    m_pendingPanelRefresh = true;
    if (m_transactionDepth != 0 || IsInContainerCallback()) {
        InvalidateMeasure();
        return;
    }
    PresentationTransaction transaction = BeginPresentationTransaction(PresentationTransactionKind::PassesWithRealization);
    RunPanelPass();
    transaction.Commit();
}

// ---- Template ----

void ItemsControl::ApplyTemplateCounted()
{
    // A depth above zero marks the application as the control's own, which is what
    // OnTemplateApplying accepts during a transaction.
    Internal::SetAndRestore<std::uint8_t> depth(m_templateApplicationDepth,
        static_cast<std::uint8_t>(m_templateApplicationDepth + 1));
    ApplyTemplate();
}

void ItemsControl::ApplyTemplateForItems()
{
    // Tells AttachItemsPresenter to stop once the presenter is connected, as
    // ApplyItemsNotification sends it the changes itself.
    Internal::SetAndRestore<bool> applying(m_applyingTemplateForItems, true);
    ApplyTemplateCounted();
}

void ItemsControl::OnTemplateApplying()
{
    TemplatedControl::OnTemplateApplying();
    EnsureNotInContainerCallback("ControlTemplate application");
    // Refuses a template application from elsewhere while a transaction is open, since it would
    // swap the presenter under running container work.
    if (m_transactionDepth != 0 && m_templateApplicationDepth == 0)
        throw std::logic_error("ControlTemplate application cannot run during an ItemsControl presentation transaction.");
}

void ItemsControl::OnTemplateChanging()
{
    EnsureNotInContainerCallback("ControlTemplate transition");
    TemplatedControl::OnTemplateChanging();
    ItemsPresenter* presenter = m_itemsPresenter;
    if (presenter == nullptr)
        return;
    // Both steps are tried even if the first one throws, and the first failure is rethrown only
    // after the fields are cleared, so m_itemsPresenter does not go on pointing at the old
    // presenter.
    std::exception_ptr failure;
    Internal::CollectFirstException(failure, [&] { presenter->ClearRealizedContainers(); });
    Internal::CollectFirstException(failure, [&] { presenter->SetOwner(nullptr); });
    if (m_itemsPresenter == presenter) {
        m_itemsPresenter = nullptr;
        m_ownsPanel = false;
    }
    if (failure)
        std::rethrow_exception(failure);
}

void ItemsControl::OnApplyTemplate(TemplateAppliedEventArgs& args)
{
    TemplatedControl::OnApplyTemplate(args);
    // A template without a name scope, or without a presenter part in it, is accepted and attaches
    // nothing.
    const std::shared_ptr<NameScope> scope = args.GetNameScope();
    if (scope == nullptr)
        return;
    if (const std::shared_ptr<ItemsPresenter> presenter = TemplatePartKey::Find<ItemsPresenter>(ItemsPresenterPartKey(), *scope))
        AttachItemsPresenter(*presenter);
}

void ItemsControl::AttachItemsPresenter(ItemsPresenter& presenter)
{
    bool remembered = false;
    try {
        bool ownsPanel = false;
        // The same presenter attached again keeps the panel this control gave it. An explicit
        // panel is left alone, and m_ownsPanel stays false so that later spacing and factory
        // changes pass it by.
        if (&presenter == m_itemsPresenter && m_ownsPanel) {
            ownsPanel = true;
        } else if (!presenter.HasExplicitPanel()) {
            const std::shared_ptr<Panel> panel = MakeItemsPanel();
            // Done ahead of SetOwner, so a newly connected presenter meets its owner with the
            // final panel and not with a default one about to be thrown away.
            presenter.ReplaceItemsPanel(panel, false);
            ApplySpacing(*panel);
            ownsPanel = true;
        }
        if (presenter.GetOwner() != this)
            presenter.SetOwner(this);
        m_itemsPresenter = &presenter;
        m_ownsPanel = ownsPanel;
        // From here on a failure has to undo the two fields above as well as the ownership.
        remembered = true;
        if (m_applyingTemplateForItems)
            return;
        if (m_transactionDepth != 0 || IsInContainerCallback()) {
            RequestPresentationReset();
            return;
        }
        PresentationTransaction transaction = BeginPresentationTransaction(PresentationTransactionKind::PassesWithRealization);
        presenter.ClearRealizedContainers();
        presenter.RealizeContainers();
        OnItemsViewChanged();
        InvalidateMeasure();
        transaction.Commit();
    } catch (...) {
        if (remembered && m_itemsPresenter == &presenter) {
            m_itemsPresenter = nullptr;
            m_ownsPanel = false;
        }
        try {
            presenter.SetOwner(nullptr);
        } catch (...) {
            // The attach failure is the one to report.
        }
        throw;
    }
}

// ---- Property changes and layout ----

void ItemsControl::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    TemplatedControl::OnPropertyChanged(args);
    if (args.property == &SpacingProperty()) {
        // Spacing reaches only a panel supplied by this control; an explicit panel keeps its own.
        if (m_itemsPresenter != nullptr && m_ownsPanel) {
            if (const std::shared_ptr<Panel> panel = m_itemsPresenter->GetPanel())
                ApplySpacing(*panel);
        }
        return;
    }
    if (args.property != &ItemTemplateProperty() || m_itemsPresenter == nullptr)
        return;
    // Containers built with the former item template are stale, so all are rebuilt, at once when
    // idle and otherwise through a pending reset.
    if (m_transactionDepth == 0 && !IsInContainerCallback())
        RefreshContainers();
    else
        RequestPresentationReset();
}

void ItemsControl::RunPendingPassesAroundMeasure()
{
    // Inside a transaction nothing runs here, because the flags belong to whoever ends the
    // outermost one.
    if (m_transactionDepth == 0 && !m_destroying && (m_pendingReset || m_pendingPanelRefresh))
        RunPresentationPasses(true);
}

Size ItemsControl::MeasureOverride(Size constraint)
{
    RunPendingPassesAroundMeasure();
    const Size desired = TemplatedControl::MeasureOverride(constraint);
    // Measuring can raise requests of its own, such as a reset from a presenter attached during
    // it; these are worked off here.
    RunPendingPassesAroundMeasure();
    return desired;
}

// ---- Presenter queries ----

bool ItemsControl::ScrollIntoView(std::uint64_t index)
{
    VerifyOwnerThread(*this);
    EnsureNotInContainerCallback("ScrollIntoView");
    ItemsPresenter* presenter = m_itemsPresenter;
    if (presenter == nullptr)
        return false;
    // Held so that a presenter dropped by the passes can still be compared.
    const std::shared_ptr<LogicalObject> keepPresenter = presenter->weak_from_this().lock();
    const std::uint64_t generation = presenter->GetGeneration();
    PresentationTransaction transaction = BeginPresentationTransaction(PresentationTransactionKind::PassesWithRealization);
    const bool accepted = presenter->RequestScrollIntoView(index);
    transaction.Commit();
    // The generation moves whenever containers are cleared, realised or changed. A different value
    // means that index may no longer name the requested item, so the answer is false even though
    // the request was accepted.
    return accepted && m_itemsPresenter == presenter && presenter->GetGeneration() == generation;
}

std::int64_t ItemsControl::IndexFromContainer(const Visual& container) const
{
    VerifyOwnerThread(*this);
    // A missing presenter gives the same -1 that the presenter uses for a container it does not
    // know.
    return m_itemsPresenter != nullptr ? m_itemsPresenter->IndexFromContainer(container) : -1;
}

std::shared_ptr<Control> ItemsControl::ContainerFromIndex(std::uint64_t index) const
{
    VerifyOwnerThread(*this);
    return m_itemsPresenter != nullptr ? m_itemsPresenter->ContainerFromIndex(index) : nullptr;
}

std::vector<std::shared_ptr<Visual>> ItemsControl::GetRealizedContainers() const
{
    VerifyOwnerThread(*this);
    return m_itemsPresenter != nullptr ? m_itemsPresenter->GetRealizedContainers() : std::vector<std::shared_ptr<Visual>> {};
}

std::shared_ptr<Panel> ItemsControl::GetItemsPanel() const
{
    VerifyOwnerThread(*this);
    // This is the panel in use now; after a deferred factory change it remains the former one
    // until the panel pass has run.
    return m_itemsPresenter != nullptr ? m_itemsPresenter->GetPanel() : nullptr;
}

} // namespace Tovalin
