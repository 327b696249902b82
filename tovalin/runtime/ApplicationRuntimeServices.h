/*
 * Declares the adapter that offers one application object through two interfaces, so callers can
 * depend on those and not on the application class. Being nested in ApplicationBase, it may use
 * that class's private members directly. It keeps no state besides the pointer back; the caches it
 * hands out live in the application.
 */
#pragma once

#include "tovalin/runtime/ApplicationBase.h"
#include "tovalin/runtime/IFrameworkApplicationScope.h"
#include "tovalin/runtime/ITextServices.h"

namespace Tovalin {

// The application's services as framework code far from the application object reaches them, through the
// framework application scope and the text services scope. Owner thread only.
class ApplicationBase::RuntimeServices final : public IFrameworkApplicationScope, public ITextServices {
public:
    // Entries and bytes are limited separately. 0x100000 bytes over 128 entries averages 8 KiB
    // each; the shaped-text pair below averages 4 KiB.
    static constexpr std::size_t TextLayoutCacheEntryLimit = 128;
    static constexpr std::size_t TextLayoutCacheByteLimit = 0x100000;
    static constexpr std::size_t ShapedTextCacheEntryLimit = 512;
    static constexpr std::size_t ShapedTextCacheByteLimit = 0x200000;

    explicit RuntimeServices(ApplicationBase& application) : m_application(&application) {}

    ThemeVariant GetActualThemeVariant() override;
    ResourceDictionary& GetResources() override;
    ThemePackage& GetThemePackage() override;
    StyleSheet& GetStyles() override;
    StyleSheet& GetThemeStyles() override;
    DataTemplateCollection& GetDataTemplates() override;
    DataTemplateCollection& GetThemeDataTemplates() override;
    Subscription SubscribeThemeChanged(std::function<void()> callback) override;
    Subscription SubscribeResourcesChanged(std::function<void()> callback) override;
    std::string GetCurrentCulture() override;
    std::string Translate(std::string_view key, const MessageArguments& arguments) override;
    Subscription SubscribeCultureChanged(std::function<void()> callback) override;

    TextLayoutCache& GetTextLayoutCache() override;
    ShapedTextCache& GetShapedTextCache() override;

private:
    ApplicationBase& VerifiedApplication() const;

    // Borrowed and never null, as the constructor takes a reference; the application must outlive
    // this object.
    ApplicationBase* m_application;
};

} // namespace Tovalin
