/*
 * Assembles the parts an application runs on and hands them to ApplicationBase as one set of
 * options. The public constructor builds the standard set, while the protected one passes on
 * options the caller has already filled.
 */
#include "tovalin/composition/Application.h"

#include "tovalin/win32/Win32PlatformBackend.h"
#include "tovalin/rendering/cairo/CairoRenderDevice.h"
#include "tovalin/runtime/RendererOptions.h"
#include "tovalin/themes/fluent/FluentTheme.h"

#include <memory>
#include <utility>

namespace Tovalin {
namespace {

// Built in this order; if a step throws, what was built so far is destroyed
// with the options (theme, device, backend, identity).
ApplicationOptions BuildCompositionOptions(ApplicationIdentity identity, std::int32_t instanceMode)
{
    ApplicationOptions options;
    options.identity = std::move(identity);
    options.instanceMode = instanceMode;
    options.platformBackend = std::make_unique<Platform::Win32::Win32PlatformBackend>();
    // Must precede the render device, which is constructed from these options; they also stay in
    // the result for the base.
    options.rendererOptions = ReadRendererOptionsFromEnvironment();
    options.renderDevice = std::make_unique<Rendering::Cairo::CairoRenderDevice>(options.rendererOptions);
    options.theme = std::make_unique<Themes::Fluent::FluentTheme>(Themes::Fluent::FluentThemeOptions {});
    return options;
}

} // namespace

// The options are complete before the base constructor starts, so a failure while building them
// leaves no half-constructed application.
Application::Application(int& argc, char** argv, ApplicationIdentity identity, std::int32_t instanceMode)
    : ApplicationBase(BuildCompositionOptions(std::move(identity), instanceMode), argc, argv)
{
}

Application::Application(ApplicationOptions&& options)
    : ApplicationBase(std::move(options))
{
}

Application::~Application() = default;

Application* Application::Current()
{
    return dynamic_cast<Application*>(ApplicationBase::Current());
}

} // namespace Tovalin
