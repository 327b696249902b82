/*
 * Supplies the combo box tests with a template built in code and a fixture that hosts a combo box
 * in a window. The fixture's constructor places the combo box and a second control on a board,
 * applies the template and runs one layout, so a test starts with all parts present and arranged.
 * Input can then enter by two routes: PressAt sends pointer frames through the window, while
 * RaisePress and RaiseKey raise the event directly on an element and report whether it was
 * handled. The part accessors look the parts up on each call, so they follow a change of template.
 */
#pragma once

#include "tests/support/CodeTemplate.h"
#include "tests/support/PlacementBoard.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Panel.h"
#include "tovalin/library/items/ComboBox.h"
#include "tovalin/library/items/ItemsPresenter.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/presentation/LayoutRounds.h"
#include "tovalin/controls/Popup.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/presentation/Window.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/text/TextBox.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Tovalin::Testing {

// Which parts the combo box template builds.
struct ComboBoxTemplateParts {
    // Each flag leaves out one part when false. PART_Root is built whatever the flags say, and
    // without the popup there is no items presenter either.
    bool popup = true;
    bool selectionBox = true;
    bool placeholder = true;
    bool textBox = true;
};

// A combo box template as a theme builds it: a root panel ("PART_Root")
// holding the selection box presenter, the placeholder and the editable text
// box, and a drop-down popup outside the root that shows the items presenter
// below the combo box.
inline std::shared_ptr<ControlTemplate<ComboBox>> MakeComboBoxTemplate(ComboBoxTemplateParts parts = {})
{
    // The flags are captured by value because the template runs this function later, after the
    // argument of the outer function has gone.
    return ControlTemplate<ComboBox>::Create([parts](ComboBox& comboBox, TemplateBuildContext& context) {
        auto root = std::make_shared<Panel>();
        context.RegisterPart("PART_Root", root);
        if (parts.selectionBox) {
            auto presenter = std::make_shared<ContentPresenter>();
            root->AddChild(presenter);
            context.RegisterPart("PART_SelectionBoxPresenter", presenter);
        }
        if (parts.placeholder) {
            auto placeholder = std::make_shared<TextBlock>();
            root->AddChild(placeholder);
            context.RegisterPart("PART_PlaceholderTextBlock", placeholder);
        }
        if (parts.textBox) {
            auto textBox = std::make_shared<TextBox>();
            root->AddChild(textBox);
            context.RegisterPart("PART_EditableTextBox", textBox);
        }
        if (parts.popup) {
            auto popup = std::make_shared<Popup>();
            popup->SetPlacement(PlacementMode::Bottom);
            // The target is the combo box being built, so the popup is positioned against it and
            // not against the template root.
            popup->SetPlacementTarget(&comboBox);
            popup->SetWidth(120);
            popup->SetHeight(200);
            auto itemsPresenter = std::make_shared<ItemsPresenter>();
            // The items presenter lives inside the popup and is therefore no descendant of the
            // root. Registering it by name below is what lets it be found as a part.
            popup->SetContent(ContentValue(std::static_pointer_cast<Visual>(itemsPresenter)));
            context.RegisterPart("PART_ItemsPresenter", itemsPresenter);
            context.RegisterPart("PART_Popup", popup);
        }
        // Only the root is returned. The popup reaches the combo box through its registration
        // alone, which is why it has to be registered and not just created.
        return std::static_pointer_cast<Visual>(root);
    });
}

inline ContentValue ComboBoxText(std::string text) { return ContentValue::FromData(std::move(text)); }

// A 960 x 640 window without a native window, so the drop-down opens in its
// popup layer: the combo box at (100, 100, 120, 24), another focusable
// control at (600, 400, 40, 40).
class ComboBoxFixture : public ::testing::Test {
protected:
    static constexpr Rect ComboBoxBounds { 100, 100, 120, 24 };
    static constexpr Rect OtherBounds { 600, 400, 40, 40 };

    ComboBoxFixture()
    {
        // Tests move the focus to this control to make it leave the combo box, which needs a
        // focusable target.
        other->SetIsFocusable(true);
        board->Place(comboBox, ComboBoxBounds);
        board->Place(other, OtherBounds);
        window->SetPresentedRoot(board);
        window->AddLogicalChild(board);
        comboBox->SetTemplate(MakeComboBoxTemplate());
        // Applied by hand so that the parts exist before the layout below, and the combo box is
        // first measured with its template in place.
        comboBox->ApplyTemplate();
        Layout();
    }

    // A frame's layout: the window, then whatever was queued inside it.
    void Layout()
    {
        LayoutOptions options;
        options.measure = true;
        options.arrange = true;
        // Without draining, layout work queued inside the popup layer while the window is laid out
        // could still be pending when a test reads bounds or containers.
        options.drainQueues = true;
        RunLayoutRounds(window->GetPresentationServices()->GetLayoutManager(), *window, Size { 960, 640 }, nullptr, options);
    }

    void AddTexts(const std::vector<std::string>& texts)
    {
        for (const std::string& text : texts)
            comboBox->AddItem(ComboBoxText(text));
    }

    // The accessors with a cast give null when the part is absent or of another type.
    std::shared_ptr<Popup> DropDown() const { return comboBox->GetPopupPart(); }
    std::shared_ptr<TextBox> EditableTextBox() const { return comboBox->GetEditableTextBox(); }
    std::shared_ptr<Control> RootPart() const { return std::dynamic_pointer_cast<Control>(comboBox->GetTemplateRoot()); }
    std::shared_ptr<ContentPresenter> SelectionBox() const
    {
        return std::dynamic_pointer_cast<ContentPresenter>(comboBox->FindTemplateElement("PART_SelectionBoxPresenter"));
    }
    std::shared_ptr<TextBlock> Placeholder() const
    {
        return std::dynamic_pointer_cast<TextBlock>(comboBox->FindTemplateElement("PART_PlaceholderTextBlock"));
    }
    FocusManager& Focus() const { return *window->GetFocusManager(); }

    // A real press through the window: hit testing, light dismiss and all.
    void PressAt(Point position, PointerButton button = PointerButton::Left)
    {
        // Press and release use the same position and button, so together they make one complete
        // click.
        SendPointer(PointerAction::Press, position, button);
        SendPointer(PointerAction::Release, position, button);
    }
    void SendPointer(PointerAction action, Point position, PointerButton button)
    {
        PointerInputPoint point;
        point.action = action;
        point.position = position;
        point.changedButton = button;
        point.clickCount = 1;
        point.pointerId = 1;
        point.isPrimary = true;
        PointerInputFrame frame;
        // The frame only points at the local point, so the point has to live until
        // ProcessPointerFrame returns.
        frame.points = &point;
        frame.count = 1;
        window->GetPresentationServices()->ProcessPointerFrame(frame);
    }

    // A press raised on the element itself; answers whether it came back handled.
    bool RaisePress(LogicalObject& element, PointerButton button = PointerButton::Left, bool dismissedPopup = false)
    {
        // dismissedPopup marks the press as one that has already closed a popup. Passing it here
        // lets a test try that case without opening a popup first.
        PointerEventArgs args(Point { 1, 1 }, button, 1, &pointer, KeyModifier::None, dismissedPopup,
            PointerPointProperties {}, 0, WindowsKeyModifierRoles, nullptr);
        element.RaiseEvent(Visual::PointerPressedEvent(), args);
        return args.IsHandled();
    }

    // A key raised on the element (the combo box unless given); answers
    // whether it came back handled.
    bool RaiseKey(Key key, KeyModifiers modifiers = KeyModifier::None, LogicalObject* element = nullptr)
    {
        // The last argument is false, so each call is a first press of the key and not a repeat.
        KeyboardEventArgs args(key, PhysicalKey::None, modifiers, false);
        (element != nullptr ? *element : static_cast<LogicalObject&>(*comboBox)).RaiseEvent(Control::KeyDownEvent(), args);
        return args.IsHandled();
    }

    static Point CentreOf(const Visual& element)
    {
        // Goes through root coordinates because PressAt expects them. Bounds of (100, 100, 120,
        // 24) give the centre (160, 112).
        const Rect bounds = element.TransformRectToRoot(element.GetLocalBounds());
        return Point { bounds.x + bounds.width / 2, bounds.y + bounds.height / 2 };
    }

    // These initialisers run before the constructor body, which can therefore use the window, the
    // board and both controls straight away.
    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<PlacementBoard> board = std::make_shared<PlacementBoard>();
    std::shared_ptr<ComboBox> comboBox = std::make_shared<ComboBox>();
    std::shared_ptr<Control> other = std::make_shared<Control>();
    Pointer pointer { 1, nullptr, 1, PointerType::Mouse, true };
};

} // namespace Tovalin::Testing
