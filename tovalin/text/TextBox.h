#pragma once

#include "tovalin/properties/ContentValue.h"
#include "tovalin/controls/ScrollBarVisibility.h"
#include "tovalin/controls/TemplatedControl.h"
#include "tovalin/input/ITextInputMethodBackend.h"
#include "tovalin/platform/IClipboard.h"
#include "tovalin/runtime/Subscription.h"
#include "tovalin/text/GraphemeWalker.h"
#include "tovalin/text/TextEditRecords.h"
#include "tovalin/text/TextFormattingTypes.h"
#include "tovalin/text/TextInputClient.h"
#include "tovalin/text/TextPresenter.h"
#include "tovalin/runtime/Color.h"
#include "tovalin/tree/RoutedEvent.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Tovalin {

class AutoScrollTimer;
class CaretBlinkController;
class ContentPresenter;
class KeyboardEventArgs;
class PointerEventArgs;
class FocusEventArgs;
class ITextInputHost;
class IScrollViewerPart;
class PlainTextDocument;
class RoutedEventArgs;
class UnicodeTextAnalysis;

enum class TextInputAutoCapitalization : std::int32_t { None = 0, Sentences = 1 };
enum class TextInputReturnKeyType : std::int32_t { Default = 0 };

// Caret and selection as the box stores them: start is the anchor, end the
// moving end; after the box's own edits the caret equals the end.
struct TextBoxSelectionState {
    std::int32_t caret = 0;
    std::int32_t start = 0;
    std::int32_t end = 0;

    bool operator==(const TextBoxSelectionState&) const = default;
};

// One edit that can be undone: at position, removed was replaced by inserted.
struct TextBoxUndoRecord {
    std::int32_t position = 0;
    std::string removed;
    std::string inserted;
    TextBoxSelectionState before;
    TextBoxSelectionState after;

    std::uint64_t Cost() const noexcept { return 96 + removed.size() + inserted.size(); }
};

// The framework's editable text control. It never draws text itself: it keeps
// the template's TextPresenter in step with its own properties. Every edit runs
// inside a change scope, so observers see the finished state once, in a fixed
// order: presenter, input method, TextChanged, SelectionChanged.
class TextBox : public TemplatedControl, public TextInputClient {
public:
    static constexpr std::size_t MaxUndoRecords = 256;
    static constexpr std::uint64_t MaxUndoCost = 0x400000;

    TextBox();
    ~TextBox() override;

    // Properties
    static const StyledProperty<std::string>& TextProperty();
    static const StyledProperty<std::int32_t>& CaretIndexProperty();
    static const StyledProperty<std::int32_t>& SelectionStartProperty();
    static const StyledProperty<std::int32_t>& SelectionEndProperty();
    static const StyledProperty<bool>& IsReadOnlyProperty();
    static const StyledProperty<bool>& AcceptsReturnProperty();
    static const StyledProperty<bool>& AcceptsTabProperty();
    static const StyledProperty<std::int32_t>& MaxLengthProperty();
    static const StyledProperty<std::string>& PlaceholderTextProperty();
    static const StyledProperty<TextInputType>& TextInputTypeProperty();
    static const StyledProperty<bool>& IsAutoCorrectEnabledProperty();
    static const StyledProperty<bool>& IsSpellCheckEnabledProperty();
    static const StyledProperty<TextInputAutoCapitalization>& AutoCapitalizationProperty();
    static const StyledProperty<TextInputReturnKeyType>& ReturnKeyTypeProperty();
    static const StyledProperty<ContentValue>& InnerRightContentProperty();
    static const StyledProperty<std::shared_ptr<Brush>>& SelectionBackgroundProperty();
    static const StyledProperty<std::shared_ptr<Brush>>& SelectionForegroundProperty();
    static const StyledProperty<std::shared_ptr<Brush>>& PlaceholderForegroundProperty();
    static const StyledProperty<std::shared_ptr<Brush>>& CaretBrushProperty();
    static const StyledProperty<std::int32_t>& CaretBlinkIntervalProperty();
    static const StyledProperty<TextWrapping>& TextWrappingProperty();
    static const StyledProperty<TextTrimming>& TextTrimmingProperty();
    static const StyledProperty<TextAlignment>& TextAlignmentProperty();
    static const StyledProperty<double>& LineHeightProperty();
    static const StyledProperty<ScrollBarVisibility>& HorizontalScrollBarVisibilityProperty();
    static const StyledProperty<ScrollBarVisibility>& VerticalScrollBarVisibilityProperty();
    static const TextElement::Property<std::shared_ptr<Brush>>& ForegroundProperty();
    static RoutedEvent<TextBox, RoutedEventArgs>* TextChangedEvent();
    static RoutedEvent<TextBox, RoutedEventArgs>* SelectionChangedEvent();
    // Raised after a paste whose text did not fit whole: longer than a paste
    // reads, or cut (or refused) by MaxLength. Text keeps what fitted.
    static RoutedEvent<TextBox, RoutedEventArgs>* PasteTruncatedEvent();

    // The most a paste reads from the clipboard, in UTF-8 bytes; a longer
    // text is cut after a whole character. Enough for a MaxLength of a
    // million characters in any script, and far from the sizes a clipboard
    // owner may offer.
    static constexpr std::size_t PasteReadLimit = 4194304;

    // Accessors: getters read the effective value, setters write the local value.
    std::string Text() const;
    std::int32_t CaretIndex() const;
    std::int32_t SelectionStart() const;
    std::int32_t SelectionEnd() const;
    bool IsReadOnly() const;
    std::string PlaceholderText() const;
    void SetText(std::string text);
    void SetPlaceholderText(std::string text);
    void SetAcceptsReturn(bool value);
    void SetIsReadOnly(bool value);
    void SetMaxLength(std::int32_t value);
    void SetTextWrapping(TextWrapping value);
    void SetTextInputType(TextInputType value);
    void SetHorizontalScrollBarVisibility(ScrollBarVisibility value);
    void SetVerticalScrollBarVisibility(ScrollBarVisibility value);
    void SetInnerRightContent(ContentValue value);
    void SetCaretBrush(Color color);
    void SetForeground(Color color);

    // Editing, selection and undo
    // Rebuilt when Text or FlowDirection changed since the last call.
    std::shared_ptr<const UnicodeTextAnalysis> GetTextAnalysis() const;
    void SetCaretAndSelection(TextBoxSelectionState state);
    void MoveCaret(TextCaretPosition position, bool extend);
    void MoveCaretTo(std::int32_t offset, bool extend);
    void SetSelectionStart(std::int32_t value);
    void SetSelectionEnd(std::int32_t value);
    bool HasSelection() const;
    std::string GetSelectedText() const;
    void SelectAll();
    // Text that is not well-formed UTF-8 is refused: nothing is inserted.
    void ReplaceRange(std::int32_t start, std::int32_t end, std::string text, bool merge);
    void InsertText(std::string text, bool merge);
    void DeleteSelection();
    void Undo();
    void Redo();
    void ResetUndoHistory();
    bool CanUndo() const noexcept { return !m_undoStack.empty(); }
    bool CanRedo() const noexcept { return !m_redoStack.empty(); }
    // Newest last.
    const std::vector<TextBoxUndoRecord>& GetUndoRecords() const noexcept { return m_undoStack; }
    const std::vector<TextBoxUndoRecord>& GetRedoRecords() const noexcept { return m_redoStack; }

    // Change scope: nested edits report once, when the outermost scope ends.
    void EnterChangeScope() noexcept { ++m_changeScopeDepth; }
    void LeaveChangeScope();
    std::int32_t GetChangeScopeDepth() const noexcept { return m_changeScopeDepth; }

    // Element chain
    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;
    void VisitTemplatePartNames(const TemplatePartVisitor& visitor) const override;

    // Template parts
    const std::shared_ptr<TextPresenter>& GetTextPresenter() const noexcept { return m_textPresenter; }

protected:
    ControlThemeKey GetStyleKey() const override;
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override;
    void OnPseudoClassChanged(std::string_view name, bool isSet) override;
    void OnTemplateChanging() override;
    void OnApplyTemplate(TemplateAppliedEventArgs& args) override;

    // ---- Keys, pointer, clipboard, commands and input client operations ----
public:
    // Every change of a pointer-driven scroll, in device-independent pixels.
    static constexpr double AutoScrollStep = 16.0;

    // The shared tables of the standard editing commands and their keys.
    static std::span<const CommandBinding> GetCommandBindingTable();
    static std::span<const KeyBinding> GetKeyBindingTable();
    std::span<const CommandBinding> GetClassCommandBindings() const override { return GetCommandBindingTable(); }
    std::span<const KeyBinding> GetClassKeyBindings() const override { return GetKeyBindingTable(); }

    // Writes the selected text to the clipboard; whether it reached it.
    bool CopySelection();
    // Copies, then deletes the selection only when the copy reached the
    // clipboard and the box is editable.
    void CutSelection();
    // Starts reading the clipboard; the text arrives later.
    void Paste();
    bool CanPaste() const;
    bool HasPendingClipboardRead() const noexcept { return !m_pendingClipboardRead.IsEmpty(); }
    // Given the text a paste makes (Text with the paste in place, cut to
    // MaxLength) and the insert that puts the paste in, may prepare for it,
    // as an owner lays a long paste out off the window's thread, and calls
    // the insert later on the box's thread. Without one a paste goes in at
    // once. When Text changed meanwhile the paste goes at the caret instead,
    // prepared anew for the text it then makes unless the insert is told to
    // put it in now. Once the box is gone the insert does nothing.
    using PastePreparer = std::function<void(std::string pastedText, std::function<void(bool now)> insert)>;
    void SetPastePreparer(PastePreparer preparer) { m_pastePreparer = std::move(preparer); }
    bool IsPointerSelecting() const noexcept { return m_pointerSelecting; }

    // ITextContextMenuClient
    bool CanExecuteCommand(TextContextMenuCommand command) override;
    void ExecuteCommand(TextContextMenuCommand command) override;

    // TextInputClient
    std::string GetText() const override;
    std::int32_t GetTextLength(TextOffsetUnit unit) const override;
    std::string GetTextInRange(TextRange range) const override;
    std::int32_t GetLineCount() const override;
    std::int32_t GetLineIndex(TextOffset offset) const override;
    TextRange GetLineRange(std::int32_t line, TextOffsetUnit unit) const override;
    TextRange GetSelection() const override;
    TextRange GetVisibleRange() const override;
    TextOffset ConvertOffset(TextOffset offset, TextOffsetUnit target) const override;
    TextOffset GetOffsetFromPoint(Point point) const override;
    Rect GetCharacterBounds(TextOffset offset) const override;
    std::vector<Rect> GetRangeBounds(TextRange range) const override;
    bool SetSelection(TextRange range) override;
    Visual* GetTextVisual() const override;
    TextInputType GetInputType() const override;
    TextInputOptions GetInputOptions() const override;
    std::string GetSurroundingText() const override;
    std::pair<std::int32_t, std::int32_t> GetSurroundingSelection() const override;
    TextInputSnapshot GetSurroundingTextSnapshot() const override;
    void SetSurroundingSelection(std::int32_t start, std::int32_t end) override;
    bool ReplaceRange(std::int32_t start, std::int32_t end, std::string_view text) override;
    bool DeleteSurroundingText(std::int32_t before, std::int32_t after) override;
    bool SelectReconversionRange() override;
    Rect GetCaretBounds() const override;
    void SetComposition(std::string text, std::int32_t cursor) override;
    void SetCompositionWithSegments(std::string text, std::int32_t cursor, std::vector<TextPreeditSegment> segments) override;
    void CancelComposition() override;
    void CommitText(std::string_view text) override;

protected:
    // Registers the pointer and key class handlers; called once per process.
    static void RegisterInputClassHandlers();
    // Publishes the selected text to the primary selection.
    void PublishSelectionToPrimary();
    // Layout-changed handler of the presenter: the deferred caret-bounds notification.
    void OnPresenterLayoutChanged(TextPresenter& presenter);

    void OnKeyDown(KeyboardEventArgs& args);
    void OnPointerPressed(PointerEventArgs& args);
    void OnContextPointerPressed(PointerEventArgs& args);
    void OnPointerMoved(PointerEventArgs& args);
    void OnPointerReleased(PointerEventArgs& args);
    void EndPointerSelection();
    void UpdatePointerSelection();
    // Scrolls towards a point in root coordinates outside the text viewport;
    // whether anything scrolled.
    bool AutoScrollToPoint(Point point);
    // The part of the presenter in view, in the presenter's coordinates.
    Rect GetTextViewport() const;
    // Whether the press was taken for a paste of the primary selection.
    bool PastePrimarySelectionAt(PointerEventArgs& args);
    void OnClipboardTextRead(ClipboardReadResult result);

private:
    void StartClipboardRead(ClipboardKind kind);
    // ReplaceRange and InsertText; true when MaxLength cut the text or left
    // no room for it.
    bool ReplaceRangeWithinMaxLength(std::int32_t start, std::int32_t end, std::string text, bool merge);
    bool InsertTextWithinMaxLength(std::string text, bool merge);
    // The range an insert replaces: the selection, or the caret where none.
    std::pair<std::int32_t, std::int32_t> InsertionRange() const;
    void RaisePasteTruncated();
    // The text a replacement of [p, q) puts in: ill-formed text refused,
    // line breaks removed where the box takes none, cut to MaxLength. None
    // when it puts nothing in; cut tells whether MaxLength cut the text or
    // left no room for it.
    std::optional<std::string> FitReplacement(std::int32_t p, std::int32_t q, std::string text, bool& cut);
    void PreparePaste(std::int32_t p, std::int32_t q, std::string text, bool cut);
    void InsertPreparedPaste(
        std::uint64_t textGeneration, std::int32_t p, std::int32_t q, std::string text, bool cut, bool now);
    void MoveCaretToTarget(std::int32_t offset, bool extend);
    void DeleteBetween(std::int32_t a, std::int32_t b);
    std::int32_t KeyLineStart() const;
    std::int32_t KeyLineEnd() const;
    // The text line around an offset, found by LF bytes: it ends before its
    // LF and before a CR that precedes that LF. The offset is clamped to the text.
    static std::pair<std::int64_t, std::int64_t> TextLineAround(std::string_view text, std::int64_t offset);
    void ShowComposition(std::string text, std::int32_t cursor, std::vector<TextPreeditSegment> segments, bool withSegments);
    bool FocusForPointer(std::int32_t navigationMethod, KeyModifiers modifiers);

    AsyncOperation m_pendingClipboardRead;
    PastePreparer m_pastePreparer;
    // Tells the current read from an older one whose completion was already queued.
    std::uint64_t m_clipboardReadGeneration = 0;
    std::uint64_t m_completedClipboardRead = 0;
    Subscription m_pointerMoveSubscription;
    // Shared so that the box's destructor needs no complete type.
    std::shared_ptr<AutoScrollTimer> m_autoScrollTimer;
    Point m_lastPointerPoint;
    std::int32_t m_dragAnchor = 0;
    // ---- end of the input block ----

private:
    // Property changes
    static void RegisterClassHandlers();
    void OnGotFocus(FocusEventArgs& args);
    void OnLostFocus(FocusEventArgs& args);
    void UpdatePseudoClasses();
    void UpdateRootVisualState();
    void UpdateInnerRightContentVisibility();
    void SyncPresenter();
    void UpdateCaretVisibility();
    void UpdateCaretBlink();
    void StopCaretBlink();
    void BringCaretIntoView();
    void NotifyCaretBoundsChangedOnceLaidOut();
    void OnScrollViewerChanged();
    bool IsPlaceholderShown() const;
    bool PlaceholderRuleDiffers(bool wasEmpty, bool isEmpty) const;
    ITextInputHost* FindTextInputHost() const;
    void AttachToTextInputHost();
    void DetachFromTextInputHost();
    void AdvanceTextGeneration() noexcept;
    void OnIsReadOnlyChanged();

    // Editing core
    // The stored Text, shared rather than copied; unbox it as a std::string.
    ValueBox TextValue() const;
    std::int32_t Snap(std::int64_t offset) const;
    std::uint64_t KeptCaretStops(std::int32_t p, std::int32_t q) const;
    void WriteCaretOrSelection(const StyledProperty<std::int32_t>& property, bool& internalWrite, std::int32_t value,
        std::exception_ptr& held);
    void WriteSelectionState(TextBoxSelectionState state, std::exception_ptr& held);
    void SynchronizeCaretAndSelection(const PropertyBase& written);
    void MarkTextChanged(bool wasEmpty, bool isEmpty);
    void FlushChangeNotifications();
    void LeaveChangeScopeHolding(std::exception_ptr& held);
    // Spliced: the text is valid text put into Text at code point boundaries
    // and differs from it, so neither needs a pass over the whole text.
    // The lines of Text for readers of the document, made on the first
    // question and then kept up to date edit by edit.
    const PlainTextDocument& GetLineDocument() const;
    void FollowTextInLineDocument(const PropertyChangedEventArgs& args);
    std::exception_ptr CommitTextAndSelection(std::string text, TextBoxSelectionState state, bool spliced = false);
    std::string BuildReplacedText(const std::string& current, std::size_t start, std::size_t end, std::string_view text);
    void TrimUndoHistory();
    bool ApplyUndoRecord(const TextBoxUndoRecord& record, bool backwards, std::exception_ptr& held);

    std::shared_ptr<TextPresenter> m_textPresenter;
    std::shared_ptr<ContentPresenter> m_innerRightPresenter;
    // Scrolls the presenter when the template has one; else the presenter scrolls itself.
    std::shared_ptr<IScrollViewerPart> m_scrollViewer;
    std::weak_ptr<Control> m_rootPart;
    // Exists only while the box is focused.
    std::unique_ptr<CaretBlinkController> m_caretBlink;
    // The analysis of Text used for snapping, shared by every query between two changes.
    mutable std::shared_ptr<const UnicodeTextAnalysis> m_analysis;
    mutable std::uint64_t m_analysisGeneration = 0;
    mutable FlowDirection m_analysisFlowDirection = FlowDirection::LeftToRight;
    // The analysis of the line the last snapped offset lay in.
    mutable GraphemeWalker m_graphemes;
    // The clusters of Text at a text generation, for MaxLength.
    mutable std::uint64_t m_caretStopCount = 0;
    mutable std::uint64_t m_caretStopCountGeneration = 0;
    std::uint64_t m_textGeneration = 1;
    std::vector<TextBoxUndoRecord> m_undoStack;
    std::vector<TextBoxUndoRecord> m_redoStack;
    std::uint64_t m_undoCost = 0;
    std::uint64_t m_redoCost = 0;
    std::optional<TextEditHint> m_pendingEditHint;
    // The text before the last edit, m_spareEdit away from m_editedText,
    // the text that edit committed. While nothing else holds the spare, the
    // next edit rewrites it into its own new text, moving only the bytes
    // after the earlier of the two edits instead of copying the whole text.
    ValueBox m_spareText;
    ValueBox m_editedText;
    TextEditHint m_spareEdit;
    mutable std::unique_ptr<PlainTextDocument> m_lineDocument;
    std::int32_t m_changeScopeDepth = 0;
    bool m_caretLeading = true;
    bool m_pointerSelecting = false;
    bool m_synchronizing = false;
    bool m_caretIndexInternalWrite = false;
    bool m_selectionStartInternalWrite = false;
    bool m_selectionEndInternalWrite = false;
    bool m_typingMerge = false;
    bool m_committing = false;
    bool m_textInternalWrite = false;
    bool m_textChanged = false;
    bool m_caretChanged = false;
    bool m_selectionChanged = false;
    bool m_textDirty = true;
    bool m_visualsDirty = true;
    bool m_preeditLayoutPending = false;
    // The caret was to be brought into view before the scroll viewer showed anything.
    bool m_caretIntoViewPending = false;
};

} // namespace Tovalin
