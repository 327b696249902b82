#include "app/shell/InkApplication.h"
#include "app/windows/InkSettingsWindow.h"

#include "tests/app/shell/ProgramTestEnvironment.h"
#include "tests/support/UiaTestClient.h"
#include "tovalin/library/items/TabControl.h"
#include "tovalin/win32/WindowIdentity.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/StringConversion.h"
#include "tovalin/platform/win32/compat/UiAutomationTesting.h"
#include "tovalin/platform/win32/compat/WinUser.h"
#include "tovalin/services/LocalizationManager.h"
#include "tovalin/services/assets/AssetUri.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Scrivlet {
namespace {

using Tovalin::Testing::UiaHeld;
using Tovalin::Testing::UiaWalkedElement;

// The real application on the layer's virtual desktop with its settings
// window open, served to UI Automation by the window's bridge; a client on
// another thread reaches it as a screen reader does.
class SettingsWindowAutomationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Win32Compat::Testing::ResetState();
        m_application = std::make_unique<InkApplication>(m_environment.argc, m_environment.argv);
        m_application->Localization().LoadCatalogs(
            m_application->Assets(), Tovalin::AssetUri::Parse(InkApplication::MakeApplicationAssetUri("i18n/")));
        m_application->ApplyCulture();
        m_application->ApplyTheme();
        m_application->OpenSettingsWindow();
        ASSERT_NE(m_application->SettingsWindow(), nullptr);
        ASSERT_TRUE(PumpUntil([&] { return Window().GetControls().tabControl->GetLastArrangeSlot().width > 0; }));
        m_handle = Tovalin::Platform::Win32::ParseWindowIdentity(Window().GetNativeHandleString()).handle;
        ASSERT_TRUE(IsWindow(m_handle));
    }

    void TearDown() override
    {
        if (m_application != nullptr && m_application->SettingsWindow() != nullptr)
            m_application->SettingsWindow()->CloseNow(Tovalin::WindowCloseReason::Programmatic);
        if (m_application != nullptr)
            m_application->Dispatcher().ProcessQueue();
        m_application.reset();
        Win32Compat::Testing::ResetUiAutomation();
        Win32Compat::Testing::ResetState();
    }

    InkSettingsWindow& Window() const { return *m_application->SettingsWindow(); }

    // One round of the UI thread's loop: its messages, then the dispatcher's work.
    void PumpOnce(DWORD waitMs)
    {
        MSG message {};
        bool any = false;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
            any = true;
        }
        m_application->Dispatcher().ProcessQueue();
        if (!any)
            MsgWaitForMultipleObjectsEx(0, nullptr, waitMs, QS_ALLINPUT, 0);
    }

    bool PumpUntil(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            PumpOnce(10);
        }
        return true;
    }

    // A client's work on a thread of its own while this, the UI thread, keeps its loop turning.
    void RunClient(const std::function<void()>& work)
    {
        Tovalin::Testing::RunUiaClient(work, [this] { m_application->Dispatcher().ProcessQueue(); });
        for (int i = 0; i < 5; ++i)
            PumpOnce(1);
    }

    Tovalin::Testing::ProgramTestEnvironment m_environment;
    std::unique_ptr<InkApplication> m_application;
    HWND m_handle = nullptr;
};

// Where the name a screen reader announces comes from.
enum class NameFrom {
    // The element that labels it (LabeledBy), which must be named.
    Label,
    // The text it shows: a text element below it carries the same name.
    Content,
    // Its automation name, set apart from its label and what it shows.
    AutomationName,
    // Its own text; a text block may show nothing.
    OwnText,
    // A container, which a reader may leave unnamed.
    Unneeded,
};

struct ControlKind {
    const char* className;
    CONTROLTYPEID controlType;
    std::set<PATTERNID> patterns;
    NameFrom name;
};

// Every kind of control element the settings pages show, with what a
// client must find on it. The patterns are the whole set offered.
const ControlKind SettingsControlKinds[] = {
    { "Window", UIA_WindowControlTypeId, {}, NameFrom::Unneeded },
    { "TitleBar", UIA_CustomControlTypeId, {}, NameFrom::Unneeded },
    { "TabControl", UIA_TabControlTypeId, { UIA_SelectionPatternId }, NameFrom::Unneeded },
    { "TabItem", UIA_TabItemControlTypeId, { UIA_SelectionItemPatternId }, NameFrom::Content },
    { "ScrollViewer", UIA_PaneControlTypeId, { UIA_ScrollPatternId }, NameFrom::Unneeded },
    { "TextBlock", UIA_TextControlTypeId, {}, NameFrom::OwnText },
    { "ComboBox", UIA_ComboBoxControlTypeId,
        { UIA_SelectionPatternId, UIA_ExpandCollapsePatternId, UIA_ValuePatternId }, NameFrom::Label },
    { "ToggleSwitch", UIA_CheckBoxControlTypeId, { UIA_TogglePatternId }, NameFrom::Label },
    { "KeyGestureBox", UIA_EditControlTypeId, { UIA_ValuePatternId }, NameFrom::Label },
    { "Button", UIA_ButtonControlTypeId, { UIA_InvokePatternId }, NameFrom::Content },
    { "HyperlinkButton", UIA_ButtonControlTypeId, { UIA_InvokePatternId }, NameFrom::Content },
    { "DropDownButton", UIA_ButtonControlTypeId, { UIA_InvokePatternId }, NameFrom::AutomationName },
};

const ControlKind* FindControlKind(const std::string& className)
{
    for (const ControlKind& kind : SettingsControlKinds) {
        if (className == kind.className)
            return &kind;
    }
    return nullptr;
}

// Whether a text element in the subtree of walked[index] has the name.
bool ShowsText(const std::vector<UiaWalkedElement>& walked, std::size_t index, const std::string& name)
{
    for (std::size_t below = index + 1; below < walked.size() && walked[below].depth > walked[index].depth; ++below) {
        if (walked[below].controlType == UIA_TextControlTypeId && walked[below].name == name)
            return true;
    }
    return false;
}

// What is wrong with one control element as the table has it; empty when nothing is.
std::string CheckControlElement(const std::vector<UiaWalkedElement>& walked, std::size_t index)
{
    const UiaWalkedElement& element = walked[index];
    const ControlKind* kind = FindControlKind(element.className);
    if (kind == nullptr)
        return "a control element of a kind the table does not know";
    if (element.controlType != kind->controlType)
        return "control type " + std::to_string(element.controlType);
    if (element.patterns != kind->patterns) {
        std::string offered;
        for (const PATTERNID pattern : element.patterns)
            offered += " " + std::to_string(pattern);
        return "patterns" + offered;
    }
    switch (kind->name) {
    case NameFrom::Label:
        if (element.labeledByName.empty() || element.name != element.labeledByName)
            return "not named by a label";
        break;
    case NameFrom::Content:
        if (element.name.empty() || !ShowsText(walked, index, element.name))
            return "not named by what it shows";
        break;
    case NameFrom::AutomationName:
        if (element.name.empty() || element.name == element.labeledByName || ShowsText(walked, index, element.name))
            return "no automation name of its own";
        break;
    case NameFrom::OwnText:
    case NameFrom::Unneeded:
        break;
    }
    return {};
}

// A screen reader's walk over every page: from its own thread it selects
// each tab through the tab's selection-item pattern, then walks the whole
// window and checks every control element against the table: its control
// type, class, where its name comes from, and exactly the patterns its kind
// offers.
TEST_F(SettingsWindowAutomationTest, EveryControlOnEveryPageHasItsTypeNameAndPatterns)
{
    UiaHeld<IRawElementProviderSimple> root = Tovalin::Testing::UiaRootOfWindow(m_handle);
    ASSERT_TRUE(root);
    std::set<std::string> kindsMet;
    std::vector<std::string> tabNames;
    for (int tab = 0; tab < 6; ++tab) {
        SCOPED_TRACE("tab " + std::to_string(tab));
        int failures = 0;
        std::vector<UiaWalkedElement> walked;
        HRESULT selected = E_FAIL;
        RunClient([&] {
            walked = Tovalin::Testing::WalkUiaTree(root.Get(), true, &failures);
            int tabIndex = 0;
            for (const UiaWalkedElement& each : walked) {
                if (each.controlType != UIA_TabItemControlTypeId || tabIndex++ != tab)
                    continue;
                auto item = each.element.As<ISelectionItemProvider>(IID_ISelectionItemProvider);
                selected = item ? item->Select() : E_NOINTERFACE;
            }
        });
        ASSERT_EQ(selected, S_OK);
        EXPECT_EQ(static_cast<int>(Window().SelectedTab()), tab);
        RunClient([&] { walked = Tovalin::Testing::WalkUiaTree(root.Get(), true, &failures); });
        EXPECT_EQ(failures, 0) << "every call of the walk succeeds";
        std::vector<std::string> faults;
        for (std::size_t i = 0; i < walked.size(); ++i) {
            const UiaWalkedElement& element = walked[i];
            if (!element.isControlElement)
                continue;
            kindsMet.insert(element.className);
            if (tab == 0 && element.controlType == UIA_TabItemControlTypeId)
                tabNames.push_back(element.name);
            if (const std::string fault = CheckControlElement(walked, i); !fault.empty())
                faults.push_back(element.className + " '" + element.name + "': " + fault);
        }
        EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
        if (tab == static_cast<int>(InkSettingsWindow::Tab::Shortcuts)) {
            // The two boxes of a command share its name; their help tells the scopes apart.
            std::vector<std::string> scopes;
            for (const UiaWalkedElement& element : walked) {
                if (element.className == "KeyGestureBox" && scopes.size() < 4)
                    scopes.push_back(element.helpText);
            }
            const std::string annotation = m_application->Localize("scrivlet.shortcut.annotationScope");
            const std::string global = m_application->Localize("scrivlet.shortcut.globalScope");
            EXPECT_EQ(scopes, (std::vector<std::string> { annotation, global, annotation, global }));
        }
    }
    for (const ControlKind& kind : SettingsControlKinds)
        EXPECT_TRUE(kindsMet.count(kind.className) == 1) << kind.className << " was never met";
    const std::vector<std::string> expectedTabs { m_application->Localize("scrivlet.settings.general"),
        m_application->Localize("scrivlet.settings.appearance"), m_application->Localize("scrivlet.settings.toolbar"),
        m_application->Localize("scrivlet.settings.hotkeys"), m_application->Localize("scrivlet.settings.about"),
        m_application->Localize("scrivlet.help.title") };
    EXPECT_EQ(tabNames, expectedTabs);
}

// The root leaves its name to the native window: UI Automation merges the
// host provider, which reads the window's title, into the root element.
TEST_F(SettingsWindowAutomationTest, TheRootIsNamedByItsHostWindowsTitle)
{
    UiaHeld<IRawElementProviderSimple> root = Tovalin::Testing::UiaRootOfWindow(m_handle);
    ASSERT_TRUE(root);
    UiaHeld<IRawElementProviderSimple> host;
    RunClient([&] { EXPECT_EQ(root->get_HostRawElementProvider(host.Out()), S_OK); });
    ASSERT_TRUE(host);
    EXPECT_EQ(Tovalin::Testing::UiaInt(host.Get(), UIA_NativeWindowHandlePropertyId),
        static_cast<int>(reinterpret_cast<LONG_PTR>(m_handle)));
    char16_t title[128] {};
    const int length = GetWindowTextW(m_handle, title, 128);
    ASSERT_GT(length, 0);
    const std::string expected = Window().GetTitle();
    char16_t widened[128] {};
    const int widenedLength =
        MultiByteToWideChar(CP_UTF8, 0, expected.data(), static_cast<int>(expected.size()), widened, 128);
    EXPECT_EQ(std::u16string(title, static_cast<std::size_t>(length)),
        std::u16string(widened, static_cast<std::size_t>(widenedLength)));
}

} // namespace
} // namespace Scrivlet
