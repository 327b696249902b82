#pragma once

#include "tovalin/properties/DataContextValue.h"
#include "tovalin/properties/PropertyObject.h"
#include "tovalin/properties/ResourceChangedEventArgs.h"
#include "tovalin/properties/ResourceKey.h"
#include "tovalin/properties/ResourceLookupResult.h"
#include "tovalin/properties/StyledProperty.h"
#include "tovalin/runtime/InlineVector.h"
#include "tovalin/runtime/Signal.h"
#include "tovalin/runtime/SmallFunction.h"
#include "tovalin/runtime/Subscription.h"
#include "tovalin/runtime/ThemeVariant.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <typeinfo>

namespace Tovalin {

class DataTemplateCollection;
class LogicalObject;
class ResourceDictionary;
class StyleSheet;

namespace Internal {
class FrameworkExpressionServices;
} // namespace Internal

// The second class of the element chain. Beyond a property store it carries
// the inheritance parent (the logical parent, or an override of it), a weak
// lifetime that works with or without shared ownership, the data context and
// theme variants, its own resources, styles and data templates, and the hooks
// through which style, resource and data-template changes reach it.
// Owner thread only.
class StyledObject : public PropertyObject {
public:
    struct ExtendedState;
    class ResourceObserver;

    using NotifyCallback = Internal::SmallFunction<void(), 16>;
    using ResourceChangedCallback = Internal::SmallFunction<void(const ResourceChangedEventArgs&), 16>;

    StyledObject();
    ~StyledObject() override;

    // Properties every styled object has.
    static const StyledProperty<DataContextValue>& DataContextProperty();
    static const StyledProperty<ThemeVariant>& RequestedThemeVariantProperty();
    static const StyledProperty<ThemeVariant>& ActualThemeVariantProperty();

    // Inheritance parent: the override target while an override is in force,
    // else the logical parent.
    StyledObject* GetInheritanceParent() const override;
    void VisitInheritanceChildren(const InheritanceChildVisitor& visitor) override;
    void SetInheritanceParentOverride(StyledObject* parent);
    void ClearInheritanceParentOverride();
    // Removes an override without checks or notification, for an owner that
    // tears a presented element down.
    void DropInheritanceParentOverride();
    bool HasInheritanceParentOverride() const noexcept { return m_hasInheritanceParentOverride; }
    static void ValidateLogicalParent(StyledObject& object, StyledObject* candidate);
    void OnLogicalParentChanged(StyledObject* previousParent);
    Subscription SubscribeInheritanceParentChanged(NotifyCallback callback);

    // The logical tree as the property system walks it; LogicalObject answers
    // these, and an object outside the logical tree has no parent or children.
    virtual StyledObject* GetLogicalParent() const;
    virtual std::size_t GetLogicalChildCount() const noexcept;
    virtual StyledObject* GetLogicalChildAt(std::size_t index) const noexcept;
    static bool IsLogicalAncestorOrSelf(const StyledObject* ancestor, const StyledObject* node);

    // Lifetime.
    std::weak_ptr<void> GetWeakLifetime();
    void ExpireWeakLifetime();
    ExtendedState& GetOrCreateExtendedState();

    // Data context and theme variants.
    DataContextValue GetDataContext() const;
    void SetDataContext(DataContextValue value);
    virtual DataContextValue GetDataContextFor(const PropertyBase& property) const;
    ThemeVariant GetRequestedThemeVariant() const;
    void SetRequestedThemeVariant(ThemeVariant variant);
    ThemeVariant GetActualThemeVariant() const;
    void SetActualThemeVariant(ThemeVariant variant);
    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;
    // Answers this object for the framework's expression services.
    void* TryGetService(const std::type_info& type) override;

    // Resources.
    ResourceDictionary& GetOrCreateResources();
    virtual ResourceLookupStatus TryFindResource(const ResourceKey<>& key, const std::type_info* valueType, ValueBox& value);
    virtual Subscription SubscribeResourceChanged(const ResourceKey<>& key, ResourceChangedCallback callback);
    Subscription SubscribeAnyResourceChanged(ResourceChangedCallback callback);
    std::shared_ptr<ResourceObserver> GetOrCreateResourceObserver();

    // Styles, data templates and the subtree walks.
    void VisitInheritanceSubtree(std::function<void(StyledObject&)> visitor);
    void VisitLogicalSubtree(std::function<void(StyledObject&)> visitor);
    void NotifyResourcesChanged(const ResourceChangedEventArgs& args);
    void NotifyStylesChanged();
    void NotifyDataTemplatesChanged();
    void RefreshLogicalSubtree(bool collectOverrideChildren);
    void NotifyVisualTreeAttachmentChanged();
    StyleSheet& GetOrCreateStyles();
    StyleSheet* GetStyles() const;
    DataTemplateCollection* GetDataTemplates() const;
    DataTemplateCollection& GetOrCreateDataTemplates();
    Subscription SubscribeDataTemplatesChanged(std::function<void()> callback);

    // Hooks of the element chain; nothing here.
    virtual void OnStylesChanged();
    virtual void OnResourcesChanged(const ResourceChangedEventArgs& args);
    virtual void OnDataTemplatesChanged();
    virtual LogicalObject* GetTemplatedParent() const;
    virtual Subscription SubscribeTemplatedParentChanged(NotifyCallback callback);
    virtual Subscription SubscribeLostFocus(NotifyCallback callback);

protected:
    friend class Internal::FrameworkExpressionServices;

    // The callback runs whenever the data context that GetDataContextFor
    // answers for the property may have changed.
    Subscription SubscribeExpressionDataContextChanged(const PropertyBase& property, NotifyCallback callback);

private:
    struct DataContextTracking;

    bool InheritanceChainReaches(const StyledObject* target) const;
    bool IsOverrideChildOf(const StyledObject& target) const noexcept;
    bool InheritsDirectlyFrom(const StyledObject& parent) const;
    void AddOverrideChild(StyledObject& child);
    void RemoveOverrideChild(const StyledObject& child) noexcept;
    void RemoveOverrideToDefault();
    void OnInheritanceParentChanged(StyledObject* oldParent, StyledObject* newParent, bool notifyStyles);
    void ReleaseOverrideChildrenSilently() noexcept;
    bool MayReturnToLogicalParent() const noexcept;

    template <class T>
    T ReadProperty(const StyledProperty<T>& property) const;
    ResourceDictionary* OwnResources() const noexcept;
    // The lookup again with this object's theme variant, from the object
    // (null: from the application's dictionaries) where a variant was first needed.
    ResourceLookupStatus FindResourceForVariant(const ResourceKey<>& key, const std::type_info* valueType, ValueBox& value,
        StyledObject* from, bool fromThemePackage);
    ThemeVariant ResolveActualThemeVariant() const;

    static void RunResourceChangeStep(StyledObject& object, const ResourceChangedEventArgs& args);
    static void RunDataTemplateStep(StyledObject& object);

    bool m_hasInheritanceParentOverride = false;
    StyledObject* m_inheritanceParentOverride = nullptr;
    std::unique_ptr<ExtendedState> m_extendedState;
};

// Everything a styled object needs only sometimes; created on first need and
// destroyed with the object, members in reverse order.
struct StyledObject::ExtendedState {
    ExtendedState();
    ~ExtendedState();
    ExtendedState(const ExtendedState&) = delete;
    ExtendedState& operator=(const ExtendedState&) = delete;

    std::shared_ptr<int> lifetimeToken;
    // Objects whose override target is this object, in order of registration; not owned.
    Internal::InlineVector<StyledObject*, 0> overrideChildren;
    std::unique_ptr<Signal<>> InheritanceParentChanged;
    std::unique_ptr<ResourceDictionary> resources;
    Subscription resourcesSubscription;
    std::unique_ptr<Signal<const ResourceChangedEventArgs&>> ResourcesChanged;
    std::unique_ptr<Signal<>> VisualTreeAttachmentChanged;
    std::weak_ptr<ResourceObserver> resourceObserver;
    std::unique_ptr<DataTemplateCollection> dataTemplates;
    Subscription dataTemplatesSubscription;
    std::unique_ptr<Signal<>> DataTemplatesChanged;
    std::unique_ptr<StyleSheet> styles;
    Subscription stylesSubscription;
};

} // namespace Tovalin
