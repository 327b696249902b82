/*
 * Keeps the system-wide hot keys in step with the program's state and runs the commands behind
 * them. RegisterHotKeys works out which gestures are wanted now and changes only the registrations
 * that differ, so it can be called again after a change of settings, flyout or culture. Keys
 * pressed on the drawing surface take a second path through HandleAnnotationShortcut. Both paths
 * end in ExecuteHotKeyCommand, which checks the state once more before acting.
 */
#include "app/shell/InkApplication.h"

#include "app/session/HotKeyActions.h"
#include "app/session/InkSessionController.h"

#include "tovalin/input/KeyboardEventArgs.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Scrivlet {

namespace {

// Relies on the order of InkCommand: CycleSize and whatever follows it count as style actions, so
// a new command's place in the enum decides how it is treated.
bool HotKeysIsStyleAction(InkCommand command) noexcept
{
    return command >= InkCommand::CycleSize;
}

// Hide, undo, redo and clear would act behind an open tool window.
bool HotKeysYieldsToToolWindow(InkCommand command) noexcept
{
    return command == InkCommand::Hide || command == InkCommand::Undo || command == InkCommand::Redo
        || command == InkCommand::Clear;
}

} // namespace

// Rebuilds the failure text from nothing on each call. A gesture that failed earlier has no
// registration, so it is tried again here.
void InkApplication::RegisterHotKeys()
{
    m_hotKeyFailureText.clear();
    if (m_hotKeyManager == nullptr)
        m_hotKeyManager = PlatformServices().GetGlobalHotKeyManager();
    InkSessionController* controller = m_sessionController.get();
    const bool enabled = controller != nullptr && !m_hotKeyCaptureActive && !m_exiting && m_hotKeyManager != nullptr
        && m_hotKeyManager->GetAvailability() == 0;

    // When hot keys are not enabled this stays as constructed, with no gesture wanted, and the
    // loops below then only release what is held.
    GlobalHotKeySelection selection;
    if (enabled) {
        const bool busy = m_toolbarFlyoutOpen || controller->IsEditingText() || IsToolWindowVisible();
        const bool active = controller->IsDrawingActive() || controller->BoardMode() != InkBoardMode::None;
        selection = SelectGlobalHotKeys(m_settings.globalHotKeys, busy, active);
    }
    for (const InkCommand duplicate : selection.duplicates)
        AddHotKeyFailureLine(duplicate, "scrivlet.settings.hotkeyDuplicate");

    // Release everything that changed before registering anything. If two commands swap gestures,
    // registering the first in the same pass would collide with the second, which still holds the
    // combination.
    for (std::size_t id = 0; id < InkCommandCount; ++id) {
        if (selection.wanted[id] == m_registeredGestures[id])
            continue;
        m_registrations[id].reset();
        m_registeredGestures[id] = {};
    }
    for (std::size_t id = 0; id < InkCommandCount; ++id) {
        if (selection.wanted[id].IsEmpty() || m_registrations[id] != nullptr)
            continue;
        RegisterHotKey(static_cast<InkCommand>(id), selection.wanted[id]);
    }
}

// Needs a hot key manager; RegisterHotKeys asks for a gesture only after checking that there is
// one. The callback holds this object, so registrations must be released before it goes away.
void InkApplication::RegisterHotKey(InkCommand command, const Tovalin::KeyGesture& gesture)
{
    const HotKeyAction& action = HotKeyActionFor(command);
    const auto id = static_cast<std::uint32_t>(command);
    Tovalin::GlobalHotKeyRegistrationResult result = m_hotKeyManager->Register(
        MakeGlobalHotKeyRequest(HotKeyRegistrationId(action.name), Localize(action.labelKey), gesture),
        [this, id] { ExecuteHotKeyCommand(id); });
    // The gesture is recorded only together with a live registration. After a failure both stay
    // empty, which is what makes the next RegisterHotKeys try again.
    if (result.Status == 0 && result.Registration != nullptr) {
        m_registrations[id] = std::move(result.Registration);
        m_registeredGestures[id] = gesture;
        return;
    }
    // Another program holding the combination is the one failure the user can do something about.
    AddHotKeyFailureLine(command,
        result.Status == 5 ? "scrivlet.settings.hotkeyConflict" : "scrivlet.settings.hotkeyFailed");
    m_logger.Write(LogLevel::Warning, "hotkey.registerFailed",
        "id=" + std::string(action.name) + " failure=" + std::to_string(result.Status));
}

// Adds one line made of the command's label, a space and the message. The line break goes in front
// of later lines, so the text never ends with one.
void InkApplication::AddHotKeyFailureLine(InkCommand command, std::string_view messageKey)
{
    if (!m_hotKeyFailureText.empty())
        m_hotKeyFailureText += '\n';
    m_hotKeyFailureText += Localize(HotKeyActionFor(command).labelKey);
    m_hotKeyFailureText += ' ';
    m_hotKeyFailureText += Localize(messageKey);
}

// Clears the gestures along with the registrations, so that the two arrays keep describing the
// same state.
void InkApplication::ReleaseHotKeys() noexcept
{
    for (std::size_t id = 0; id < m_registrations.size(); ++id) {
        m_registrations[id].reset();
        m_registeredGestures[id] = {};
    }
}

// Takes the command as a number and ignores one outside the range. The state is tested here as
// well as at registration, since it may differ by the time a key press arrives.
void InkApplication::ExecuteHotKeyCommand(std::uint32_t id)
{
    InkSessionController* controller = m_sessionController.get();
    if (controller == nullptr || id >= InkCommandCount)
        return;
    const auto command = static_cast<InkCommand>(id);
    const bool toolWindowVisible = IsToolWindowVisible();
    if (toolWindowVisible && HotKeysYieldsToToolWindow(command))
        return;
    if (HotKeysIsStyleAction(command)
        && (m_toolbarFlyoutOpen || controller->IsEditingText() || m_hotKeyCaptureActive || toolWindowVisible))
        return;

    switch (command) {
    case InkCommand::Hide:
        controller->ToggleAnnotationsVisible();
        return;
    case InkCommand::Mouse:
        controller->SetDrawingActive(false);
        return;
    case InkCommand::ToggleDraw:
        controller->SetDrawingActive(!controller->IsDrawingActive());
        return;
    case InkCommand::Toolbar:
        if (controller->IsToolbarVisible()) {
            controller->HideToolbar();
            return;
        }
        controller->ShowToolbar();
        controller->FocusActiveCanvas();
        return;
    case InkCommand::Select:
    case InkCommand::Pen:
    case InkCommand::Highlighter:
    case InkCommand::Line:
    case InkCommand::Arrow:
    case InkCommand::Rectangle:
    case InkCommand::Ellipse:
    case InkCommand::Text:
    case InkCommand::Eraser:
    case InkCommand::Mosaic:
        // Tools are found by position: the id less 3 is the InkTool value, so id 5 gives tool 2.
        // The tool commands must therefore keep the order of InkTool.
        controller->SelectTool(static_cast<InkTool>(id - 3));
        return;
    case InkCommand::Fade:
        controller->CycleFadeMode();
        return;
    case InkCommand::Board:
        // With a board open the key closes it, whichever kind it is. Otherwise the board style
        // from the tool settings opens, and a value other than Blackboard gives the whiteboard.
        if (controller->BoardMode() != InkBoardMode::None) {
            controller->SetBoardMode(InkBoardMode::None);
            return;
        }
        controller->SetBoardMode(controller->ToolStyles().boardStyle == static_cast<std::uint8_t>(InkBoardMode::Blackboard)
                ? InkBoardMode::Blackboard
                : InkBoardMode::Whiteboard);
        return;
    case InkCommand::Undo:
        controller->Undo();
        return;
    case InkCommand::Redo:
        controller->Redo();
        return;
    case InkCommand::Clear:
        controller->ClearAll();
        return;
    case InkCommand::PointerHighlight:
    case InkCommand::ClickFeedback: {
        // Flips one flag in a copy. SetPointerHighlight compares the copy with the stored
        // settings, so changing those directly would make it see no difference and skip the save.
        PointerHighlightSettings pointer = m_settings.pointer;
        if (command == InkCommand::PointerHighlight)
            pointer.highlight = !pointer.highlight;
        else
            pointer.clicks = !pointer.clicks;
        SetPointerHighlight(pointer);
        return;
    }
    case InkCommand::CycleSize:
        controller->ApplySizeShortcut(0);
        return;
    case InkCommand::DecreaseSize:
        controller->ApplySizeShortcut(1);
        return;
    case InkCommand::IncreaseSize:
        controller->ApplySizeShortcut(2);
        return;
    case InkCommand::CycleColor:
        // The colour commands below use 0 to 5, so 6 is free to mean stepping through the colours.
        controller->ApplyColorShortcut(6);
        return;
    case InkCommand::Color1:
    case InkCommand::Color2:
    case InkCommand::Color3:
    case InkCommand::Color4:
    case InkCommand::Color5:
    case InkCommand::Color6:
        // Color1 to Color6 must be consecutive in the enum: Color3 gives 2.
        controller->ApplyColorShortcut(id - static_cast<std::uint32_t>(InkCommand::Color1));
        return;
    case InkCommand::PreviousTool:
        controller->SelectPreviousTool();
        return;
    }
}

// Acts only while drawing is active and no text edit, flyout, hot key capture or tool window has a
// claim on the keys.
void InkApplication::HandleAnnotationShortcut(Tovalin::KeyboardEventArgs& args)
{
    InkSessionController* controller = m_sessionController.get();
    if (args.IsHandled() || m_hotKeyCaptureActive || m_toolbarFlyoutOpen || controller == nullptr
        || controller->IsEditingText() || !controller->IsDrawingActive() || IsToolWindowVisible())
        return;
    // The first match wins, so if two commands share a gesture the one with the lower id runs.
    for (std::size_t id = 0; id < InkCommandCount; ++id) {
        const Tovalin::KeyGesture& gesture = m_settings.annotationHotKeys[id];
        if (gesture.IsEmpty()
            || !gesture.Matches(args.GetKey(), args.GetPhysicalKey(), args.GetModifiers(), args.GetModifierRoles()))
            continue;
        // Marked before the repeat test, so that the repeats of a held key are consumed even when
        // they run nothing.
        args.SetHandled();
        // Holding a key steps a size on and on; any other action runs once per press.
        const auto command = static_cast<InkCommand>(id);
        if (args.IsRepeat() && command != InkCommand::DecreaseSize && command != InkCommand::IncreaseSize)
            return;
        ExecuteHotKeyCommand(static_cast<std::uint32_t>(id));
        return;
    }
}

} // namespace Scrivlet
