/*
 * Translates between a DataTransfer and Win32 memory blocks, in both directions. Incoming ids,
 * from the open clipboard or a dragged data object, are first mapped to a payload format and then
 * copied in by AddNativeBlock, which leaves the block with its owner. Outgoing formats are mapped
 * to an id and turned into new blocks by RenderFormatToGlobal, for a clipboard write or a drag
 * request. Those blocks belong to the caller until the clipboard or the drag's receiver takes them
 * over, so the error paths here free them.
 */
#include "tovalin/win32/Win32ClipboardFormats.h"

#include "tovalin/platform/Utf8ToWide.h"
#include "tovalin/runtime/Utf8Validation.h"
#include "tovalin/win32/Win32HtmlClipboardDocument.h"
#include "tovalin/win32/Win32NativeFileOffer.h"
#include "tovalin/platform/win32/compat/ClipboardTextReads.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace Tovalin::Platform::Win32 {
namespace {

// Ids that Windows hands out by name at run time, unlike the fixed CF_ constants. A failed
// registration leaves 0, which ClipboardFormatOfDataFormat passes on as "not offered".
struct WellKnownClipboardFormats {
    UINT html = 0;
    UINT uri = 0;
    UINT png = 0;
};

const WellKnownClipboardFormats& WellKnownFormats()
{
    static const WellKnownClipboardFormats formats {
        RegisterClipboardFormatW(u"HTML Format"),
        RegisterClipboardFormatW(u"UniformResourceLocatorW"),
        RegisterClipboardFormatW(u"PNG"),
    };
    return formats;
}

constexpr std::array<std::string_view, 3> VirtualFileFormatNames { "FileGroupDescriptorW", "FileGroupDescriptor",
    "FileContents" };

bool IsVirtualFileFormat(const DataFormat& format)
{
    if (format.Kind() != DataFormatKind::Platform)
        return false;
    for (const std::string_view name : VirtualFileFormatNames) {
        if (format.Identifier() == name)
            return true;
    }
    return false;
}

// Formats that are GDI objects rather than memory blocks.
bool IsGdiClipboardFormat(UINT format)
{
    // The handles of these formats are not global memory, so GlobalSize and GlobalLock must not be
    // given them.
    return format == CF_BITMAP || format == CF_PALETTE || format == CF_ENHMETAFILE || format == CF_DSPBITMAP
        || format == CF_DSPENHMETAFILE;
}

// Ill-formed sequences become replacement characters.
std::u16string ClipboardTextToWide(std::string_view text)
{
    // MultiByteToWideChar takes its length as an int, so longer text is refused. The empty result
    // means failure only when the input was not empty; WideTextBlock tells the two apart.
    if (text.empty() || text.size() > 0x7FFFFFFF)
        return {};
    const int size = static_cast<int>(text.size());
    // Room for the most units the text can give (one a byte), and for the
    // terminator a block adds: the text is converted in one pass, and
    // adding the terminator copies nothing.
    std::u16string converted;
    converted.reserve(text.size() + 1);
    converted.resize(text.size());
    const int written = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, converted.data(), size);
    if (written <= 0)
        return {};
    // Cut to the units really written: a euro sign is three bytes in UTF-8 and one unit here, so
    // three reserved units shrink to one.
    converted.resize(static_cast<std::size_t>(written));
    return converted;
}

// The block's UTF-16 text up to its first 0 unit, never past its end.
std::string BlockText(HGLOBAL block)
{
    const SIZE_T size = GlobalSize(block);
    const auto* bytes = static_cast<const unsigned char*>(GlobalLock(block));
    if (bytes == nullptr)
        return {};
    // Whole units only: a block of 7 bytes gives 3 units and the odd byte is dropped.
    std::u16string text(size / sizeof(char16_t), u'\0');
    std::memcpy(text.data(), bytes, text.size() * sizeof(char16_t));
    GlobalUnlock(block);
    // The string's own terminator stops this scan when the block holds no 0 unit.
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    return WideToUtf8Lenient(text);
}

std::vector<std::uint8_t> BlockBytes(HGLOBAL block)
{
    // GlobalSize may be more than the source asked for when it allocated, so the copy can end in
    // extra bytes.
    const SIZE_T size = GlobalSize(block);
    const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(block));
    if (bytes == nullptr)
        return {};
    std::vector<std::uint8_t> copy(bytes, bytes + size);
    GlobalUnlock(block);
    return copy;
}

HGLOBAL NewBlock(const void* bytes, std::size_t size)
{
    // SetClipboardData requires movable memory. Zeroed memory gives a defined content when no
    // bytes are passed in.
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (block == nullptr)
        return nullptr;
    void* target = GlobalLock(block);
    if (target == nullptr) {
        GlobalFree(block);
        return nullptr;
    }
    if (bytes != nullptr && size > 0)
        std::memcpy(target, bytes, size);
    GlobalUnlock(block);
    return block;
}

HGLOBAL WideTextBlock(std::string_view text)
{
    std::u16string wide = ClipboardTextToWide(text);
    // Empty text is valid and becomes a block holding just the terminator, 2 bytes; an empty
    // result from non-empty text is a failed conversion.
    if (wide.empty() && !text.empty())
        return nullptr;
    wide.push_back(u'\0');
    return NewBlock(wide.data(), wide.size() * sizeof(char16_t));
}

void AddVirtualFileRefusal(DataTransfer& transfer)
{
    // Files already in the payload stay, so a refusal cannot displace a file list that was read
    // earlier.
    if (transfer.ContainsFiles())
        return;
    transfer.SetFileSource(MakeFailedTransferFileSource(StorageOperationResult::Failure(
        StorageStatus::NotSupported, "OLE virtual file streams are not supported by this backend.")));
}

} // namespace


UINT ClipboardFormatOfDataFormat(const DataFormat& format)
{
    if (format.Kind() == DataFormatKind::Standard) {
        if (format == DataFormat::Text())
            return CF_UNICODETEXT;
        if (format == DataFormat::Files())
            return CF_HDROP;
        if (format == DataFormat::Html())
            return WellKnownFormats().html;
        if (format == DataFormat::Uri())
            return WellKnownFormats().uri;
        if (format == DataFormat::Png())
            return WellKnownFormats().png;
        return 0;
    }
    if (format.Kind() != DataFormatKind::Application && format.Kind() != DataFormatKind::Platform)
        return 0;
    // Writes the name with the same prefix that DataFormatOfClipboardFormat parses, so the two
    // must change together. Registering a name that is already known returns its existing id.
    const std::u16string name = Utf8ToWide(format.SystemName(ApplicationClipboardFormatPrefix));
    if (name.empty())
        return 0;
    return RegisterClipboardFormatW(name.c_str());
}

DataFormat DataFormatOfClipboardFormat(UINT format)
{
    if (format == CF_UNICODETEXT)
        return DataFormat::Text();
    if (format == CF_HDROP)
        return DataFormat::Files();
    const WellKnownClipboardFormats& wellKnown = WellKnownFormats();
    if (format == wellKnown.html)
        return DataFormat::Html();
    if (format == wellKnown.uri)
        return DataFormat::Uri();
    if (format == wellKnown.png)
        return DataFormat::Png();
    std::array<WCHAR, 260> buffer {};
    const int length = GetClipboardFormatNameW(format, buffer.data(), static_cast<int>(buffer.size()));
    // Predefined formats have no registered name, so one without a branch above is named by its
    // number: CF_DIB, id 8, becomes "CF_8".
    const std::string name = length > 0
        ? WideToUtf8Lenient(std::u16string_view(buffer.data(), static_cast<std::size_t>(length)))
        : "CF_" + std::to_string(format);
    DataFormat parsed = DataFormat::FromSystemName(name, ApplicationClipboardFormatPrefix, DataFormatValueKind::Bytes);
    // A name that claims to be an application format must be one.
    if (parsed.Kind() == DataFormatKind::Platform) {
        // A name with the application prefix that was still parsed as Platform has a bad
        // identifier. "Tovalin.Application.bytes:my format", with its space, would be such a name;
        // the readers catch the exception and skip that format.
        const std::string stringPrefix = std::string(ApplicationClipboardFormatPrefix) + "string:";
        const std::string bytesPrefix = std::string(ApplicationClipboardFormatPrefix) + "bytes:";
        if (name.starts_with(stringPrefix) || name.starts_with(bytesPrefix))
            throw std::invalid_argument(
                "Application data format identifiers may contain only ASCII letters, digits, '.', '-' and '_'.");
    }
    return parsed;
}

void ReadClipboardIntoTransfer(DataTransfer& transfer)
{
    for (UINT id = EnumClipboardFormats(0); id != 0; id = EnumClipboardFormats(id)) {
        std::optional<DataFormat> format;
        try {
            format.emplace(DataFormatOfClipboardFormat(id));
        } catch (const std::invalid_argument&) {
            // Another program's format under a name no payload format has:
            // it is left out rather than failing the whole read.
            continue;
        }
        if (IsVirtualFileFormat(*format)) {
            AddVirtualFileRefusal(transfer);
            continue;
        }
        // Checked before GetClipboardData, which may make the owning program render the format on
        // demand.
        if (IsGdiClipboardFormat(id) || !IsClipboardFormatAvailable(id))
            continue;
        // The block remains the clipboard's: it is copied while the clipboard is open and must not
        // be freed here.
        if (const HANDLE block = GetClipboardData(id))
            AddNativeBlock(transfer, *format, block);
    }
}

// Converted a window at a time, so a block far larger than the text taken
// is never copied whole.
ClipboardTextRead ReadTextBlock(HGLOBAL block, std::size_t maxBytes)
{
    constexpr std::size_t WindowUnits = 1u << 16;
    ClipboardTextRead read;
    const std::size_t units = GlobalSize(block) / sizeof(char16_t);
    const auto* bytes = static_cast<const unsigned char*>(GlobalLock(block));
    if (bytes == nullptr)
        return read;
    std::string text;
    std::u16string window;
    for (std::size_t at = 0; at < units;) {
        window.resize(std::min(WindowUnits, units - at));
        std::memcpy(window.data(), bytes + at * sizeof(char16_t), window.size() * sizeof(char16_t));
        const std::size_t zero = window.find(u'\0');
        const bool last = zero != std::u16string::npos || at + window.size() == units;
        if (zero != std::u16string::npos)
            window.resize(zero);
        else if (!last && window.back() >= 0xD800 && window.back() <= 0xDBFF)
            window.pop_back(); // a pair split between windows is converted whole with the next
        // Advances by the units kept, so a high surrogate held back is read again as the first
        // unit of the next window. If unit 65535 is one, this window ends after 65535 units and
        // the next starts at 65535. Only a full window that is not the last gives a unit back, so
        // the loop always moves on.
        at += window.size();
        const std::string converted = WideToUtf8Lenient(window);
        // The text never exceeds maxBytes, so the subtraction cannot wrap. With maxBytes 4, "ab"
        // and a euro sign convert to 5 bytes; "ab" is kept and the read is marked truncated,
        // because the sign's three bytes would pass the limit.
        if (converted.size() > maxBytes - text.size()) {
            text.append(converted, 0, Utf8WholeCharacterPrefix(converted, maxBytes - text.size()));
            read.truncated = true;
            break;
        }
        text += converted;
        if (last)
            break;
    }
    GlobalUnlock(block);
    // Set for every block that could be locked, even when the text is empty, so callers can tell
    // empty text from none.
    read.text = std::move(text);
    return read;
}

ClipboardTextRead ReadClipboardText(std::size_t maxBytes)
{
    // Asked for by id alone: the other formats on offer are never fetched,
    // and the text only as far as it is read here.
    const Win32Compat::ClipboardTextReadLimit fetched(maxBytes);
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT))
        return {};
    // Windows also offers this format when a program placed only CF_TEXT or CF_OEMTEXT, converting
    // on request, so no separate path for ANSI text is needed.
    const HANDLE block = GetClipboardData(CF_UNICODETEXT);
    if (block == nullptr)
        return {};
    return ReadTextBlock(block, maxBytes);
}

// Copies out of the block and leaves freeing it to the caller. The standard formats with their own
// encoding are handled first; anything else goes by its value kind.
void AddNativeBlock(DataTransfer& transfer, const DataFormat& format, HGLOBAL block)
{
    if (block == nullptr)
        return;
    if (format == DataFormat::Text()) {
        transfer.SetText(BlockText(block));
        return;
    }
    if (format == DataFormat::Html()) {
        transfer.SetHtml(ReadHtmlFragment(block));
        return;
    }
    if (format == DataFormat::Uri()) {
        transfer.SetUri(BlockText(block));
        return;
    }
    if (format == DataFormat::Files()) {
        NativeFileOffer offer = ReadFileOffer(static_cast<HDROP>(block));
        // Status 0 is the one case in which the paths are used. Any other becomes a file source
        // that carries the failure, so the payload still shows that files were offered.
        if (offer.status == 0) {
            transfer.SetFileSource(MakeLocalTransferFileSource(std::move(*offer.paths)));
            return;
        }
        transfer.SetFileSource(MakeFailedTransferFileSource(
            StorageOperationResult::Failure(static_cast<StorageStatus>(offer.status), std::move(offer.message))));
        return;
    }
    if (format.ValueKind() == DataFormatValueKind::String)
        transfer.SetString(format, BlockText(block));
    else if (format.ValueKind() == DataFormatValueKind::Bytes)
        transfer.SetBytes(format, BlockBytes(block));
}

HGLOBAL RenderFormatToGlobal(const DataTransfer& transfer, const DataFormat& format)
{
    if (format == DataFormat::Files()) {
        StorageResult<std::vector<std::string>> paths = transfer.GetNativeFilePaths();
        if (paths.status != StorageStatus::Success || !paths.value)
            return nullptr;
        return RenderDropFiles(*paths.value);
    }
    if (format == DataFormat::Html()) {
        const std::optional<std::string> html = transfer.GetHtml();
        if (!html)
            return nullptr;
        const std::string document = BuildHtmlClipboardDocument(*html);
        return NewBlock(document.c_str(), document.size() + 1);
    }
    // Text and Uri have no branch of their own and are rendered here as terminated UTF-16.
    if (format.ValueKind() == DataFormatValueKind::String) {
        const std::optional<std::string> text = transfer.GetString(format);
        return text ? WideTextBlock(*text) : nullptr;
    }
    if (format.ValueKind() == DataFormatValueKind::Bytes) {
        const std::optional<std::vector<std::uint8_t>> bytes = transfer.GetBytes(format);
        if (!bytes)
            return nullptr;
        // An empty value takes a one-byte block, since a movable block of size 0 has no memory to
        // lock. Reading it back therefore does not give an empty value.
        return NewBlock(bytes->data(), bytes->empty() ? 1 : bytes->size());
    }
    return nullptr;
}

std::vector<RenderedClipboardFormat> RenderTransferForClipboard(const DataTransfer& transfer)
{
    std::vector<RenderedClipboardFormat> rendered;
    // Asked first, so a payload whose files cannot be exported places none of its other formats
    // either.
    if (transfer.ExportNativeFiles().code != 0)
        return rendered;
    try {
        for (const DataFormat& format : transfer.Formats()) {
            const UINT id = ClipboardFormatOfDataFormat(format);
            if (id == 0)
                continue;
            if (const HGLOBAL block = RenderFormatToGlobal(transfer, format))
                rendered.push_back(RenderedClipboardFormat { id, block });
        }
    } catch (...) {
        // Blocks rendered before the exception have no other owner yet.
        FreeRenderedFormats(rendered);
        throw;
    }
    return rendered;
}

bool SetRenderedFormats(std::vector<RenderedClipboardFormat> rendered)
{
    bool placed = false;
    for (RenderedClipboardFormat& format : rendered) {
        // On success the system owns the block, and it must not be freed or changed here; a
        // refused one is still ours.
        if (SetClipboardData(format.format, format.block) != nullptr)
            placed = true;
        else
            GlobalFree(format.block);
        format.block = nullptr;
    }
    return placed;
}

void FreeRenderedFormats(std::vector<RenderedClipboardFormat>& rendered)
{
    for (RenderedClipboardFormat& format : rendered) {
        if (format.block != nullptr)
            GlobalFree(format.block);
    }
    // Cleared so that a second call finds nothing to free.
    rendered.clear();
}

bool WriteTransferToClipboard(const DataTransfer& transfer)
{
    // The clipboard is already empty when this renders, so a payload that renders nothing leaves
    // it empty.
    return SetRenderedFormats(RenderTransferForClipboard(transfer));
}

namespace {

FORMATETC GlobalMemoryRequest(UINT format)
{
    // No target device, and index -1 for the whole content. The cast to 16 bits loses nothing, as
    // clipboard ids end at 0xFFFF.
    return FORMATETC { static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL };
}

// Reads one id of a data object into the payload; failures skip it.
void ReadDataObjectFormat(IDataObject& data, UINT id, DataTransfer& transfer)
{
    std::optional<DataFormat> format;
    try {
        format.emplace(DataFormatOfClipboardFormat(id));
    } catch (const std::invalid_argument&) {
        // As on the clipboard: a source's format under a name no payload
        // format has is left out, not a failed drag.
        return;
    }
    if (IsVirtualFileFormat(*format)) {
        AddVirtualFileRefusal(transfer);
        return;
    }
    FORMATETC request = GlobalMemoryRequest(id);
    if (data.QueryGetData(&request) != S_OK)
        return;
    STGMEDIUM medium {};
    if (data.GetData(&request, &medium) != S_OK)
        return;
    try {
        // The source fills in the medium, so its type is checked again before the handle is read
        // as a memory block.
        if (medium.tymed == TYMED_HGLOBAL)
            AddNativeBlock(transfer, *format, medium.hGlobal);
    } catch (...) {
        ReleaseStgMedium(&medium);
        throw;
    }
    // Frees the block, or lets the source do so through pUnkForRelease; the payload has its own
    // copy by now.
    ReleaseStgMedium(&medium);
}

bool OffersVirtualFiles(IDataObject& data)
{
    for (const char16_t* name : { u"FileGroupDescriptorW", u"FileGroupDescriptor" }) {
        FORMATETC request = GlobalMemoryRequest(RegisterClipboardFormatW(name));
        if (data.QueryGetData(&request) == S_OK)
            return true;
    }
    return false;
}

} // namespace

std::shared_ptr<DataTransfer> TransferFromDataObject(IDataObject* data)
{
    auto transfer = std::make_shared<DataTransfer>();
    if (data == nullptr)
        return transfer;
    // Asked directly because the fallback list below has no virtual file formats, and an
    // enumerator may list them without global memory.
    if (OffersVirtualFiles(*data))
        AddVirtualFileRefusal(*transfer);
    IEnumFORMATETC* formats = nullptr;
    if (data->EnumFormatEtc(DATADIR_GET, &formats) == S_OK && formats != nullptr) {
        // The enumerator is released however the reading ends.
        const std::unique_ptr<IEnumFORMATETC, void (*)(IEnumFORMATETC*)> held(
            formats, [](IEnumFORMATETC* enumerator) { enumerator->Release(); });
        FORMATETC record {};
        ULONG fetched = 0;
        while (formats->Next(1, &record, &fetched) == S_OK && fetched == 1) {
            if ((record.tymed & TYMED_HGLOBAL) != 0)
                ReadDataObjectFormat(*data, record.cfFormat, *transfer);
            // Reset so that a Next that reports success without writing the count ends the loop
            // instead of reusing the old 1.
            fetched = 0;
        }
        return transfer;
    }
    const WellKnownClipboardFormats& wellKnown = WellKnownFormats();
    // Reached only without an enumerator; one that lists nothing has already returned above.
    // ReadDataObjectFormat queries each id first, so those not on offer are passed over.
    for (const UINT id : { static_cast<UINT>(CF_UNICODETEXT), static_cast<UINT>(CF_HDROP), wellKnown.html,
             wellKnown.uri, wellKnown.png })
        ReadDataObjectFormat(*data, id, *transfer);
    return transfer;
}

HRESULT RenderDataObjectFormat(const DataTransfer& transfer, const FORMATETC& request, STGMEDIUM& medium)
{
    // tymed is a set of bits: a request that accepts global memory or a stream passes and is given
    // global memory.
    if ((request.tymed & TYMED_HGLOBAL) == 0 || request.dwAspect != DVASPECT_CONTENT)
        return DV_E_FORMATETC;
    for (const DataFormat& format : transfer.Formats()) {
        const UINT id = ClipboardFormatOfDataFormat(format);
        // Testing for 0 keeps a format that has no id from matching a request for format 0.
        if (id == 0 || id != request.cfFormat)
            continue;
        const HGLOBAL block = RenderFormatToGlobal(transfer, format);
        // The first matching format decides; a failed rendering ends the request without trying
        // later items.
        if (block == nullptr)
            return STG_E_MEDIUMFULL;
        medium.tymed = TYMED_HGLOBAL;
        medium.hGlobal = block;
        // Null hands the block to the receiver, whose ReleaseStgMedium then frees it. The medium
        // is written only on success.
        medium.pUnkForRelease = nullptr;
        return S_OK;
    }
    return DV_E_FORMATETC;
}

} // namespace Tovalin::Platform::Win32
