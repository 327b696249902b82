/*
 * Forwards the static calls of both scope classes to two separate process-wide slots, one for the
 * application's services and one for its text caches. Each slot is created by the first call that
 * needs it and is never deleted, so the classes hold no state of their own.
 */
#include "tovalin/runtime/FrameworkScopes.h"

#include "tovalin/runtime/ScopeSlot.h"

namespace Tovalin {

namespace {

// Never destroyed: framework objects may consult the slots during static destruction.
Detail::ScopeSlot<IFrameworkApplicationScope>& FrameworkSlot()
{
    // A function-local static is initialised once even when several threads make the first call
    // together. Only the pointer is static, so no destructor runs at exit.
    static auto* slot = new Detail::ScopeSlot<IFrameworkApplicationScope>(
        "Only one Tovalin framework application scope can be active at a time.",
        "Framework application scope is not available for publication.");
    return *slot;
}

// Left allocated like the slot above, so the returned reference stays valid until the process
// ends.
Detail::ScopeSlot<ITextServices>& TextSlot()
{
    static auto* slot = new Detail::ScopeSlot<ITextServices>(
        "Only one Tovalin text services scope can be active at a time.",
        "Text services scope is not available for publication.");
    return *slot;
}

} // namespace

void FrameworkApplicationScope::Activate(IFrameworkApplicationScope* scope) { FrameworkSlot().Activate(scope); }
void FrameworkApplicationScope::Publish(IFrameworkApplicationScope* scope) { FrameworkSlot().Publish(scope); }
void FrameworkApplicationScope::Withdraw(IFrameworkApplicationScope* scope) { FrameworkSlot().Withdraw(scope); }
std::uint64_t FrameworkApplicationScope::Generation() { return FrameworkSlot().Generation(); }
IFrameworkApplicationScope* FrameworkApplicationScope::Current() { return FrameworkSlot().Current(); }
IFrameworkApplicationScope* FrameworkApplicationScope::CurrentOnThisThread()
{
    return FrameworkSlot().CurrentOnThisThread();
}
Subscription FrameworkApplicationScope::Subscribe(
    std::function<void(IFrameworkApplicationScope*, std::uint64_t)> callback)
{
    return FrameworkSlot().Subscribe(std::move(callback));
}

// Lookup of text services goes through CurrentOnThisThread alone; this scope has no Current or
// Subscribe.
void TextServicesScope::Activate(ITextServices* scope) { TextSlot().Activate(scope); }
void TextServicesScope::Publish(ITextServices* scope) { TextSlot().Publish(scope); }
void TextServicesScope::Withdraw(ITextServices* scope) { TextSlot().Withdraw(scope); }
std::uint64_t TextServicesScope::Generation() { return TextSlot().Generation(); }
ITextServices* TextServicesScope::CurrentOnThisThread() { return TextSlot().CurrentOnThisThread(); }

} // namespace Tovalin
