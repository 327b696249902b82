// The Input Method Manager without an input method at work: input contexts
// and their association with windows, candidate and composition forms, and
// empty composition strings.

#include "Conformance.h"

using namespace Conformance;

namespace {

const WCHAR* const className = W32TEXT("ConformanceIme");

HWND MakeWindow()
{
    return CreateWindowExW(0, className, W32TEXT("Conformance IME"), WS_OVERLAPPEDWINDOW, 50, 60, 300, 200, nullptr,
        nullptr, GetModuleHandleW(nullptr), nullptr);
}

void CheckAssociation(HWND window, HWND other)
{
    HIMC shared = ImmGetContext(window);
    Check("window_has_a_context", shared != nullptr, "ImmGetContext answered null");
    HIMC otherContext = ImmGetContext(other);
    Check("windows_of_a_thread_share_the_default", otherContext == shared, "the two windows have different contexts");
    ImmReleaseContext(other, otherContext);
    HIMC previous = ImmAssociateContext(window, nullptr);
    Check("dissociating_answers_the_previous", previous == shared, "ImmAssociateContext answered another context");
    Check("dissociated_window_has_no_context", ImmGetContext(window) == nullptr, "ImmGetContext answered a context");
    HIMC own = ImmCreateContext();
    Check("create_context", own != nullptr, "ImmCreateContext failed");
    Check("associating_after_null_answers_null", ImmAssociateContext(window, own) == nullptr,
        "ImmAssociateContext answered a context");
    HIMC current = ImmGetContext(window);
    Check("window_has_its_own_context", current == own, "ImmGetContext answered another context");
    ImmReleaseContext(window, current);
    Check("restore_default", ImmAssociateContextEx(window, nullptr, IACE_DEFAULT) != FALSE,
        "ImmAssociateContextEx failed");
    current = ImmGetContext(window);
    Check("default_context_is_back", current == shared, "ImmGetContext answered another context");
    ImmReleaseContext(window, current);
    Check("destroy_own_context", ImmDestroyContext(own) != FALSE, "ImmDestroyContext failed");
    ImmReleaseContext(window, shared);
}

void CheckForms(HWND window)
{
    HIMC context = ImmGetContext(window);
    CANDIDATEFORM form {};
    form.dwIndex = 0;
    form.dwStyle = CFS_EXCLUDE;
    form.ptCurrentPos.x = 10;
    form.ptCurrentPos.y = 20;
    form.rcArea.left = 10;
    form.rcArea.top = 20;
    form.rcArea.right = 12;
    form.rcArea.bottom = 41;
    Check("set_candidate_window", ImmSetCandidateWindow(context, &form) != FALSE, "ImmSetCandidateWindow failed");
    CANDIDATEFORM read {};
    Check("get_candidate_window",
        ImmGetCandidateWindow(context, 0, &read) != FALSE && read.dwStyle == CFS_EXCLUDE && read.rcArea.bottom == 41,
        "the candidate form did not come back");
    form.dwIndex = 4;
    Check("candidate_index_past_three_fails", ImmSetCandidateWindow(context, &form) == FALSE,
        "ImmSetCandidateWindow accepted index 4");
    COMPOSITIONFORM composition {};
    composition.dwStyle = CFS_POINT;
    composition.ptCurrentPos.x = 7;
    composition.ptCurrentPos.y = 8;
    Check("set_composition_window", ImmSetCompositionWindow(context, &composition) != FALSE,
        "ImmSetCompositionWindow failed");
    COMPOSITIONFORM readComposition {};
    Check("get_composition_window",
        ImmGetCompositionWindow(context, &readComposition) != FALSE && readComposition.ptCurrentPos.x == 7,
        "the composition form did not come back");
    CheckEqual("no_composition_string", static_cast<unsigned long long>(ImmGetCompositionStringW(context, GCS_COMPSTR, nullptr, 0)), 0);
    CheckEqual("no_result_string", static_cast<unsigned long long>(ImmGetCompositionStringW(context, GCS_RESULTSTR, nullptr, 0)), 0);
    ImmReleaseContext(window, context);
}

} // namespace

int main()
{
    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = &PlainProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className;
    if (RegisterClassW(&windowClass) == 0) {
        Fail("register_class", "RegisterClassW failed with %lu", static_cast<unsigned long>(GetLastError()));
        return Finish();
    }
    HWND window = MakeWindow();
    HWND other = MakeWindow();
    CheckAssociation(window, other);
    CheckForms(window);
    DestroyWindow(other);
    DestroyWindow(window);
    return Finish();
}
