/*
 * Handles pointer input for a TextBox: left clicks place the caret or select, drags extend the
 * selection, a middle click pastes the primary selection and a right click asks the host for a
 * text menu. A left press sets m_pointerSelecting and m_dragAnchor, captures the pointer and
 * subscribes to moves. Each move stores m_lastPointerPoint, scrolls if the point is outside the
 * viewport, and rebuilds the selection from the anchor; a timer repeats this while the pointer
 * rests outside. Release or lost capture ends the drag in EndPointerSelection, which clears that
 * state and publishes the selection.
 */
#include "tovalin/text/TextBox.h"

#include "tovalin/controls/IScrollViewerPart.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/Pointer.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/input/IInputRoot.h"
#include "tovalin/input/VisualTree.h"
#include "tovalin/text/AutoScrollTimer.h"
#include "tovalin/text/ITextInputHost.h"
#include "tovalin/text/TextEditingHelpers.h"
#include "tovalin/text/TextNavigation.h"
#include "tovalin/text/UnicodeTextAnalysis.h"

#include <algorithm>
#include <utility>

namespace Tovalin {

namespace {

// The primary selection, where the platform's clipboard has one.
constexpr auto TextBoxPrimarySelection = static_cast<ClipboardKind>(1);

// A point of the root in the visual's coordinates; one that cannot be mapped
// is used unchanged.
Point TextBoxPointIn(const Visual& visual, Point rootPoint)
{
    Point local;
    return visual.TryTransformPointFromRoot(rootPoint, local) ? local : rootPoint;
}

// -1 before the range, +1 past its end, else 0.
int TextBoxScrollDirection(double value, double start, double end)
{
    // Both ends count as inside: for a range of 0 to 100, the value 100 gives 0 and 100.5 gives 1.
    if (value < start)
        return -1;
    if (value > end)
        return 1;
    return 0;
}

} // namespace

void TextBox::RegisterInputClassHandlers()
{
    constexpr RoutingStrategies phases = RoutingStrategies::Direct | RoutingStrategies::Bubble;
    Control::KeyDownEvent()->RegisterClassHandler<TextBox>(
        [](TextBox& box, KeyboardEventArgs& args) { box.OnKeyDown(args); }, phases);
    Visual::PointerPressedEvent()->RegisterClassHandler<TextBox>(
        [](TextBox& box, PointerEventArgs& args) { box.OnPointerPressed(args); }, phases);
    Visual::PointerPressedEvent()->RegisterClassHandler<TextBox>(
        [](TextBox& box, PointerEventArgs& args) {
            // A press that has already been handled opens no text menu.
            if (!args.IsHandled())
                box.OnContextPointerPressed(args);
        },
        phases);
    Visual::PointerReleasedEvent()->RegisterClassHandler<TextBox>(
        [](TextBox& box, PointerEventArgs& args) { box.OnPointerReleased(args); }, phases);
    Visual::PointerCaptureLostEvent()->RegisterClassHandler<TextBox>(
        [](TextBox& box, PointerEventArgs&) { box.EndPointerSelection(); }, phases);
}

bool TextBox::FocusForPointer(std::int32_t navigationMethod, KeyModifiers modifiers)
{
    // Returns false when the box has no input root or the root has no focus manager.
    IInputRoot* root = VisualTree::GetHostInputRoot(GetVisualRoot());
    FocusManager* focus = root != nullptr ? root->GetFocusManager() : nullptr;
    return focus != nullptr && focus->Focus(this, navigationMethod, modifiers);
}

// ---- Presses ----

void TextBox::OnPointerPressed(PointerEventArgs& args)
{
    const PointerButton button = args.GetButton();
    // In a read-only box a middle press drops to the button test below and is left unhandled.
    if (button == PointerButton::Middle && !IsReadOnly()) {
        PastePrimarySelectionAt(args);
        return;
    }
    const std::shared_ptr<TextPresenter> presenter = m_textPresenter;
    if (button != PointerButton::Left || presenter == nullptr)
        return;
    const std::shared_ptr<LogicalObject> self = weak_from_this().lock();
    const TextCaretPosition hit = presenter->GetPositionFromPoint(args.GetPosition(*presenter));
    // The cap is applied in 64 bits, before narrowing, so a large hit offset cannot wrap into a
    // wrong 32-bit one.
    const auto offset = static_cast<std::int32_t>(std::min<std::uint64_t>(hit.Offset, Text().size()));
    m_pointerSelecting = true;

    const std::int32_t clicks = args.GetClickCount();
    // Three or more clicks take the line, with the caret at its end: a line from 4 to 10 passes
    // 10, 4, 10.
    if (clicks >= 3) {
        m_typingMerge = false;
        const std::pair<std::int32_t, std::int32_t> line = presenter->GetLineRange(offset);
        SetCaretAndSelection({ line.second, line.first, line.second });
        CancelComposition();
    } else if (clicks == 2) {
        m_typingMerge = false;
        const std::shared_ptr<const UnicodeTextAnalysis> analysis = GetTextAnalysis();
        const std::int32_t start = TextNavigation::PreviousWordStart(*analysis, offset);
        const std::int32_t end = TextNavigation::NextWordStart(*analysis, offset);
        SetCaretAndSelection({ end, start, end });
        CancelComposition();
    } else {
        // Takes the hit itself rather than the capped offset, so the side of the character that
        // was hit is not lost.
        MoveCaret(hit, (args.GetModifiers() & KeyModifier::Shift) != 0);
    }
    // Must be read after the selection is set, as it becomes the fixed end of the drag: after a
    // double click that selects 4 to 9, dragging extends from 4.
    m_dragAnchor = SelectionStart();
    if (Pointer* pointer = args.GetPointer())
        pointer->Capture(this);
    // Moves are followed only during a drag. The handler captures a bare this, so the subscription
    // is kept in a member that EndPointerSelection resets.
    m_pointerMoveSubscription = SubscribeHandler(
        Visual::PointerMovedEvent(),
        [this](LogicalObject&, RoutedEventArgs& moved) { OnPointerMoved(static_cast<PointerEventArgs&>(moved)); }, nullptr,
        RoutingStrategies::Direct | RoutingStrategies::Bubble);
    args.SetHandled();
}

// A control with its own flyout gets that flyout instead of the text menu.
void TextBox::OnContextPointerPressed(PointerEventArgs& args)
{
    if (args.GetButton() != PointerButton::Right || GetContextFlyout() != nullptr)
        return;
    ITextInputHost* host = FindTextInputHost();
    if (host == nullptr)
        return;
    const std::shared_ptr<LogicalObject> self = weak_from_this().lock();
    FocusForPointer(NavigationMethod::Programmatic, args.GetModifiers());
    // The event stays unhandled when the host shows no menu.
    if (host->ShowTextContextMenu(*this, args.GetPosition()))
        args.SetHandled();
}

bool TextBox::PastePrimarySelectionAt(PointerEventArgs& args)
{
    const std::shared_ptr<TextPresenter> presenter = m_textPresenter;
    const std::shared_ptr<IClipboard> clipboard = GetHostClipboard(*this);
    // Everything is checked before focus or caret change, so a middle click that cannot paste
    // leaves the box as it was.
    if (IsReadOnly() || presenter == nullptr || clipboard == nullptr || !clipboard->SupportsKind(TextBoxPrimarySelection))
        return false;
    const std::shared_ptr<LogicalObject> self = weak_from_this().lock();
    FocusForPointer(NavigationMethod::Pointer, args.GetModifiers());
    const TextCaretPosition hit = presenter->GetPositionFromPoint(args.GetPosition(*presenter));
    m_typingMerge = false;
    m_caretLeading = hit.IsLeading;
    const auto offset = static_cast<std::int32_t>(std::min<std::uint64_t>(hit.Offset, Text().size()));
    // The caret goes to the click with an empty selection before the read starts, so the earlier
    // selection is gone by then.
    SetCaretAndSelection({ offset, offset, offset });
    CancelComposition();
    StartClipboardRead(TextBoxPrimarySelection);
    args.SetHandled();
    // True means that a read was started, not that any text arrived.
    return true;
}

// ---- Drag ----

void TextBox::OnPointerMoved(PointerEventArgs& args)
{
    if (!m_pointerSelecting || m_textPresenter == nullptr)
        return;
    m_lastPointerPoint = args.GetPosition();
    // Scrolling comes before the selection update, so that the hit test sees the new scroll
    // position.
    const bool scrolled = AutoScrollToPoint(m_lastPointerPoint);
    if (!scrolled) {
        const Rect viewport = GetTextViewport();
        const Point local = TextBoxPointIn(*m_textPresenter, m_lastPointerPoint);
        const bool inside = local.x >= viewport.x && local.x <= viewport.Right() && local.y >= viewport.y
            && local.y <= viewport.Bottom();
        // The timer is stopped here only once the pointer is back inside. If it is outside but
        // nothing can scroll further, the next tick finds that out and stops the timer itself.
        if (inside && m_autoScrollTimer != nullptr)
            m_autoScrollTimer->Stop(false);
    } else {
        if (m_autoScrollTimer == nullptr)
            m_autoScrollTimer = std::make_shared<AutoScrollTimer>();
        // The box owns the timer, so a strong reference in the callback could form a cycle that
        // keeps both alive.
        const std::weak_ptr<LogicalObject> weak = weak_from_this();
        m_autoScrollTimer->Start(*this, [weak] {
            const std::shared_ptr<LogicalObject> owner = weak.lock();
            auto* box = dynamic_cast<TextBox*>(owner.get());
            if (box == nullptr)
                return;
            // No move events arrive while the pointer rests, so each tick works from the last
            // recorded point.
            if (box->AutoScrollToPoint(box->m_lastPointerPoint))
                box->UpdatePointerSelection();
            else if (box->m_autoScrollTimer != nullptr)
                box->m_autoScrollTimer->Stop(false);
        });
    }
    UpdatePointerSelection();
    args.SetHandled();
}

void TextBox::UpdatePointerSelection()
{
    const std::shared_ptr<TextPresenter> presenter = m_textPresenter;
    if (!m_pointerSelecting || presenter == nullptr)
        return;
    const TextCaretPosition hit = presenter->GetPositionFromPoint(TextBoxPointIn(*presenter, m_lastPointerPoint));
    m_caretLeading = hit.IsLeading;
    const auto offset = static_cast<std::int32_t>(std::min<std::uint64_t>(hit.Offset, Text().size()));
    // The anchor is passed as the start even when it lies after the caret: dragging from 8 back to
    // 3 passes 3, 8, 3.
    SetCaretAndSelection({ offset, m_dragAnchor, offset });
    CancelComposition();
}

Rect TextBox::GetTextViewport() const
{
    if (m_textPresenter == nullptr)
        return Rect {};
    // The viewer's offset is the origin, which puts the rectangle in the presenter's coordinates:
    // an offset of 200 and a height of 50 cover 200 to 250.
    if (m_scrollViewer != nullptr) {
        const Point offset = m_scrollViewer->GetOffset();
        const Size viewport = m_scrollViewer->GetViewport();
        return Rect { offset.x, offset.y, viewport.width, viewport.height };
    }
    const Rect bounds = m_textPresenter->GetLocalBounds();
    return Rect { 0.0, 0.0, bounds.width, bounds.height };
}

// A line of the scroll viewer per direction; without one the presenter
// scrolls its own text by the same step.
bool TextBox::AutoScrollToPoint(Point point)
{
    const std::shared_ptr<TextPresenter> presenter = m_textPresenter;
    if (presenter == nullptr)
        return false;
    const Point local = TextBoxPointIn(*presenter, point);
    const Rect viewport = GetTextViewport();
    const int dx = TextBoxScrollDirection(local.x, viewport.x, viewport.Right());
    const int dy = TextBoxScrollDirection(local.y, viewport.y, viewport.Bottom());
    if (dx == 0 && dy == 0)
        return false;
    if (const std::shared_ptr<IScrollViewerPart> viewer = m_scrollViewer) {
        const Point before = viewer->GetOffset();
        if (dx < 0)
            viewer->LineLeft();
        else if (dx > 0)
            viewer->LineRight();
        if (dy < 0)
            viewer->LineUp();
        else if (dy > 0)
            viewer->LineDown();
        // An unchanged offset means that no requested direction could scroll, and the false result
        // lets the timer stop. Movement on one axis is enough to go on.
        if (viewer->GetOffset() == before)
            return false;
    } else {
        const Point before = presenter->TextViewOffset();
        // dx and dy are -1, 0 or 1, so each axis moves by one step at most. The offset is read
        // back to see whether it really changed.
        presenter->SetTextViewOffset(Point { before.x + dx * AutoScrollStep, before.y + dy * AutoScrollStep });
        if (presenter->TextViewOffset() == before)
            return false;
    }
    // Scrolling moves the caret on screen although its text offset stays the same.
    NotifyCaretBoundsChanged();
    return true;
}

// ---- Release ----

void TextBox::OnPointerReleased(PointerEventArgs& args)
{
    if (args.GetButton() != PointerButton::Left || !m_pointerSelecting)
        return;
    // Ends the drag before releasing capture. The capture-lost handler calls EndPointerSelection
    // too, and by then the flag is false, so the selection is not published twice.
    EndPointerSelection();
    if (Pointer* pointer = args.GetPointer(); pointer != nullptr && pointer->GetCaptured() == this)
        pointer->ReleaseCapture();
    args.SetHandled();
}

void TextBox::EndPointerSelection()
{
    const bool wasSelecting = m_pointerSelecting;
    m_pointerSelecting = false;
    m_pointerMoveSubscription.Reset();
    // Moving the timer out empties the member before Stop runs.
    if (const std::shared_ptr<AutoScrollTimer> timer = std::move(m_autoScrollTimer))
        timer->Stop(true);
    if (wasSelecting)
        PublishSelectionToPrimary();
}

} // namespace Tovalin
