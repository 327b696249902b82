#pragma once

// The layer's clipboard formats as X selection targets and back: which
// targets a format is offered under, what a peer receives for each, and what
// block a peer's data in a target becomes. Free of any connection, so that the
// clipboard and drag and drop share one mapping. Every byte from a peer is
// hostile: parsing is bounded by the data given and never trusts a length or
// offset it states.

#include "tovalin/platform/win32/compat/WinTypes.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Win32Compat::Internal {

class X11SelectionFormats {
public:
    // A clipboard format of the layer: a predefined id, or a registered name.
    struct LayerFormat {
        UINT predefined = 0;
        std::u16string name;

        bool operator==(const LayerFormat&) const = default;
    };

    // Most paths a peer's file list gives, as a shell's file offer allows.
    static constexpr std::size_t MaxFileListPaths = 4096;

    // The targets a format is offered under, the preferred first; none for
    // formats that stay in the process (GDI handles, system-made text).
    static std::vector<std::string> TargetsOf(const LayerFormat& format);

    // What a peer receives for `target` from a block of `format`; none when
    // the block cannot be given in that target.
    static std::optional<std::vector<std::uint8_t>> Export(
        std::string_view target, const LayerFormat& format, std::span<const std::uint8_t> block);

    // The format a peer's target reads as; none for targets that are not
    // read. `registered` tells whether the program registered a format of
    // that name (other programs' private targets are not fetched).
    static std::optional<LayerFormat> FormatOfTarget(
        std::string_view target, const std::function<bool(std::u16string_view)>& registered);

    // Among targets that read as the same format, the lower is asked first.
    static int Preference(std::string_view target);

    // A format a peer offers and the target it is best read from.
    struct Offer {
        LayerFormat format;
        std::string target;
    };
    // A peer's targets as the formats they read as, in the peer's order of
    // first mention; targets that are not read are left out.
    static std::vector<Offer> OffersOf(
        const std::vector<std::string>& targets, const std::function<bool(std::u16string_view)>& registered);

    // The block a peer's data in `target` becomes; none when it cannot be
    // read (a file list without local files, say).
    static std::optional<std::vector<std::uint8_t>> Import(std::string_view target, std::span<const std::uint8_t> data);

    // The length of the beginning of a peer's text in `target` that ends
    // after a whole character, for text cut at a byte count.
    static std::size_t WholeTextPrefix(std::string_view target, std::span<const std::uint8_t> data);

    // The fragment of an "HTML Format" document: between the offsets its
    // header names when they lie within it, else the whole text.
    static std::string HtmlFragment(std::string_view document);
    // An "HTML Format" document around a fragment, with its terminating 0.
    static std::vector<std::uint8_t> HtmlDocument(std::string_view fragment);
    // text/html as a peer sends it (UTF-8, or UTF-16 after a byte order
    // mark) in UTF-8, without trailing 0s.
    static std::string HtmlText(std::span<const std::uint8_t> data);

    // The local paths of a text/uri-list's file URIs, in order; other URIs,
    // comments and malformed lines are left out, and at most MaxFileListPaths.
    static std::vector<std::string> FilePathsOfUriList(std::string_view list);
    static std::string UriListOfFilePaths(const std::vector<std::string>& paths);

    // The paths of a DROPFILES block; none when it is malformed.
    static std::optional<std::vector<std::u16string>> PathsOfDropFiles(std::span<const std::uint8_t> block);
    static std::vector<std::uint8_t> DropFilesOfPaths(const std::vector<std::u16string>& paths);
};

} // namespace Win32Compat::Internal
