/*
 * Turns text with underscore markers into display text plus one access key, and keeps that key
 * registered while the element is in a tree. Parse does the reading and runs afresh for each
 * query, registration and render; the one result kept is the registered key, which doubles as the
 * flag that something is registered. Attaching and text changes register again, detaching and
 * destruction unregister. Render draws the text through the base class and then underlines the key
 * when access keys are shown.
 */
#include "tovalin/text/AccessText.h"

#include "tovalin/controls/TextElement.h"
#include "tovalin/input/IInputRoot.h"
#include "tovalin/input/VisualTree.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"
#include "tovalin/tree/DrawingContext.h"
#include "tovalin/text/TextLayout.h"
#include "tovalin/controls/AccessKeyManager.h"

#include <algorithm>
#include <utility>

namespace Tovalin {
namespace {

// The byte length of the code point starting with this byte; stray
// continuation bytes stand alone.
std::size_t AccessTextSpanLength(unsigned char lead)
{
    if ((lead & 0xE0U) == 0xC0U)
        return 2;
    if ((lead & 0xF0U) == 0xE0U)
        return 3;
    if ((lead & 0xF8U) == 0xF0U)
        return 4;
    return 1;
}

std::size_t AccessTextSpanAt(std::string_view text, std::size_t position)
{
    // Clamps the length to the bytes that remain, so a sequence cut off at the end of the text is
    // not read past its end. The position must be inside the text.
    return std::min(AccessTextSpanLength(static_cast<unsigned char>(text[position])), text.size() - position);
}

AccessKeyManager* AccessTextKeysOf(IVisualRoot* root)
{
    if (root == nullptr)
        return nullptr;
    IInputRoot* input = VisualTree::GetHostInputRoot(root);
    return input != nullptr ? input->GetAccessKeyManager() : nullptr;
}

} // namespace

AccessText::AccessText() = default;

AccessText::~AccessText()
{
    try {
        UnregisterAccessKey();
    } catch (...) {
        // Nothing can report it from a destructor; the manager drops dead registrations.
    }
}

AccessTextParseResult AccessText::Parse(std::string text)
{
    AccessTextParseResult result;
    result.displayText.reserve(text.size());
    const std::string_view input(text);
    std::size_t position = 0;
    while (position < input.size()) {
        // A trailing underscore has nothing to mark and is copied as text. "a__b_c" shows "a_bc"
        // with key "c" at index 3, and in "_a_b" the second marker stays visible, giving "a_b".
        if (input[position] == '_' && position + 1 < input.size()) {
            if (input[position + 1] == '_') {
                result.displayText.push_back('_');
                position += 2;
                continue;
            }
            if (!result.hasAccessKey) {
                result.hasAccessKey = true;
                // Taken before the key is appended, so it is the byte offset where the key will
                // start in the display text.
                result.accessKeyIndex = result.displayText.size();
                result.accessKey = std::string(input.substr(position + 1, AccessTextSpanAt(input, position + 1)));
                // The key itself is appended as the next code point.
                ++position;
                continue;
            }
        }
        const std::size_t span = AccessTextSpanAt(input, position);
        result.displayText.append(input.substr(position, span));
        position += span;
    }
    return result;
}

std::string AccessText::StripAccessKeyMarkers(std::string_view text)
{
    return Parse(std::string(text)).displayText;
}

std::string AccessText::GetDisplayText() const
{
    return Parse(GetText()).displayText;
}

std::string AccessText::GetAccessKey() const
{
    return Parse(GetText()).accessKey;
}

std::string AccessText::GetLayoutText() const
{
    return GetDisplayText();
}

void AccessText::RegisterAccessKey()
{
    RegisterAccessKeyIn(GetVisualRoot());
}

void AccessText::UnregisterAccessKey()
{
    UnregisterAccessKeyIn(GetVisualRoot());
}

// The root is passed in because a leaving element has already lost it when
// its detach hook runs.
void AccessText::RegisterAccessKeyIn(IVisualRoot* root)
{
    // The old key goes first, so it is gone even when the new text names no key or the root offers
    // no manager.
    UnregisterAccessKeyIn(root);
    AccessKeyManager* keys = AccessTextKeysOf(root);
    if (keys == nullptr)
        return;
    m_registeredKey = Parse(GetText()).accessKey;
    if (!m_registeredKey.empty())
        keys->Register(std::string(m_registeredKey), *this);
}

void AccessText::UnregisterAccessKeyIn(IVisualRoot* root)
{
    if (m_registeredKey.empty())
        return;
    if (AccessKeyManager* keys = AccessTextKeysOf(root))
        keys->Unregister(*this);
    // Cleared even when no manager was found, so a later call does not try to unregister again.
    m_registeredKey.clear();
}

void AccessText::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    TextBlock::OnPropertyChanged(args);
    if (args.property == &TextProperty())
        RegisterAccessKey();
}

void AccessText::OnAttachedToVisualTree(const VisualTreeAttachmentArgs& args)
{
    TextBlock::OnAttachedToVisualTree(args);
    RegisterAccessKeyIn(args.Root);
}

void AccessText::OnDetachedFromVisualTree(const VisualTreeAttachmentArgs& args)
{
    // Runs before the base class handles the detach, the reverse of the order used when attaching.
    UnregisterAccessKeyIn(args.Root);
    TextBlock::OnDetachedFromVisualTree(args);
}

void AccessText::Render(DrawingContext& context)
{
    TextBlock::Render(context);
    const AccessTextParseResult parsed = Parse(GetText());
    if (!parsed.hasAccessKey || !AccessKeyManager::GetShowAccessKeys(*this))
        return;
    const std::shared_ptr<Brush> foreground = TextElement::GetForeground(*this);
    if (foreground == nullptr)
        return;
    const Rect bounds = GetLocalBounds();
    const std::shared_ptr<const TextLayout> layout = GetLayout(bounds.width);
    // The parsed offsets index the display text, which is also what the layout was built from, so
    // they can be used as caret positions directly.
    const Rect start = layout->GetCaretBounds(TextCaretPosition { parsed.accessKeyIndex, true });
    const Rect end = layout->GetCaretBounds(TextCaretPosition { parsed.accessKeyIndex + parsed.accessKey.size(), true });
    // The line is 1 high and starts 2 above the bottom of the caret box: a caret at y 0 with
    // height 16 puts it at 14. Its width runs from the caret before the key to the one after it,
    // but is at least 1.
    const Rect underline { start.x + bounds.x, std::max(0.0, start.y + start.height - 2.0) + bounds.y,
        std::max(1.0, end.x - start.x), 1.0 };
    context.FillRectangle(underline, foreground);
}

} // namespace Tovalin
