#pragma once

#include "tovalin/platform/win32/compat/OleAuto.h"
#include "tovalin/platform/win32/compat/UIAutomationCore.h"

#include <functional>
#include <type_traits>
#include <utility>

namespace Tovalin::Platform::Win32 {

class AutomationNode;

// One provider call carried to the UI thread. The caller and the UI thread
// share it; whichever lets go last frees it.
struct AutomationCall {
    AutomationCall(std::function<HRESULT()> function, AutomationNode* node) noexcept;
    ~AutomationCall();
    AutomationCall(const AutomationCall&) = delete;
    AutomationCall& operator=(const AutomationCall&) = delete;

    std::function<HRESULT()> function;
    // Both guarded by the context's mutex: written on the UI thread once the
    // function returned, read by the caller after its send.
    HRESULT result;
    bool completed = false;
    // Keeps the calling node valid while the call exists.
    AutomationNode* node;
};

inline void FreeAutomationOutput(VARIANT& value) noexcept
{
    VariantClear(&value);
}

inline void FreeAutomationOutput(SAFEARRAY*& value) noexcept
{
    SafeArrayDestroy(value);
    value = nullptr;
}

inline void FreeAutomationOutput(BSTR& value) noexcept
{
    SysFreeString(value);
    value = nullptr;
}

template <typename Interface>
    requires std::is_base_of_v<IUnknown, Interface>
void FreeAutomationOutput(Interface*& value) noexcept
{
    if (value != nullptr)
        value->Release();
    value = nullptr;
}

template <typename Plain>
    requires(std::is_arithmetic_v<Plain> || std::is_enum_v<Plain> || std::is_same_v<Plain, UiaRect>)
void FreeAutomationOutput(Plain&) noexcept
{
}

// What a marshalled body produces for its caller. It lives beside the call,
// never in the caller's frame: a caller that gave up on a late body has
// gone, and the body's string, array or interface is freed with the output
// instead of being written through a dead pointer.
template <typename Value>
class AutomationCallOutput {
public:
    AutomationCallOutput() noexcept { Clear(); }
    ~AutomationCallOutput() { FreeAutomationOutput(value); }
    AutomationCallOutput(const AutomationCallOutput&) = delete;
    AutomationCallOutput& operator=(const AutomationCallOutput&) = delete;

    // Hands the value to the caller, who owns it from then on.
    Value Take() noexcept
    {
        Value taken = value;
        Clear();
        return taken;
    }

    Value value;

private:
    void Clear() noexcept
    {
        if constexpr (std::is_same_v<Value, VARIANT>)
            VariantInit(&value);
        else
            value = Value {};
    }
};

} // namespace Tovalin::Platform::Win32
