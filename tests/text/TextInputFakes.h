/*
 * Fakes the two ends of text input: a client that holds a document, and a backend that plays the
 * platform's input method. Tests set their public fields, drive a manager between the two and then
 * compare the log. A recorded call is stored as "name: call" and afterwards handed to an optional
 * hook, so a hook can re-enter the manager or throw with its trigger already in the list. Both
 * fakes keep a raw pointer to the log, so the log has to be declared before them and outlive them.
 */
#pragma once

#include "tovalin/input/RawInputRecords.h"
#include "tovalin/input/ITextInputMethodBackend.h"
#include "tovalin/text/TextInputClient.h"
#include "tovalin/input/TextInputMethodManager.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Tovalin::Testing {

// Shared by a fake client and a fake backend so that one list shows the
// order of their calls.
using InputCallLog = std::vector<std::string>;

// The quotes keep an empty text visible in the log, as in "replace 0 2 ''". Quotes inside the text
// are not escaped.
inline std::string QuotedInputText(std::string_view text)
{
    return "'" + std::string(text) + "'";
}

// A text input client over a UTF-8 document held in bytes. It answers in
// `unit`; its surrounding text is [windowStart, windowEnd) of the document
// (the whole document when windowEnd is negative) and its selection is in
// document bytes. Every write is logged, not applied.
class FakeTextInputClient : public TextInputClient {
public:
    // The name becomes the log prefix. Clients that share a log need different names, or their
    // calls cannot be told apart.
    explicit FakeTextInputClient(InputCallLog& log, std::string name = "client")
        : m_log(&log)
        , m_name(std::move(name))
    {
    }

    // Logged writes leave this untouched, so a test can send several edits against the same text.
    std::string document;
    // Must not exceed the document's size: substr in Window throws std::out_of_range beyond it.
    std::size_t windowStart = 0;
    std::ptrdiff_t windowEnd = -1;
    // Both selection ends must lie at or after windowStart, because the subtraction in InWindow is
    // unsigned and would wrap.
    std::size_t selectionStart = 0;
    std::size_t selectionEnd = 0;
    TextOffsetUnit unit = TextOffsetUnit::Utf8Bytes;
    bool composition = true;
    bool surrounding = true;
    // Set to false to play a client that refuses a range replacement; for a deletion that touches
    // the caret the manager then falls back to DeleteSurroundingText.
    bool replaceResult = true;
    bool deleteResult = true;
    Rect caret { 1, 2, 1, 16 };
    // Not owned. The test keeps the visual alive.
    Visual* visual = nullptr;
    // Runs after the named call has been logged.
    std::function<void(const std::string& call)> onCall;

    // Changing a field signals nothing by itself. A test edits the fields first and then raises
    // the matching signal, so the manager reads the new values.
    void TextChanged() { NotifyTextChanged(); }
    void TextVisualChanged() { NotifyTextVisualChanged(); }
    void InputConfigurationChanged() { NotifyInputConfigurationChanged(); }
    void CaretBoundsChanged() { NotifyCaretBoundsChanged(); }
    void SelectionChanged() { NotifySelectionChanged(); }
    void SurroundingTextChanged() { NotifySurroundingTextChanged(); }
    void CompositionFinishRequested() { RequestCompositionFinish(); }

    TextOffsetUnit GetOffsetUnit() const override { return unit; }
    // Converts against the whole document, not the surrounding window, so the offset has to count
    // from the document's start.
    TextOffset ConvertOffset(TextOffset offset, TextOffsetUnit target) const override
    {
        return ConvertTextOffset(document, offset, target);
    }
    Visual* GetTextVisual() const override { return visual; }
    bool SupportsComposition() const override { return composition; }
    bool SupportsSurroundingText() const override { return surrounding; }
    std::string GetSurroundingText() const override { return std::string(Window()); }
    // Both ends are relative to the window: with windowStart 4 and a selection of bytes 4 to 6, a
    // UTF-8 client answers 0 and 2.
    std::pair<std::int32_t, std::int32_t> GetSurroundingSelection() const override
    {
        return { InWindow(selectionStart), InWindow(selectionEnd) };
    }
    TextInputSnapshot GetSurroundingTextSnapshot() const override
    {
        TextInputSnapshot snapshot = TextInputClient::GetSurroundingTextSnapshot();
        // The window's start is measured over the whole document, in `unit`. It tells the receiver
        // where a window that begins after byte 0 belongs.
        snapshot.offset = static_cast<std::uint32_t>(ToUnit(document, windowStart));
        return snapshot;
    }
    void SetSurroundingSelection(std::int32_t start, std::int32_t end) override
    {
        Log("select " + std::to_string(start) + " " + std::to_string(end));
    }
    // Offsets are logged exactly as received and not checked against the document, so a wrong
    // conversion in the caller shows up in the log.
    bool ReplaceRange(std::int32_t start, std::int32_t end, std::string_view text) override
    {
        Log("replace " + std::to_string(start) + " " + std::to_string(end) + " " + QuotedInputText(text));
        return replaceResult;
    }
    bool DeleteSurroundingText(std::int32_t before, std::int32_t after) override
    {
        Log("delete " + std::to_string(before) + " " + std::to_string(after));
        return deleteResult;
    }
    bool SelectReconversionRange() override
    {
        Log("reconvert");
        return true;
    }
    Rect GetCaretBounds() const override { return caret; }
    void SetComposition(std::string text, std::int32_t cursor) override
    {
        Log("compose " + QuotedInputText(text) + " " + std::to_string(cursor));
    }
    void SetCompositionWithSegments(
        std::string text, std::int32_t cursor, std::vector<TextPreeditSegment> segments) override
    {
        std::string call = "compose " + QuotedInputText(text) + " " + std::to_string(cursor);
        // Segments print as [start length kind]. With an empty list the entry reads the same as
        // one from SetComposition, so the log does not tell which of the two was called.
        for (const TextPreeditSegment& segment : segments)
            call += " [" + std::to_string(segment.Start) + " " + std::to_string(segment.Length) + " "
                + std::to_string(segment.Kind) + "]";
        Log(call);
    }
    void CancelComposition() override { Log("cancel composition"); }
    void FinishComposition() override { Log("finish composition"); }
    void CommitText(std::string_view text) override { Log("commit " + QuotedInputText(text)); }

private:
    // The view points into `document` and is valid only until that string changes. The sign of
    // windowEnd is tested before the cast, which would turn -1 into a huge size.
    std::string_view Window() const
    {
        const std::string_view whole(document);
        const std::size_t end = windowEnd < 0 ? whole.size() : static_cast<std::size_t>(windowEnd);
        return whole.substr(windowStart, end - windowStart);
    }
    // The result depends on the text given, not just on the byte count: 6 bytes of an emoji
    // followed by "é" are 3 units in UTF-16.
    std::int32_t ToUnit(std::string_view text, std::size_t bytes) const
    {
        return ConvertTextOffset(text, TextOffset { static_cast<std::int32_t>(bytes), TextOffsetUnit::Utf8Bytes }, unit)
            .value;
    }
    std::int32_t InWindow(std::size_t documentBytes) const { return ToUnit(Window(), documentBytes - windowStart); }
    // The hook runs before the overridden method returns, so it can still change replaceResult or
    // deleteResult for the very call it was told about.
    void Log(const std::string& call)
    {
        m_log->push_back(m_name + ": " + call);
        if (onCall)
            onCall(call);
    }

    InputCallLog* m_log;
    std::string m_name;
};

// A platform input method that counts in UTF-16 unless told otherwise and
// logs every call with its arguments; onCall scripts re-entrant calls and
// failures.
class ScriptedInputMethodBackend : public ITextInputMethodBackend {
public:
    explicit ScriptedInputMethodBackend(InputCallLog& log, std::string name = "backend")
        : m_log(&log)
        , m_name(std::move(name))
    {
    }

    // Read on every query. A test may change it in mid-session without the manager being told,
    // since SetChangedHandler drops its handler.
    std::uint16_t capabilities = 0xC77;
    std::uint32_t unit = 1;
    // These two handlers are kept and public so that a test can call them as the platform would,
    // copy them, or see that the manager has cleared them.
    std::function<bool(TextInputSessionId)> reconversionHandler;
    std::function<bool(TextInputSessionId, std::int32_t, std::int32_t)> deleteSurroundingHandler;
    std::function<void(const std::string& call)> onCall;

    std::uint16_t GetCapabilities() const override { return capabilities; }
    // The handlers from here to SetCandidateHandler are dropped: tests call the manager's
    // ApplyComposition and CommitText directly instead.
    void SetChangedHandler(std::function<void()>) override {}
    void SetTextInputHandler(std::function<void(const PlatformTextInputEvent&)>) override {}
    void SetCompositionHandler(std::function<void(const PlatformTextCompositionEvent&)>) override {}
    void SetTransactionHandler(std::function<void(const PlatformTextInputTransaction&)>) override {}
    void SetCandidateHandler(std::function<void(const TextCandidateEvent&)>) override {}
    void SetReconversionRequestHandler(std::function<bool(TextInputSessionId)> handler) override
    {
        reconversionHandler = std::move(handler);
    }
    void SetDeleteSurroundingTextHandler(
        std::function<bool(TextInputSessionId, std::int32_t, std::int32_t)> handler) override
    {
        deleteSurroundingHandler = std::move(handler);
    }
    // Records the position alone, cut to whole numbers. A change of the caret's width or height
    // leaves the entry as it was.
    void SetCaretRect(const Rect& rect) override
    {
        Log("caret " + std::to_string(static_cast<int>(rect.x)) + " " + std::to_string(static_cast<int>(rect.y)));
    }
    std::uint32_t GetInitialSessionValue() const override { return unit; }
    void Activate(TextInputSessionId session) override { Log("begin " + std::to_string(session)); }
    void Deactivate(TextInputSessionId session) override { Log("end " + std::to_string(session)); }
    // Only tells null from non-null; the log does not show which client was passed.
    void SetClient(TextInputClient* client) override { Log(client != nullptr ? "client" : "client null"); }
    void SetSessionValue(std::uint32_t value) override { Log("unit " + std::to_string(value)); }
    void SetInputType(TextInputType type) override { Log("type " + std::to_string(static_cast<std::uint32_t>(type))); }
    void SetInputOptions(const TextInputOptions& options) override
    {
        Log(options == TextInputOptions {} ? "options default" : "options custom");
    }
    void SetInputState(std::uint32_t flags) override { Log("state " + Hex(flags)); }
    void SetSurroundingText(const TextInputSurroundingText& surrounding) override
    {
        // The numbers are the window's offset, then the selection's start and end inside the
        // window.
        Log("surrounding " + QuotedInputText(surrounding.text) + " " + std::to_string(surrounding.offset) + " "
            + std::to_string(surrounding.selectionStart) + " " + std::to_string(surrounding.selectionEnd));
    }
    void SetSelection(std::uint32_t start, std::uint32_t end) override
    {
        Log("selection " + std::to_string(start) + " " + std::to_string(end));
    }
    void CompleteComposition() override { Log("complete composition"); }
    void CancelComposition() override { Log("cancel composition"); }

private:
    // Digits come out lowest first, so each goes in at the front: 0x71 yields 1, then 7, and reads
    // "71". The do loop runs at least once, which makes zero "0x0" and not a bare prefix.
    static std::string Hex(std::uint32_t value)
    {
        static constexpr char Digits[] = "0123456789abcdef";
        std::string text;
        do {
            text.insert(text.begin(), Digits[value % 16]);
            value /= 16;
        } while (value != 0);
        return "0x" + text;
    }
    // The hook gets the call without the name prefix, so a script compares with "begin 1", not
    // "backend: begin 1".
    void Log(const std::string& call)
    {
        m_log->push_back(m_name + ": " + call);
        if (onCall)
            onCall(call);
    }

    InputCallLog* m_log;
    std::string m_name;
};

} // namespace Tovalin::Testing
