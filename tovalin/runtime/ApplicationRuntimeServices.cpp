/*
 * Answers framework requests for theme, resources, styles, templates, translation and text caches
 * by forwarding them to the objects the application owns. Each request first passes through
 * VerifiedApplication, which checks the thread and hands back the application, so no member is
 * reached from elsewhere. The two text caches are the exception to plain forwarding: they are
 * built here on first use.
 */
#include "tovalin/runtime/ApplicationRuntimeServices.h"

#include "tovalin/properties/DataTemplateCollection.h"
#include "tovalin/runtime/ApplicationTheme.h"
#include "tovalin/services/LocalizationManager.h"
#include "tovalin/styling/ResourceDictionary.h"
#include "tovalin/styling/StyleSheet.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/text/ShapedTextCache.h"
#include "tovalin/text/TextLayoutCache.h"

namespace Tovalin {

ApplicationBase& ApplicationBase::RuntimeServices::VerifiedApplication() const
{
    // The check has to precede any use of the application's members, since the requests below take
    // no lock of their own. It covers only the call itself: a returned reference must stay on the
    // owner thread too.
    VerifyOwnerThread(m_application->m_dispatcher);
    return *m_application;
}

ThemeVariant ApplicationBase::RuntimeServices::GetActualThemeVariant()
{
    return VerifiedApplication().m_theme->ActualVariant();
}

ResourceDictionary& ApplicationBase::RuntimeServices::GetResources()
{
    return *VerifiedApplication().m_resources;
}

ThemePackage& ApplicationBase::RuntimeServices::GetThemePackage()
{
    return VerifiedApplication().m_theme->CurrentPackage();
}

StyleSheet& ApplicationBase::RuntimeServices::GetStyles()
{
    return *VerifiedApplication().m_styles;
}

StyleSheet& ApplicationBase::RuntimeServices::GetThemeStyles()
{
    // The package is looked up again on each call, so the answer follows the theme in force;
    // GetStyles gives the application's own sheet instead.
    return VerifiedApplication().m_theme->CurrentPackage().GetStyles();
}

DataTemplateCollection& ApplicationBase::RuntimeServices::GetDataTemplates()
{
    return *VerifiedApplication().m_dataTemplates;
}

DataTemplateCollection& ApplicationBase::RuntimeServices::GetThemeDataTemplates()
{
    return VerifiedApplication().m_theme->CurrentPackage().GetDataTemplates();
}

Subscription ApplicationBase::RuntimeServices::SubscribeThemeChanged(std::function<void()> callback)
{
    return VerifiedApplication().m_theme->SubscribeChanged(std::move(callback));
}

Subscription ApplicationBase::RuntimeServices::SubscribeResourcesChanged(std::function<void()> callback)
{
    return VerifiedApplication().m_resourcesChanged.Connect(std::move(callback));
}

std::string ApplicationBase::RuntimeServices::GetCurrentCulture()
{
    return VerifiedApplication().m_localization->CurrentCulture();
}

std::string ApplicationBase::RuntimeServices::Translate(std::string_view key, const MessageArguments& arguments)
{
    return VerifiedApplication().m_localization->Translate(key, arguments);
}

Subscription ApplicationBase::RuntimeServices::SubscribeCultureChanged(std::function<void()> callback)
{
    return VerifiedApplication().m_localization->SubscribeCultureChanged(std::move(callback));
}

TextLayoutCache& ApplicationBase::RuntimeServices::GetTextLayoutCache()
{
    ApplicationBase& app = VerifiedApplication();
    // Without a lock, the owner-thread check is what keeps two callers from both finding the
    // pointer empty and building a cache each. The limits are set once, before the first caller
    // sees the cache, so later calls do not undo a change made to them.
    if (!app.m_textLayoutCache) {
        app.m_textLayoutCache = std::make_unique<TextLayoutCache>();
        app.m_textLayoutCache->SetMaxEntries(TextLayoutCacheEntryLimit);
        app.m_textLayoutCache->SetMaxBytes(TextLayoutCacheByteLimit);
    }
    return *app.m_textLayoutCache;
}

ShapedTextCache& ApplicationBase::RuntimeServices::GetShapedTextCache()
{
    ApplicationBase& app = VerifiedApplication();
    // Built on demand in the same way, but with its own, larger limits.
    if (!app.m_shapedTextCache) {
        app.m_shapedTextCache = std::make_unique<ShapedTextCache>();
        app.m_shapedTextCache->SetMaxEntries(ShapedTextCacheEntryLimit);
        app.m_shapedTextCache->SetMaxBytes(ShapedTextCacheByteLimit);
    }
    return *app.m_shapedTextCache;
}

} // namespace Tovalin
