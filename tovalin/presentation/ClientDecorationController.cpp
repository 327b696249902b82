/*
 * Decides who draws the window frame and keeps the window's presented root in line with that
 * decision. Window requests and platform state are stored first; Update then runs passes that
 * either wrap the root content in a surface, grid and title bar, or take that wrapping apart and
 * present the content directly. Calls made during a pass can re-enter Update, so a generation
 * count marks each change and an outdated pass stops and starts over. The hit test reads the same
 * stored state to sort points into resize border, caption and client area.
 */
#include "tovalin/presentation/ClientDecorationController.h"

#include "tovalin/controls/Grid.h"
#include "tovalin/controls/GridDefinition.h"
#include "tovalin/controls/GridLength.h"
#include "tovalin/presentation/ClientDecorationSurface.h"
#include "tovalin/presentation/IClientDecorationHost.h"
#include "tovalin/presentation/TitleBar.h"
#include "tovalin/presentation/WindowChrome.h"
#include "tovalin/runtime/NextNonZeroCount.h"
#include "tovalin/runtime/SetAndRestore.h"
#include "tovalin/tree/Brush.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Tovalin {

namespace {

constexpr char kUnstableDecorationMode[] = "Window root content did not reach a stable decoration mode.";
constexpr char kPageBackgroundResource[] = "ApplicationPageBackground";

// Any kind other than ClientDrawnKind becomes 0, so two states that differ only in such kinds
// compare equal and cause no update.
PlatformWindowDecorationState NormalizedDecorationState(const PlatformWindowDecorationState& state) noexcept
{
    PlatformWindowDecorationState normalized = state;
    normalized.kind = state.kind == PlatformWindowDecorationState::ClientDrawnKind
        ? PlatformWindowDecorationState::ClientDrawnKind
        : 0;
    return normalized;
}

// Plain == per value, so a NaN never equals and is always applied.
bool SameDecorationState(const PlatformWindowDecorationState& a, const PlatformWindowDecorationState& b) noexcept
{
    return a.kind == b.kind && a.style == b.style && a.insets == b.insets && a.cornerRadius == b.cornerRadius;
}

} // namespace

// ---- Requests from the window ----

void ClientDecorationController::SetDecorations(WindowDecorations mode)
{
    m_request.mode = mode;
    SendRequest();
    Update();
}

void ClientDecorationController::SetExtendsContentIntoTitleBar(bool extends)
{
    m_request.extendsContentIntoTitleBar = extends ? 1 : 0;
    SendRequest();
    Update();
    m_window.RequestMeasureFrame();
}

void ClientDecorationController::SetTitleBar(const std::shared_ptr<Visual>& titleBar)
{
    // The title bar is held weakly here, so the caller must keep it alive. Passing null falls back
    // to the default title bar if one has been built.
    m_customTitleBar = titleBar;
    if (titleBar != nullptr)
        m_hitTestTitleBar = titleBar;
    else if (m_defaultTitleBar != nullptr)
        m_hitTestTitleBar = m_defaultTitleBar;
    else
        m_hitTestTitleBar.reset();
    // Comes before SendRequest so that a height learnt from the new title bar is already part of
    // the request sent below.
    RefreshTitleBar();
    SendRequest();
    Update();
}

void ClientDecorationController::SendRequest()
{
    // Without a backend the request just stays in m_request, which keeps collecting changes until
    // a later send.
    if (m_window.HasBackend())
        m_window.SetBackendDecorationState(m_request);
}

// ---- Platform state ----

void ClientDecorationController::ApplyPlatformDecorationState(const PlatformWindowDecorationState& state)
{
    const PlatformWindowDecorationState normalized = NormalizedDecorationState(state);
    if (SameDecorationState(normalized, m_platformState))
        return;
    // Stored before the calls below, because the theme choice and the update pass both read
    // m_platformState.
    m_platformState = normalized;
    if (m_surface != nullptr)
        m_surface->SetDecorationMetrics(m_platformState.style, m_platformState.insets, m_platformState.cornerRadius);
    ApplyTitleBarTheme();
    Update();
}

// Unlike ApplyPlatformDecorationState, this touches no surface or theme and starts no update; the
// new state takes effect when something next reads it.
void ClientDecorationController::LoadPlatformDecorationState(const PlatformWindowDecorationState& state) noexcept
{
    m_platformState = NormalizedDecorationState(state);
}

void ClientDecorationController::ResetPlatformDecorationState() noexcept
{
    m_platformState = PlatformWindowDecorationState {};
}

void ClientDecorationController::ApplyTitleBarTheme()
{
    if (m_defaultTitleBar != nullptr && !IsCustomTitleBarAlive())
        m_defaultTitleBar->SetControlThemeKey(TitleBar::ThemeKeyForStyle(m_platformState.style));
}

bool ClientDecorationController::IsClientDrawn() const noexcept
{
    return m_platformState.kind == PlatformWindowDecorationState::ClientDrawnKind;
}

bool ClientDecorationController::IsCustomTitleBarAlive() const noexcept
{
    return !m_customTitleBar.expired();
}

bool ClientDecorationController::UsesClientDecoration() const
{
    // All five conditions must hold. Setting a custom title bar, for example, makes this false,
    // and the next pass then removes the built decoration.
    return IsClientDrawn() && m_request.mode == WindowDecorations::Full && m_request.extendsContentIntoTitleBar == 0
        && !IsCustomTitleBarAlive() && m_window.GetRootContent() != nullptr;
}

// ---- Title bar ----

void ClientDecorationController::RefreshTitleBar()
{
    // The strong reference keeps the title bar alive through the setters below. A custom title bar
    // that is not a TitleBar fails the cast and is left untouched.
    const std::shared_ptr<Visual> hitTestTitleBar = m_hitTestTitleBar.lock();
    auto* titleBar = dynamic_cast<TitleBar*>(hitTestTitleBar.get());
    if (titleBar == nullptr)
        return;
    titleBar->SetTitle(m_window.GetTitle());
    titleBar->SetIsMinimizeButtonVisible(m_window.GetCanMinimize());
    titleBar->SetIsMaximizeButtonVisible(m_window.GetCanMaximize());
    // The height is learnt once, from the first title bar that knows it.
    if (m_request.titleBarHeight >= 0)
        return;
    const double height = titleBar->GetHeight();
    // A height that is NaN, zero or negative is not stored, so a later refresh tries again. Once
    // 32 has been stored, a later height of 40 is ignored.
    if (std::isnan(height) || !(height > 0))
        return;
    m_request.titleBarHeight = height;
    SendRequest();
}

// ---- Building and removing ----

void ClientDecorationController::Update()
{
    // Must come before the early return: for a nested call this new count is the only trace it
    // leaves, and the running pass restarts because of it.
    m_generation = Internal::NextNonZeroCount(m_generation);
    // A running update notices the new generation and runs another pass.
    if (!m_window.HasPresentationServices() || m_updating)
        return;
    Internal::SetAndRestore<bool> updating(m_updating, true);
    // Bounds the restarts when each pass provokes another change. With a limit of 3, passes 1 to 3
    // run and the attempt at a fourth throws.
    for (int pass = 1;; ++pass) {
        if (pass > MaxUpdatePasses)
            throw std::logic_error(kUnstableDecorationMode);
        if (RunUpdatePass() == PassResult::Stable)
            return;
    }
}

bool ClientDecorationController::PassInterrupted(std::uint64_t generation) const noexcept
{
    return m_generation != generation || !m_window.HasPresentationServices();
}

ClientDecorationController::PassResult ClientDecorationController::RunUpdatePass()
{
    const std::uint64_t generation = m_generation;
    // Turns the state at any exit into a result. Lost presentation services count as Stable, which
    // ends the loop instead of retrying without them; otherwise a changed generation asks for
    // another pass. Even the normal exits go through it, so a change made by the last call is
    // still noticed.
    const auto settle = [this, generation] {
        if (!m_window.HasPresentationServices())
            return PassResult::Stable;
        return m_generation != generation ? PassResult::Restart : PassResult::Stable;
    };
    const std::shared_ptr<Visual> rootContent = m_window.GetRootContent();

    if (UsesClientDecoration()) {
        // The content moves under the decoration's grid: take it off the
        // window's layers first.
        if (rootContent != nullptr && m_window.GetPresentedRoot() == rootContent) {
            m_window.SetPresentedRoot(nullptr);
            if (PassInterrupted(generation))
                return settle();
        }
        // The content must be in the grid before the surface is presented below.
        if (!EnsureClientDecoration(generation) || PassInterrupted(generation))
            return settle();
        if (m_window.GetPresentedRoot() != m_surface) {
            m_window.SetPresentedRoot(m_surface);
            if (PassInterrupted(generation))
                return settle();
        }
        m_window.RequestMeasureFrame();
        return settle();
    }

    // The reverse order of the branch above: the surface leaves the window first, then the content
    // leaves the grid, and only then is the content presented by itself.
    if (m_surface != nullptr && m_window.GetPresentedRoot() == m_surface) {
        m_window.SetPresentedRoot(nullptr);
        if (PassInterrupted(generation))
            return settle();
    }
    if (!RemoveClientDecoration(generation) || PassInterrupted(generation))
        return settle();
    // Also covers a window without content: rootContent is then null and a root still presented is
    // cleared.
    if (m_window.GetPresentedRoot() != rootContent) {
        m_window.SetPresentedRoot(rootContent);
        if (PassInterrupted(generation))
            return settle();
    }
    m_window.RequestMeasureFrame();
    return settle();
}

// Builds the decoration on first use and afterwards only puts the title bar and root content back
// into the grid if they are not there. Returns false when the generation moved on, which tells the
// pass to stop.
bool ClientDecorationController::EnsureClientDecoration(std::uint64_t generation)
{
    if (m_grid == nullptr) {
        // What is built stays local until complete, so a changed generation
        // discards it.
        auto grid = std::make_shared<Grid>();
        // Row 0 takes the height of the title bar; row 1 gets the rest and holds the root content.
        grid->AddRowDefinition(GridDefinition(GridLength::Auto()));
        grid->AddRowDefinition(GridDefinition(GridLength::Star(1.0)));
        if (m_generation != generation)
            return false;
        auto titleBar = std::make_shared<TitleBar>();
        titleBar->SetControlThemeKey(TitleBar::ThemeKeyForStyle(m_platformState.style));
        grid->AddChild(titleBar);
        if (m_generation != generation)
            return false;
        auto surface = std::make_shared<ClientDecorationSurface>();
        surface->SetDecorationMetrics(m_platformState.style, m_platformState.insets, m_platformState.cornerRadius);
        surface->SetResourceReference<std::shared_ptr<Brush>>(
            Border::BackgroundProperty(), NamedResourceReference { kPageBackgroundResource, 1 }, ValueSource::Local);
        surface->SetChild(grid);
        if (m_generation != generation)
            return false;
        // The three members are set together with no check in between, so a non-null m_grid means
        // that the build was completed.
        m_surface = std::move(surface);
        m_grid = std::move(grid);
        m_defaultTitleBar = std::move(titleBar);
    }
    if (m_defaultTitleBar != nullptr && !IsCustomTitleBarAlive()) {
        m_hitTestTitleBar = m_defaultTitleBar;
        RefreshTitleBar();
    }
    // An interrupted removal can leave the grid in place with its title bar already taken out;
    // this puts it back.
    if (m_defaultTitleBar != nullptr && m_defaultTitleBar->GetVisualParent() != m_grid.get())
        m_grid->AddChild(m_defaultTitleBar);
    const std::shared_ptr<Visual> rootContent = m_window.GetRootContent();
    if (rootContent != nullptr && rootContent->GetVisualParent() != m_grid.get()) {
        Grid::SetRow(*rootContent, 1);
        // Visual child only: the content keeps its logical parent.
        m_grid->AddVisualChild(rootContent);
    }
    return m_generation == generation;
}

// Each step first checks that the part is still attached, so a removal cut short by a new
// generation can be called again and carries on where it stopped. The members are released only
// after the last step.
bool ClientDecorationController::RemoveClientDecoration(std::uint64_t generation)
{
    // Without a grid there is nothing to detach, so only the references are dropped. A living
    // custom title bar remains the hit-test title bar.
    if (m_grid == nullptr) {
        if (!IsCustomTitleBarAlive())
            m_hitTestTitleBar.reset();
        m_surface.reset();
        m_defaultTitleBar.reset();
        return m_generation == generation;
    }
    const std::shared_ptr<Visual> rootContent = m_window.GetRootContent();
    if (rootContent != nullptr && rootContent->GetVisualParent() == m_grid.get()) {
        // Undoes AddVisualChild, so the logical parent of the content is not affected here either.
        m_grid->RemoveVisualChild(rootContent);
        if (m_generation != generation)
            return false;
    }
    if (m_defaultTitleBar != nullptr && m_defaultTitleBar->GetVisualParent() == m_grid.get()) {
        m_grid->RemoveChild(*m_defaultTitleBar);
        if (m_generation != generation)
            return false;
    }
    if (m_surface != nullptr && m_surface->GetChild() == m_grid) {
        m_surface->SetChild(nullptr);
        if (m_generation != generation)
            return false;
    }
    m_surface.reset();
    m_grid.reset();
    m_defaultTitleBar.reset();
    if (IsCustomTitleBarAlive())
        m_hitTestTitleBar = m_customTitleBar;
    else
        m_hitTestTitleBar.reset();
    return m_generation == generation;
}

void ClientDecorationController::DetachClientDecoration()
{
    // The new count makes a pass that is already running stop at its next check, and the removal
    // then works under that same count.
    m_generation = Internal::NextNonZeroCount(m_generation);
    RemoveClientDecoration(m_generation);
}

// ---- Non-client hit test ----

WindowChromeHitTest ClientDecorationController::HitTest(Point point)
{
    // With a full frame not drawn by the client and no extended content, every point is plain
    // client area.
    if (!IsClientDrawn() && m_request.extendsContentIntoTitleBar == 0 && m_request.mode == WindowDecorations::Full)
        return WindowChromeHitTest::Client;
    // The order sets the priority: the resize border wins over everything under it, and an
    // element's own role wins over the title bar around it, so a button with a role is not taken
    // for caption.
    if (const std::optional<WindowChromeHitTest> border = HitTestResizeBorder(point))
        return *border;
    Visual* found = m_window.HitTestForDecoration(point);
    if (const std::optional<WindowChromeHitTest> role = WindowChrome::ResolveHitTest(found))
        return *role;
    if (IsInsideHitTestTitleBar(found, point))
        return WindowChromeHitTest::Caption;
    // Last resort, a strip across the top of the window. With a height of 32, y = 31.5 is caption
    // and y = 32 is client.
    if (m_request.extendsContentIntoTitleBar != 0 && m_request.titleBarHeight >= 0 && point.y >= 0)
        return point.y < m_request.titleBarHeight ? WindowChromeHitTest::Caption : WindowChromeHitTest::Client;
    return WindowChromeHitTest::Client;
}

std::optional<WindowChromeHitTest> ClientDecorationController::HitTestResizeBorder(Point point) const
{
    if (!m_window.GetCanResize() || m_window.GetWindowState() != WindowState::Normal)
        return std::nullopt;
    const Size size = m_window.GetClientSize();
    // Written as a negated range so that NaN coordinates are rejected too. The right and bottom
    // edges themselves lie outside.
    if (!(point.x >= 0 && point.x < size.width && point.y >= 0 && point.y < size.height))
        return std::nullopt;
    const Thickness& insets = m_platformState.insets;
    // The band starts inside the insets, and the inset area counts as border as well. With insets
    // of 10, a band of 6 and a width of 800, x below 16 is left and x from 784 is right. The max
    // keeps the right and bottom limits from going negative in a very small window.
    const bool left = point.x < insets.left + ResizeBand;
    const bool right = point.x >= std::max(0.0, size.width - insets.right - ResizeBand);
    const bool top = point.y < insets.top + ResizeBand;
    const bool bottom = point.y >= std::max(0.0, size.height - insets.bottom - ResizeBand);
    // Corners are tested before edges, since a corner point also satisfies both edge tests. Where
    // the bands overlap in a tiny window, left wins over right and top over bottom.
    if (top && left)
        return WindowChromeHitTest::ResizeTopLeft;
    if (top && right)
        return WindowChromeHitTest::ResizeTopRight;
    if (bottom && left)
        return WindowChromeHitTest::ResizeBottomLeft;
    if (bottom && right)
        return WindowChromeHitTest::ResizeBottomRight;
    if (left)
        return WindowChromeHitTest::ResizeLeft;
    if (top)
        return WindowChromeHitTest::ResizeTop;
    if (right)
        return WindowChromeHitTest::ResizeRight;
    if (bottom)
        return WindowChromeHitTest::ResizeBottom;
    return std::nullopt;
}

bool ClientDecorationController::IsInsideHitTestTitleBar(const Visual* found, Point point) const
{
    const std::shared_ptr<Visual> titleBar = m_hitTestTitleBar.lock();
    if (titleBar == nullptr)
        return false;
    if (found != nullptr && Visual::IsVisualAncestorOrSelf(titleBar.get(), found))
        return true;
    // The element found may lie outside the title bar's subtree, or there may be none, so the
    // bar's bounds in root coordinates decide. Without a transform to the root the point does not
    // count as inside.
    Matrix toRoot;
    if (!titleBar->TryGetTransformToRoot(toRoot))
        return false;
    return toRoot.TransformBounds(titleBar->GetLocalBounds()).Contains(point);
}

} // namespace Tovalin
