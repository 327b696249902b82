#pragma once

#include "app/ink/InkToolStyles.h"
#include "app/toolbar/InkToolbarWindow.h"
#include "app/canvas/PointerHighlightSettings.h"

#include "tovalin/runtime/Color.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Tovalin {
class ComboBox;
class Flyout;
class Grid;
class IconElement;
class Path;
} // namespace Tovalin

namespace Scrivlet {

// The callbacks that set every option of one open flyout from the live state.
using ToolStyleRefreshList = std::vector<std::function<void()>>;

// What one opening of a tool's options flyout builds with: the tool, the
// styles as they were when it opened, the shared refresh list and the panel
// the options go into, in call order. It lives only while the content is
// built; the controls' handlers keep the refresh list for the open flyout.
struct InkToolbarWindow::ToolOptionsBuilder {
    ToolOptionsBuilder(InkToolbarWindow& owner, std::uint8_t toolNumber);

    // Runs every refresh callback of the flyout, in order.
    std::function<void()> RefreshAll() const;
    void Append(const std::shared_ptr<Tovalin::Control>& control);
    // Refreshes once the click's action has run; the refresh overrides the
    // check change the click itself made.
    void OnClick(Tovalin::Control& control, std::function<void()> action);
    // An action that copies the controller's styles, changes them and applies them to this tool.
    // Actions outlive the builder, so they hold the controller and the tool, never the builder.
    std::function<void()> StyleAction(std::function<void(InkToolStyles&)> change) const;

    std::shared_ptr<Tovalin::CommandBarToggleButton> AddOptionToggle(
        const std::string& text, std::function<bool()> getter, std::function<void()> action);
    std::shared_ptr<Tovalin::CommandBarToggleButton> AddCompactOptionToggle(const std::string& label,
        std::shared_ptr<Tovalin::Visual> icon, std::function<bool()> getter, std::function<void()> action);
    std::shared_ptr<Tovalin::CommandBarToggleButton> AddIconOptionToggle(
        std::string_view key, std::string_view pathData, std::function<bool()> getter, std::function<void()> action);
    std::shared_ptr<Tovalin::RadioButton> AddShapeRenderingOption(const std::string& label,
        std::shared_ptr<Tovalin::Visual> icon, std::function<bool()> getter, std::function<void()> action);
    void AddOptionSeparator();

    // The options of each kind of tool.
    void AddPointerEffectOptions();
    void AddThicknessOptions();
    void AddArrowOptions();
    void AddTextOptions();
    // Six swatches, a separator and the custom colour button (the palette's file).
    void AddColorGroup();
    // A button showing the palette glyph over a colour bar that follows the getter.
    void AddPointerColorButton(std::string_view key, Tovalin::Color PointerHighlightSettings::*field);
    // The font families of the current culture, cached by the toolbar, with the family listed.
    std::shared_ptr<const FontFamilyList> FontFamiliesIncluding(const std::string& family) const;
    // While the box's drop-down is open the flyout stays open; closing it with the pointer away closes it later.
    void PinFlyoutWhileDropDownOpen(Tovalin::ComboBox& comboBox) const;

    InkToolbarWindow& toolbar;
    std::uint8_t tool;
    // The tool's own options flyout; null when the map holds none for it.
    Tovalin::Flyout* flyout;
    InkToolStyles snapshot;
    std::shared_ptr<ToolStyleRefreshList> refreshList;
    std::shared_ptr<PointerOverAwareControl<Tovalin::Border>> surface;
    std::shared_ptr<Tovalin::StackPanel> panel;
};

// The palette glyph of the colour buttons: a new path over one geometry and
// one gradient brush shared by every glyph.
std::shared_ptr<Tovalin::Path> CreatePaletteGlyph();

// A colour button's icon: the palette glyph at the top of an 18 x 24 grid
// with the bar at its bottom.
std::shared_ptr<Tovalin::Grid> CreateColorButtonIcon(const std::shared_ptr<Tovalin::Border>& bar);

} // namespace Scrivlet
