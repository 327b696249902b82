#pragma once

#include "tovalin/controls/TemplatedControl.h"
#include "tovalin/input/IKeyboardInputFilter.h"
#include "tovalin/input/KeyGesture.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Tovalin {

class ButtonBase;
class TextBlock;

// Records a keyboard shortcut. It sees raw keys through the keyboard filter
// before routed key events, access keys and hot keys, so it can record a
// combination the window would otherwise act on. Idle, a press on it (or
// Enter or Space) starts recording; the first non-modifier key becomes the
// pending gesture, committed to "Gesture" when that key is released.
class KeyGestureBox : public TemplatedControl, public IKeyboardInputFilter {
public:
    KeyGestureBox();
    ~KeyGestureBox() override;

    static const StyledProperty<KeyGesture>& GestureProperty();
    static const StyledProperty<KeyGestureMatchKind>& MatchKindProperty();
    static const DirectProperty<KeyGestureBox, bool>& IsRecordingProperty();
    static const StyledProperty<bool>& IsClearEnabledProperty();
    static const StyledProperty<bool>& IsReadOnlyProperty();
    static const StyledProperty<std::string>& PlaceholderTextProperty();
    static const StyledProperty<std::string>& RecordingTextProperty();
    static const StyledProperty<std::string>& DisplayTextProperty();

    static StringInternerId TextPartName();
    static StringInternerId ClearButtonPartName();

    KeyGesture GetGesture() const;
    void SetGesture(const KeyGesture& value);
    KeyGestureMatchKind GetMatchKind() const;
    void SetMatchKind(KeyGestureMatchKind value);
    bool GetIsClearEnabled() const;
    void SetIsClearEnabled(bool value);
    bool GetIsReadOnly() const;
    void SetIsReadOnly(bool value);
    std::string GetPlaceholderText() const;
    void SetPlaceholderText(std::string value);
    std::string GetRecordingText() const;
    void SetRecordingText(std::string value);
    std::string GetDisplayText() const;
    bool GetIsRecording() const;

    // Focuses the box and starts recording; whether it records afterwards.
    bool StartRecording();
    // Stops recording and empties "Gesture"; whether it was cleared.
    bool Clear();
    void SetRecordingState(bool recording);
    void UpdateDisplayText();

    bool FilterKey(bool keyUp, KeyboardEventArgs& args) override;

    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;
    void VisitTemplatePartNames(const TemplatePartVisitor& visitor) const override;

protected:
    void OnDetachedFromVisualTree(const VisualTreeAttachmentArgs& args) override;
    ControlThemeKey GetStyleKey() const override;
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override;
    void OnTemplateChanging() override;
    void OnApplyTemplate(TemplateAppliedEventArgs& args) override;

private:
    static const ReadOnlyPropertyKey<std::string>& DisplayTextPropertyKey();
    static void RegisterClassHandlers();

    bool FilterKeyRelease(const KeyboardEventArgs& args);
    bool FilterKeyPress(const KeyboardEventArgs& args);
    void TakePendingGesture(const KeyboardEventArgs& args);
    // Not read-only and effectively enabled.
    bool AcceptsInput() const;
    std::shared_ptr<KeyGestureBox> HoldSelf();

    std::weak_ptr<TextBlock> m_textPart;
    std::weak_ptr<ButtonBase> m_clearButtonPart;
    std::optional<KeyGesture> m_pendingGesture;
    Key m_pendingKey = Key::None;
    PhysicalKey m_pendingPhysicalKey = PhysicalKey::None;
    // Counts every write of the recording state, so a commit or clear can
    // tell that a handler of the "IsRecording" change wrote it again.
    std::uint64_t m_recordingStateWrites = 0;
    bool m_recording = false;
};

} // namespace Tovalin
