#include "app/windows/InkSettingsWindow.h"

#include "app/toolbar/GestureFormatting.h"
#include "app/session/HotKeyActions.h"
#include "app/session/HotKeyScope.h"
#include "app/shell/InkApplication.h"
#include "app/windows/LocalizedText.h"

#include "tovalin/controls/ToolTip.h"
#include "tovalin/controls/Validation.h"
#include "tovalin/library/pickers/KeyGestureBox.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"
#include "tovalin/text/TextBlock.h"

#include <memory>
#include <string>
#include <utility>

namespace Scrivlet {

using Tovalin::KeyGesture;
using Tovalin::KeyGestureBox;

namespace {

Tovalin::KeyGesture& StoredHotKey(InkSettings& settings, InkCommand command, HotKeyScope scope)
{
    auto& table = scope == HotKeyScope::Global ? settings.globalHotKeys : settings.annotationHotKeys;
    return table[static_cast<std::size_t>(command)];
}

void ShowDisplayTextAsTip(KeyGestureBox& box)
{
    Tovalin::ToolTip::SetTip(box, Tovalin::ContentValue::FromData(box.GetDisplayText()));
}

// Whether another command already holds the gesture in either scope. The
// command's own other-scope shortcut is left out: one command may use the
// same gesture while annotating and globally.
bool IsTakenByAnotherCommand(const InkSettings& settings, InkCommand command, const KeyGesture& gesture)
{
    for (std::size_t other = 0; other < InkCommandCount; ++other) {
        if (other == static_cast<std::size_t>(command))
            continue;
        if (KeyGesturesConflict(gesture, settings.globalHotKeys[other])
            || KeyGesturesConflict(gesture, settings.annotationHotKeys[other]))
            return true;
    }
    return false;
}

} // namespace

void InkSettingsWindow::SetUpHotKeyBox(const std::shared_ptr<KeyGestureBox>& box, InkCommand command, HotKeyScope scope)
{
    box->SetMinWidth(140);
    box->SetHeight(32);
    box->SetIsClearEnabled(true);
    BindLocalizedText(*box, KeyGestureBox::RecordingTextProperty(), MakeLocalizedText("scrivlet.settings.pressKey"));
    BindLocalizedText(*box, KeyGestureBox::PlaceholderTextProperty(), MakeLocalizedText("scrivlet.settings.hotkeyNone"));
    ShowDisplayTextAsTip(*box);

    std::weak_ptr<KeyGestureBox> weakBox = box;
    m_hotKeyBoxSubscriptions.push_back(box->SubscribePropertyChanged(KeyGestureBox::DisplayTextProperty(),
        [weakBox](const Tovalin::PropertyChangedEventArgs&) {
            if (const std::shared_ptr<KeyGestureBox> held = weakBox.lock())
                ShowDisplayTextAsTip(*held);
        }));
    m_hotKeyBoxSubscriptions.push_back(box->SubscribePropertyChanged(KeyGestureBox::IsRecordingProperty(),
        [this, weakBox](const Tovalin::PropertyChangedEventArgs&) {
            const std::shared_ptr<KeyGestureBox> held = weakBox.lock();
            if (held == nullptr)
                return;
            // While a box records, the registered global shortcuts would take
            // the very keys the user means to record.
            m_application.SetHotKeyCaptureActive(held->GetIsRecording());
            RefreshHotKeyReport();
        }));
    m_hotKeyBoxSubscriptions.push_back(box->SubscribePropertyChanged(KeyGestureBox::GestureProperty(),
        [this, weakBox, command, scope](const Tovalin::PropertyChangedEventArgs&) {
            OnHotKeyGestureChanged(command, scope, weakBox);
        }));
}

void InkSettingsWindow::OnHotKeyGestureChanged(
    InkCommand command, HotKeyScope scope, const std::weak_ptr<KeyGestureBox>& box)
{
    const std::shared_ptr<KeyGestureBox> held = box.lock();
    if (held != nullptr && m_revertedHotKeyBox == held.get()) {
        m_revertedHotKeyBox = nullptr;
        return;
    }
    if (m_refreshing || held == nullptr)
        return;
    const KeyGesture gesture = held->GetGesture();
    if (!IsAllowedHotKeyGesture(gesture, scope)) {
        RefuseHotKeyGesture(*held, command, scope,
            scope == HotKeyScope::Global ? "scrivlet.settings.hotkeyNeedModifier" : "scrivlet.shortcut.reserved");
        return;
    }
    if (!gesture.IsEmpty() && IsTakenByAnotherCommand(m_application.Settings(), command, gesture)) {
        RefuseHotKeyGesture(*held, command, scope, "scrivlet.settings.hotkeyDuplicate");
        return;
    }
    Tovalin::Validation::ClearResult(*held);
    ApplyEdited([&](InkSettings& settings) { StoredHotKey(settings, command, scope) = gesture; });
    // Applying registered the global shortcuts again.
    RefreshHotKeyReport();
}

// A refused gesture does not stay in the box: the box goes back to the
// shortcut that is set, as the tool tip and the help table show it, and the
// message says why the new one was not taken.
void InkSettingsWindow::RefuseHotKeyGesture(
    KeyGestureBox& box, InkCommand command, HotKeyScope scope, const char* messageKey)
{
    const KeyGesture shown = BoxedHotKey(command, scope);
    if (box.GetGesture() != shown) {
        // The change this makes reaches the handler once the one running now
        // has returned: it is ours, not the user's.
        m_revertedHotKeyBox = &box;
        box.SetGesture(shown);
    }
    Tovalin::Validation::SetResult(box, Tovalin::MakeValidationError(m_application.Localize(messageKey)));
}

KeyGesture InkSettingsWindow::BoxedHotKey(InkCommand command, HotKeyScope scope) const
{
    InkSettings& settings = m_application.Settings();
    const KeyGesture& stored = StoredHotKey(settings, command, scope);
    if (scope == HotKeyScope::Global)
        return stored;
    // Through the platform's text, so a stored role shows as the keys that
    // press it here (PrimaryCommand+Z as Ctrl+Z).
    const std::string text = FormatGestureForPlatform(m_application, stored);
    return text.empty() ? KeyGesture() : KeyGesture::Parse(text);
}

void InkSettingsWindow::RefreshHotKeyBoxes()
{
    for (std::size_t index = 0; index < InkCommandCount; ++index) {
        const auto command = static_cast<InkCommand>(index);
        KeyGestureBox& global = *m_controls.globalHotKeyBoxes[index];
        global.SetGesture(BoxedHotKey(command, HotKeyScope::Global));
        Tovalin::Validation::ClearResult(global);
        KeyGestureBox& annotation = *m_controls.annotationHotKeyBoxes[index];
        annotation.SetGesture(BoxedHotKey(command, HotKeyScope::Annotation));
        Tovalin::Validation::ClearResult(annotation);
    }
}

void InkSettingsWindow::RefreshShortcutReference()
{
    const InkSettings& settings = m_application.Settings();
    const auto fill = [this](const std::shared_ptr<Tovalin::TextBlock>& cell, const KeyGesture& gesture) {
        if (cell == nullptr)
            return;
        std::string text = FormatGestureForPlatform(m_application, gesture);
        if (text.empty())
            text = m_application.Localize("scrivlet.help.unassigned");
        cell->SetText(std::move(text));
    };
    for (std::size_t command = 0; command < InkCommandCount; ++command) {
        fill(m_controls.shortcutReferenceAnnotation[command], settings.annotationHotKeys[command]);
        fill(m_controls.shortcutReferenceGlobal[command], settings.globalHotKeys[command]);
    }
}

void InkSettingsWindow::RefreshHotKeyReport()
{
    if (m_controls.hotKeyReportText != nullptr)
        m_controls.hotKeyReportText->SetText(m_application.HotKeyFailureText());
}

} // namespace Scrivlet
