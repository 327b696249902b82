#pragma once

#include "tovalin/runtime/IFrameworkApplicationScope.h"
#include "tovalin/runtime/ITextServices.h"
#include "tovalin/runtime/Subscription.h"

#include <cstdint>
#include <functional>

namespace Tovalin {

// The process-wide slot through which framework code reaches the running application's services.
class FrameworkApplicationScope {
public:
    static void Activate(IFrameworkApplicationScope* scope);
    static void Publish(IFrameworkApplicationScope* scope);
    static void Withdraw(IFrameworkApplicationScope* scope);
    static std::uint64_t Generation();
    static IFrameworkApplicationScope* Current();
    static IFrameworkApplicationScope* CurrentOnThisThread();
    static Subscription Subscribe(std::function<void(IFrameworkApplicationScope*, std::uint64_t)> callback);
};

// The process-wide slot of the running application's text caches.
class TextServicesScope {
public:
    static void Activate(ITextServices* scope);
    static void Publish(ITextServices* scope);
    static void Withdraw(ITextServices* scope);
    static std::uint64_t Generation();
    static ITextServices* CurrentOnThisThread();
};

} // namespace Tovalin
