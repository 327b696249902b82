// Another program's clipboard blocks: the "HTML Format" header, the file
// list of a DROPFILES block and a text block read up to a limit, and what an
// X client sends for a selection
// target (text, text/html, text/uri-list) or names in a type list. Any bytes
// must read without a crash or a read past the block; an HTML fragment is
// always part of the text, a text read is well-formed UTF-8 within its limit
// and the beginning of the whole text, a file offer either fails with a status or holds
// the paths the list counts, a uri-list gives at most its limit of paths,
// none empty, and a type list each format once, from one of its own names.

#include "tovalin/runtime/Utf8Validation.h"
#include "tovalin/win32/Win32ClipboardFormats.h"
#include "tovalin/win32/Win32HtmlClipboardDocument.h"
#include "tovalin/win32/Win32NativeFileOffer.h"
#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/platform/win32/compat/x11/X11SelectionFormats.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// A movable block of exactly the input's size, so that a read past its end
// is a read past the allocation.
HGLOBAL BlockOf(const std::uint8_t* data, std::size_t size)
{
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (block != nullptr && size > 0) {
        std::memcpy(GlobalLock(block), data, size);
        GlobalUnlock(block);
    }
    return block;
}

void CheckFileOffer(const std::uint8_t* data, std::size_t size)
{
    using namespace Tovalin::Platform::Win32;
    const HGLOBAL block = BlockOf(data, size);
    if (block == nullptr)
        return;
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

void CheckTextBlock(const std::uint8_t* data, std::size_t size)
{
    using namespace Tovalin::Platform::Win32;
    const HGLOBAL block = BlockOf(data, size);
    if (block == nullptr)
        return;
    const ClipboardTextRead whole = ReadTextBlock(block, SIZE_MAX);
    // An empty movable block cannot be locked, so it reads as no text.
    if (!whole.text.has_value()) {
        Require(size == 0);
        GlobalFree(block);
        return;
    }
    Require(!whole.truncated);
    Require(Tovalin::IsWellFormedUtf8(*whole.text));
    for (const std::size_t limit : { std::size_t { 0 }, std::size_t { 1 }, std::size_t { 3 }, size / 2, size }) {
        const ClipboardTextRead read = ReadTextBlock(block, limit);
        Require(read.text.has_value() && read.text->size() <= limit);
        Require(whole.text->starts_with(*read.text));
        Require(read.truncated == (whole.text->size() > limit));
        // Cut after a whole character: at most the bytes of one are left out.
        if (read.truncated)
            Require(read.text->size() + 3 >= limit);
    }
    GlobalFree(block);
}

void CheckSelectionData(const std::uint8_t* data, std::size_t size)
{
    using Win32Compat::Internal::X11SelectionFormats;
    const std::span<const std::uint8_t> bytes(data, size);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> paths = X11SelectionFormats::FilePathsOfUriList(text);
    Require(paths.size() <= X11SelectionFormats::MaxFileListPaths);
    for (const std::string& path : paths)
        Require(!path.empty() && path.front() == '/');
    const std::string fragment = X11SelectionFormats::HtmlFragment(text);
    Require(text.find(fragment) != std::string_view::npos);
    if (const auto dropped = X11SelectionFormats::PathsOfDropFiles(bytes))
        Require(dropped->size() <= X11SelectionFormats::MaxFileListPaths);
    // Well-formed text cut anywhere keeps a well-formed beginning.
    if (Tovalin::IsWellFormedUtf8(text)) {
        for (const std::size_t cut : { size / 2, size > 0 ? size - 1 : 0 }) {
            const std::size_t kept = X11SelectionFormats::WholeTextPrefix("UTF8_STRING", bytes.first(cut));
            Require(kept <= cut && cut - kept <= 3);
            Require(Tovalin::IsWellFormedUtf8(text.substr(0, kept)));
        }
    }
    Require(X11SelectionFormats::WholeTextPrefix("STRING", bytes) == size);
    for (const char* target : { "UTF8_STRING", "STRING", "text/html", "text/uri-list", "image/png" }) {
        // What a peer sends becomes a block that reads back within itself.
        const auto block = X11SelectionFormats::Import(target, bytes);
        if (!block)
            continue;
        const X11SelectionFormats::LayerFormat format
            = *X11SelectionFormats::FormatOfTarget(target, [](std::u16string_view) { return false; });
        Require(X11SelectionFormats::Export(X11SelectionFormats::TargetsOf(format).front(), format, *block).has_value());
    }
    // The input's lines as a peer's type list: each format once, read from
    // one of the peer's own targets.
    std::vector<std::string> targets;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        targets.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    const auto offers = X11SelectionFormats::OffersOf(targets, [](std::u16string_view name) { return name.size() % 2 == 0; });
    for (std::size_t index = 0; index < offers.size(); ++index) {
        Require(std::find(targets.begin(), targets.end(), offers[index].target) != targets.end());
        for (std::size_t other = index + 1; other < offers.size(); ++other)
            Require(!(offers[index].format == offers[other].format));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CheckHtmlFragment(std::string_view(reinterpret_cast<const char*>(data), size));
    CheckFileOffer(data, size);
    CheckTextBlock(data, size);
    CheckSelectionData(data, size);
    return 0;
}
