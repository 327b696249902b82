#pragma once

#include "tovalin/controls/items/ItemsControl.h"
#include "tovalin/controls/PointerClickTracker.h"
#include "tovalin/input/ICommand.h"
#include "tovalin/input/KeyGesture.h"
#include "tovalin/tree/ElementReference.h"
#include "tovalin/tree/RoutedEvent.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tovalin {

class PointerEventArgs;
class RoutedEventArgs;
class TextBlock;

// One entry of a menu: a check mark column, an icon, the header text and the
// shortcut text in a row; its items form its submenu. A left press and
// release over an enabled entry without a submenu raises "MenuItem.Click".
class MenuItem : public ItemsControl, public ICommandSource {
public:
    // 1 makes the entry a check item.
    static constexpr std::int32_t CheckToggleType = 1;
    static constexpr double ColumnWidth = 16.0;
    static constexpr double HorizontalPadding = 8.0;
    static constexpr double VerticalPadding = 4.0;
    static constexpr double GestureGap = 24.0;

    MenuItem();
    ~MenuItem() override;

    static RoutedEvent<MenuItem, RoutedEventArgs>* ClickEvent();

    std::string GetHeaderText() const;
    void SetHeaderText(std::string text);
    const ContentValue& GetIcon() const noexcept { return m_icon; }
    void SetIcon(ContentValue icon);
    std::int32_t GetToggleType() const noexcept { return m_toggleType; }
    void SetToggleType(std::int32_t toggleType);
    bool GetIsChecked() const noexcept { return m_isChecked; }
    void SetIsChecked(bool checked);
    const KeyGesture& GetInputGesture() const noexcept { return m_inputGesture; }
    void SetInputGesture(KeyGesture gesture);
    bool HasSubItems() const { return GetHasItems(); }

    std::shared_ptr<ICommand> GetCommand() const override { return m_command; }
    void SetCommand(std::shared_ptr<ICommand> command) override { m_command = std::move(command); }
    CommandParameter GetCommandParameter() const override { return m_commandParameter; }
    void SetCommandParameter(CommandParameter parameter) override { m_commandParameter = std::move(parameter); }
    // Null once the target died.
    LogicalObject* GetCommandTarget() const override { return m_commandTarget.ResolveIfAlive(); }
    void SetCommandTarget(LogicalObject* target) override { m_commandTarget = ElementReference(target); }
    // The entry asks its command only when it is clicked.
    void RefreshCanExecute() override {}

    // Raises "MenuItem.Click" from this entry, then executes its command.
    void RaiseClick();

protected:
    Size MeasureOverride(Size constraint) override;
    void ArrangeOverride(const Rect& finalRect) override;
    ControlThemeKey GetStyleKey() const override;

private:
    static void RegisterClassHandlers();
    void UpdateCheckMark();

    std::shared_ptr<TextBlock> m_checkMark;
    std::shared_ptr<TextBlock> m_header;
    std::shared_ptr<TextBlock> m_gestureText;
    ContentValue m_icon;
    KeyGesture m_inputGesture;
    std::shared_ptr<ICommand> m_command;
    CommandParameter m_commandParameter;
    ElementReference m_commandTarget;
    std::int32_t m_toggleType = 0;
    bool m_isChecked = false;
    PointerClickTracker m_click;
};

// A line between groups of menu entries.
class MenuSeparator : public Control {
public:
    static constexpr double SeparatorHeight = 9.0;

    MenuSeparator();
    ~MenuSeparator() override;

    void Render(DrawingContext& context) override;

protected:
    Size MeasureOverride(Size constraint) override;
    ControlThemeKey GetStyleKey() const override;
};

} // namespace Tovalin
