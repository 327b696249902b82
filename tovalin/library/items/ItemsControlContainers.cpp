/*
 * Carries item containers through their life: choosing a policy, creating or reusing, preparing,
 * updating, renumbering, clearing and discarding. The virtual lifecycle callbacks run under a
 * guard that sets the container-callback flag, so a callback cannot start container generation
 * again. What is known of a container travels in its ContainerRecord, whose dataContext remembers
 * what this generator set and so tells it from a value set by the application. Clearing goes on
 * after a failure, keeps the first exception and rethrows it once the record has been reset.
 */
#include "tovalin/library/items/ItemsControl.h"

#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/IContentControl.h"
#include "tovalin/controls/IHeadered.h"
#include "tovalin/library/items/ContainerCallbackGuard.h"
#include "tovalin/library/items/ContainerPolicy.h"
#include "tovalin/library/items/ContainerRecord.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/runtime/Dispatcher.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace Tovalin {

namespace {

bool ItemsControlIsItsOwnContainer(const Control& container, const ContentValue& item)
{
    return item.GetElement().get() == &container;
}

// This generator's DataContext is a local constant equal to the one it recorded.
bool ItemsControlHoldsGeneratedDataContext(const Control& container, const DataContextValue& recorded)
{
    // An empty record means this generator set nothing; another kind or another value means
    // something else has replaced it since.
    const auto& property = StyledObject::DataContextProperty();
    return !recorded.IsEmpty() && container.GetValueKind(property) == ValueKind::Constant
        && container.GetValue<DataContextValue>(property) == recorded;
}

void ItemsControlSetGeneratedDataContext(Control& container, const DataContextValue& context)
{
    // Must stay a constant, because ItemsControlHoldsGeneratedDataContext tests for that kind and
    // would take any other for the application's value.
    container.SetValue(StyledObject::DataContextProperty(), ValueBox::Box(DataContextValue(context)), ValueSource::Local,
        ValueKind::Constant, {});
}

} // namespace

// The flag

void ItemsControl::BeginContainerCallback()
{
    // This is a flag, not a counter: a nested call throws and leaves it set for the callback
    // already running.
    if (m_inContainerCallback)
        throw std::logic_error("Item-container lifecycle callbacks cannot recursively run container generation");
    m_inContainerCallback = true;
}

void ItemsControl::EndContainerCallback() noexcept { m_inContainerCallback = false; }

void ItemsControl::EnsureNotInContainerCallback(std::string_view operation) const
{
    if (!m_inContainerCallback)
        return;
    std::string message(operation);
    message += " cannot run from an item-container lifecycle callback.";
    throw std::logic_error(message);
}

// Default callbacks

bool ItemsControl::GetContainerTypeForItem(const ContentValue& item, std::uint64_t, ContainerPolicy& policy)
{
    // An item that is an element serves as its own container and needs no policy. Other items
    // share one policy, so a container cleared for one of them can be reused for another.
    if (item.GetElement() != nullptr) {
        policy = ContainerPolicy {};
        return false;
    }
    policy = ContainerPolicy { &typeid(Visual), 0 };
    return true;
}

std::shared_ptr<Control> ItemsControl::CreateContainerForItem(const ContentValue&, std::uint64_t, const ContainerPolicy&)
{
    return std::make_shared<ContentPresenter>();
}

void ItemsControl::PrepareContainerForItem(Control&, const ContentValue&, std::uint64_t) {}
void ItemsControl::OnContainerPrepared(Control&, const ContentValue&, std::uint64_t) {}
void ItemsControl::OnContainerIndexChanged(Control&, std::uint64_t, std::uint64_t) {}
void ItemsControl::ClearContainerForItem(Control&, const ContentValue&, std::uint64_t) {}
void ItemsControl::OnContainerCleared(Control&, const ContentValue&) {}

// Operations

bool ItemsControl::GetContainerPolicy(const ContentValue& item, std::uint64_t index, ContainerPolicy& policy)
{
    VerifyOwnerThread(*this);
    const ContainerCallbackGuard callback(*this);
    return GetContainerTypeForItem(item, index, policy);
}

ContainerRecord ItemsControl::CreateOrReuseContainer(const ContentValue& item, std::uint64_t index, bool generated,
    const ContainerPolicy& policy, ContainerRecord recycled)
{
    VerifyOwnerThread(*this);
    const ContainerCallbackGuard callback(*this);
    ContainerRecord record;
    // Reuse needs a generated container on both sides and equal policies. The check comes before
    // any callback runs, so a mismatch throws with no container touched.
    if (recycled.container != nullptr) {
        if (!generated || !recycled.generated || !(recycled.policy == policy))
            throw std::invalid_argument("Recycled item container does not match the requested container policy");
        record = std::move(recycled);
    } else {
        recycled = ContainerRecord {};
        record.container = generated ? CreateContainerForItem(item, index, policy)
                                     : std::dynamic_pointer_cast<Control>(item.GetElement());
    }
    // Reached when the factory returns null or when the item's element is not a Control. The empty
    // record tells the caller that there is no container.
    if (record.container == nullptr)
        return ContainerRecord {};

    if (!(record.item == item))
        record.item = item;
    record.index = index;
    record.generated = generated;
    record.policy = generated ? policy : ContainerPolicy {};

    const std::shared_ptr<Control> container = record.container;
    try {
        // The defaults go on first, so a subclass's preparation finds them in place and can change
        // them. OnContainerPrepared is not called here but through NotifyContainerPrepared.
        PrepareContainerDefaults(*container, item, record.dataContext);
        PrepareContainerForItem(*container, item, index);
    } catch (...) {
        // The container never reached a panel; undo what was put on it and
        // report it cleared before the failure goes on.
        std::exception_ptr failure = std::current_exception();
        Internal::CollectFirstException(failure, [&] { OnContainerCleared(*container, item); });
        if (generated)
            Internal::CollectFirstException(failure, [&] { ClearContainerDefaults(*container, record.dataContext); });
        std::rethrow_exception(failure);
    }
    return record;
}

bool ItemsControl::UpdateContainerForItem(ContainerRecord& record, const ContentValue& item)
{
    VerifyOwnerThread(*this);
    const ContainerCallbackGuard callback(*this);
    ContainerPolicy policy;
    // The policy is asked for again because the new item may need another kind of container. If a
    // generated container's new item is itself an element, generated is false against a recorded
    // true, and the answer is false. The record is still unchanged at that point.
    const bool generated = GetContainerTypeForItem(item, record.index, policy);
    const std::shared_ptr<Control> container = record.container;
    if (container == nullptr || generated != record.generated)
        return false;
    if (generated ? !(policy == record.policy) : item.GetElement() != container)
        return false;

    record.item = item;
    PrepareContainerDefaults(*container, item, record.dataContext);
    PrepareContainerForItem(*container, item, record.index);
    // An updated container gets this call at once, while a new one gets it from
    // NotifyContainerPrepared.
    OnContainerPrepared(*container, item, record.index);
    return true;
}

void ItemsControl::NotifyContainerPrepared(ContainerRecord& record)
{
    VerifyOwnerThread(*this);
    // The copy keeps the container alive through the callback, even if the caller's record lets go
    // of it meanwhile.
    const std::shared_ptr<Control> container = record.container;
    if (container == nullptr)
        return;
    const ContainerCallbackGuard callback(*this);
    OnContainerPrepared(*container, record.item, record.index);
}

void ItemsControl::NotifyContainerIndexChanged(ContainerRecord& record, std::uint64_t oldIndex, std::uint64_t newIndex)
{
    VerifyOwnerThread(*this);
    const std::shared_ptr<Control> container = record.container;
    // Index 4 to 4 returns here, 4 to 5 goes on to the callback. The record's own index is not
    // written, so keeping it current is left to the caller.
    if (container == nullptr || oldIndex == newIndex)
        return;
    const ContainerCallbackGuard callback(*this);
    OnContainerIndexChanged(*container, oldIndex, newIndex);
}

void ItemsControl::ClearContainer(ContainerRecord& record, bool keepForRecycling)
{
    VerifyOwnerThread(*this);
    const std::shared_ptr<Control> container = record.container;
    if (container == nullptr)
        return;
    const ContainerCallbackGuard callback(*this);
    std::exception_ptr failure;
    // The two callbacks run before the record is emptied because they need its item and index. A
    // throw from the first does not skip the second.
    Internal::CollectFirstException(failure, [&] { ClearContainerForItem(*container, record.item, record.index); });
    Internal::CollectFirstException(failure, [&] { OnContainerCleared(*container, record.item); });
    // A failed callback rules out recycling, so the defaults come off even when keepForRecycling
    // is true.
    if (record.generated && (!keepForRecycling || failure))
        Internal::CollectFirstException(failure, [&] { ClearContainerDefaults(*container, record.dataContext); });

    record.item = ContentValue {};
    record.index = 0;
    // A recycled container keeps its defaults and the record its DataContext,
    // so that the next preparation recognises what this generator put there.
    if (!keepForRecycling || failure || !record.generated) {
        // After a clean clear for recycling, policy, generated and dataContext survive for
        // CreateOrReuseContainer to check; otherwise the record loses them here. The container
        // pointer stays in the record either way.
        record.policy = ContainerPolicy {};
        record.generated = false;
        record.dataContext = DataContextValue {};
    }
    // Rethrown last, so the caller gets the exception with the record already reset.
    Internal::RethrowIfFailed(failure);
}

void ItemsControl::DiscardContainer(ContainerRecord& record)
{
    VerifyOwnerThread(*this);
    const std::shared_ptr<Control> container = record.container;
    std::exception_ptr failure;
    // The clearing callbacks already ran in ClearContainer, so only the defaults kept for
    // recycling are left to remove. An item that is its own container never received them.
    if (container != nullptr && record.generated) {
        const ContainerCallbackGuard callback(*this);
        Internal::CollectFirstException(failure, [&] { ClearContainerDefaults(*container, record.dataContext); });
    }
    record.item = ContentValue {};
    record.index = 0;
    record.policy = ContainerPolicy {};
    record.generated = false;
    record.dataContext = DataContextValue {};
    Internal::RethrowIfFailed(failure);
}

// Defaults

void ItemsControl::PrepareContainerDefaults(Control& container, const ContentValue& item, DataContextValue& dataContext)
{
    // Without this an element would be handed itself as its content or header.
    if (ItemsControlIsItsOwnContainer(container, item))
        return;
    DataContextValue newContext = DataContextValue::FromContent(item.GetData());
    if (!dataContext.IsEmpty()) {
        // Only a DataContext this generator put there is replaced; one the
        // application set stays.
        if (ItemsControlHoldsGeneratedDataContext(container, dataContext)) {
            // An item without data removes the previous item's DataContext, so a reused container
            // does not go on showing it.
            if (newContext.IsEmpty()) {
                container.ClearValue(StyledObject::DataContextProperty(), ValueSource::Local);
                dataContext = DataContextValue {};
            } else {
                dataContext = std::move(newContext);
                ItemsControlSetGeneratedDataContext(container, dataContext);
            }
        }
    } else if (!newContext.IsEmpty()
        && static_cast<int>(container.GetValueKind(StyledObject::DataContextProperty())) < static_cast<int>(ValueKind::Presenter)) {
        // Nothing is recorded yet, so the context is set only where the container's present kind
        // ranks below Presenter; a stronger value stays. The test depends on the order of the
        // ValueKind enumerators.
        dataContext = std::move(newContext);
        ItemsControlSetGeneratedDataContext(container, dataContext);
    }
    // Checks what the container really holds now. If A was recorded and the application has since
    // set B, B was left alone above and the record is emptied here, so later clearing does not
    // remove B.
    if (!dataContext.IsEmpty() && !ItemsControlHoldsGeneratedDataContext(container, dataContext))
        dataContext = DataContextValue {};

    const DataTemplateRef itemTemplate = GetItemTemplate();
    // This test and the next are independent: a container with both interfaces gets the item as
    // content and as header. The refresh comes last, when template and value are both in place.
    if (auto* content = dynamic_cast<IContentControl*>(&container)) {
        content->SetContentTemplate(DataTemplateRef(itemTemplate));
        content->SetContent(ContentValue(item));
        content->RefreshPresenter();
    }
    if (auto* headered = dynamic_cast<IHeadered*>(&container)) {
        headered->SetHeader(ContentValue(item));
        headered->SetHeaderTemplate(DataTemplateRef(itemTemplate));
        headered->RefreshHeaderPresenter();
    }
}

void ItemsControl::ClearContainerDefaults(Control& container, const DataContextValue& dataContext)
{
    std::exception_ptr failure;
    Internal::CollectFirstException(failure, [&] {
        // An application's DataContext stays, since only a value still matching the record is
        // cleared. The record itself is const here; ClearContainer and DiscardContainer reset it
        // afterwards.
        if (ItemsControlHoldsGeneratedDataContext(container, dataContext))
            container.ClearValue(StyledObject::DataContextProperty(), ValueSource::Local);
    });
    auto* content = dynamic_cast<IContentControl*>(&container);
    if (content != nullptr) {
        Internal::CollectFirstException(failure, [&] { content->ClearContent(); });
        Internal::CollectFirstException(failure, [&] { content->ClearContentTemplate(); });
    }
    if (auto* headered = dynamic_cast<IHeadered*>(&container)) {
        Internal::CollectFirstException(failure, [&] {
            headered->ClearHeader();
            headered->ClearHeaderTemplate();
        });
    }
    Internal::RethrowIfFailed(failure);
}

} // namespace Tovalin
