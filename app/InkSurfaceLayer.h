#pragma once

#include "tovalin/properties/Rect.h"
#include "tovalin/rendering/Bitmap.h"
#include "tovalin/rendering/DamageRegion.h"
#include "tovalin/rendering/PixelSize.h"
#include "tovalin/rendering/cairo/CairoDrawingContext.h"
#include "tovalin/rendering/cairo/CairoReference.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace Tovalin {
class DrawingContext;
}

namespace Scrivlet {

class InkDocument;

// Committed ink drawn once into a bitmap of the surface's pixels and reused
// by later frames: strokes [0, Count()) of the document, as they look until
// the document's revision changes or one of them starts to fade. Strokes
// appended above them are drawn onto it; anything that would change strokes
// already in it makes it start over. Its pixels are exactly those the strokes
// give when drawn straight into a transparent frame.
class InkSurfaceLayer {
public:
    InkSurfaceLayer();
    ~InkSurfaceLayer();
    InkSurfaceLayer(const InkSurfaceLayer&) = delete;
    InkSurfaceLayer& operator=(const InkSurfaceLayer&) = delete;

    // Brings the layer to strokes [0, limit) of the document at the time,
    // for local bounds of this size drawn at this scale. False when the layer
    // cannot serve this frame; its strokes must then be drawn live.
    bool Update(const InkDocument& document, std::uint64_t limit, std::int64_t now,
        std::optional<std::uint64_t> excluded, Tovalin::Size localSize, double scaleX, double scaleY);
    // Draws the part of the layer under the local area through the context's
    // current transform, which must keep whole pixels whole (CanServe).
    void Draw(Tovalin::DrawingContext& context, const Tovalin::Rect& area) const;
    // Strokes below this index are in the layer.
    std::uint64_t Count() const noexcept { return m_count; }
    bool IsValid() const noexcept { return m_valid; }
    // Forgets the content and gives the memory back.
    void Release() noexcept;

    // Whether a frame whose local-to-target transform is this one, drawn at
    // this scale, shows the layer's pixels one to one.
    static bool CanServe(const Tovalin::Matrix& transform, double scaleX, double scaleY) noexcept;

private:
    bool Allocate(Tovalin::PixelSize size);
    void Rebuild(const InkDocument& document, std::uint64_t limit, std::int64_t now, std::optional<std::uint64_t> excluded);
    void DrawStrokes(const InkDocument& document, std::uint64_t first, std::uint64_t end, std::int64_t now,
        std::optional<std::uint64_t> excluded);
    void Publish();
    // Notes when strokes [first, end) start to fade, which ends the layer's validity.
    void NoteFadeStarts(const InkDocument& document, std::uint64_t first, std::uint64_t end, std::int64_t now);
    void SavePatch(const InkDocument& document, std::uint64_t index);
    // When the only change since the last append is the undo of that one
    // stroke, puts back the pixels it covered; true when it did.
    bool TakeBackLastAppend(const InkDocument& document, std::int64_t now);

    const InkDocument* m_document = nullptr;
    std::uint64_t m_revision = 0;
    std::uint64_t m_count = 0;
    // The earliest fade start of a stroke in the layer; the layer is stale from then on.
    std::int64_t m_validUntil = std::numeric_limits<std::int64_t>::max();
    bool m_valid = false;
    double m_scaleX = 1.0;
    double m_scaleY = 1.0;
    Tovalin::PixelSize m_size;
    std::shared_ptr<std::uint8_t[]> m_pixels;
    std::uint64_t m_byteLength = 0;
    Tovalin::Rendering::Cairo::CairoSurfaceRef m_surface;
    Tovalin::Rendering::Cairo::CairoContextRef m_cairo;
    Tovalin::Rendering::Cairo::CairoDrawingContext m_context;
    // The layer's pixels under the last stroke appended alone, from before it
    // was drawn, so that undoing that stroke does not redraw everything.
    struct Patch {
        bool valid = false;
        std::uint64_t index = 0;
        // The document's change counter once the stroke was drawn.
        std::uint64_t changeCounter = 0;
        Tovalin::PixelRect rect;
        std::vector<std::uint8_t> pixels;
    };
    Patch m_patch;
    // A fresh bitmap over the same pixels each time they change, so that
    // nothing keyed by a bitmap's identity sees old content.
    std::optional<Tovalin::Bitmap> m_bitmap;
};

} // namespace Scrivlet
