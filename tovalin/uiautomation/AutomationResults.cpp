#include "tovalin/uiautomation/AutomationResults.h"

#include "tovalin/automation/AutomationElementExceptions.h"
#include "tovalin/platform/win32/compat/UIAutomationCoreApi.h"

#include <new>
#include <stdexcept>

namespace Tovalin::Platform::Win32 {

HRESULT AutomationResultOfCurrentException() noexcept
{
    try {
        throw;
    } catch (const AutomationElementNotAvailableException&) {
        return UIA_E_ELEMENTNOTAVAILABLE;
    } catch (const AutomationElementNotEnabledException&) {
        return UIA_E_ELEMENTNOTENABLED;
    } catch (const std::invalid_argument&) {
        return E_INVALIDARG;
    } catch (const std::out_of_range&) {
        return E_INVALIDARG;
    } catch (const std::length_error&) {
        return E_INVALIDARG;
    } catch (const std::logic_error&) {
        return UIA_E_INVALIDOPERATION;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT SetNotSupported(VARIANT& value)
{
    IUnknown* notSupported = nullptr;
    const HRESULT result = UiaGetReservedNotSupportedValue(&notSupported);
    if (FAILED(result))
        return result;
    value.vt = VT_UNKNOWN;
    value.punkVal = notSupported;
    notSupported->AddRef();
    return S_OK;
}

} // namespace Tovalin::Platform::Win32
