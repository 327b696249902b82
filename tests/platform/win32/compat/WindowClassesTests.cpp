#include "tests/platform/win32/compat/TestWindows.h"

#include <gtest/gtest.h>

namespace {

LRESULT PlainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

WNDCLASSEXW ClassDescription(const char16_t* name)
{
    WNDCLASSEXW description {};
    description.cbSize = sizeof(description);
    description.lpfnWndProc = &PlainProcedure;
    description.hInstance = GetModuleHandleW(nullptr);
    description.lpszClassName = name;
    return description;
}

TEST(WindowClasses, HaveTheDocumentedLayouts)
{
    EXPECT_EQ(sizeof(WNDCLASSEXW), 80u);
    EXPECT_EQ(sizeof(WNDCLASSW), 72u);
    EXPECT_EQ(sizeof(CREATESTRUCTW), 80u);
    EXPECT_EQ(sizeof(MSG), 48u);
    EXPECT_EQ(QS_ALLINPUT | QS_TOUCH | QS_POINTER, 0x1CFFu);
}

TEST(WindowClasses, RegisterOncePerModuleAndRefuseAWrongSize)
{
    ASSERT_NE(GetModuleHandleW(nullptr), nullptr);
    WNDCLASSEXW description = ClassDescription(u"Tovalin.Tests.Once");
    const ATOM atom = RegisterClassExW(&description);
    ASSERT_NE(atom, 0);
    EXPECT_GE(atom, 0xC000);

    WNDCLASSEXW sameNameOtherCase = ClassDescription(u"TOVALIN.TESTS.ONCE");
    EXPECT_EQ(RegisterClassExW(&sameNameOtherCase), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);

    WNDCLASSEXW wrongSize = ClassDescription(u"Tovalin.Tests.WrongSize");
    wrongSize.cbSize = sizeof(WNDCLASSEXW) - 8;
    EXPECT_EQ(RegisterClassExW(&wrongSize), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    EXPECT_TRUE(UnregisterClassW(u"Tovalin.Tests.Once", GetModuleHandleW(nullptr)));
    EXPECT_FALSE(UnregisterClassW(u"Tovalin.Tests.Once", GetModuleHandleW(nullptr)));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);
}

TEST(WindowClasses, CreateWindowsByNameOrAtomAndNotFromUnknownClasses)
{
    WNDCLASSW description {};
    description.lpfnWndProc = &PlainProcedure;
    description.hInstance = GetModuleHandleW(nullptr);
    description.lpszClassName = u"Tovalin.Tests.ByAtom";
    const ATOM atom = RegisterClassW(&description);
    ASSERT_NE(atom, 0);

    HWND byAtom = CreateWindowExW(0, MAKEINTATOM(atom), u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
        GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(byAtom, nullptr);
    WCHAR name[64] {};
    EXPECT_EQ(GetClassNameW(byAtom, name, 64), 20);
    EXPECT_EQ(std::u16string(name), u"Tovalin.Tests.ByAtom");
    EXPECT_EQ(GetClassNameW(byAtom, name, 8), 7);
    EXPECT_EQ(std::u16string(name), u"Tovalin");

    EXPECT_FALSE(UnregisterClassW(MAKEINTATOM(atom), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
    EXPECT_TRUE(DestroyWindow(byAtom));
    EXPECT_TRUE(UnregisterClassW(MAKEINTATOM(atom), nullptr));

    EXPECT_EQ(CreateWindowExW(0, u"Tovalin.Tests.NoSuchClass", u"", 0, 0, 0, 0, 0, nullptr, nullptr,
                  GetModuleHandleW(nullptr), nullptr),
        nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

TEST(RegisterWindowMessageW, GivesOneValuePerNameWhateverItsCase)
{
    const UINT first = RegisterWindowMessageW(u"Tovalin.Tests.Message");
    EXPECT_GE(first, 0xC000u);
    EXPECT_LE(first, 0xFFFFu);
    EXPECT_EQ(RegisterWindowMessageW(u"tovalin.tests.MESSAGE"), first);
    EXPECT_NE(RegisterWindowMessageW(u"Tovalin.Tests.OtherMessage"), first);
    EXPECT_EQ(RegisterWindowMessageW(u""), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegisterWindowMessageW(nullptr), 0u);
}

} // namespace
