#pragma once

#include "tovalin/runtime/AsyncOperationState.h"
#include "tovalin/services/storage/StorageResult.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <system_error>

namespace Tovalin {

// Runs on the fully written temporary file before it is flushed; a non-zero
// error aborts the replacement.
using ReplacementPreparation = std::function<std::error_code(const std::filesystem::path& contents)>;

// Gives `destination` the new content so that readers see either the whole
// old or the whole new file, never a mixture, and any failure leaves the old
// file untouched. The bytes go to a private temporary directory beside the
// destination, are flushed, and replace the destination by one rename.
// Failures are results; cancellation throws OperationCancelledException
// after the temporary directory is removed.
StorageOperationResult ReplaceFileAtomically(const std::filesystem::path& destination,
    std::span<const std::uint8_t> bytes, const CancellationToken& cancellation,
    const ReplacementPreparation& prepare = {});

} // namespace Tovalin
