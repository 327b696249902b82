#pragma once

#include "tovalin/properties/DataTemplateCollection.h"
#include "tovalin/runtime/FrameworkScopes.h"
#include "tovalin/runtime/IFrameworkApplicationScope.h"
#include "tovalin/runtime/Signal.h"
#include "tovalin/styling/ResourceDictionary.h"
#include "tovalin/styling/StyleSheet.h"
#include "tovalin/styling/ThemePackage.h"

namespace Tovalin::Testing {

// An application scope with its own resources, theme package and variant,
// published on the constructing thread for as long as it lives.
class FakeFrameworkApplicationScope final : public IFrameworkApplicationScope {
public:
    FakeFrameworkApplicationScope()
    {
        FrameworkApplicationScope::Activate(this);
        FrameworkApplicationScope::Publish(this);
    }

    ~FakeFrameworkApplicationScope() override { FrameworkApplicationScope::Withdraw(this); }

    ThemeVariant GetActualThemeVariant() override { return actualThemeVariant; }
    ResourceDictionary& GetResources() override { return resources; }
    ThemePackage& GetThemePackage() override { return themePackage; }
    StyleSheet& GetStyles() override { return styles; }
    StyleSheet& GetThemeStyles() override { return themePackage.GetStyles(); }
    DataTemplateCollection& GetDataTemplates() override { return dataTemplates; }
    DataTemplateCollection& GetThemeDataTemplates() override { return themePackage.GetDataTemplates(); }
    Subscription SubscribeThemeChanged(std::function<void()> callback) override { return themeChanged.Connect(std::move(callback)); }
    Subscription SubscribeResourcesChanged(std::function<void()> callback) override
    {
        return resourcesReplaced.Connect(std::move(callback));
    }
    std::string GetCurrentCulture() override { return "en"; }
    std::string Translate(std::string_view key, const MessageArguments&) override { return std::string(key); }
    Subscription SubscribeCultureChanged(std::function<void()>) override { return {}; }

    ThemeVariant actualThemeVariant = ThemeVariant::Light();
    ResourceDictionary resources;
    ThemePackage themePackage;
    StyleSheet styles;
    DataTemplateCollection dataTemplates;
    Signal<> themeChanged;
    Signal<> resourcesReplaced;
};

} // namespace Tovalin::Testing
