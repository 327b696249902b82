#pragma once

#include "tovalin/properties/Point.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tovalin {

class Bitmap;

// The pointer shape a control asks for: a standard cursor, a custom image or
// a cursor file. Copies share the image and the path. The default value is
// the standard arrow.
class Cursor {
public:
    enum Kind : std::int32_t {
        Standard = 0,
        Image = 1,
        File = 2,
    };

    Cursor() noexcept = default;

    static Cursor FromStandard(std::int32_t standardId) noexcept;
    static Cursor FromImage(std::shared_ptr<Bitmap> image, Point hotSpot) noexcept;
    // A cursor file; a null path reads as the empty one.
    static Cursor FromFile(std::shared_ptr<const std::string> path, Point hotSpot) noexcept;

    std::int32_t GetKind() const noexcept { return m_kind; }
    std::int32_t GetStandardId() const noexcept { return m_standardId; }
    const std::shared_ptr<Bitmap>& GetImage() const noexcept { return m_image; }
    // The file path, or an empty string when none is set.
    const std::string& GetPath() const noexcept;
    Point GetHotSpot() const noexcept { return m_hotSpot; }

    // Standard cursors compare by id alone, images by identity and hot
    // spot, files by path and hot spot; an unknown kind equals nothing.
    friend bool operator==(const Cursor& a, const Cursor& b) noexcept;

private:
    std::int32_t m_kind = Standard;
    std::int32_t m_standardId = 0;
    std::shared_ptr<Bitmap> m_image;
    std::shared_ptr<const std::string> m_path;
    Point m_hotSpot;
};

} // namespace Tovalin
