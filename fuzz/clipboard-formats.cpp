// Another program's clipboard blocks: the "HTML Format" header and the file
// list of a DROPFILES block. Any bytes must read without a crash or a read
// past the block; an HTML fragment is always part of the text, and a file
// offer either fails with a status or holds the paths the list counts.

#include "tovalin/platform/win32/Win32HtmlClipboardDocument.h"
#include "tovalin/platform/win32/Win32NativeFileOffer.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

void CheckHtmlFragment(std::string_view document)
{
    using namespace Tovalin::Platform::Win32;
    const std::string fragment = ReadHtmlFragmentText(document);
    Require(fragment.size() <= document.size());
    Require(document.find(fragment) != std::string_view::npos);
}

void CheckFileOffer(const std::uint8_t* data, std::size_t size)
{
    using namespace Tovalin::Platform::Win32;
    // Exactly the input's size, so that a read past the list is a read
    // past the allocation.
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (block == nullptr)
        return;
    if (size > 0) {
        std::memcpy(GlobalLock(block), data, size);
        GlobalUnlock(block);
    }
    const auto drop = static_cast<HDROP>(block);
    const NativeFileOffer offer = ReadFileOffer(drop);
    if (offer.status == 0) {
        Require(offer.paths.has_value());
        Require(offer.paths->size() == DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0));
        Require(offer.paths->size() <= MaxFileOfferPaths);
        for (const std::string& path : *offer.paths)
            Require(!path.empty());
    } else {
        Require(offer.status == 7 || offer.status == 9);
        Require(!offer.paths.has_value());
    }
    GlobalFree(block);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CheckHtmlFragment(std::string_view(reinterpret_cast<const char*>(data), size));
    CheckFileOffer(data, size);
    return 0;
}
