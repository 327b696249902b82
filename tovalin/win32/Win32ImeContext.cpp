/*
 * Connects one window to the Windows input method manager. The setters store what the client
 * wants, and those that affect the IME then bring the context association, the system caret and
 * the candidate window into line with it. The window procedure feeds messages in through the On...
 * methods, which read the IME's strings and pass text and composition events to the handlers. A
 * confirmed reconversion range waits in the members until the next result string takes it as its
 * replacement range. A count of result units keeps committed text from being sent a second time
 * when it returns as characters.
 */
#include "tovalin/win32/Win32ImeContext.h"

#include "tovalin/platform/Utf8ToWide.h"
#include "tovalin/win32/Win32DpiFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace Tovalin::Platform::Win32 {

namespace {

constexpr std::uint32_t ImeInputTypeKeptOffFirst = 4;
constexpr std::uint32_t ImeInputTypeKeptOffSecond = 6;
constexpr std::uint32_t ImeStateCompositionAllowed = 0x2;
constexpr std::uint32_t ImeStateReconversionAllowed = 0x10;
// The eight DWORD fields of RECONVERTSTRING; the text is written straight after them.
constexpr DWORD ReconvertStringHeaderBytes = 32;
// The header, the text's terminating unit.
constexpr DWORD ReconvertStringExtraBytes = ReconvertStringHeaderBytes + 2;
// The size of IMECHARPOSITION: two DWORDs, a POINT, a UINT and a RECT, so 4 + 4 + 8 + 4 + 16.
constexpr DWORD CharPositionBytes = 36;
constexpr int CaretLineHeightPadding = 6;

LONG RoundToDevicePixel(double value)
{
    return static_cast<LONG>(std::round(value));
}

// False for control characters and DEL. Surrogate halves count as printable, so a pair passes as
// two units.
bool IsPrintableUnit(char16_t unit)
{
    return unit > 31 && unit != 127;
}

// Reads one composition part of UTF-16 text; empty on failure.
std::u16string ReadCompositionText(HIMC context, DWORD index)
{
    // With no buffer the call returns the length in bytes, not in characters; errors are negative.
    const LONG bytes = ImmGetCompositionStringW(context, index, nullptr, 0);
    if (bytes <= 0)
        return {};
    std::u16string text(static_cast<std::size_t>(bytes) / sizeof(char16_t), u'\0');
    const LONG read = ImmGetCompositionStringW(context, index, text.data(), static_cast<DWORD>(text.size() * 2));
    if (read <= 0)
        return {};
    // The second call may deliver less than the first announced, so the text is cut to what was
    // read.
    text.resize(std::min(text.size(), static_cast<std::size_t>(read) / sizeof(char16_t)));
    return text;
}

// Attributes come as one byte per UTF-16 unit of the composition string, so an index here is also
// an index into that text.
std::vector<BYTE> ReadCompositionAttributes(HIMC context)
{
    const LONG bytes = ImmGetCompositionStringW(context, GCS_COMPATTR, nullptr, 0);
    if (bytes <= 0)
        return {};
    std::vector<BYTE> attributes(static_cast<std::size_t>(bytes));
    const LONG read = ImmGetCompositionStringW(context, GCS_COMPATTR, attributes.data(), static_cast<DWORD>(bytes));
    if (read <= 0)
        return {};
    attributes.resize(std::min(attributes.size(), static_cast<std::size_t>(read)));
    return attributes;
}

} // namespace

Win32ImeContext::~Win32ImeContext()
{
    ClearHandlers();
    m_surroundingText.clear();
}

void Win32ImeContext::SetTextHandler(std::function<void(const PlatformTextInputEvent&)> handler)
{
    m_textHandler = nullptr;
    m_textHandler = std::move(handler);
}

void Win32ImeContext::SetCompositionHandler(std::function<void(const PlatformTextCompositionEvent&)> handler)
{
    m_compositionHandler = nullptr;
    m_compositionHandler = std::move(handler);
}

void Win32ImeContext::SetReconversionRequestHandler(std::function<bool()> handler)
{
    m_reconversionRequestHandler = nullptr;
    m_reconversionRequestHandler = std::move(handler);
}

void Win32ImeContext::ClearHandlers() noexcept
{
    m_textHandler = nullptr;
    m_compositionHandler = nullptr;
    m_reconversionRequestHandler = nullptr;
}

void Win32ImeContext::SetCaretRect(const Rect& rect)
{
    m_caretRect = rect;
    UpdateCaretAndCandidateWindow();
}

void Win32ImeContext::SetImeEnabled(bool enabled)
{
    // An unchanged value still synchronizes, so a flag stored before there was a window takes
    // effect on a later call with the same value.
    if (enabled == m_enabled) {
        SynchronizeAssociation();
        if (m_enabled)
            UpdateCaretAndCandidateWindow();
        return;
    }
    m_enabled = enabled;
    if (m_window == nullptr)
        return;
    if (!enabled) {
        // The composition is cancelled while the context is still associated; after
        // SynchronizeAssociation has taken it away, NotifyComposition would do nothing.
        CancelComposition();
        ClearReconversion();
        m_pendingHighSurrogate = 0;
        DestroyCaretIfCreated();
        SynchronizeAssociation();
        return;
    }
    // The context has to be back first, because UpdateCaretAndCandidateWindow gives up when
    // ImmGetContext finds none.
    SynchronizeAssociation();
    CreateCaretIfMissing();
    UpdateCaretAndCandidateWindow();
}

void Win32ImeContext::SetInputType(std::uint32_t type)
{
    if (type != m_inputType)
        m_inputType = type;
    SynchronizeAssociation();
    UpdateCaretAndCandidateWindow();
}

void Win32ImeContext::SetInputOptions(const TextInputOptions& options)
{
    if (options == m_inputOptions)
        return;
    m_inputOptions = options;
    SynchronizeAssociation();
    UpdateCaretAndCandidateWindow();
}

void Win32ImeContext::SetInputState(std::uint32_t flags)
{
    // Only these two bits are read: 0x12 allows both composition and reconversion, 0x2 composition
    // alone.
    const bool composition = (flags & ImeStateCompositionAllowed) != 0;
    const bool reconversion = (flags & ImeStateReconversionAllowed) != 0;
    if (composition == m_compositionAllowed && reconversion == m_reconversionAllowed)
        return;
    m_compositionAllowed = composition;
    m_reconversionAllowed = reconversion;
    SynchronizeAssociation();
    UpdateCaretAndCandidateWindow();
}

void Win32ImeContext::SetSurroundingText(const TextInputSurroundingText& surrounding)
{
    m_surroundingText = surrounding.text;
    m_surroundingOffset = surrounding.offset;
    m_selectionStart = surrounding.selectionStart;
    m_selectionEnd = surrounding.selectionEnd;
    // A pending reconversion range was computed from the previous text and would replace the wrong
    // characters in the new one.
    ClearReconversion();
}

void Win32ImeContext::SetSelection(std::uint32_t start, std::uint32_t end)
{
    m_selectionStart = start;
    m_selectionEnd = end;
    ClearReconversion();
}

void Win32ImeContext::CompleteComposition()
{
    m_pendingHighSurrogate = 0;
    NotifyComposition(CPS_COMPLETE);
}

void Win32ImeContext::CancelComposition()
{
    m_pendingHighSurrogate = 0;
    NotifyComposition(CPS_CANCEL);
}

void Win32ImeContext::NotifyComposition(DWORD value)
{
    if (m_window == nullptr || m_dissociated)
        return;
    HIMC context = ImmGetContext(m_window);
    if (context == nullptr)
        return;
    ImmNotifyIME(context, NI_COMPOSITIONSTR, value, 0);
    ImmReleaseContext(m_window, context);
}

bool Win32ImeContext::IsImeWanted() const noexcept
{
    return m_enabled && m_compositionAllowed && !m_inputOptions.flags[3] && m_inputType != ImeInputTypeKeptOffFirst
        && m_inputType != ImeInputTypeKeptOffSecond;
}

// Compares the wanted state with m_dissociated and changes the association only when they differ,
// so the setters can call it freely.
void Win32ImeContext::SynchronizeAssociation()
{
    if (m_window == nullptr)
        return;
    if (IsImeWanted()) {
        if (!m_dissociated)
            return;
        ImmAssociateContext(m_window, m_savedContext);
        m_savedContext = nullptr;
        m_dissociated = false;
        CreateCaretIfMissing();
        UpdateCaretAndCandidateWindow();
        return;
    }
    DestroyCaretIfCreated();
    // Dissociating twice would overwrite m_savedContext with the null context now in place, and
    // the window's real one would be lost.
    if (m_dissociated)
        return;
    CancelComposition();
    ClearReconversion();
    // The call returns the context it replaces, which is kept so that it can be associated again
    // later.
    m_savedContext = ImmAssociateContext(m_window, nullptr);
    m_dissociated = true;
}

void Win32ImeContext::CreateCaretIfMissing()
{
    if (m_caretCreated || m_window == nullptr)
        return;
    // The caret is 2 by 2 pixels and stays hidden: CreateCaret makes it so and nothing here shows
    // it. It only marks a position for the system.
    m_caretCreated = CreateCaret(m_window, nullptr, 2, 2) != FALSE;
}

void Win32ImeContext::DestroyCaretIfCreated()
{
    if (!m_caretCreated)
        return;
    DestroyCaret();
    m_caretCreated = false;
}

void Win32ImeContext::ClearReconversion() noexcept
{
    m_reconversionPending = false;
    m_reconversionStart = 0;
    m_reconversionEnd = 0;
}

// Asks for the window's own DPI where that function is available, otherwise for the system's. 144
// DPI gives 1.5; a result that is not a positive finite number gives 1.
double Win32ImeContext::DpiScale() const
{
    UINT dpi = 0;
    if (const auto getDpiForWindow = GetDpiFunctions().getDpiForWindow; getDpiForWindow != nullptr && m_window)
        dpi = getDpiForWindow(m_window);
    if (dpi == 0)
        dpi = GetSystemDpi();
    const double scale = static_cast<double>(dpi) / 96.0;
    return std::isfinite(scale) && scale > 0.0 ? scale : 1.0;
}

RECT Win32ImeContext::CaretDeviceRect() const
{
    const double scale = DpiScale();
    const double x = m_caretRect.x * scale;
    const double y = m_caretRect.y * scale;
    const double width = m_caretRect.width * scale;
    const double height = m_caretRect.height * scale;
    // The far edges are rounded from their own positions, not from a rounded size. At scale 1.5, x
    // 1 and width 1 give 2 and 3; adding a rounded width of 2 would give 4.
    return RECT { RoundToDevicePixel(x), RoundToDevicePixel(y), RoundToDevicePixel(x + width),
        RoundToDevicePixel(y + height) };
}

void Win32ImeContext::UpdateCaretAndCandidateWindow()
{
    if (m_window == nullptr || !m_enabled)
        return;
    HIMC context = ImmGetContext(m_window);
    // A dissociated window has no context, so this return also keeps the caret from being created
    // again while the IME is not wanted.
    if (context == nullptr)
        return;
    const RECT caret = CaretDeviceRect();
    CreateCaretIfMissing();
    SetCaretPos(caret.right, caret.bottom);
    CANDIDATEFORM form {};
    form.dwIndex = 0;
    // CFS_EXCLUDE keeps the candidate window out of rcArea. The extra pixel at the bottom keeps
    // that area from having no height when the caret has none.
    form.dwStyle = CFS_EXCLUDE;
    form.ptCurrentPos = POINT { caret.left, caret.top };
    form.rcArea = RECT { caret.left, caret.top, caret.right, caret.bottom + 1 };
    ImmSetCandidateWindow(context, &form);
    ImmReleaseContext(m_window, context);
}

void Win32ImeContext::SendEmptyComposition()
{
    if (!m_compositionHandler)
        return;
    PlatformTextCompositionEvent event;
    // The copy keeps the callable alive if the handler replaces or clears itself during the call.
    // The other handlers are called the same way.
    auto handler = m_compositionHandler;
    handler(event);
}

void Win32ImeContext::OnImeStartComposition()
{
    // While this is set, OnTextCharacter sends no typed characters; the text comes through the
    // composition messages.
    m_composing = true;
    SendEmptyComposition();
}

void Win32ImeContext::OnImeEndComposition()
{
    m_composing = false;
    SendEmptyComposition();
}

// One message can carry both a result and a new composition. The result is handled first, so the
// committed text reaches the client before the composition that follows it.
void Win32ImeContext::OnImeComposition(LPARAM flags)
{
    if (m_window == nullptr)
        return;
    HIMC context = ImmGetContext(m_window);
    if (context == nullptr)
        return;
    // A handler may detach the window and so null m_window, but the context must be released for
    // the window it was taken from.
    const HWND window = m_window;
    const auto changes = static_cast<DWORD>(flags);
    if ((changes & GCS_RESULTSTR) != 0 && m_textHandler && m_enabled) {
        const std::u16string result = ReadCompositionText(context, GCS_RESULTSTR);
        // Counted before the handler runs and added to what is still outstanding. A result of 3
        // units makes DropResultEcho swallow the next 3 printable units.
        m_resultCharactersToSkip += static_cast<std::uint32_t>(result.size());
        PlatformTextInputEvent event;
        event.text = WideToUtf8Lenient(result);
        // The range confirmed by ConfirmReconvertString is used once: this result replaces it, and
        // later results are plain insertions.
        if (m_reconversionPending) {
            event.hasReplacementRange = true;
            event.replacementStart = static_cast<std::int32_t>(m_reconversionStart);
            event.replacementEnd = static_cast<std::int32_t>(m_reconversionEnd);
            ClearReconversion();
        }
        auto handler = m_textHandler;
        handler(event);
    }
    if ((changes & GCS_COMPSTR) != 0 && m_compositionHandler && m_compositionAllowed) {
        const std::u16string text = ReadCompositionText(context, GCS_COMPSTR);
        // The cursor position is the return value itself and may be negative on error, hence the
        // clamp to 0 below.
        LONG cursor = 0;
        if ((changes & GCS_CURSORPOS) != 0)
            cursor = ImmGetCompositionStringW(context, GCS_CURSORPOS, nullptr, 0);
        const std::vector<BYTE> attributes = ReadCompositionAttributes(context);
        const std::size_t count = std::min(attributes.size(), text.size());
        std::size_t clauseStart = 0;
        std::size_t clauseLength = 0;
        // Finds the first unbroken run of target units, the clause being converted. For other,
        // target, target, other it yields start 1 and length 2, and the loop stops at the fourth
        // unit. Both numbers count UTF-16 units.
        for (std::size_t i = 0; i < count; ++i) {
            const bool target = attributes[i] == ATTR_TARGET_CONVERTED || attributes[i] == ATTR_TARGET_NOTCONVERTED;
            if (target && clauseLength == 0)
                clauseStart = i;
            if (target)
                ++clauseLength;
            else if (clauseLength != 0)
                break;
        }
        PlatformTextCompositionEvent event;
        event.text = WideToUtf8Lenient(text);
        if (clauseLength != 0) {
            event.selectionStart = static_cast<std::int32_t>(clauseStart);
            event.selectionLength = static_cast<std::int32_t>(clauseLength);
        } else {
            // Without a target clause the selection is empty and sits at the IME's cursor.
            event.selectionStart = std::max<LONG>(cursor, 0);
            event.selectionLength = 0;
        }
        auto handler = m_compositionHandler;
        handler(event);
    }
    ImmReleaseContext(window, context);
}

LRESULT Win32ImeContext::OnImeRequest(WPARAM request, LPARAM data)
{
    switch (request) {
    case IMR_RECONVERTSTRING:
        return FillReconvertString(data, true);
    case IMR_DOCUMENTFEED:
        return FillReconvertString(data, false);
    case IMR_CONFIRMRECONVERTSTRING:
        return ConfirmReconvertString(data);
    case IMR_QUERYCHARPOSITION:
        return QueryCharPosition(data);
    default:
        return 0;
    }
}

// Returns the bytes needed, or 0 to refuse. An IME usually calls first with a null buffer to learn
// the size, then again with one to fill.
LRESULT Win32ImeContext::FillReconvertString(LPARAM data, bool askClient)
{
    if (!m_enabled || !m_reconversionAllowed)
        return 0;
    // Asked before the text is read, so that the handler can still refresh it through
    // SetSurroundingText or SetSelection. Its return value is not used.
    if (askClient && m_reconversionRequestHandler) {
        auto handler = m_reconversionRequestHandler;
        handler();
    }
    const std::u16string text = Utf8ToWide(m_surroundingText);
    const auto length = static_cast<DWORD>(text.size());
    if (length == 0)
        return 0;
    // Two bytes per UTF-16 unit, plus header and terminator: 5 units need 10 + 34 = 44 bytes.
    const DWORD required = length * 2 + ReconvertStringExtraBytes;
    auto* buffer = reinterpret_cast<RECONVERTSTRING*>(data);
    if (buffer != nullptr && buffer->dwSize >= required) {
        const DWORD start = std::min<DWORD>(m_selectionStart, length);
        // Both ends are clamped to the text, and an end before the start yields an empty range: 5
        // to 2 becomes 5 to 5.
        const DWORD end = std::max<DWORD>(std::min<DWORD>(m_selectionEnd, length), start);
        buffer->dwSize = required;
        buffer->dwVersion = 0;
        buffer->dwStrLen = length;
        buffer->dwStrOffset = ReconvertStringHeaderBytes;
        // Lengths count UTF-16 units, but offsets count bytes from the start of the text: a
        // selection from 2 to 5 gives length 3 and offset 4.
        buffer->dwCompStrLen = end - start;
        buffer->dwCompStrOffset = start * 2;
        buffer->dwTargetStrLen = end - start;
        buffer->dwTargetStrOffset = start * 2;
        auto* bytes = reinterpret_cast<unsigned char*>(buffer) + ReconvertStringHeaderBytes;
        std::memcpy(bytes, text.data(), text.size() * sizeof(char16_t));
        const char16_t terminator = 0;
        std::memcpy(bytes + text.size() * sizeof(char16_t), &terminator, sizeof(terminator));
    }
    return static_cast<LRESULT>(required);
}

// Checks the range the IME settled on against the current text and stores it for the next result
// string. It returns 0 and leaves the stored range alone when the range does not fit.
LRESULT Win32ImeContext::ConfirmReconvertString(LPARAM data)
{
    if (!m_enabled || !m_reconversionAllowed || data == 0)
        return 0;
    const auto* buffer = reinterpret_cast<const RECONVERTSTRING*>(data);
    const std::uint64_t length = Utf8ToWide(m_surroundingText).size();
    // An odd byte offset would point into the middle of a UTF-16 unit.
    if (buffer->dwSize < ReconvertStringHeaderBytes || buffer->dwStrOffset < ReconvertStringHeaderBytes
        || buffer->dwStrOffset > buffer->dwSize || length < buffer->dwStrLen || buffer->dwTargetStrOffset % 2 != 0)
        return 0;
    const std::uint64_t targetStart = buffer->dwTargetStrOffset / 2;
    const std::uint64_t targetLength = buffer->dwTargetStrLen;
    // The start is tested first, so the subtraction cannot wrap below zero.
    if (targetStart > length || targetLength > length - targetStart)
        return 0;
    // Moved from the surrounding text to the client's positions: with surrounding offset 100, a
    // target at byte 8 of length 3 becomes 104 to 107.
    m_reconversionStart = m_surroundingOffset + static_cast<std::uint32_t>(targetStart);
    m_reconversionEnd = m_reconversionStart + static_cast<std::uint32_t>(targetLength);
    m_reconversionPending = true;
    return 1;
}

LRESULT Win32ImeContext::QueryCharPosition(LPARAM data)
{
    auto* position = reinterpret_cast<IMECHARPOSITION*>(data);
    if (!m_enabled || position == nullptr || position->dwSize < CharPositionBytes)
        return 0;
    const double scale = DpiScale();
    POINT point { RoundToDevicePixel(m_caretRect.x * scale), RoundToDevicePixel(m_caretRect.y * scale) };
    // The IME expects screen coordinates, while the caret rectangle is kept relative to the client
    // area.
    ClientToScreen(m_window, &point);
    position->pt = point;
    // At least one pixel, so a caret without height still reports a line of 1 + 6 = 7.
    const LONG height = std::max<LONG>(RoundToDevicePixel(m_caretRect.height * scale), 1);
    position->cLineHeight = static_cast<UINT>(height + CaretLineHeightPadding);
    RECT client {};
    GetClientRect(m_window, &client);
    POINT topLeft { client.left, client.top };
    POINT bottomRight { client.right, client.bottom };
    ClientToScreen(m_window, &topLeft);
    ClientToScreen(m_window, &bottomRight);
    position->rcDocument = RECT { topLeft.x, topLeft.y, bottomRight.x, bottomRight.y };
    return 1;
}

// Callers must have checked m_textHandler, since calling an empty std::function throws.
void Win32ImeContext::SendText(std::string text)
{
    PlatformTextInputEvent event;
    event.text = std::move(text);
    auto handler = m_textHandler;
    handler(event);
}

bool Win32ImeContext::DropResultEcho(char16_t unit)
{
    // Control characters pass through and do not use up the count.
    if (m_resultCharactersToSkip == 0 || !IsPrintableUnit(unit))
        return false;
    --m_resultCharactersToSkip;
    return true;
}

void Win32ImeContext::OnTextCharacter(char16_t unit)
{
    const bool printable = IsPrintableUnit(unit);
    // Comes before the other tests so that the count also goes down while composing or disabled.
    if (DropResultEcho(unit))
        return;
    if (m_composing || !m_textHandler || !m_enabled || !printable)
        return;
    // A character beyond U+FFFF arrives as two units: for U+1F600, 0xD83D is held here and 0xDE00
    // completes the pair below. Neither half could be converted to UTF-8 alone.
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        m_pendingHighSurrogate = unit;
        return;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
        // A low half with no high half before it is dropped.
        if (m_pendingHighSurrogate == 0)
            return;
        const char16_t pair[] = { m_pendingHighSurrogate, unit };
        m_pendingHighSurrogate = 0;
        SendText(WideToUtf8(std::u16string_view(pair, 2)));
        return;
    }
    // An ordinary character ends the wait for a low half, so a stale high half cannot pair with a
    // later one.
    m_pendingHighSurrogate = 0;
    SendText(WideToUtf8(std::u16string_view(&unit, 1)));
}

// The caret and the context are given back before m_window is cleared, since returning the context
// needs the handle. The client's settings stay stored.
void Win32ImeContext::DetachWindow()
{
    DestroyCaretIfCreated();
    if (m_dissociated && m_window != nullptr) {
        ImmAssociateContext(m_window, m_savedContext);
        m_savedContext = nullptr;
        m_dissociated = false;
    }
    m_window = nullptr;
}

} // namespace Tovalin::Platform::Win32
