/*
 * Builds the colour part of a tool's options flyout and opens the colour picker behind its custom
 * button. Swatch clicks and picker changes take the same path: copy the controller's styles, write
 * the colour into the copy, apply it, then run the refresh callbacks, which set the checks from
 * the live state. The window reuses one picker flyout but gives it a new picker at each opening.
 * It opens only over an options flyout that is open, and that owner is pinned before the picker
 * shows.
 */
#include "app/toolbar/InkToolbarOptionsBuilder.h"

#include "app/shell/InkApplication.h"
#include "app/session/InkSessionController.h"

#include "tovalin/controls/Border.h"
#include "tovalin/controls/Flyout.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/PopupFlyoutBase.h"
#include "tovalin/library/buttons/ButtonBase.h"
#include "tovalin/library/buttons/CommandBarToggleButton.h"
#include "tovalin/library/pickers/ColorPicker.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/rendering/GradientBrush.h"
#include "tovalin/rendering/PathGeometry.h"
#include "tovalin/rendering/Shape.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace Scrivlet {

using Tovalin::LogicalObject;
using Tovalin::RoutedEventArgs;

namespace {

// The palette's keys in display order, beside InkPalette()'s colours; the
// hot-key commands "color1" to "color6" follow from 25.
constexpr std::array<const char*, InkPaletteSize> PaletteKeys {
    "scrivlet.color.red", "scrivlet.color.yellow", "scrivlet.color.green",
    "scrivlet.color.blue", "scrivlet.color.white", "scrivlet.color.black",
};
// The palette index is added to this: blue is at index 3, so its swatch shows the keys of action
// 28.
constexpr std::uint8_t FirstColorAction = 25;

// Tests equality, not nearness. A colour from the picker that equals a swatch counts as a palette
// colour, while one that is slightly off counts as custom.
bool IsPaletteColor(Tovalin::Color color)
{
    const auto& palette = InkPalette();
    return std::find(palette.begin(), palette.end(), color) != palette.end();
}

// Gives a default colour for a tool whose style has none. The result alone does not tell the two
// cases apart; HasColor does.
Tovalin::Color ToolColor(const InkToolStyles& styles, std::uint8_t tool)
{
    const InkConstStrokeStyleRef ref = styles.StrokeStyleFor(static_cast<InkTool>(tool));
    return ref.color != nullptr ? *ref.color : Tovalin::Color {};
}

// A range test, so it relies on the tools with a colour lying together from Pen to Text in
// InkTool. A tool placed outside that range gets no colour picker.
bool HasColor(std::uint8_t tool)
{
    return tool >= static_cast<std::uint8_t>(InkTool::Pen) && tool <= static_cast<std::uint8_t>(InkTool::Text);
}

// The common base of the swatches and the custom button, which gives them the same size; the
// callers add icon, caption and handler.
std::shared_ptr<Tovalin::CommandBarToggleButton> MakeColorToggle()
{
    auto toggle = std::make_shared<Tovalin::CommandBarToggleButton>();
    toggle->SetIsCompact(true);
    toggle->SetLabel(std::string());
    toggle->SetPadding(Tovalin::Thickness { 0 });
    InkToolbarWindow::SetButtonSize(*toggle);
    return toggle;
}

} // namespace

std::shared_ptr<Tovalin::Path> CreatePaletteGlyph()
{
    // Immutable once made, so every glyph of every toolbar shares them.
    static const std::shared_ptr<Tovalin::Geometry> geometry = std::make_shared<Tovalin::PathGeometry>(
        Tovalin::PathGeometry::ParseSvg("M12 2 C6 2 2 6 2 12 C2 18 6 22 12 22 C15 22 16 20 14 18 C13 17 14 15 16 15 L18 "
                                        "15 C21 15 22 13 22 11 C22 6 18 2 12 2 Z M7 13 A2 2 0 1 0 7 17 A2 2 0 1 0 7 13 Z",
            Tovalin::Rect { 0, 0, 24, 24 }));
    static const std::shared_ptr<Tovalin::Brush> fill = [] {
        std::vector<Tovalin::GradientStop> stops {
            { 0.0, Tovalin::Color::FromArgb(0xFF, 0xFF, 0x48, 0x48) },
            { 0.3, Tovalin::Color::FromArgb(0xFF, 0xFF, 0xBA, 0x00) },
            { 0.55, Tovalin::Color::FromArgb(0xFF, 0x4C, 0xD9, 0x64) },
            { 0.8, Tovalin::Color::FromArgb(0xFF, 0x0A, 0x84, 0xFF) },
            { 1.0, Tovalin::Color::FromArgb(0xFF, 0xBF, 0x5A, 0xF2) },
        };
        // The points are fractions of the filled bounds, so the colours run from the top left to
        // the bottom right corner at whatever size the glyph has.
        return std::static_pointer_cast<Tovalin::Brush>(Tovalin::LinearGradientBrush::MakeShared(Tovalin::Point { 0, 0 },
            Tovalin::Point { 1, 1 }, std::move(stops), Tovalin::GradientSpreadMethod::Pad,
            Tovalin::BrushMappingMode::RelativeToBounds));
    }();
    auto glyph = std::make_shared<Tovalin::Path>();
    glyph->SetWidth(18);
    glyph->SetHeight(18);
    glyph->SetHorizontalAlignment(Tovalin::HorizontalAlignment::Center);
    glyph->SetVerticalAlignment(Tovalin::VerticalAlignment::Top);
    // Leaves the pointer to the button that carries the glyph.
    glyph->SetIsHitTestVisible(false);
    glyph->SetData(geometry);
    glyph->SetFill(fill);
    return glyph;
}

// Both children share the grid's single cell and are kept apart by their alignment, so the bar has
// to come with bottom alignment set. The 18 unit glyph and AddColorGroup's 4 unit bar leave a gap
// of 24 - 18 - 4 = 2.
std::shared_ptr<Tovalin::Grid> CreateColorButtonIcon(const std::shared_ptr<Tovalin::Border>& bar)
{
    auto icon = std::make_shared<Tovalin::Grid>();
    icon->SetWidth(18);
    icon->SetHeight(24);
    icon->AddChild(CreatePaletteGlyph());
    icon->AddChild(bar);
    return icon;
}

// Adds the swatches, a separator and the custom button, and registers a refresh callback for each
// button. The swatches take their first check from the snapshot; later checks come from the
// controller's styles.
void InkToolbarWindow::ToolOptionsBuilder::AddColorGroup()
{
    InkSessionController& controller = toolbar.m_controller;
    // A local copy for the lambdas. Naming the member in them would capture the builder, which is
    // gone by the time a click arrives.
    const std::uint8_t toolNumber = tool;
    const Tovalin::Color snapshotColor = ToolColor(snapshot, tool);
    for (std::size_t index = 0; index < InkPaletteSize; ++index) {
        const Tovalin::Color color = InkPalette()[index];
        std::shared_ptr<Tovalin::CommandBarToggleButton> swatch = MakeColorToggle();
        auto chip = std::make_shared<Tovalin::Border>();
        chip->SetWidth(14);
        chip->SetHeight(14);
        chip->SetCornerRadius(Tovalin::CornerRadius { 2 });
        chip->SetBackground(Tovalin::SolidColorBrush::Create(color));
        swatch->SetIcon(Tovalin::ContentValue(std::static_pointer_cast<Tovalin::Visual>(chip)));
        toolbar.ApplyCaption(*swatch, PaletteKeys[index], Shortcut(static_cast<std::uint8_t>(FirstColorAction + index)));
        swatch->SetIsChecked(color == snapshotColor);
        // The click handlers keep the refresh list alive, so a strong reference to the swatch
        // would make a cycle. A callback whose swatch is gone does nothing.
        refreshList->push_back([weak = std::weak_ptr<Tovalin::CommandBarToggleButton>(swatch), &controller, toolNumber,
                                   color] {
            if (const auto alive = weak.lock())
                alive->SetIsChecked(color == ToolColor(controller.ToolStyles(), toolNumber));
        });
        OnClick(*swatch, StyleAction([toolNumber, color](InkToolStyles& styles) {
            // The reference points into the styles passed in, so the write changes StyleAction's
            // copy, which is then applied. For a tool without a colour the copy stays as it was.
            const InkStrokeStyleRef ref = styles.StrokeStyleFor(static_cast<InkTool>(toolNumber));
            if (ref.color != nullptr)
                *ref.color = color;
        }));
        Append(swatch);
    }
    AddOptionSeparator();

    std::shared_ptr<Tovalin::CommandBarToggleButton> custom = MakeColorToggle();
    // Raises the icon size for this button alone to 24, the height of the grid from
    // CreateColorButtonIcon; the swatches hold 14 unit chips and need no such change.
    custom->GetOrCreateResources().Add(Tovalin::ResourceKey<double>("CommandBarButtonIconSize"), 24.0);
    toolbar.ApplyCaption(*custom, "scrivlet.color.custom", NoShortcut);
    auto bar = std::make_shared<Tovalin::Border>();
    bar->SetWidth(18);
    bar->SetHeight(4);
    bar->SetHorizontalAlignment(Tovalin::HorizontalAlignment::Center);
    bar->SetVerticalAlignment(Tovalin::VerticalAlignment::Bottom);
    bar->SetCornerRadius(Tovalin::CornerRadius { 1 });
    bar->SetBorderThickness(Tovalin::Thickness { 1 });
    bar->SetResourceReference<std::shared_ptr<Tovalin::Brush>>(Tovalin::Border::BorderBrushProperty(),
        Tovalin::Themes::Fluent::FluentThemeResource("ControlStrokeColorDefault"), Tovalin::ValueSource::Local);
    custom->SetIcon(Tovalin::ContentValue(std::static_pointer_cast<Tovalin::Visual>(CreateColorButtonIcon(bar))));
    // Checks the button and shows the bar only for a colour outside the palette. Choosing the red
    // swatch therefore unchecks this button and hides its bar; picking an unlisted colour brings
    // both back.
    std::function<void()> refreshCustom = [weakButton = std::weak_ptr<Tovalin::CommandBarToggleButton>(custom),
                                              weakBar = std::weak_ptr<Tovalin::Border>(bar), &controller, toolNumber] {
        const Tovalin::Color color = ToolColor(controller.ToolStyles(), toolNumber);
        const bool isCustom = !IsPaletteColor(color);
        if (const auto button = weakButton.lock())
            button->SetIsChecked(isCustom);
        if (const auto alive = weakBar.lock()) {
            alive->SetIsVisible(isCustom);
            alive->SetBackground(color);
        }
    };
    // Gives the button its first look, and has to run before the callback is moved into the list.
    refreshCustom();
    refreshList->push_back(std::move(refreshCustom));

    InkToolbarWindow* owner = &toolbar;
    Tovalin::PopupFlyoutBase* options = flyout;
    // A plain pointer, because a shared one held by the button's own handler would keep the button
    // alive. It is used only during a click on that button.
    Tovalin::CommandBarToggleButton* anchor = custom.get();
    custom->AddHandler(
        Tovalin::ButtonBase::ClickEvent(),
        [owner, options, anchor, toolNumber, refresh = RefreshAll()](LogicalObject&, RoutedEventArgs& args) {
            const std::function<void()> refreshCopy = refresh;
            // Undoes the toggle's own change of its check first.
            refreshCopy();
            // Opens the picker with the check already restored, so the check tells whether the
            // colour is custom and not whether the picker is open.
            if (options != nullptr)
                owner->OpenToolCustomColorFlyout(toolNumber, *anchor, options, refreshCopy);
            args.SetHandled();
        },
        nullptr, Tovalin::RoutingStrategies::Direct | Tovalin::RoutingStrategies::Bubble, false);
    Append(custom);
}

// Connects the general picker to one tool's colour. Both callbacks hold the controller by
// reference, so it must outlive the picker; a tool without a colour is turned away first.
void InkToolbarWindow::OpenToolCustomColorFlyout(std::uint8_t tool, Tovalin::Control& anchor,
    Tovalin::PopupFlyoutBase* owner, std::function<void()> refreshAll)
{
    if (!HasColor(tool))
        return;
    InkSessionController& controller = m_controller;
    OpenCustomColorFlyout(
        anchor, owner, [&controller, tool] { return ToolColor(controller.ToolStyles(), tool); },
        [&controller, tool, refreshAll = std::move(refreshAll)](Tovalin::Color color) {
            // Copies the styles at each change, not once at opening, so that style changes made
            // while the picker is open are not overwritten with old values.
            InkToolStyles styles = controller.ToolStyles();
            const InkStrokeStyleRef ref = styles.StrokeStyleFor(static_cast<InkTool>(tool));
            if (ref.color != nullptr)
                *ref.color = color;
            controller.SetToolAndStyles(static_cast<InkTool>(tool), styles);
            // Comes after the styles are applied, since the callbacks read the colour back from
            // the controller.
            if (refreshAll)
                refreshAll();
        });
}

// Closes a picker that is already open even when the new one is then refused. Getter and setter
// must both be set and the owner must be open; otherwise nothing opens.
void InkToolbarWindow::OpenCustomColorFlyout(Tovalin::Control& anchor, Tovalin::PopupFlyoutBase* owner,
    std::function<Tovalin::Color()> getter, std::function<void(Tovalin::Color)> setter)
{
    // Precedes the writes to the owner and pin fields, so a close callback raised by this call
    // still finds the old owner there.
    if (m_customColorFlyout != nullptr && m_customColorFlyout->GetIsOpen())
        m_customColorFlyout->Hide(false);
    if (!getter || !setter || owner == nullptr || !owner->GetIsOpen())
        return;
    // Made once and kept, with one subscription to its closing. Subscribing at each opening would
    // tie the closing work to the number of openings.
    if (m_customColorFlyout == nullptr) {
        m_customColorFlyout = std::make_shared<Tovalin::Flyout>();
        m_customColorClosed = m_customColorFlyout->SubscribeClosed([this](Tovalin::FlyoutBase&) { OnCustomColorFlyoutClosed(); });
    }

    const Tovalin::Color color = getter();
    auto picker = std::make_shared<Tovalin::ColorPicker>();
    picker->SetValue<bool>(Tovalin::ColorPicker::IsAlphaEnabledProperty(), false);
    picker->SetPadding(Tovalin::Thickness { 12 });
    // Set before the handler below is subscribed, so the starting colour does not reach the setter
    // as if the user had picked it.
    picker->SetColor(color);
    picker->SetValue<std::optional<Tovalin::Color>>(Tovalin::ColorPicker::PreviousColorProperty(), color);
    auto surface = std::make_shared<Tovalin::Border>();
    surface->SetCornerRadius(Tovalin::CornerRadius { 10 });
    surface->SetResourceReference<std::shared_ptr<Tovalin::Brush>>(Tovalin::Border::BackgroundProperty(),
        Tovalin::Themes::Fluent::FluentThemeResource("AcrylicBackgroundFillColorDefaultBrush"),
        Tovalin::ValueSource::Local);
    surface->SetChild(picker);
    m_colorChanged = picker->SubscribeHandler(
        Tovalin::ColorPicker::ColorChangedEvent(),
        [setter = std::move(setter)](LogicalObject&, RoutedEventArgs& args) {
            // The local copy keeps the callback alive through the call, even if what it does drops
            // this handler and its captures.
            const std::function<void(Tovalin::Color)> apply = setter;
            apply(static_cast<Tovalin::ColorChangedEventArgs&>(args).NewColor);
            args.SetHandled();
        },
        nullptr, Tovalin::RoutingStrategies::Direct | Tovalin::RoutingStrategies::Bubble, false);

    m_customColorFlyout->SetContent(surface);
    const Tovalin::PlacementMode placement = owner->GetPlacement();
    // Sets the picker 6 units off on the side where the owner opens: Bottom gives (0, 6), Left
    // gives (-6, 0). Top and any placement not tested below keep (0, -6).
    Tovalin::Point offset { 0, -6 };
    if (placement == Tovalin::PlacementMode::Bottom)
        offset = Tovalin::Point { 0, 6 };
    else if (placement == Tovalin::PlacementMode::Right)
        offset = Tovalin::Point { 6, 0 };
    else if (placement == Tovalin::PlacementMode::Left)
        offset = Tovalin::Point { -6, 0 };
    m_customColorFlyout->SetPlacement(placement);
    m_customColorFlyout->SetPlacementOffset(offset);

    // Owner, pin and hover are written before ShowAt, so code that runs while the picker opens
    // already finds the options flyout held open.
    m_customColorOwner = owner;
    m_pinnedFlyout = owner;
    MarkFlyoutHovered(owner);
    // From here a failure has state to undo. Both a ShowAt that returns false and an exception go
    // through the handler of a normal close, and the exception is then passed on to the caller.
    try {
        m_application.SetToolbarFlyoutOpen(true);
        const Tovalin::FocusManager* focus = GetFocusManager();
        // Activates the window only when a focus manager exists and reports it inactive; without a
        // focus manager the step is skipped and the picker still opens.
        if (focus != nullptr && !focus->IsWindowActive())
            m_controller.ActivateAppWindow(*this);
        if (!m_customColorFlyout->ShowAt(anchor))
            OnCustomColorFlyoutClosed();
    } catch (...) {
        OnCustomColorFlyoutClosed();
        throw;
    }
}

} // namespace Scrivlet
