/*
 * Checks where focus goes in a shown window and in a popup opened over it. The fixture shows a
 * window with one focusable control, reports input focus through the test backend and lays the
 * window out; the tests then drive the window's own focus manager. Both compare the active scope
 * as well as the focused element, because opening or closing a popup changes the two together.
 */
#include "tovalin/presentation/Window.h"

#include "tests/support/WindowTestApplication.h"
#include "tovalin/properties/ContentValue.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/controls/IFocusScope.h"
#include "tovalin/controls/Popup.h"
#include "tovalin/presentation/PresentationServices.h"

#include <gtest/gtest.h>

#include <memory>

namespace Tovalin {
namespace {

std::shared_ptr<Control> MakeFocusableControl()
{
    auto control = std::make_shared<Control>();
    control->SetIsFocusable(true);
    return control;
}

// A shown, active application window whose content is one focusable field.
class WindowFocusTest : public ::testing::Test {
protected:
    WindowFocusTest()
    {
        // Member initialisers have run before this body, so the window and the field already exist
        // here.
        window->SetContent(ContentValue(field));
        window->Show(true);
        Testing::WindowTestApplication::BackendOf(*window).SendInputState({ 1, WindowInputState::FocusInWindow });
        window->Measure({ 400, 300 });
        window->Arrange({ 0, 0, 400, 300 });
    }

    ~WindowFocusTest() override
    {
        // Closing may leave posted work behind. It is run here, while the window and the field
        // still exist, because members are destroyed only after this body.
        window->CloseNow(WindowCloseReason::Programmatic);
        app.RunPosted();
    }

    FocusManager& Focus() const { return *window->GetFocusManager(); }

    // First, so that it outlives the window.
    Testing::WindowTestApplication app;
    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<Control> field = MakeFocusableControl();
};

TEST_F(WindowFocusTest, TheWindowIsTheActiveScopeAndItsContentTakesFocus)
{
    // The cast yields the address of the IFocusScope part of the window, which need not equal the
    // address of the Window object.
    EXPECT_EQ(Focus().GetActiveScope(), static_cast<IFocusScope*>(window.get()));
    EXPECT_TRUE(Focus().IsWindowActive());

    EXPECT_TRUE(Focus().Focus(field.get(), NavigationMethod::Programmatic, KeyModifier::None));
    EXPECT_EQ(Focus().GetFocusedElement(), field.get());
    EXPECT_TRUE(field->GetIsFocused());
    // Focus is also recorded per scope, under the window here, apart from the currently focused
    // element.
    EXPECT_EQ(Focus().GetRememberedFocus(window.get()), field.get());
}

TEST_F(WindowFocusTest, FocusMovesIntoAnOpenPopupAndBackWhenItCloses)
{
    ASSERT_TRUE(Focus().Focus(field.get(), NavigationMethod::Programmatic, KeyModifier::None));
    auto inner = MakeFocusableControl();
    auto popup = std::make_shared<Popup>();
    popup->SetFocusPolicy(1);
    popup->SetContent(ContentValue(inner));

    ASSERT_TRUE(window->OpenPopup(std::shared_ptr<Popup>(popup), field.get()));
    popup->Measure({ 200, 100 });
    popup->Arrange({ 0, 0, 200, 100 });
    EXPECT_EQ(Focus().GetActiveScope(), static_cast<IFocusScope*>(popup.get()));
    EXPECT_TRUE(Focus().Focus(inner.get(), NavigationMethod::Tab, KeyModifier::None));
    EXPECT_EQ(Focus().GetFocusedElement(), inner.get());

    // Nothing focuses the field again after this call, so its regained focus below comes from
    // closing the popup.
    window->ClosePopup(*popup, false);
    EXPECT_FALSE(popup->GetIsOpen());
    EXPECT_EQ(Focus().GetActiveScope(), static_cast<IFocusScope*>(window.get()));
    EXPECT_EQ(Focus().GetFocusedElement(), field.get());
    EXPECT_FALSE(inner->GetIsFocused());
}

} // namespace
} // namespace Tovalin
