#pragma once

#include "tovalin/runtime/ApplicationBase.h"
#include "tovalin/runtime/FrameTheme.h"

#include <exception>
#include <functional>
#include <memory>

namespace Tovalin {

// The application's theme: builds a package from a theme builder, swaps it in
// for the current one and tells every window. Owner thread only.
class ApplicationBase::Theme {
public:
    explicit Theme(ApplicationBase& application);
    ~Theme();
    Theme(const Theme&) = delete;
    Theme& operator=(const Theme&) = delete;

    // Builds a package with the builder and makes it current; a taken builder
    // becomes the current builder.
    void Replace(ThemeBuilder& builder, std::unique_ptr<ThemeBuilder> takenBuilder);
    // Rebuilds the package when the current builder follows the platform colours.
    void RebuildForPlatformColors(const PlatformColorValues& values);

    // The current package, else the default one.
    ThemePackage& CurrentPackage() { return m_package ? *m_package : *m_defaultPackage; }
    ThemeVariant ActualVariant() const { return m_actualVariant; }
    FrameTheme GetFrameTheme() const { return m_frameTheme; }
    Subscription SubscribeChanged(std::function<void()> callback) { return m_changed.Connect(std::move(callback)); }

private:
    void NotifyWindows(std::exception_ptr& firstError);

    ApplicationBase& m_application;
    std::unique_ptr<ThemePackage> m_package;
    std::unique_ptr<ThemeBuilder> m_builder;
    std::unique_ptr<ThemePackage> m_defaultPackage;
    Signal<> m_changed;
    ThemeVariant m_actualVariant = ThemeVariant::Default();
    Subscription m_packageStylesSubscription;
    FrameTheme m_frameTheme = FrameTheme::Light;
    bool m_replacing = false;
};

} // namespace Tovalin
