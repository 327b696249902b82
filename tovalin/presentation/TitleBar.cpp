/*
 * Draws and runs a window's title bar from a control template. Applying a template looks up its
 * named parts, gives them window chrome roles, binds title, icon and content to them, and connects
 * the caption buttons to the window commands. Parts are optional: the fields that hold them may be
 * null, and the helpers that touch them check first. While in a visual tree the bar subscribes to
 * its window's activation and state changes and mirrors them as pseudo-classes and glyph
 * visibility. Presses on the caption bubble to a class handler that starts a move, toggles
 * maximize or opens the system menu.
 */
#include "tovalin/presentation/TitleBar.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/input/IClickableControl.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/TemplatePartKey.h"
#include "tovalin/input/Pointer.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/platform/WindowDecorations.h"
#include "tovalin/presentation/Window.h"
#include "tovalin/presentation/WindowChrome.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"
#include "tovalin/styling/TemplateInstance.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include <array>
#include <utility>

namespace Tovalin {

namespace {

// The values index the key array below, so both must keep the same order. TitleBarPartCount stays
// last because it is the array's size. The enum is unscoped so that a part converts to an index
// without a cast.
enum TitleBarPart : std::size_t {
    RootPart,
    IconPresenterPart,
    TitleTextBlockPart,
    ContentPresenterPart,
    MinimizeButtonPart,
    MaximizeButtonPart,
    MaximizeGlyphPart,
    RestoreGlyphPart,
    CloseButtonPart,
    TitleBarPartCount,
};

// In the order VisitTemplatePartNames reports them; interned on first use.
// Declared as any visual: a part of another type than the one the title bar
// looks for is simply absent, not an error of the template.
const std::array<TemplatePartKey, TitleBarPartCount>& TitleBarPartKeys()
{
    // Listed in enum order. For example, CloseButtonPart is 8 and picks the ninth entry,
    // PART_CloseButton; a name inserted here without its enumerator would shift every later
    // lookup.
    static const std::array<TemplatePartKey, TitleBarPartCount> keys {
        TemplatePartKey::Make<Visual>("PART_Root", false),
        TemplatePartKey::Make<Visual>("PART_IconPresenter", false),
        TemplatePartKey::Make<Visual>("PART_TitleTextBlock", false),
        TemplatePartKey::Make<Visual>("PART_ContentPresenter", false),
        TemplatePartKey::Make<Visual>("PART_MinimizeButton", false),
        TemplatePartKey::Make<Visual>("PART_MaximizeButton", false),
        TemplatePartKey::Make<Visual>("PART_MaximizeGlyph", false),
        TemplatePartKey::Make<Visual>("PART_RestoreGlyph", false),
        TemplatePartKey::Make<Visual>("PART_CloseButton", false),
    };
    return keys;
}

// Combines the declared name with the type the caller needs. The result may be null, and callers
// store it as it is.
template <class T>
std::shared_ptr<T> FindTitleBarPart(const NameScope& scope, TitleBarPart part)
{
    return TemplatePartKey::Find<T>(TitleBarPartKeys()[part], scope);
}

// A caption button is any clickable control; the title bar hears its clicks.
std::shared_ptr<Control> FindTitleBarButton(const NameScope& scope, TitleBarPart part)
{
    std::shared_ptr<Control> control = FindTitleBarPart<Control>(scope, part);
    // This is a cross cast from Control to an interface. A null control gives a null cast result
    // as well, so a missing part and a part that cannot be clicked both end up as null.
    return dynamic_cast<IClickableControl*>(control.get()) != nullptr ? control : nullptr;
}

// Takes a Visual so that parts of different types can share it; a part the template left out is
// skipped.
void SetTitleBarPartRole(const std::shared_ptr<Visual>& part, WindowChromeRole role)
{
    if (part != nullptr)
        WindowChrome::SetRole(*part, role);
}

void SetTitleBarPartVisible(const std::shared_ptr<Visual>& part, bool visible)
{
    if (part != nullptr)
        part->SetIsVisible(visible);
}

} // namespace

TitleBar::TitleBar()
{
    // The class handler must exist before an instance can receive a press, so the constructor asks
    // for it; repeated calls do nothing.
    RegisterClassHandlers();
    SetIsFocusable(false);
}

TitleBar::~TitleBar() = default;

// ---- Properties ----

const StyledProperty<std::string>& TitleBar::TitleProperty()
{
    // The property is registered on the first call and the same object is returned from then on.
    // OnPropertyChanged compares property addresses and depends on that.
    static const auto& property
        = *StyledProperty<std::string>::Register<TitleBar>("Title", StyledPropertyMetadata<std::string>(std::string {}));
    return property;
}

const StyledProperty<ContentValue>& TitleBar::IconProperty()
{
    // The default icon is empty, which keeps the icon presenter hidden until an icon is set.
    static const auto& property
        = *StyledProperty<ContentValue>::Register<TitleBar>("Icon", StyledPropertyMetadata<ContentValue>(ContentValue {}));
    return property;
}

const StyledProperty<bool>& TitleBar::IsCloseButtonVisibleProperty()
{
    static const auto& property
        = *StyledProperty<bool>::Register<TitleBar>("IsCloseButtonVisible", StyledPropertyMetadata<bool>(true));
    return property;
}

const StyledProperty<bool>& TitleBar::IsMaximizeButtonVisibleProperty()
{
    static const auto& property
        = *StyledProperty<bool>::Register<TitleBar>("IsMaximizeButtonVisible", StyledPropertyMetadata<bool>(true));
    return property;
}

const StyledProperty<bool>& TitleBar::IsMinimizeButtonVisibleProperty()
{
    static const auto& property
        = *StyledProperty<bool>::Register<TitleBar>("IsMinimizeButtonVisible", StyledPropertyMetadata<bool>(true));
    return property;
}

const StyledProperty<bool>& TitleBar::IsTitleVisibleProperty()
{
    static const auto& property
        = *StyledProperty<bool>::Register<TitleBar>("IsTitleVisible", StyledPropertyMetadata<bool>(true));
    return property;
}

// The accessors keep no copy of their own. Values live in the property system, so a value set
// there by other means shows up here too.
std::string TitleBar::GetTitle() const { return GetValue<std::string>(TitleProperty()); }
void TitleBar::SetTitle(std::string title) { SetValue(TitleProperty(), std::move(title)); }
ContentValue TitleBar::GetIcon() const { return GetValue<ContentValue>(IconProperty()); }
void TitleBar::SetIcon(ContentValue icon) { SetValue(IconProperty(), std::move(icon)); }
bool TitleBar::GetIsMinimizeButtonVisible() const { return GetValue<bool>(IsMinimizeButtonVisibleProperty()); }
void TitleBar::SetIsMinimizeButtonVisible(bool visible) { SetValue(IsMinimizeButtonVisibleProperty(), visible); }
bool TitleBar::GetIsMaximizeButtonVisible() const { return GetValue<bool>(IsMaximizeButtonVisibleProperty()); }
void TitleBar::SetIsMaximizeButtonVisible(bool visible) { SetValue(IsMaximizeButtonVisibleProperty(), visible); }

// Only visibility needs code here. Title and icon content reach their parts through the bindings
// made in BindParts. Before a template is applied the parts are null and the updates change
// nothing; OnApplyTemplate runs them again.
void TitleBar::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    ContentControl::OnPropertyChanged(args);
    const PropertyBase* property = args.property;
    if (property == &IsCloseButtonVisibleProperty() || property == &IsMaximizeButtonVisibleProperty()
        || property == &IsMinimizeButtonVisibleProperty())
        UpdateButtonVisibility();
    else if (property == &IsTitleVisibleProperty() || property == &IconProperty())
        UpdateTitleAndIconVisibility();
}

// Only the Adwaita style has a key of its own; any other number falls back to the key of the type.
Control::ControlThemeKey TitleBar::ThemeKeyForStyle(std::int32_t style)
{
    if (style == PlatformWindowDecorationState::AdwaitaStyle)
        return ControlThemeKey(AdwaitaThemeKey);
    return ControlThemeKey::ForType(typeid(TitleBar));
}

Control::ControlThemeKey TitleBar::GetStyleKey() const { return ControlThemeKey::ForType(typeid(TitleBar)); }

std::shared_ptr<AutomationPeer> TitleBar::OnCreateAutomationPeer()
{
    return CreateRoleAutomationPeer(*this, TitleBarControlType, "TitleBar");
}

// ---- Template ----

void TitleBar::VisitTemplatePartNames(const TemplatePartVisitor& visitor) const
{
    // Reports the keys in enum order, which the array above is built to match.
    for (const TemplatePartKey& key : TitleBarPartKeys())
        visitor(key.CheckedByControl());
}

// Lets go of the parts of the outgoing template so that the bar does not keep them alive or update
// them. Until OnApplyTemplate fills the fields again, the update methods find null and skip the
// parts.
void TitleBar::OnTemplateChanging()
{
    ContentControl::OnTemplateChanging();
    m_root.reset();
    m_iconPresenter.reset();
    m_titleTextBlock.reset();
    m_contentPresenter.reset();
    m_minimizeButton.reset();
    m_maximizeButton.reset();
    m_maximizeGlyph.reset();
    m_restoreGlyph.reset();
    m_closeButton.reset();
}

// Order matters: parts are found first, then bound, then brought up to date. Without a name scope
// nothing is looked up and the fields stay as they were.
void TitleBar::OnApplyTemplate(TemplateAppliedEventArgs& args)
{
    ContentControl::OnApplyTemplate(args);
    const std::shared_ptr<NameScope> scope = args.GetNameScope();
    if (scope == nullptr)
        return;
    m_root = FindTitleBarPart<Control>(*scope, RootPart);
    m_iconPresenter = FindTitleBarPart<ContentPresenter>(*scope, IconPresenterPart);
    m_titleTextBlock = FindTitleBarPart<TextBlock>(*scope, TitleTextBlockPart);
    m_contentPresenter = FindTitleBarPart<ContentPresenter>(*scope, ContentPresenterPart);
    // The buttons go through the stricter lookup, because SubscribeButton listens for the click
    // event of IClickableControl.
    m_minimizeButton = FindTitleBarButton(*scope, MinimizeButtonPart);
    m_maximizeButton = FindTitleBarButton(*scope, MaximizeButtonPart);
    m_maximizeGlyph = FindTitleBarPart<Control>(*scope, MaximizeGlyphPart);
    m_restoreGlyph = FindTitleBarPart<Control>(*scope, RestoreGlyphPart);
    m_closeButton = FindTitleBarButton(*scope, CloseButtonPart);
    BindParts();
    // A fresh template knows nothing of the current property values or window state, and changes
    // made before it was applied found no parts, so all three updates run once here.
    UpdateButtonVisibility();
    UpdateTitleAndIconVisibility();
    UpdateMaximizedState();
}

// Roles tell the window chrome what a press on each part means. Bindings run from the title bar's
// properties to the parts, so later changes to title, icon or content need no code here.
void TitleBar::BindParts()
{
    SetTitleBarPartRole(m_root, WindowChromeRole::Caption);
    if (m_iconPresenter != nullptr) {
        // The icon opens the system menu rather than acting as a caption, so it gets a role
        // different from that of its neighbours.
        WindowChrome::SetRole(*m_iconPresenter, WindowChromeRole::SystemMenu);
        TemplateInstance::BindToAppliedTemplate(*this, IconProperty(), m_iconPresenter, ContentPresenter::ContentProperty());
    }
    if (m_contentPresenter != nullptr) {
        WindowChrome::SetRole(*m_contentPresenter, WindowChromeRole::Caption);
        TemplateInstance::BindToAppliedTemplate(
            *this, ContentProperty(), m_contentPresenter, ContentPresenter::ContentProperty());
        // The template is bound along with the content, so that the presenter shows the content
        // the way the title bar was told to.
        TemplateInstance::BindToAppliedTemplate(
            *this, ContentTemplateProperty(), m_contentPresenter, ContentPresenter::ContentTemplateProperty());
    }
    if (m_titleTextBlock != nullptr) {
        WindowChrome::SetRole(*m_titleTextBlock, WindowChromeRole::Caption);
        TemplateInstance::BindToAppliedTemplate(*this, TitleProperty(), m_titleTextBlock, TextBlock::TextProperty());
    }
    SetTitleBarPartRole(m_minimizeButton, WindowChromeRole::MinimizeButton);
    SetTitleBarPartRole(m_maximizeButton, WindowChromeRole::MaximizeButton);
    SetTitleBarPartRole(m_closeButton, WindowChromeRole::CloseButton);
    // Clicks end in the same member functions that other input uses; a double click on the caption
    // also calls ToggleMaximize.
    SubscribeButton(m_minimizeButton, &TitleBar::Minimize);
    SubscribeButton(m_maximizeButton, &TitleBar::ToggleMaximize);
    SubscribeButton(m_closeButton, &TitleBar::CloseWindow);
}

// The subscription belongs to the template instance, so it ends with it.
void TitleBar::SubscribeButton(const std::shared_ptr<Control>& button, void (TitleBar::*action)())
{
    // Missing buttons arrive as null and simply have no subscription.
    if (button == nullptr)
        return;
    // The handler captures this without owning it. Marking the event handled comes before the
    // action, so args is not touched again once the window has been closed or has changed state.
    OwnTemplateSubscription(button->SubscribeHandler(
        IClickableControl::ClickEvent(),
        [this, action](LogicalObject&, RoutedEventArgs& args) {
            args.SetHandled();
            (this->*action)();
        },
        nullptr, RoutingStrategies::Bubble, false));
}

// ---- Window state ----

void TitleBar::OnAttachedToVisualTree(const VisualTreeAttachmentArgs& args)
{
    ContentControl::OnAttachedToVisualTree(args);
    // Both states are refreshed before the window check, so a bar in a tree without a window still
    // gets a definite look: inactive and not maximized.
    UpdateInactiveState();
    UpdateMaximizedState();
    Window* window = Window::FromElement(*this);
    if (window == nullptr)
        return;
    // The callbacks ignore their arguments and read the window again, so each update has a single
    // source of truth. Both subscriptions are kept in fields because detaching must end them.
    m_activatedSubscription = window->SubscribeActivated([this](Window&, bool) { UpdateInactiveState(); });
    m_windowStateSubscription
        = window->SubscribeWindowStateChanged([this](Window&, WindowState) { UpdateMaximizedState(); });
}

void TitleBar::OnDetachedFromVisualTree(const VisualTreeAttachmentArgs& args)
{
    // Subscriptions end before the base class detaches, so that window events no longer reach a
    // bar that is leaving the tree.
    m_activatedSubscription.Reset();
    m_windowStateSubscription.Reset();
    ContentControl::OnDetachedFromVisualTree(args);
}

void TitleBar::UpdateInactiveState()
{
    const Window* window = Window::FromElement(*this);
    // Having no window counts as inactive.
    SetPseudoClass("inactive", window == nullptr || window->GetInputState().isActive == 0);
}

void TitleBar::UpdateMaximizedState()
{
    const Window* window = Window::FromElement(*this);
    // Only Maximized counts. Normal and Minimized both show the maximize glyph, and the two glyphs
    // are given opposite visibility, so they never show together.
    const bool maximized = window != nullptr && window->GetWindowState() == WindowState::Maximized;
    SetPseudoClass("maximized", maximized);
    SetTitleBarPartVisible(m_maximizeGlyph, !maximized);
    SetTitleBarPartVisible(m_restoreGlyph, maximized);
}

// Pushes the three visibility properties to the buttons. It only shows or hides them; whether
// maximizing is allowed is checked in ToggleMaximize.
void TitleBar::UpdateButtonVisibility()
{
    SetTitleBarPartVisible(m_minimizeButton, GetIsMinimizeButtonVisible());
    SetTitleBarPartVisible(m_maximizeButton, GetIsMaximizeButtonVisible());
    SetTitleBarPartVisible(m_closeButton, GetValue<bool>(IsCloseButtonVisibleProperty()));
}

void TitleBar::UpdateTitleAndIconVisibility()
{
    // The title follows its flag alone, even when the text is empty, while the icon has no flag
    // and shows whenever it has content.
    SetTitleBarPartVisible(m_titleTextBlock, GetValue<bool>(IsTitleVisibleProperty()));
    SetTitleBarPartVisible(m_iconPresenter, !GetIcon().IsEmpty());
}

// ---- Window commands ----

void TitleBar::Minimize()
{
    if (Window* window = Window::FromElement(*this))
        window->SetWindowState(WindowState::Minimized);
}

// Shared by the maximize button and the double click on the caption. The GetCanMaximize check
// comes before either direction is chosen.
void TitleBar::ToggleMaximize()
{
    Window* window = Window::FromElement(*this);
    if (window == nullptr || !window->GetCanMaximize())
        return;
    // Maximized goes to Normal; every other state goes to Maximized.
    window->SetWindowState(
        window->GetWindowState() == WindowState::Maximized ? WindowState::Normal : WindowState::Maximized);
}

void TitleBar::CloseWindow()
{
    if (Window* window = Window::FromElement(*this))
        window->Close();
}

// ---- Pointer ----

void TitleBar::RegisterClassHandlers()
{
    // The static initializer runs once however many title bars are created. Registering per
    // instance would add another handler each time, and a single press would then be processed
    // repeatedly.
    static const bool registered = [] {
        Visual::PointerPressedEvent()->RegisterClassHandler<TitleBar>(
            [](TitleBar& titleBar, PointerEventArgs& args) { titleBar.OnPointerPressed(args); },
            RoutingStrategies::Bubble);
        return true;
    }();
    (void)registered;
}

bool TitleBar::IsCaptionPress(const PointerEventArgs& args) const
{
    auto* source = dynamic_cast<Visual*>(args.GetSource());
    const bool alive = source != nullptr && !args.GetSourceLifetime().expired();
    // A press on the bar itself, or one without a visual as its source, counts as a caption press.
    // For other elements WindowChrome decides, which keeps presses on buttons from dragging the
    // window.
    if (!alive || source == this)
        return true;
    return WindowChrome::IsTitleBarPress(source, *this);
}

void TitleBar::OnPointerPressed(PointerEventArgs& args)
{
    // A press that an element further down already handled is left alone.
    if (args.IsHandled() || !IsCaptionPress(args))
        return;
    Point local;
    // The position is in root coordinates, so it is converted before the bounds test. The test
    // also limits presses that counted as caption only for lack of a visual source.
    if (!TryTransformPointFromRoot(args.GetPosition(), local) || !GetLocalBounds().Contains(local))
        return;
    Window* window = Window::FromElement(*this);
    if (window == nullptr)
        return;
    switch (args.GetButton()) {
    case PointerButton::Left:
        // Any capture is cancelled before the window starts moving or changes state, so that no
        // element keeps holding the pointer meanwhile.
        if (Pointer* pointer = args.GetPointer())
            pointer->CancelCapture();
        // A click count of 1 starts a move; 2 or more toggles maximize.
        if (args.GetClickCount() < 2)
            window->BeginMoveDrag();
        else
            ToggleMaximize();
        break;
    case PointerButton::Right:
        // The menu takes the original root position, not the local point computed for the bounds
        // test.
        window->ShowSystemMenu(args.GetPosition());
        break;
    default:
        // Other buttons leave the event unhandled, so it can go on to other handlers.
        return;
    }
    args.SetHandled();
}

} // namespace Tovalin
