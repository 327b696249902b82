#pragma once

#include "tovalin/runtime/MessageArguments.h"
#include "tovalin/runtime/Subscription.h"
#include "tovalin/runtime/ThemeVariant.h"

#include <functional>
#include <string>
#include <string_view>

namespace Tovalin {

class DataTemplateCollection;
class ResourceDictionary;
class StyleSheet;
class ThemePackage;

// The running application's theme, resources, styles, data templates and culture, for framework code that holds no
// application pointer. Every operation belongs to the application's owner thread.
class IFrameworkApplicationScope {
public:
    virtual ~IFrameworkApplicationScope() = default;

    virtual ThemeVariant GetActualThemeVariant() = 0;
    virtual ResourceDictionary& GetResources() = 0;
    // The current theme package, or an empty default one while no theme is applied.
    virtual ThemePackage& GetThemePackage() = 0;
    virtual StyleSheet& GetStyles() = 0;
    virtual StyleSheet& GetThemeStyles() = 0;
    virtual DataTemplateCollection& GetDataTemplates() = 0;
    // The current (else the default) theme package's data templates.
    virtual DataTemplateCollection& GetThemeDataTemplates() = 0;
    virtual Subscription SubscribeThemeChanged(std::function<void()> callback) = 0;
    virtual Subscription SubscribeResourcesChanged(std::function<void()> callback) = 0;
    virtual std::string GetCurrentCulture() = 0;
    virtual std::string Translate(std::string_view key, const MessageArguments& arguments) = 0;
    virtual Subscription SubscribeCultureChanged(std::function<void()> callback) = 0;
};

} // namespace Tovalin
