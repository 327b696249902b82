#pragma once

#include "app/ink/InkToolStyles.h"
#include "tovalin/controls/Typeface.h"
#include "tovalin/platform/IDisplayService.h"
#include "tovalin/presentation/Window.h"
#include "tovalin/properties/Rect.h"
#include "tovalin/properties/Size.h"
#include "tovalin/runtime/AsyncOperationState.h"
#include "tovalin/runtime/DispatcherTimer.h"
#include "tovalin/runtime/Subscription.h"
#include "tovalin/runtime/Color.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Tovalin {
class Border;
class Grid;
class KeyboardEventArgs;
class PointerEventArgs;
class TextBlock;
class TextBox;
class TextLayout;
} // namespace Tovalin

namespace Scrivlet {

class InkDocument;
class InkPointerView;
class InkSurface;
struct InkMosaicSource;
struct InkStroke;
struct PointerMarker;

// The transparent, top-most window that covers one display while the
// annotation session runs: the ink surface, the pointer highlight, the tool
// announcement and, while one is typed, a text note. It never takes
// activation through the platform; the session controller drives it and
// decides when it gets the keyboard.
class InkCanvasWindow final : public Tovalin::Window {
public:
    static constexpr std::int64_t AnnouncementMilliseconds = 1600;

    // An empty document gives the window a new one of its own. Must run on the
    // application's dispatcher thread.
    InkCanvasWindow(Tovalin::PlatformDisplay display, std::shared_ptr<InkDocument> document);
    // Does not commit an open text note: call CommitEditing first to keep it.
    ~InkCanvasWindow() override;

    Tovalin::PlatformDisplay& GetDisplay() noexcept { return m_display; }
    const std::shared_ptr<InkDocument>& GetDocument() const noexcept { return m_document; }
    InkSurface& GetSurface() const noexcept { return *m_surface; }
    InkPointerView& GetPointerView() const noexcept { return *m_pointerView; }
    bool IsEditingText() const noexcept { return m_editor != nullptr; }
    bool IsInteracting() const;
    // The open note's editor, null when none is open.
    const std::shared_ptr<Tovalin::TextBox>& GetTextNoteEditor() const noexcept { return m_editor; }
    // Null until the first announcement.
    const std::shared_ptr<Tovalin::Border>& GetAnnouncement() const noexcept { return m_announcementBorder; }
    const std::shared_ptr<Tovalin::TextBlock>& GetAnnouncementText() const noexcept { return m_announcementText; }

    // Drawing, passthrough, board background and visibility.
    void ApplyMode(bool drawingActive, InkBoardMode board);
    // The colour of the board the canvas shows, none without a board.
    std::optional<Tovalin::Color> GetBoardColor() const noexcept { return m_boardColor; }
    // Takes the keyboard for the surface; false when the window is hidden or
    // lets input through.
    bool ActivateForInput();
    void SetTool(InkTool tool);
    void SetToolStyles(const InkToolStyles& styles);
    void SetFadeMode(InkFadeMode mode);
    void SetAnnotationsVisible(bool visible);
    // Adds a finished stroke without fading; false when the document refuses it.
    bool AddStroke(InkStroke stroke);
    bool DiscardInteraction();
    bool DiscardEditing();
    void CommitEditing();
    void CompactDocument();
    void OnFadeTick(std::int64_t nowNs);
    void RefreshFromDocument();
    void SetMosaicSource(std::shared_ptr<const InkMosaicSource> source);
    void SetPointerMarkers(const std::array<PointerMarker, 3>& markers);
    // Shows the text at the top centre, or just below `avoid` (the toolbar,
    // in this window's coordinates) when the two would overlap and there is
    // room; hidden 1600 ms after the latest call.
    void ShowAnnouncement(std::string text, std::optional<Tovalin::Rect> avoid = std::nullopt);

    // Text notes. A note holds at most this many characters (grapheme
    // clusters): typing and pasting stop there.
    static constexpr std::int32_t TextNoteMaxLength = 1048576;
    void BeginTextNote(Tovalin::Point point, std::optional<std::size_t> strokeIndex);
    void CommitTextNote();
    void CancelTextNote();
    void UpdateTextNoteLayout();

    // Handlers; an empty callback clears one.
    void SetDocumentChangedHandler(std::function<void()> handler);
    void SetEscapeHandler(std::function<void()> handler);
    void SetKeyHandler(std::function<void(Tovalin::KeyboardEventArgs&)> handler);
    void SetActivationHandler(std::function<bool()> handler);
    void SetTextEditingChangedHandler(std::function<void()> handler);
    // A paste into the open note did not fit whole and was cut.
    void SetNotePasteTruncatedHandler(std::function<void()> handler);
    void SetInteractionEndedHandler(std::function<void()> handler);
    void SetMosaicCompletedHandler(std::function<void(InkStroke)> handler);
    void SetMosaicCaptureRequestedHandler(std::function<void()> handler);

    // Where the announcement's hide is scheduled; by default the running
    // application's dispatcher (tests pass a manual clock's).
    void SetDelayedCallbackScheduler(Tovalin::DispatcherTimer::DelayedCallbackScheduler scheduler);

private:
    struct NoteStyle {
        Tovalin::Color color;
        std::string fontFamily;
        double fontSize = 28.0;
        bool bold = false;
        bool italic = false;
    };

    void BuildSurface();
    void ApplyWindowSettings();
    void CoverDisplay();
    void RegisterWindowHandlers();
    void ApplyVisibility(bool passthrough, bool boardShown);
    void OnKeyDown(Tovalin::KeyboardEventArgs& args);
    void OnKeyUp(Tovalin::KeyboardEventArgs& args);
    void OnPointerPressed(Tovalin::PointerEventArgs& args);
    void CancelAnnouncementHide();
    void HideAnnouncement();
    void EnsureAnnouncement();
    void PlaceAnnouncement(const std::optional<Tovalin::Rect>& avoid);
    bool ScheduleAnnouncementHide();
    void FinishTextNote(bool commit);
    // A note that ended: what its stroke is made of once its text is whole.
    struct EndedNote {
        std::shared_ptr<Tovalin::TextBox> editor;
        std::optional<std::size_t> editedIndex;
        Tovalin::Point anchor;
        NoteStyle style;
        double wrapWidth = 0.0;
        Tovalin::Size minimum;
        Tovalin::Size maximum;
    };
    // A long paste laid out off the window's thread; the box takes it in
    // once its layout is done, also when the note ended meanwhile.
    struct NotePaste {
        std::shared_ptr<Tovalin::TextBox> editor;
        std::function<void(bool)> insert;
        Tovalin::AsyncOperation layout;
        std::optional<EndedNote> ended;
        // Laid out a second time, for a text an edit changed meanwhile: it
        // goes in when done, whatever changed since.
        bool again = false;
    };
    // A paste laid out ahead: its layout at the width the note's box takes
    // for it, and the box's size.
    struct LaidOutPaste {
        std::unique_ptr<Tovalin::TextLayout> layout;
        Tovalin::Size box;
    };
    void PrepareNotePaste(Tovalin::TextBox* source, std::string pastedText, std::function<void(bool)> insert);
    // Puts the pending paste in with its layout, or with none, laid out
    // here, when it is needed at once; then adds the note it ended.
    void LandNotePaste(std::optional<LaidOutPaste> laidOut);
    // Gives the box a landed paste's layout and size when the layout holds
    // the box's text; the size it took.
    std::optional<Tovalin::Size> TakeLaidOutPaste(Tovalin::TextBox& editor);
    void AddNoteStroke(const EndedNote& note);
    void ApplyNoteStyleToEditor(Tovalin::TextBox& editor);
    void RegisterEditorHandlers(Tovalin::TextBox& editor);
    void RaiseDocumentChanged();
    void RaiseTextEditingChanged();

    Tovalin::PlatformDisplay m_display;
    std::optional<Tovalin::Color> m_boardColor;
    std::shared_ptr<InkDocument> m_document;
    std::shared_ptr<Tovalin::Grid> m_root;
    std::shared_ptr<InkSurface> m_surface;
    std::shared_ptr<InkPointerView> m_pointerView;

    // The open text note.
    std::shared_ptr<Tovalin::TextBox> m_editor;
    std::optional<std::size_t> m_editedIndex;
    Tovalin::Point m_anchor;
    double m_minWidth = 0.0;
    double m_maxWidth = 0.0;
    double m_wrapWidth = 0.0;
    double m_minHeight = 0.0;
    double m_maxHeight = 0.0;
    std::string m_compositionText;

    InkToolStyles m_toolStyles;
    NoteStyle m_noteStyle;

    std::function<void()> m_documentChangedHandler;
    std::function<void()> m_escapeHandler;
    std::function<void(Tovalin::KeyboardEventArgs&)> m_keyHandler;
    std::function<bool()> m_activationHandler;
    std::shared_ptr<Tovalin::Border> m_announcementBorder;
    std::shared_ptr<Tovalin::TextBlock> m_announcementText;
    Tovalin::Subscription m_announcementHide;
    Tovalin::DispatcherTimer::DelayedCallbackScheduler m_scheduler;
    std::function<void()> m_textEditingChangedHandler;
    std::function<void()> m_notePasteTruncatedHandler;
    Tovalin::Subscription m_activatedSubscription;
    Tovalin::Subscription m_dpiSubscription;
    bool m_noteGuard = false;
    std::optional<NotePaste> m_notePaste;
    // A landed paste's layout, until the box's text change takes it.
    std::optional<LaidOutPaste> m_laidOutPaste;
    bool m_notePasteLanding = false;
};

} // namespace Scrivlet
