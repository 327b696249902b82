#include "tovalin/runtime/ApplicationRuntimeServices.h"

#include "tovalin/properties/DataTemplateCollection.h"
#include "tovalin/services/LocalizationManager.h"
#include "tovalin/styling/ResourceDictionary.h"
#include "tovalin/styling/StyleSheet.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/text/ShapedTextCache.h"
#include "tovalin/text/TextLayoutCache.h"

namespace Tovalin {

ApplicationBase& ApplicationBase::RuntimeServices::VerifiedApplication() const
{
    VerifyOwnerThread(application->dispatcher);
    return *application;
}

ThemeVariant ApplicationBase::RuntimeServices::GetActualThemeVariant()
{
    return VerifiedApplication().actualThemeVariant;
}

ResourceDictionary& ApplicationBase::RuntimeServices::GetResources()
{
    return *VerifiedApplication().resources;
}

ThemePackage& ApplicationBase::RuntimeServices::GetThemePackage()
{
    return VerifiedApplication().CurrentThemePackage();
}

StyleSheet& ApplicationBase::RuntimeServices::GetStyles()
{
    return *VerifiedApplication().styles;
}

StyleSheet& ApplicationBase::RuntimeServices::GetThemeStyles()
{
    return VerifiedApplication().CurrentThemePackage().GetStyles();
}

DataTemplateCollection& ApplicationBase::RuntimeServices::GetDataTemplates()
{
    return *VerifiedApplication().dataTemplates;
}

DataTemplateCollection& ApplicationBase::RuntimeServices::GetThemeDataTemplates()
{
    return VerifiedApplication().CurrentThemePackage().GetDataTemplates();
}

Subscription ApplicationBase::RuntimeServices::SubscribeThemeChanged(std::function<void()> callback)
{
    return VerifiedApplication().themeChanged.Connect(std::move(callback));
}

Subscription ApplicationBase::RuntimeServices::SubscribeResourcesChanged(std::function<void()> callback)
{
    return VerifiedApplication().resourcesChanged.Connect(std::move(callback));
}

std::string ApplicationBase::RuntimeServices::GetCurrentCulture()
{
    return VerifiedApplication().localization->CurrentCulture();
}

std::string ApplicationBase::RuntimeServices::Translate(std::string_view key, const MessageArguments& arguments)
{
    return VerifiedApplication().localization->Translate(key, arguments);
}

Subscription ApplicationBase::RuntimeServices::SubscribeCultureChanged(std::function<void()> callback)
{
    return VerifiedApplication().localization->SubscribeCultureChanged(std::move(callback));
}

TextLayoutCache& ApplicationBase::RuntimeServices::GetTextLayoutCache()
{
    ApplicationBase& app = VerifiedApplication();
    if (!app.textLayoutCache) {
        app.textLayoutCache = std::make_unique<TextLayoutCache>();
        app.textLayoutCache->SetEntryLimit(TextLayoutCacheEntryLimit);
        app.textLayoutCache->SetByteLimit(TextLayoutCacheByteLimit);
    }
    return *app.textLayoutCache;
}

ShapedTextCache& ApplicationBase::RuntimeServices::GetShapedTextCache()
{
    ApplicationBase& app = VerifiedApplication();
    if (!app.shapedTextCache) {
        app.shapedTextCache = std::make_unique<ShapedTextCache>();
        app.shapedTextCache->SetEntryLimit(ShapedTextCacheEntryLimit);
        app.shapedTextCache->SetByteLimit(ShapedTextCacheByteLimit);
    }
    return *app.shapedTextCache;
}

} // namespace Tovalin
