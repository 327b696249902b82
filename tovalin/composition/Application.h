#pragma once

#include "tovalin/runtime/ApplicationBase.h"
#include "tovalin/runtime/ApplicationIdentity.h"

#include <cstdint>

namespace Tovalin {

// The framework's composition root: the application object a product derives
// its own from. It runs the framework on the Win32 platform backend, the Cairo
// render device and the Fluent theme, with the renderer options read once from
// the environment.
class Application : public ApplicationBase {
public:
    // instanceMode is ApplicationOptions::SingleInstance for one instance per identity.
    Application(int& argc, char** argv, ApplicationIdentity identity, std::int32_t instanceMode);
    ~Application() override;

    // The active application when it is an Application, else null.
    static Application* Current();

protected:
    // Over the given platform, device and theme instead of the composition's own (tests).
    explicit Application(ApplicationOptions&& options);
};

} // namespace Tovalin
