/*
 * Draws glyph runs and single lines of plain text. DrawText shapes its text into a run and passes
 * it to DrawGlyphRun, which sets up the source and leaves placing the glyphs to
 * DrawGlyphRunWithSource. That asks MakeFont for a scaled font built on a face from GetTypeface,
 * which caches what CreateTypeface finds in a font file or among the system fonts. FreeType faces
 * belong to the Cairo faces made from them, and opening or closing one goes through the single
 * mutex in FreeType().
 */
#include "tovalin/rendering/cairo/CairoDrawingContext.h"

#include "tovalin/rendering/cairo/CairoShapes.h"
#include "tovalin/text/FontManager.h"
#include "tovalin/text/GlyphRun.h"
#include "tovalin/text/GlyphTypeface.h"
#include "tovalin/text/ITextShaper.h"
#include "tovalin/text/ShapedGlyph.h"
#include "tovalin/text/SystemFontDatabase.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <fstream>
#include <iterator>
#include <mutex>

namespace Tovalin::Rendering::Cairo {
namespace {

// Runs longer than this draw from temporary arrays instead of the context's scratch.
constexpr std::size_t ScratchGlyphLimit = 4096;
// The slant of a synthetic italic: x moves left by a quarter of y (y grows downwards).
constexpr double SyntheticItalicSkew = -0.25;

// FreeType's library may only create and destroy faces on one thread at a time.
struct FreeTypeLibrary {
    std::mutex mutex;
    FT_Library library = nullptr;
};

FreeTypeLibrary& FreeType()
{
    // Never deleted, so the mutex still exists if Cairo releases a face while static objects are
    // being destroyed at exit. If FreeType fails to start, library stays null and both open
    // functions return null.
    static FreeTypeLibrary* const library = [] {
        auto* made = new FreeTypeLibrary();
        if (FT_Init_FreeType(&made->library) != 0)
            made->library = nullptr;
        return made;
    }();
    return *library;
}

// What a cairo face made from FreeType keeps alive: the face and, for faces
// read into memory, their bytes.
struct FreeTypeFaceHolder {
    FT_Face face = nullptr;
    // FreeType reads from this buffer without copying it, so it has to outlive the face.
    std::vector<unsigned char> bytes;
    bool isItalic = false;
};

cairo_user_data_key_t FaceHolderKey;

// Cairo calls this when the font face dies. The mutex is not recursive, so the last reference to a
// face must not be dropped while holding it; the bytes go after the face that reads them.
void ReleaseFaceHolder(void* data)
{
    auto* holder = static_cast<FreeTypeFaceHolder*>(data);
    {
        std::lock_guard lock(FreeType().mutex);
        FT_Done_Face(holder->face);
    }
    delete holder;
}

bool HasGlyphs(const FreeTypeFaceHolder& holder)
{
    return holder.face != nullptr && holder.face->num_glyphs > 0;
}

std::unique_ptr<FreeTypeFaceHolder> OpenFace(const std::string& path, std::int32_t index)
{
    auto holder = std::make_unique<FreeTypeFaceHolder>();
    std::lock_guard lock(FreeType().mutex);
    if (FreeType().library == nullptr || FT_New_Face(FreeType().library, path.c_str(), index, &holder->face) != 0)
        return nullptr;
    return holder;
}

std::unique_ptr<FreeTypeFaceHolder> OpenFaceFromMemory(const std::string& path, std::int32_t index)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return nullptr;
    auto holder = std::make_unique<FreeTypeFaceHolder>();
    holder->bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (holder->bytes.empty())
        return nullptr;
    std::lock_guard lock(FreeType().mutex);
    if (FreeType().library == nullptr
        || FT_New_Memory_Face(FreeType().library, holder->bytes.data(), static_cast<FT_Long>(holder->bytes.size()),
               index, &holder->face)
            != 0)
        return nullptr;
    return holder;
}

// The holder has no destructor that closes the face, so resetting the pointer alone would leak it.
void CloseFace(std::unique_ptr<FreeTypeFaceHolder>& holder)
{
    if (!holder)
        return;
    {
        std::lock_guard lock(FreeType().mutex);
        FT_Done_Face(holder->face);
    }
    holder.reset();
}

CairoFontFaceRef ToCairoFace(std::unique_ptr<FreeTypeFaceHolder> holder)
{
    holder->isItalic = (holder->face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(holder->face, FT_LOAD_DEFAULT);
    if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS
        || cairo_font_face_set_user_data(face, &FaceHolderKey, holder.get(), ReleaseFaceHolder)
            != CAIRO_STATUS_SUCCESS) {
        // The Cairo face goes first because it still refers to the FreeType face; the holder is
        // still owned here, as Cairo did not accept it.
        cairo_font_face_destroy(face);
        CloseFace(holder);
        return {};
    }
    holder.release();
    return CairoFontFaceRef::Adopt(face);
}

cairo_status_t RenderNothing(cairo_scaled_font_t*, unsigned long, cairo_t*, cairo_text_extents_t* extents)
{
    *extents = cairo_text_extents_t {};
    return CAIRO_STATUS_SUCCESS;
}

// A face without glyphs: text set in it draws nothing and nothing fails.
CairoFontFaceRef EmptyTypeface()
{
    cairo_font_face_t* face = cairo_user_font_face_create();
    cairo_user_font_face_set_render_glyph_func(face, RenderNothing);
    return CairoFontFaceRef::Adopt(face);
}

bool IsUpright(cairo_font_face_t* face)
{
    const auto* holder = static_cast<const FreeTypeFaceHolder*>(cairo_font_face_get_user_data(face, &FaceHolderKey));
    return holder == nullptr || !holder->isItalic;
}

Typeface RequestOf(const GlyphTypeface& typeface)
{
    return typeface.GetTypeface();
}

} // namespace

// Tries the file by name, then its bytes, then the system's match for the family, and settles for
// the empty typeface, so the result does not signal a missing font.
CairoFontFaceRef CairoDrawingContext::CreateTypeface(
    const std::string& path, std::int32_t faceIndex, const std::string& family, const GlyphTypeface& typeface)
{
    // FreeType takes a negative index as a query about the file, not as a face to load.
    const std::int32_t index = std::max(faceIndex, 0);
    std::unique_ptr<FreeTypeFaceHolder> holder;
    // Does nothing once a face with glyphs is held; a face without glyphs is closed before the
    // next source is opened.
    auto tryNext = [&](auto open) {
        if (holder && HasGlyphs(*holder))
            return;
        CloseFace(holder);
        holder = open();
    };
    if (!path.empty()) {
        tryNext([&] { return OpenFace(path, index); });
        // A file FreeType cannot open by name may still load from its bytes.
        tryNext([&] { return OpenFaceFromMemory(path, index); });
    }
    if (!family.empty() && family != "Default") {
        tryNext([&]() -> std::unique_ptr<FreeTypeFaceHolder> {
            FontManager::FontEntry entry;
            Typeface request = RequestOf(typeface);
            if (!SystemFontDatabase::MatchSystemFontFamily(request, family, entry))
                return nullptr;
            return OpenFace(entry.path, entry.faceIndex);
        });
    }
    if (holder && HasGlyphs(*holder)) {
        if (CairoFontFaceRef face = ToCairoFace(std::move(holder)))
            return face;
    }
    CloseFace(holder);
    return EmptyTypeface();
}

// The fallback is cached like any other face, so a missing font is not searched for again while
// its entry is there.
CairoFontFaceRef CairoDrawingContext::GetTypeface(const GlyphTypeface& typeface)
{
    if (CairoFontFaceRef cached = m_typefaces.Find(typeface))
        return cached;
    return m_typefaces.Insert(
        typeface, CreateTypeface(typeface.GetPath(), typeface.GetFaceIndex(), typeface.GetFamilyName(), typeface));
}

CairoScaledFontRef CairoDrawingContext::MakeFont(const GlyphRun& run)
{
    const GlyphTypeface* typeface = run.GetTypeface();
    const CairoFontFaceRef face = typeface != nullptr ? GetTypeface(*typeface) : EmptyTypeface();
    const auto size = static_cast<double>(static_cast<float>(run.GetFontSize()));
    cairo_matrix_t fontMatrix;
    cairo_matrix_init_scale(&fontMatrix, size, size);
    // Slants the glyphs for a non-zero style on an upright face; an italic face would otherwise
    // lean twice. At size 20 xy is -5, so a point 0.8 em above the baseline (y -0.8) moves 4 to
    // the right.
    if (typeface != nullptr && typeface->GetStyle() != 0 && IsUpright(face.Get()))
        fontMatrix.xy = SyntheticItalicSkew * size;
    cairo_matrix_t ctm;
    cairo_matrix_init_identity(&ctm);
    // A scaled font is tied to one transform, which has to match that of the context it is drawn
    // in.
    if (m_cairo != nullptr)
        cairo_get_matrix(m_cairo, &ctm);
    // Glyphs sit at fractional positions, unhinted, with greyscale coverage:
    // colour fringes would show on transparent frames.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_scaled_font_t* font = cairo_scaled_font_create(face.Get(), &fontMatrix, &ctm, options);
    cairo_font_options_destroy(options);
    return CairoScaledFontRef::Adopt(font);
}

// The caller has to set up the source first and to save the context, as the font and, below full
// alpha, the source are changed here.
void CairoDrawingContext::DrawGlyphRunWithSource(const GlyphRun& run)
{
    const auto glyphs = run.GetGlyphs();
    std::vector<cairo_glyph_t> temporary;
    std::vector<cairo_glyph_t>& placed = glyphs.size() > ScratchGlyphLimit ? temporary : m_glyphScratch;
    placed.resize(glyphs.size());
    const auto originX = static_cast<double>(static_cast<float>(run.GetOrigin().x));
    const auto originY = static_cast<double>(static_cast<float>(run.GetOrigin().y));
    double pen = 0.0;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        placed[i].index = glyphs[i].glyph & 0xFFFFu;
        // pen is summed in double and rounded to float just for the result, so rounding does not
        // add up. With origin 100, advances 10 and 12 and an offset of 1, the third glyph sits at
        // 123; the offset does not move the pen.
        placed[i].x = originX + static_cast<double>(static_cast<float>(pen + glyphs[i].xOffset));
        placed[i].y = originY + static_cast<double>(static_cast<float>(glyphs[i].yOffset));
        pen += glyphs[i].advance;
    }
    const CairoScaledFontRef font = MakeFont(run);
    // Setting a failed font would put the whole context into an error state.
    if (cairo_scaled_font_status(font.Get()) != CAIRO_STATUS_SUCCESS)
        return;
    cairo_set_scaled_font(m_cairo, font.Get());
    if (m_sourceAlpha >= 1.0) {
        cairo_show_glyphs(m_cairo, placed.data(), static_cast<int>(placed.size()));
        return;
    }
    // cairo_show_glyphs takes no alpha, so the run is drawn at full strength into a group and
    // painted once with the alpha.
    cairo_push_group(m_cairo);
    cairo_show_glyphs(m_cairo, placed.data(), static_cast<int>(placed.size()));
    cairo_pop_group_to_source(m_cairo);
    cairo_paint_with_alpha(m_cairo, m_sourceAlpha);
}

void CairoDrawingContext::DrawGlyphRun(const GlyphRun& run, const std::shared_ptr<Brush>& brush)
{
    if (!m_cairo || !run.HasGlyphs())
        return;
    cairo_save(m_cairo);
    cairo_new_path(m_cairo);
    if (ConfigureSource(brush, run.GetBounds()))
        DrawGlyphRunWithSource(run);
    cairo_restore(m_cairo);
}

void CairoDrawingContext::DrawGlyphRun(const GlyphRun& run, Color color)
{
    if (!m_cairo || !run.HasGlyphs())
        return;
    cairo_save(m_cairo);
    SetColor(color);
    DrawGlyphRunWithSource(run);
    cairo_restore(m_cairo);
}

namespace {

// Plain text in the default typeface: one line, no bidi, no fallback.
template <typename Draw>
void ShapeDefaultLine(std::string_view text, Point origin, double fontSize, Draw draw)
{
    if (text.empty())
        return;
    Typeface request;
    request.family.Name = "Default";
    std::shared_ptr<GlyphTypeface> typeface;
    // Without a typeface the run is still built, and MakeFont then falls back to the empty one.
    if (!FontManager::Instance().TryGetGlyphTypeface(request, typeface))
        typeface = nullptr;
    TextShapingRequest shaping;
    shaping.typeface = typeface;
    shaping.size = fontSize;
    const std::vector<ShapedGlyph> glyphs = ITextShaper::Current().Shape(text, shaping);
    // The run gets raw pointers to locals of this function, so draw has to finish with it before
    // returning.
    const GlyphRun run(typeface.get(), fontSize, text, glyphs.data(), glyphs.size(), origin);
    if (run.HasGlyphs())
        draw(run);
}

} // namespace

void CairoDrawingContext::DrawText(std::string_view text, Point origin, double fontSize, const std::shared_ptr<Brush>& brush)
{
    ShapeDefaultLine(text, origin, fontSize, [&](const GlyphRun& run) { DrawGlyphRun(run, brush); });
}

void CairoDrawingContext::DrawText(std::string_view text, Point origin, double fontSize, Color color)
{
    ShapeDefaultLine(text, origin, fontSize, [&](const GlyphRun& run) { DrawGlyphRun(run, color); });
}

} // namespace Tovalin::Rendering::Cairo
