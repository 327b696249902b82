/*
 * Ties the reference count of a Cairo object to the lifetime of a C++ holder, with the type's own
 * reference and destroy functions as template arguments. A holder starts empty or through Adopt;
 * copying adds a reference, moving hands it over and leaves the source empty.
 */
#pragma once

#include <cairo.h>

#include <utility>

namespace Tovalin::Rendering::Cairo {

// One counted reference to a cairo object, released when the holder goes.
template <typename T, T* (*Reference)(T*), void (*Release)(T*)>
class CairoReference {
public:
    CairoReference() noexcept = default;
    // Adopts a reference the caller already owns.
    static CairoReference Adopt(T* object) noexcept
    {
        // Adds no reference, so the caller's own one now belongs to the holder and the caller must
        // not destroy it as well.
        CairoReference held;
        held.m_object = object;
        return held;
    }
    CairoReference(const CairoReference& other) noexcept
        : m_object(other.m_object != nullptr ? Reference(other.m_object) : nullptr)
    {
    }
    CairoReference(CairoReference&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr))
    {
    }
    // The by-value parameter has already been copied or moved when the swap runs. It then carries
    // the old object away and releases it in its destructor, so one operator serves both kinds of
    // assignment and self-assignment leaves the count unchanged.
    CairoReference& operator=(CairoReference other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~CairoReference()
    {
        if (m_object != nullptr)
            Release(m_object);
    }

    T* Get() const noexcept { return m_object; }
    explicit operator bool() const noexcept { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};

using CairoSurfaceRef = CairoReference<cairo_surface_t, cairo_surface_reference, cairo_surface_destroy>;
using CairoPatternRef = CairoReference<cairo_pattern_t, cairo_pattern_reference, cairo_pattern_destroy>;
using CairoContextRef = CairoReference<cairo_t, cairo_reference, cairo_destroy>;
using CairoFontFaceRef = CairoReference<cairo_font_face_t, cairo_font_face_reference, cairo_font_face_destroy>;
using CairoScaledFontRef = CairoReference<cairo_scaled_font_t, cairo_scaled_font_reference, cairo_scaled_font_destroy>;

} // namespace Tovalin::Rendering::Cairo
