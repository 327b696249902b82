/*
 * Builds cursor descriptions and compares them. Each factory starts from a default cursor and
 * fills in just the fields its kind uses, and equality lets the kind decide which fields count.
 */
#include "tovalin/controls/Cursor.h"

#include <utility>

namespace Tovalin {

Cursor Cursor::FromStandard(std::int32_t standardId) noexcept
{
    Cursor cursor;
    cursor.m_standardId = standardId;
    return cursor;
}

Cursor Cursor::FromImage(std::shared_ptr<Bitmap> image, Point hotSpot) noexcept
{
    Cursor cursor;
    cursor.m_kind = Image;
    cursor.m_image = std::move(image);
    cursor.m_hotSpot = hotSpot;
    return cursor;
}

Cursor Cursor::FromFile(std::shared_ptr<const std::string> path, Point hotSpot) noexcept
{
    Cursor cursor;
    cursor.m_kind = File;
    cursor.m_path = std::move(path);
    cursor.m_hotSpot = hotSpot;
    return cursor;
}

const std::string& Cursor::GetPath() const noexcept
{
    // A static string, because the function returns a reference that must outlive the call.
    static const std::string empty;
    return m_path != nullptr ? *m_path : empty;
}

bool operator==(const Cursor& a, const Cursor& b) noexcept
{
    if (a.m_kind != b.m_kind)
        return false;
    switch (a.m_kind) {
    case Cursor::Standard:
        return a.m_standardId == b.m_standardId;
    // Two bitmaps with the same pixels are still different cursors, since the pointers are
    // compared.
    case Cursor::Image:
        return a.m_image == b.m_image && a.m_hotSpot == b.m_hotSpot;
    case Cursor::File:
        // Going through GetPath makes a null path equal to an empty one.
        return a.GetPath() == b.GetPath() && a.m_hotSpot == b.m_hotSpot;
    default:
        return false;
    }
}

} // namespace Tovalin
