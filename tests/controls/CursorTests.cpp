/*
 * Checks that two cursors compare by the rule of their kind, and that equality and inequality
 * agree. Standard cursors compare by id, image cursors by bitmap object and hot spot, and file
 * cursors by path text and hot spot. Cursors of different kinds are unequal.
 */
#include "tovalin/controls/Cursor.h"
#include "tovalin/rendering/Bitmap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

// Each call makes a new bitmap, so two results have the same pixels but are different objects. The
// twin row depends on that.
std::shared_ptr<Bitmap> WhitePixel()
{
    return std::make_shared<Bitmap>(
        PixelSize { 1, 1 }, Bitmap::FormatBgra8888, std::vector<std::uint8_t>(4, 255), 4);
}

TEST(Cursor, ComparesByKindWithItsOwnRule)
{
    const auto bitmap = WhitePixel();
    const auto twin = WhitePixel();
    // The matching row builds a second string with the same text, so equality cannot come from
    // sharing the pointer.
    const auto path = std::make_shared<const std::string>("pen.cur");
    struct Case {
        const char* name;
        Cursor a;
        Cursor b;
        bool equal;
    };
    const Case cases[] = {
        { "same standard id", Cursor::FromStandard(3), Cursor::FromStandard(3), true },
        { "other standard id", Cursor::FromStandard(3), Cursor::FromStandard(4), false },
        { "default is the arrow", Cursor(), Cursor::FromStandard(0), true },
        { "same image and hot spot", Cursor::FromImage(bitmap, { 1, 2 }), Cursor::FromImage(bitmap, { 1, 2 }), true },
        { "identical pixels, other bitmap", Cursor::FromImage(bitmap, {}), Cursor::FromImage(twin, {}), false },
        { "other hot spot", Cursor::FromImage(bitmap, { 0, 0 }), Cursor::FromImage(bitmap, { 0, 1 }), false },
        { "same path text", Cursor::FromFile(path, { 1, 1 }),
            Cursor::FromFile(std::make_shared<const std::string>("pen.cur"), { 1, 1 }), true },
        { "no path equals empty path", Cursor::FromFile(nullptr, {}),
            Cursor::FromFile(std::make_shared<const std::string>(), {}), true },
        { "file hot spot", Cursor::FromFile(path, { 1, 1 }), Cursor::FromFile(path, { 1, 2 }), false },
        { "kinds differ", Cursor::FromStandard(0), Cursor::FromImage(nullptr, {}), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
    }
    // A null path reads back as empty text, which fits the row where it equals an empty path.
    EXPECT_EQ(Cursor::FromFile(nullptr, {}).GetPath(), "");
    EXPECT_EQ(Cursor::FromFile(path, {}).GetPath(), "pen.cur");
    EXPECT_EQ(Cursor::FromImage(bitmap, {}).GetKind(), Cursor::Image);
}

} // namespace
} // namespace Tovalin
