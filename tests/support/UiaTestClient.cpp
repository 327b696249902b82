/*
 * Plays the part of a UI Automation client for tests, calling a window's providers directly. A
 * walk starts from a provider such as the window's root and collects elements in document order,
 * using the typed property readers for each one; these all fetch through one helper and clear the
 * VARIANT themselves. Client work can run on a second thread while the calling thread keeps
 * handling messages, which a window needs to answer calls from elsewhere. A separate count totals
 * the automation nodes held behind the enumerated windows.
 */
#include "tests/support/UiaTestClient.h"

#include "tovalin/win32/Win32AutomationBridge.h"
#include "tovalin/win32/Win32WindowBackend.h"
#include "tovalin/uiautomation/AutomationContext.h"
#include "tovalin/platform/win32/compat/StringConversion.h"
#include "tovalin/platform/win32/compat/UiAutomationTesting.h"
#include "tovalin/platform/win32/compat/WinUser.h"

#include <atomic>
#include <memory>
#include <thread>

namespace Tovalin::Testing {
namespace {

// Reads one property; the VARIANT is the caller's to clear.
HRESULT ReadUiaProperty(IRawElementProviderSimple* element, PROPERTYID property, VARIANT& value)
{
    // Initialised first, so that the caller can clear it even when the provider fails without
    // writing to it.
    VariantInit(&value);
    return element->GetPropertyValue(property, &value);
}

std::string Utf8Of(const BSTR text)
{
    // SysStringLen answers 0 for a null BSTR and counts embedded nulls, which a search for the
    // terminator would stop at.
    const int length = static_cast<int>(SysStringLen(text));
    if (length == 0)
        return {};
    // The first call only measures and the second fills. With an explicit length no terminator is
    // counted: one "é" gives a size of 2.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string converted(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, length, converted.data(), size, nullptr, nullptr);
    return converted;
}

} // namespace

UiaHeld<IRawElementProviderSimple> UiaRootOfWindow(HWND window)
{
    // SendMessageW returns only once the window procedure has answered, so from another thread the
    // window's own thread must be handling messages meanwhile.
    const LRESULT answer = SendMessageW(window, WM_GETOBJECT, 0, UiaRootObjectId);
    return UiaHeld<IRawElementProviderSimple>(Win32Compat::Testing::TakeReturnedProvider(answer));
}

// Failure, a value of another type and an empty string all give empty text; the optional result
// lets a caller tell a failed call from the rest.
std::string UiaString(IRawElementProviderSimple* element, PROPERTYID property, HRESULT* result)
{
    VARIANT value;
    const HRESULT answer = ReadUiaProperty(element, property, value);
    if (result != nullptr)
        *result = answer;
    std::string text;
    if (SUCCEEDED(answer) && value.vt == VT_BSTR)
        text = Utf8Of(value.bstrVal);
    VariantClear(&value);
    return text;
}

int UiaInt(IRawElementProviderSimple* element, PROPERTYID property, int fallback)
{
    VARIANT value;
    int number = fallback;
    // A successful call may still carry an empty VARIANT, so the type is checked too and the
    // fallback stands otherwise.
    if (SUCCEEDED(ReadUiaProperty(element, property, value)) && value.vt == VT_I4)
        number = value.lVal;
    VariantClear(&value);
    return number;
}

bool UiaBool(IRawElementProviderSimple* element, PROPERTYID property, bool fallback)
{
    VARIANT value;
    bool flag = fallback;
    // VARIANT_TRUE is -1, not 1, hence the comparison with VARIANT_FALSE.
    if (SUCCEEDED(ReadUiaProperty(element, property, value)) && value.vt == VT_BOOL)
        flag = value.boolVal != VARIANT_FALSE;
    VariantClear(&value);
    return flag;
}

std::set<PATTERNID> UiaOfferedPatterns(IRawElementProviderSimple* element)
{
    // Only these patterns are asked for; one outside the list goes unreported even if the element
    // offers it.
    static constexpr PATTERNID Patterns[] = { UIA_InvokePatternId, UIA_SelectionPatternId, UIA_ValuePatternId,
        UIA_RangeValuePatternId, UIA_ScrollPatternId, UIA_ExpandCollapsePatternId, UIA_GridPatternId,
        UIA_GridItemPatternId, UIA_SelectionItemPatternId, UIA_TablePatternId, UIA_TableItemPatternId,
        UIA_TextPatternId, UIA_TogglePatternId };
    std::set<PATTERNID> offered;
    for (const PATTERNID pattern : Patterns) {
        UiaHeld<IUnknown> provider;
        // Success with a null provider means the pattern isn't supported, so both are tested.
        if (SUCCEEDED(element->GetPatternProvider(pattern, provider.Out())) && provider)
            offered.insert(pattern);
    }
    return offered;
}

// Parents come before their children, and each parent is an index into the result. A root with
// children A and B, where A has a child A1, gives root, A, A1, B with depths 0, 1, 2, 1 and
// parents -1, 0, 1, 0. Failed name reads and failed navigation are counted if a counter is given,
// and the walk goes on. The start must not be null.
std::vector<UiaWalkedElement> WalkUiaTree(IRawElementProviderSimple* start, bool detailed, int* failures)
{
    std::vector<UiaWalkedElement> walked;
    const auto fail = [failures] {
        if (failures != nullptr)
            ++*failures;
    };
    const auto visit = [&](UiaHeld<IRawElementProviderSimple> element, int depth, int parent) {
        UiaWalkedElement entry;
        entry.depth = depth;
        entry.parent = parent;
        HRESULT result = S_OK;
        entry.name = UiaString(element.Get(), UIA_NamePropertyId, &result);
        if (FAILED(result))
            fail();
        entry.controlType = UiaInt(element.Get(), UIA_ControlTypePropertyId);
        if (detailed) {
            entry.className = UiaString(element.Get(), UIA_ClassNamePropertyId);
            entry.helpText = UiaString(element.Get(), UIA_HelpTextPropertyId);
            entry.isControlElement = UiaBool(element.Get(), UIA_IsControlElementPropertyId);
            entry.isOffscreen = UiaBool(element.Get(), UIA_IsOffscreenPropertyId);
            entry.patterns = UiaOfferedPatterns(element.Get());
            VARIANT labeledBy;
            if (SUCCEEDED(ReadUiaProperty(element.Get(), UIA_LabeledByPropertyId, labeledBy))
                && labeledBy.vt == VT_UNKNOWN && labeledBy.punkVal != nullptr) {
                UiaHeld<IRawElementProviderSimple> label;
                // The label gets a reference of its own here, separate from the one that
                // VariantClear releases below.
                labeledBy.punkVal->QueryInterface(IID_IRawElementProviderSimple, reinterpret_cast<void**>(label.Out()));
                if (label)
                    entry.labeledByName = UiaString(label.Get(), UIA_NamePropertyId);
            }
            VariantClear(&labeledBy);
        }
        // Moved only after the last read through it. The index is returned rather than a
        // reference, since the vector may reallocate as it grows.
        entry.element = std::move(element);
        walked.push_back(std::move(entry));
        return static_cast<int>(walked.size()) - 1;
    };

    // Depth first without recursion: each frame is a fragment whose next sibling is still to come.
    struct Frame {
        UiaHeld<IRawElementProviderFragment> fragment;
        int index;
    };
    std::vector<Frame> path;
    // The holder takes over one reference, so one is added to leave the caller's intact.
    start->AddRef();
    UiaHeld<IRawElementProviderSimple> first(start);
    const int rootIndex = visit(std::move(first), 0, -1);
    path.push_back({ walked[rootIndex].element.As<IRawElementProviderFragment>(IID_IRawElementProviderFragment),
        rootIndex });
    bool descend = true;
    while (!path.empty()) {
        // The start's own siblings are not part of the walk.
        if (!descend && path.size() == 1)
            break;
        UiaHeld<IRawElementProviderFragment> next;
        Frame& top = path.back();
        const bool toChild = descend;
        // An element without the fragment interface counts as a failure on the way down, and again
        // when its sibling is sought, unless it is the start.
        const HRESULT moved = top.fragment
            ? top.fragment->Navigate(toChild ? NavigateDirection_FirstChild : NavigateDirection_NextSibling, next.Out())
            : E_NOINTERFACE;
        if (FAILED(moved))
            fail();
        if (FAILED(moved) || !next) {
            // Without a child, the same frame is next asked for its sibling. Without a sibling it
            // is dropped, and descend stays false so that its parent's sibling follows.
            if (toChild) {
                descend = false;
            } else {
                path.pop_back();
            }
            continue;
        }
        // A sibling shares the parent and depth of the top frame's element. Both are worked out
        // before the pop below, which leaves top dangling.
        const int parent = toChild ? top.index : walked[top.index].parent;
        const int depth = walked[top.index].depth + (toChild ? 1 : 0);
        const int index = visit(next.As<IRawElementProviderSimple>(IID_IRawElementProviderSimple), depth, parent);
        // A sibling replaces its predecessor's frame, so the path holds one frame per level.
        if (!toChild)
            path.pop_back();
        path.push_back({ std::move(next), index });
        descend = true;
    }
    return walked;
}

// Call it on the thread that owns the windows, as only that thread can handle their messages. The
// work runs on the new thread, where an escaping exception would end the program; idle, if given,
// runs on the calling thread once per round.
void RunUiaClient(const std::function<void()>& work, const std::function<void()>& idle)
{
    std::atomic<bool> done { false };
    std::thread client([&] {
        work();
        done = true;
    });
    MSG message {};
    // Setting the flag posts no message, so the wait's timeout of one millisecond is what lets the
    // loop notice it. After a round that handled messages there is no wait, as handlers may have
    // posted more.
    while (!done) {
        bool any = false;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
            any = true;
        }
        if (idle)
            idle();
        // A client's call arriving wakes the wait at once.
        if (!any && !done)
            MsgWaitForMultipleObjectsEx(0, nullptr, 1, QS_ALLINPUT, 0);
    }
    client.join();
}

std::size_t CountUiaNodesOfThreadWindows()
{
    std::size_t count = 0;
    // The lambda captures nothing so that it can convert to a plain callback; the total travels as
    // an address in the LPARAM.
    EnumWindows(
        [](HWND window, LPARAM total) -> BOOL {
            auto* backend = Platform::Win32::Win32WindowBackend::BackendFromWindowHandle(window);
            Platform::Win32::Win32AutomationBridge* bridge = backend != nullptr ? backend->GetAutomationBridge() : nullptr;
            if (bridge != nullptr) {
                // Holding the shared pointer keeps the context alive while it is counted. Windows
                // without a backend, bridge or context add nothing.
                if (const std::shared_ptr<Platform::Win32::AutomationContext> context = bridge->GetContext())
                    *reinterpret_cast<std::size_t*>(total) += context->GetNodeCount();
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
}

} // namespace Tovalin::Testing
