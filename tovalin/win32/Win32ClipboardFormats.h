#pragma once

// Conversions between a DataTransfer and the Win32 clipboard formats in
// global memory blocks, shared by the clipboard and by drag and drop. They
// never open or close the clipboard; the clipboard functions among them
// expect the caller to hold it open.

#include "tovalin/platform/win32/compat/GlobalMemory.h"
#include "tovalin/platform/win32/compat/Ole2.h"
#include "tovalin/services/datatransfer/DataTransfer.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tovalin::Platform::Win32 {

// The prefix of application format names on the clipboard.
inline constexpr std::string_view ApplicationClipboardFormatPrefix = "Tovalin.Application.";

// The clipboard id a payload format goes under; 0 when it is not offered.
UINT ClipboardFormatOfDataFormat(const DataFormat& format);
// The payload format a clipboard id reads as. Throws std::invalid_argument
// for an application name whose identifier is not one.
DataFormat DataFormatOfClipboardFormat(UINT format);

// Adds every readable format of the open clipboard; a format that cannot be
// read, or whose name is not a valid format, is skipped.
void ReadClipboardIntoTransfer(DataTransfer& transfer);

struct ClipboardTextRead {
    // None when the clipboard holds no text.
    std::optional<std::string> text;
    // The text went on past the bytes read.
    bool truncated = false;
};
// A block's UTF-16 text up to its first 0 unit (never past its end), at most
// `maxBytes` of it in UTF-8 cut after a whole character; unpaired surrogates
// become U+FFFD. No text when the block cannot be locked.
ClipboardTextRead ReadTextBlock(HGLOBAL block, std::size_t maxBytes);
// The open clipboard's CF_UNICODETEXT alone, at most `maxBytes` of it in
// UTF-8, cut after a whole character.
ClipboardTextRead ReadClipboardText(std::size_t maxBytes);

// Adds one block read as `format`; a null block adds nothing.
void AddNativeBlock(DataTransfer& transfer, const DataFormat& format, HGLOBAL block);

// A new movable block holding the payload's value of `format`; null when it
// has none or the conversion fails. The caller owns the block.
HGLOBAL RenderFormatToGlobal(const DataTransfer& transfer, const DataFormat& format);

struct RenderedClipboardFormat {
    UINT format = 0;
    HGLOBAL block = nullptr;
};

// Every format of the payload rendered, in item order, before anything
// touches the clipboard; empty when the payload's files cannot be exported
// or nothing renders. The caller owns the blocks.
std::vector<RenderedClipboardFormat> RenderTransferForClipboard(const DataTransfer& transfer);
// Hands each block to SetClipboardData, freeing those it refuses; true when
// at least one was set.
bool SetRenderedFormats(std::vector<RenderedClipboardFormat> rendered);
void FreeRenderedFormats(std::vector<RenderedClipboardFormat>& rendered);

// Renders and sets every format on the open, emptied clipboard.
bool WriteTransferToClipboard(const DataTransfer& transfer);

// A new payload read from a dragged data object (empty for null): every
// enumerated global-memory format, or the well-known ones when the object
// cannot enumerate. Formats that cannot be read, or whose name is not a valid
// format, are skipped; virtual files become a failed file source.
std::shared_ptr<DataTransfer> TransferFromDataObject(IDataObject* data);

// The GetData work of an outgoing drag: renders the first item whose format
// has the requested id. DV_E_FORMATETC for other media, aspects or ids,
// STG_E_MEDIUMFULL when the rendering fails.
HRESULT RenderDataObjectFormat(const DataTransfer& transfer, const FORMATETC& request, STGMEDIUM& medium);

} // namespace Tovalin::Platform::Win32
