/*
 * Builds the window that carries one popup and moves its settings in and out as a
 * PopupSurfaceOptions value. Create makes the root, ties it to its owner and copies theme and
 * stacking from it. SetPopup then wraps a popup in a NativePopupHost as the content, and
 * ReleasePopup and SetContentScale find that host again by casting the content. Surface kind,
 * outside-press dismissal, parent token and placement request live in fields here, while the other
 * options go through the Window base.
 */
#include "tovalin/presentation/PopupRoot.h"

#include "tovalin/presentation/NativePopupHost.h"
#include "tovalin/controls/Popup.h"
#include "tovalin/runtime/FrameworkScopes.h"

namespace Tovalin {

namespace {

// The variant a new popup root asks for: its owner's, or the application's
// while the owner only follows the default.
ThemeVariant PopupRootThemeVariantFor(const Window& owner)
{
    const ThemeVariant variant = owner.GetActualThemeVariant();
    if (variant != ThemeVariant::Default())
        return variant;
    // Without an application on this thread, the default variant is passed on as it is.
    IFrameworkApplicationScope* application = FrameworkApplicationScope::CurrentOnThisThread();
    return application != nullptr ? application->GetActualThemeVariant() : variant;
}

} // namespace

std::shared_ptr<PopupRoot> PopupRoot::Create(Window& owner)
{
    // make_shared needs a public constructor; the private CreationKey is what keeps other code
    // from calling it.
    auto root = std::make_shared<PopupRoot>(owner, CreationKey {});
    root->SetOwner(&owner);
    root->SetRequestedThemeVariant(PopupRootThemeVariantFor(owner));
    // Desktop overlay wins: an owner with both settings passes on only the overlay.
    if (owner.GetDesktopOverlay())
        root->SetDesktopOverlay(true);
    else if (owner.GetTopmost())
        root->SetTopmost(true);
    return root;
}

PopupRoot::PopupRoot(Window& owner, CreationKey)
    : Window(owner)
{
    SetKind(WindowKind::PopupRoot);
    SetDecorations(WindowDecorations::None);
    SetShowInTaskbar(false);
    SetCanResize(false);
    SetCanMinimize(false);
    SetCanMaximize(false);
    SetActivatable(false);
    SetTransparencyLevels({ static_cast<WindowTransparencyLevel>(1) });
    SetBackground(Color {});
}

PopupRoot::~PopupRoot()
{
    // Unlinked one by one: a long chain released at once must not recurse.
    std::shared_ptr<PopupRoot> next = std::move(m_next);
    // Move assignment empties the node's link before the node is freed, so with B linked to C, B
    // dies while C is already held here. A root that is also held elsewhere ends the loop and
    // keeps the rest of the chain.
    while (next != nullptr && next.use_count() == 1)
        next = std::move(next->m_next);
}

void PopupRoot::SetPopup(std::shared_ptr<Popup> popup)
{
    if (popup == nullptr)
        return;
    // This only switches passthrough on; ApplySurfaceOptions writes it either way, so a later call
    // there replaces what is set here.
    if (!popup->GetIsHitTestVisible())
        SetInputPassthrough(true);
    SetContent(ContentValue(std::make_shared<NativePopupHost>(std::move(popup))));
}

std::shared_ptr<Popup> PopupRoot::ReleasePopup()
{
    const auto host = std::dynamic_pointer_cast<NativePopupHost>(GetContent().GetElement());
    // The popup leaves the host before the content is cleared, since clearing may release the
    // host.
    std::shared_ptr<Popup> popup = host != nullptr ? host->DetachPopup() : nullptr;
    SetContent(ContentValue {});
    return popup;
}

void PopupRoot::SetContentScale(double x, double y)
{
    if (const auto host = std::dynamic_pointer_cast<NativePopupHost>(GetContent().GetElement()))
        host->SetContentScale(x, y);
}

void PopupRoot::SetPlacementRequest(const PopupPlacementRequest& request)
{
    m_placementRequest = request;
    m_placementRequestPresent = true;
}

PopupSurfaceOptions PopupRoot::GetSurfaceOptions() const
{
    PopupSurfaceOptions options;
    options.surfaceKind = m_surfaceKind;
    options.inputPassthrough = GetInputPassthrough() ? 1 : 0;
    options.activatable = GetActivatable() ? 1 : 0;
    options.dismissOnOutsidePress = m_dismissOnOutsidePress;
    options.topmost = GetTopmost() ? 1 : 0;
    options.desktopOverlay = GetDesktopOverlay() ? 1 : 0;
    options.parentSurfaceToken = m_parentSurfaceToken;
    options.clientSize = GetClientContentSize();
    options.position = GetPosition();
    options.placementRequest = m_placementRequest;
    options.placementRequestPresent = m_placementRequestPresent;
    return options;
}

// The placement request and its flag are not taken from the options; SetPlacementRequest is what
// sets them.
void PopupRoot::ApplySurfaceOptions(const PopupSurfaceOptions& options)
{
    m_surfaceKind = options.surfaceKind;
    m_dismissOnOutsidePress = options.dismissOnOutsidePress;
    m_parentSurfaceToken = options.parentSurfaceToken;
    SetInputPassthrough(options.inputPassthrough != 0);
    SetActivatable(options.activatable != 0);
    SetTopmost(options.topmost != 0);
    SetDesktopOverlay(options.desktopOverlay != 0);
    // Without a position the window stays where it is.
    if (options.position.has_value())
        SetPosition(*options.position);
    // Both sides must be positive, so 200 by 0 keeps the current size.
    if (options.clientSize.width > 0.0 && options.clientSize.height > 0.0)
        SetClientSize(options.clientSize);
}

} // namespace Tovalin
