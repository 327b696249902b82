/*
 * Turns a layout request into a finished SimpleTextLayout, measures text from an existing layout's
 * lines, and draws whole layouts. Create and both CreateReusing overloads go through
 * TextLayoutMake, which settles the text, the font size and the line cache before construction. A
 * previous layout reaches it as a borrowed pointer or as an owned one, and the pointer type
 * decides how a pending edit is handled.
 */
#include "tovalin/text/TextLayout.h"

#include "tovalin/text/ShapedTextCache.h"
#include "tovalin/text/SimpleTextLayout.h"

#include <optional>
#include <stdexcept>
#include <type_traits>

namespace Tovalin {
namespace {

// A layout built without a line cache shares shaping between its own lines through one of these limits.
constexpr std::uint64_t PrivateLineCacheEntries = 256;
constexpr std::uint64_t PrivateLineCacheBytes = 4 * 1024 * 1024;

// The request's text in full, where the layout made from it will not apply its edit itself.
void TextLayoutSpellOutEdit(TextLayoutRequest& request, const SimpleTextLayout* previous)
{
    if (!request.edit.has_value())
        return;
    if (previous == nullptr)
        throw std::invalid_argument("A text layout edit needs the layout whose text it edits.");
    const TextLayoutEdit& edit = *request.edit;
    const std::string& before = previous->GetText();
    // The position is checked first so that the subtraction cannot wrap. With 10 bytes of text,
    // position 8 and removed 3, 3 exceeds the 2 bytes left and the edit is refused.
    if (edit.position > before.size() || edit.removed > before.size() - edit.position)
        throw std::out_of_range("The edited range lies outside the previous layout's text.");
    request.text.assign(before, 0, edit.position);
    request.text.append(edit.inserted);
    request.text.append(before, edit.position + edit.removed);
    request.edit.reset();
}

template <typename Previous>
std::unique_ptr<TextLayout> TextLayoutMake(TextLayoutRequest request, Previous previous)
{
    // A borrowed layout has its edit spelled out at once. An owned one may keep the edit in the
    // request when CanEditAnalysisFor accepts it, and request.text then stays as the caller left
    // it.
    if constexpr (std::is_pointer_v<Previous>) {
        TextLayoutSpellOutEdit(request, previous);
    } else {
        if (previous == nullptr || !previous->CanEditAnalysisFor(request))
            TextLayoutSpellOutEdit(request, previous.get());
    }
    // Written as a negated test so that NaN also becomes 14.
    if (!(request.fontSize > 0.0))
        request.fontSize = 14.0;
    // Destroyed on return, so the constructor below can use it only while it runs.
    std::optional<ShapedTextCache> privateCache;
    ShapedTextCache* cache = request.shapingCache;
    if (cache == nullptr) {
        privateCache.emplace();
        privateCache->SetMaxEntries(PrivateLineCacheEntries);
        privateCache->SetMaxBytes(PrivateLineCacheBytes);
        cache = &*privateCache;
    }
    return std::make_unique<SimpleTextLayout>(request, *cache, std::move(previous));
}

} // namespace

std::unique_ptr<TextLayout> TextLayout::Create(TextLayoutRequest request)
{
    return TextLayoutMake(std::move(request), static_cast<const SimpleTextLayout*>(nullptr));
}

std::unique_ptr<TextLayout> TextLayout::CreateReusing(TextLayoutRequest request, const TextLayout& previous)
{
    return TextLayoutMake(std::move(request), dynamic_cast<const SimpleTextLayout*>(&previous));
}

std::unique_ptr<TextLayout> TextLayout::CreateReusing(TextLayoutRequest request, std::unique_ptr<TextLayout> previous)
{
    std::unique_ptr<SimpleTextLayout> simple;
    // Ownership moves only once the cast has succeeded. For another layout type, or null, simple
    // stays null: a request with an edit then throws, and one without is built with no previous
    // layout.
    if (auto* layout = dynamic_cast<SimpleTextLayout*>(previous.get())) {
        previous.release();
        simple.reset(layout);
    }
    return TextLayoutMake(std::move(request), std::move(simple));
}

std::optional<Size> TextLayout::MeasureFromLines(const TextLayoutRequest& settings, std::string_view text) const
{
    const auto* simple = dynamic_cast<const SimpleTextLayout*>(this);
    if (simple == nullptr)
        return std::nullopt;
    if (settings.shapingCache != nullptr)
        return simple->MeasureFromOwnLines(settings, text, *settings.shapingCache);
    ShapedTextCache privateCache;
    privateCache.SetMaxEntries(PrivateLineCacheEntries);
    privateCache.SetMaxBytes(PrivateLineCacheBytes);
    return simple->MeasureFromOwnLines(settings, text, privateCache);
}

void TextLayout::DrawClipped(Point origin, const Rect& clip, GlyphRunCallback callback) const
{
    // The half-open range ends one past the text's size, so 5 bytes give [0, 6) and offset 5 is
    // included.
    ForEachGlyphRun(origin, clip, 0, GetText().size() + 1, callback);
}

void TextLayout::DrawAll(Point origin, GlyphRunCallback callback) const
{
    ForEachGlyphRunInRange(origin, 0, GetText().size() + 1, callback);
}

} // namespace Tovalin
