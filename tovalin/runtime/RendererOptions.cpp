#include "tovalin/runtime/RendererOptions.h"

#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/runtime/AsciiCharacters.h"

#include <algorithm>
#include <limits>

namespace Tovalin {

namespace {

using Internal::IsAsciiLetter;
using Internal::IsAsciiDigit;

constexpr std::uint64_t MiB = 0x100000;

constexpr RendererOptions LowProfile()
{
    RendererOptions options;
    options.gpuMemoryBudgetBytes = 0x6000000;
    options.resourceCacheBytes = 0xC00000;
    options.gpuPresentationBudgetBytes = 0x3000000;
    options.gpuAllocationBlockBytes = 0x400000;
    options.gpuFrameCount = 1;
    options.hiddenReleaseDelayMs = 1500;
    options.maxDirtyElements = 64;
    options.maxDamageRects = 24;
    options.fullRedrawAreaRatio = 0.6;
    return options;
}

constexpr RendererOptions BalancedProfile()
{
    return RendererOptions {};
}

constexpr RendererOptions ThroughputProfile()
{
    RendererOptions options;
    options.gpuMemoryBudgetBytes = 0x18000000;
    options.resourceCacheBytes = 0x4000000;
    options.gpuPresentationBudgetBytes = 0xA000000;
    options.gpuAllocationBlockBytes = 0x1000000;
    options.gpuFrameCount = 3;
    options.hiddenReleaseDelayMs = 10000;
    options.maxDirtyElements = 256;
    options.maxDamageRects = 32;
    options.fullRedrawAreaRatio = 0.85;
    return options;
}

// Keeps only ASCII letters and digits, lower-cased, so "Low-Memory" reads as "lowmemory".
std::string NormalizeWord(std::string_view text)
{
    std::string word;
    for (char c : text) {
        if (IsAsciiDigit(c))
            word.push_back(c);
        else if (IsAsciiLetter(c))
            word.push_back(static_cast<char>(c | 0x20));
    }
    return word;
}

// An unset variable gives the empty word.
std::string NormalizeVariableWord(const std::optional<std::string>& text)
{
    return text ? NormalizeWord(std::string_view(*text)) : std::string();
}

std::optional<RendererOptions> ProfilePreset(std::string_view word)
{
    if (word == "low" || word == "lowmemory")
        return LowProfile();
    if (word == "balanced" || word == "default")
        return BalancedProfile();
    if (word == "throughput" || word == "highperformance")
        return ThroughputProfile();
    return std::nullopt;
}

std::optional<std::uint64_t> SizeSuffixMultiplier(std::string_view word)
{
    if (word.empty())
        return 1;
    if (word == "k" || word == "kb" || word == "kib")
        return 1024;
    if (word == "m" || word == "mb" || word == "mib")
        return 1048576;
    if (word == "g" || word == "gb" || word == "gib")
        return 1073741824;
    return std::nullopt;
}

std::optional<std::uint64_t> ReadUnsignedDecimal(std::string_view text, std::size_t& position)
{
    const std::size_t start = position;
    std::uint64_t value = 0;
    for (; position < text.size() && IsAsciiDigit(text[position]); ++position) {
        const std::uint64_t digit = static_cast<std::uint64_t>(text[position] - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    if (position == start)
        return std::nullopt;
    return value;
}

std::size_t SkipSpaces(std::string_view text, std::size_t position)
{
    while (position < text.size() && Internal::IsAsciiSpace(text[position]))
        ++position;
    return position;
}

std::uint64_t SaturatingMultiply(std::uint64_t value, std::uint64_t multiplier)
{
    if (value != 0 && multiplier > std::numeric_limits<std::uint64_t>::max() / value)
        return std::numeric_limits<std::uint64_t>::max();
    return value * multiplier;
}

std::optional<std::uint64_t> ParseByteSize(const std::optional<std::string>& variable)
{
    if (!variable)
        return std::nullopt;
    const std::string_view text = *variable;
    std::size_t position = SkipSpaces(text, 0);
    if (position == text.size() || text[position] == '+' || text[position] == '-')
        return std::nullopt;
    const std::optional<std::uint64_t> number = ReadUnsignedDecimal(text, position);
    if (!number)
        return std::nullopt;
    position = SkipSpaces(text, position);
    const std::optional<std::uint64_t> multiplier = SizeSuffixMultiplier(NormalizeWord(text.substr(position)));
    if (!multiplier)
        return std::nullopt;
    return SaturatingMultiply(*number, *multiplier);
}

std::optional<std::uint8_t> AdapterPolicyFromWord(std::string_view word)
{
    if (word == "hardware" || word == "hardwareonly")
        return 0;
    if (word == "allowsoftware" || word == "software")
        return 1;
    return std::nullopt;
}

void ApplyProfile(RendererOptions& options, const Detail::EnvironmentLookup& lookup)
{
    std::string word = NormalizeVariableWord(lookup("TOVALIN_GPU_RESOURCE_PROFILE"));
    if (word.empty())
        word = NormalizeVariableWord(lookup("TOVALIN_GPU_PROFILE"));
    if (std::optional<RendererOptions> preset = ProfilePreset(word))
        options = *preset;
}

void ApplyByteSizes(RendererOptions& options, const Detail::EnvironmentLookup& lookup)
{
    const struct {
        std::string_view variable;
        std::uint64_t RendererOptions::*field;
    } sizes[] = {
        { "TOVALIN_RENDERER_RESOURCE_CACHE_BYTES", &RendererOptions::resourceCacheBytes },
        { "TOVALIN_GPU_MEMORY_BUDGET_BYTES", &RendererOptions::gpuMemoryBudgetBytes },
        { "TOVALIN_GPU_PRESENTATION_BUDGET_BYTES", &RendererOptions::gpuPresentationBudgetBytes },
        { "TOVALIN_GPU_ALLOCATION_BLOCK_BYTES", &RendererOptions::gpuAllocationBlockBytes },
        { "TOVALIN_SOFTWARE_RENDERER_RESOURCE_CACHE_BYTES", &RendererOptions::softwareResourceCacheBytes },
    };
    for (const auto& size : sizes) {
        if (std::optional<std::uint64_t> value = ParseByteSize(lookup(size.variable)))
            options.*size.field = *value;
    }
}

void ApplyAdapterPolicy(RendererOptions& options, const Detail::EnvironmentLookup& lookup)
{
    if (std::optional<std::uint8_t> policy = AdapterPolicyFromWord(NormalizeVariableWord(lookup("TOVALIN_GPU_ADAPTER_POLICY"))))
        options.adapterPolicy = *policy;
}

std::u16string WidenAsciiName(std::string_view name)
{
    return std::u16string(name.begin(), name.end());
}

std::string Utf16ToUtf8(const std::u16string& text)
{
    if (text.empty())
        return {};
    const int length = static_cast<int>(text.size());
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return {};
    std::string result(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, result.data(), bytes, nullptr, nullptr);
    return result;
}

// The variable's text, or nothing when it is unset.
std::optional<std::string> ReadOptionVariable(std::string_view name)
{
    const std::u16string wideName = WidenAsciiName(name);
    std::u16string buffer(64, u'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(wideName.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND)
                return std::nullopt;
            return std::string();
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            return Utf16ToUtf8(buffer);
        }
        // Too small: the answer is the size needed; the variable may still grow meanwhile.
        buffer.assign(length, u'\0');
    }
}

} // namespace

RendererOptions RendererOptions::Normalize(RendererOptions options)
{
    const std::uint64_t budget = std::clamp<std::uint64_t>(options.gpuMemoryBudgetBytes, 32 * MiB, 1024 * MiB);
    options.gpuMemoryBudgetBytes = budget;

    std::uint64_t presentation = options.gpuPresentationBudgetBytes;
    if (presentation > budget - 5 * MiB)
        presentation = budget - 5 * MiB;
    else if (presentation < 8 * MiB)
        presentation = 8 * MiB;
    options.gpuPresentationBudgetBytes = presentation;

    const std::uint64_t room = budget > presentation ? budget - presentation : 0;

    const std::uint64_t cacheMax = std::min<std::uint64_t>(room > MiB ? room - MiB : 0, 256 * MiB);
    if (options.resourceCacheBytes > cacheMax)
        options.resourceCacheBytes = cacheMax;
    else if (options.resourceCacheBytes < 4 * MiB)
        options.resourceCacheBytes = 4 * MiB;

    const std::uint64_t blockMax = std::min<std::uint64_t>(room, 64 * MiB);
    if (options.gpuAllocationBlockBytes > blockMax)
        options.gpuAllocationBlockBytes = blockMax;
    else if (options.gpuAllocationBlockBytes < MiB)
        options.gpuAllocationBlockBytes = MiB;

    if (options.softwareResourceCacheBytes > options.resourceCacheBytes)
        options.softwareResourceCacheBytes = options.resourceCacheBytes;
    else if (options.softwareResourceCacheBytes < 4 * MiB)
        options.softwareResourceCacheBytes = 4 * MiB;

    options.gpuFrameCount = std::clamp<std::uint64_t>(options.gpuFrameCount, 1, 3);
    options.hiddenReleaseDelayMs = std::clamp<std::int64_t>(options.hiddenReleaseDelayMs, 0, 60000);

    if (options.fullRedrawAreaRatio > 1.0)
        options.fullRedrawAreaRatio = 1.0;
    else if (options.fullRedrawAreaRatio < 0.0)
        options.fullRedrawAreaRatio = 0.0;
    return options;
}

RendererOptions ReadRendererOptionsFromEnvironment()
{
    return Detail::ReadRendererOptions(ReadOptionVariable);
}

namespace Detail {

RendererOptions ReadRendererOptions(const EnvironmentLookup& lookup)
{
    RendererOptions options;
    ApplyProfile(options, lookup);
    ApplyByteSizes(options, lookup);
    ApplyAdapterPolicy(options, lookup);
    return RendererOptions::Normalize(options);
}

} // namespace Detail

} // namespace Tovalin
