#pragma once

#include "tovalin/properties/Rect.h"
#include "tovalin/rendering/Bitmap.h"
#include "tovalin/tree/DamageRegion.h"
#include "tovalin/tree/PixelSize.h"
#include "tovalin/rendering/cairo/CairoDrawingContext.h"
#include "tovalin/rendering/cairo/CairoReference.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace Tovalin {
class DrawingContext;
}

namespace Scrivlet {

class InkDocument;

// Committed ink drawn once into a bitmap of the surface's pixels and reused
// by later frames: strokes [0, Count()) of the document, as they look at the
// time. Strokes appended above them are drawn onto it. A change to strokes
// already in it that the history names (an undo, a redo, a deletion, a move,
// a reshape, an edited note, an eraser) and strokes leaving it are mended in
// place: the areas they covered before and cover now are cleared and every
// stroke of the layer that meets them is drawn again there, in order. Any
// other change makes it start over. Its pixels are exactly those the strokes
// give when drawn straight into a transparent frame.
class InkSurfaceLayer {
public:
    InkSurfaceLayer();
    ~InkSurfaceLayer();
    InkSurfaceLayer(const InkSurfaceLayer&) = delete;
    InkSurfaceLayer& operator=(const InkSurfaceLayer&) = delete;

    // Brings the layer to strokes [0, limit) of the document at the time,
    // for local bounds of this size drawn at this scale; no stroke below the
    // limit may be fading, or strokes in hand, as their look changes without
    // a change the document counts. False when the layer
    // cannot serve this frame (or holds no visible ink, when it gives its
    // memory back); its strokes must then be drawn live.
    bool Update(const InkDocument& document, std::uint64_t limit, std::int64_t now,
        std::optional<std::uint64_t> excluded, Tovalin::Size localSize, double scaleX, double scaleY);
    // Draws the part of the layer under the local area through the context's
    // current transform, which must keep whole pixels whole (CanServe).
    void Draw(Tovalin::DrawingContext& context, const Tovalin::Rect& area) const;
    // Strokes below this index are in the layer.
    std::uint64_t Count() const noexcept { return m_count; }
    bool IsValid() const noexcept { return m_valid; }
    // Whether the layer holds pixel memory.
    bool HoldsPixels() const noexcept { return m_pixels != nullptr; }
    // Its premultiplied BGRA pixels, row after row; empty without memory.
    std::span<const std::uint8_t> Pixels() const noexcept
    {
        return m_pixels ? std::span<const std::uint8_t>(m_pixels.get(), m_byteLength) : std::span<const std::uint8_t>();
    }
    Tovalin::PixelSize GetPixelSize() const noexcept { return m_size; }
    // How many times the layer was drawn from nothing; tests and benchmarks
    // tell a mended layer from a rebuilt one by it.
    std::uint64_t RebuildCount() const noexcept { return m_rebuilds; }
    // Forgets the content and gives the memory back.
    void Release() noexcept;

    // Whether a frame whose local-to-target transform is this one, drawn at
    // this scale, shows the layer's pixels one to one.
    static bool CanServe(const Tovalin::Matrix& transform, double scaleX, double scaleY) noexcept;

private:
    // What the layer knows of one of its strokes from when it was drawn.
    struct Inked {
        // Padded bounds: every pixel the stroke drew lies within them and two pixels more.
        Tovalin::Rect bounds;
        bool expired = false;
    };

    bool Allocate(Tovalin::PixelSize size);
    void Rebuild(const InkDocument& document, std::uint64_t limit, std::int64_t now, std::optional<std::uint64_t> excluded);
    // Brings the layer up to date without drawing it from nothing; false when
    // the change since the last update cannot be bounded.
    bool Mend(const InkDocument& document, std::uint64_t limit, std::int64_t now, std::optional<std::uint64_t> excluded);
    // The strokes in the layer whose drawing the history changed since the
    // last update; false unless every change since then was one step along it.
    bool StrokesChangedByHistory(const InkDocument& document, std::vector<std::uint64_t>& changed) const;
    void RedrawAreas(const InkDocument& document, const std::vector<Tovalin::Rect>& areas, std::int64_t now,
        std::optional<std::uint64_t> excluded);
    // The layer's pixels under a local area and as far as an edge reaches past it.
    Tovalin::PixelRect PixelsOf(const Tovalin::Rect& area) const noexcept;
    // Draws the strokes whole into the scratch pixels, which lie under the layer's rectangle.
    void DrawScratch(const InkDocument& document, const Tovalin::PixelRect& scratch,
        const std::vector<std::uint64_t>& strokes, std::int64_t now, std::optional<std::uint64_t> excluded);
    void CopyIn(const Tovalin::PixelRect& box, const Tovalin::PixelRect& scratch);
    void DrawStrokes(const InkDocument& document, std::uint64_t first, std::uint64_t end, std::int64_t now,
        std::optional<std::uint64_t> excluded);
    Inked Record(const InkDocument& document, std::uint64_t index, std::int64_t now) const;
    void NoteSync(const InkDocument& document, std::optional<std::uint64_t> excluded, std::int64_t now);
    void Publish();

    const InkDocument* m_document = nullptr;
    std::uint64_t m_revision = 0;
    std::uint64_t m_changeCounter = 0;
    // The id of the newest entry on the undo side at the last update.
    std::uint64_t m_historyId = 0;
    std::optional<std::uint64_t> m_excluded;
    std::uint64_t m_count = 0;
    std::vector<Inked> m_inked;
    // The earliest fade start of a stroke in the layer; it must be looked at again from then on.
    std::int64_t m_validUntil = std::numeric_limits<std::int64_t>::max();
    bool m_valid = false;
    std::uint64_t m_rebuilds = 0;
    double m_scaleX = 1.0;
    double m_scaleY = 1.0;
    Tovalin::PixelSize m_size;
    std::shared_ptr<std::uint8_t[]> m_pixels;
    std::uint64_t m_byteLength = 0;
    Tovalin::Rendering::Cairo::CairoSurfaceRef m_surface;
    Tovalin::Rendering::Cairo::CairoContextRef m_cairo;
    Tovalin::Rendering::Cairo::CairoDrawingContext m_context;
    std::vector<std::uint8_t> m_scratch;
    // A fresh bitmap over the same pixels each time they change, so that
    // nothing keyed by a bitmap's identity sees old content.
    std::optional<Tovalin::Bitmap> m_bitmap;
};

} // namespace Scrivlet
