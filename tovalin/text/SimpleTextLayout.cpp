#include "tovalin/text/SimpleTextLayout.h"

#include "tovalin/runtime/FrameworkScopes.h"
#include "tovalin/text/ShapedTextCache.h"
#include "tovalin/text/TextCacheBookkeeping.h"
#include "tovalin/text/TextLineFormatter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace Tovalin {
namespace {

// U+2026, the trimming marker.
constexpr std::string_view LayoutEllipsis = "\xE2\x80\xA6";

// The shaping one build keeps before it sets that of further plain lines
// aside: all of a short text, more than a screenful of a long one, whose
// glyphs and stops would otherwise take some eighty times its bytes.
constexpr std::uint64_t LayoutKeptShapingBytes = std::uint64_t { 1 } << 20;
// Lines shaped again stay while both limits hold: enough for a screen of
// small lines drawn each frame.
constexpr std::size_t LayoutReshapedLinesMax = 512;
constexpr std::uint64_t LayoutReshapedBytesMax = std::uint64_t { 4 } << 20;

bool LayoutStopOrder(const TextCaretStop& a, const TextCaretStop& b) noexcept
{
    if (a.x != b.x)
        return a.x < b.x;
    if (a.offset != b.offset)
        return a.offset < b.offset;
    return a.isLeading < b.isLeading;
}

// Everything of a request but its text and its line cache.
TextLayoutRequest LayoutSettingsOf(const TextLayoutRequest& request)
{
    TextLayoutRequest settings;
    settings.fontSize = request.fontSize;
    settings.maxWidth = request.maxWidth;
    settings.wrapping = request.wrapping;
    settings.flowDirection = request.flowDirection;
    settings.alignment = request.alignment;
    settings.lineHeight = request.lineHeight;
    settings.trimming = request.trimming;
    settings.typeface = request.typeface;
    settings.features = request.features;
    settings.letterSpacing = request.letterSpacing;
    settings.language = request.language;
    return settings;
}

// Compared a block at a time first: the texts of two layouts a keystroke
// apart are equal over almost all their length.
constexpr std::size_t LayoutCompareBlock = 4096;

std::size_t LayoutCommonPrefix(std::string_view a, std::string_view b) noexcept
{
    const std::size_t shorter = std::min(a.size(), b.size());
    std::size_t n = 0;
    while (shorter - n >= LayoutCompareBlock && std::memcmp(a.data() + n, b.data() + n, LayoutCompareBlock) == 0)
        n += LayoutCompareBlock;
    while (n < shorter && a[n] == b[n])
        ++n;
    return n;
}

// Bytes equal at both ends, at most limit of them.
std::size_t LayoutCommonSuffix(std::string_view a, std::string_view b, std::size_t limit) noexcept
{
    std::size_t n = 0;
    while (limit - n >= LayoutCompareBlock
        && std::memcmp(a.data() + a.size() - n - LayoutCompareBlock, b.data() + b.size() - n - LayoutCompareBlock,
               LayoutCompareBlock)
            == 0)
        n += LayoutCompareBlock;
    while (n < limit && a[a.size() - 1 - n] == b[b.size() - 1 - n])
        ++n;
    return n;
}

// Whether two ranges of equal length carry the same script runs: a script
// is resolved from the text before a range, so equal bytes alone do not say so.
bool LayoutSameScriptRuns(const UnicodeTextAnalysis& a, std::uint64_t aStart, const UnicodeTextAnalysis& b,
    std::uint64_t bStart, std::uint64_t length) noexcept
{
    const auto runsA = a.GetScriptRuns();
    const auto runsB = b.GetScriptRuns();
    auto firstMeeting = [](std::span<const UnicodeScriptRun> runs, std::uint64_t start) {
        return std::partition_point(runs.begin(), runs.end(),
            [start](const UnicodeScriptRun& run) { return run.offset + run.length <= start; });
    };
    auto itA = firstMeeting(runsA, aStart);
    auto itB = firstMeeting(runsB, bStart);
    for (;;) {
        const bool inA = itA != runsA.end() && itA->offset < aStart + length;
        const bool inB = itB != runsB.end() && itB->offset < bStart + length;
        if (inA != inB)
            return false;
        if (!inA)
            return true;
        const std::uint64_t startA = std::max(itA->offset, aStart) - aStart;
        const std::uint64_t startB = std::max(itB->offset, bStart) - bStart;
        const std::uint64_t endA = std::min(itA->offset + itA->length, aStart + length) - aStart;
        const std::uint64_t endB = std::min(itB->offset + itB->length, bStart + length) - bStart;
        if (startA != startB || endA != endB || itA->scriptTag != itB->scriptTag)
            return false;
        ++itA;
        ++itB;
    }
}

// Only a line feed or carriage return ends a paragraph for line breaking
// too; after another separator the breaks may depend on what came before,
// in the old text as in the new.
bool LayoutHardBreakBefore(std::string_view text, std::uint64_t offset) noexcept
{
    return offset == 0 || text[offset - 1] == '\n' || text[offset - 1] == '\r';
}

TextRunProperties RunPropertiesOf(const TextLayoutRequest& request)
{
    TextRunProperties properties;
    properties.fontSize = request.fontSize;
    properties.font = request.typeface;
    properties.baseDirection = request.flowDirection;
    properties.language = request.language;
    properties.features = request.features;
    properties.letterSpacing = request.letterSpacing;
    return properties;
}

// The end offset and right edge of every cluster of a line, right edges made
// a running maximum so that a prefix's extent is one lookup.
struct LayoutClusterEdge {
    std::uint64_t end = 0;
    double right = 0.0;
};

std::vector<LayoutClusterEdge> ClusterEdgesOf(const FormattedLineContent& content)
{
    std::vector<LayoutClusterEdge> edges;
    for (const TextShapedRun& run : content.ShapedRuns()) {
        for (const RunCaretStop& cluster : run.CaretStops) {
            const double left = run.x + cluster.x;
            edges.push_back({ run.Start + cluster.offset + cluster.length, std::max(left + cluster.width, left) });
        }
    }
    std::stable_sort(edges.begin(), edges.end(),
        [](const LayoutClusterEdge& a, const LayoutClusterEdge& b) { return a.end < b.end; });
    for (std::size_t i = 1; i < edges.size(); ++i)
        edges[i].right = std::max(edges[i].right, edges[i - 1].right);
    return edges;
}

double PrefixRightEdge(const std::vector<LayoutClusterEdge>& edges, std::uint64_t end) noexcept
{
    const auto after = std::upper_bound(
        edges.begin(), edges.end(), end, [](std::uint64_t value, const LayoutClusterEdge& e) { return value < e.end; });
    return after == edges.begin() ? 0.0 : (after - 1)->right;
}

// Bytes a line's text, runs and stops hold, saturating.
std::uint64_t LineShapingCost(const FormattedLineContent& content) noexcept
{
    std::uint64_t cost = 0;
    if (content.SharedText())
        cost = SaturatingAdd(cost, SaturatingAdd(48, TextCacheStringCost(*content.SharedText())));
    const auto& runs = content.ShapedRuns();
    if (!runs.empty())
        cost = SaturatingAdd(cost, SaturatingAdd(40, SaturatingMultiply(runs.capacity(), 152)));
    const auto& stops = content.CaretStops();
    if (!stops.empty())
        cost = SaturatingAdd(cost, SaturatingAdd(40, SaturatingMultiply(stops.capacity(), 16)));
    for (const TextShapedRun& run : runs) {
        cost = SaturatingAdd(cost, TextCacheStringCost(run.Text));
        cost = SaturatingAdd(cost, SaturatingMultiply(run.Glyphs.capacity(), 32));
        cost = SaturatingAdd(cost, SaturatingMultiply(run.CaretStops.capacity(), 32));
    }
    return cost;
}

// Whether a paragraph's lines are the ones wrapping it at this width makes:
// wrapping weighs the same running sums from each line's start at any width,
// so each line comes again where it kept every sum and broke at the same one.
bool LinesWrapAlikeAt(const FormattedLine* first, const FormattedLine* end, double maxWidth) noexcept
{
    if (first == end)
        return false;
    for (const FormattedLine* line = first; line != end; ++line) {
        if (!(line->fitWidth <= maxWidth) || !(maxWidth < line->breakWidth))
            return false;
    }
    return true;
}

// A paragraph's lines, laid out at the given width, as its measure there.
std::shared_ptr<const ParagraphMeasure> ParagraphMeasureOf(
    const FormattedLine* first, const FormattedLine* end, double maxWidth)
{
    auto measure = std::make_shared<ParagraphMeasure>();
    measure->maxWidth = maxWidth;
    measure->lineHeights.reserve(static_cast<std::size_t>(end - first));
    for (const FormattedLine* line = first; line != end; ++line) {
        measure->width = std::max(measure->width, line->content.width);
        measure->lineHeights.push_back(line->content.height);
    }
    return measure;
}

} // namespace

struct SimpleTextLayout::BuildState {
    BuildState(const TextLayoutRequest& request, ShapedTextCache& lineCache)
        : properties(RunPropertiesOf(request))
        , cache(lineCache)
        , maxWidth(request.maxWidth)
        , wrapping(request.wrapping == TextWrapping::Wrap && std::isfinite(request.maxWidth) && request.maxWidth > 0.0)
        , alignment(request.alignment)
        , lineHeight(request.lineHeight)
        , trimming(request.trimming)
    {
    }

    TextRunProperties properties;
    ShapedTextCache& cache;
    double maxWidth = 0.0;
    bool wrapping = false;
    TextAlignment alignment = TextAlignment::Left;
    double lineHeight = 0.0;
    TextTrimming trimming = TextTrimming::None;
    // Per byte offset of the paragraph being wrapped, from widthsStart: the
    // width of the grapheme starting there, NaN when not measured.
    std::vector<double> widths;
    std::size_t widthsStart = 0;
    double y = 0.0;
    double width = 0.0;
    // The cost of the shaping this build has kept so far.
    std::uint64_t keptShapingBytes = 0;
    // Where lines go: the layout's own, or another array for a measure.
    std::vector<FormattedLine>* lines = nullptr;
};

// The previous layout and how its text and this one's differ: equal bytes
// at the start and at the end, never overlapping in either text.
struct SimpleTextLayout::ReusedParagraphs {
    const SimpleTextLayout* previous = nullptr;
    // The previous layout's lines when they may be moved rather than copied.
    std::vector<FormattedLine>* linesToTake = nullptr;
    std::size_t prefix = 0;
    std::size_t suffix = 0;
    std::size_t oldLength = 0;
    std::size_t newLength = 0;
    // The old paragraph after the last one taken: usually the next one wanted.
    std::size_t nextOldParagraph = 0;
    // The previous layout wrapped narrower: only its paragraphs whose lines wrap alike hold.
    bool onlyLinesWrappedAlike = false;
};

SimpleTextLayout::SimpleTextLayout(const TextLayoutRequest& request, ShapedTextCache& cache, const SimpleTextLayout* previous)
    : SimpleTextLayout(request, cache, previous, nullptr)
{
}

SimpleTextLayout::SimpleTextLayout(
    const TextLayoutRequest& request, ShapedTextCache& cache, std::unique_ptr<SimpleTextLayout> previous)
    : SimpleTextLayout(request, cache, previous.get(), previous.get())
{
}

SimpleTextLayout::SimpleTextLayout(const TextLayoutRequest& request, ShapedTextCache& cache,
    const SimpleTextLayout* previous, SimpleTextLayout* usedUp)
    : m_fontSize(request.fontSize)
    , m_settings(LayoutSettingsOf(request))
    , m_servicesGeneration(TextServicesScope::Generation())
    , m_analysis(TakeOrAnalyseText(request, previous, usedUp))
{
    BuildState state(request, cache);
    state.lines = &m_lines;
    if (usedUp != nullptr && usedUp->CanEditAnalysisFor(request)) {
        BuildLinesFromUsedUp(state, request, *usedUp);
    } else if (previous != nullptr
        && (previous->HasSameSettings(m_settings, m_servicesGeneration)
            || previous->HasSameSettingsButNarrower(m_settings, m_servicesGeneration))) {
        const std::string_view oldText = previous->GetText();
        const std::string_view newText = GetText();
        ReusedParagraphs reuse;
        reuse.previous = previous;
        reuse.linesToTake = usedUp != nullptr ? &usedUp->m_lines : nullptr;
        reuse.onlyLinesWrappedAlike = !previous->HasSameSettings(m_settings, m_servicesGeneration);
        reuse.oldLength = oldText.size();
        reuse.newLength = newText.size();
        reuse.prefix = LayoutCommonPrefix(oldText, newText);
        reuse.suffix = LayoutCommonSuffix(oldText, newText, std::min(reuse.oldLength, reuse.newLength) - reuse.prefix);
        BuildLines(state, &reuse);
    } else {
        BuildLines(state, nullptr);
    }
    m_size = Size { state.width, state.y };
    if (previous != nullptr)
        TakeReshapedLines(*previous, usedUp);
}

// Typing into a long text makes a layout a key, each drawing the same lines
// around the caret: they stay shaped from one to the next.
void SimpleTextLayout::TakeReshapedLines(const SimpleTextLayout& previous, SimpleTextLayout* usedUp)
{
    if (usedUp != nullptr) {
        m_reshapedLines = std::move(usedUp->m_reshapedLines);
        usedUp->m_reshapedLines.clear();
        m_reshapedBytes = std::exchange(usedUp->m_reshapedBytes, 0);
    } else {
        m_reshapedLines = previous.m_reshapedLines;
        m_reshapedBytes = previous.m_reshapedBytes;
    }
    m_reshapedUse = previous.m_reshapedUse;
}

bool SimpleTextLayout::CanEditAnalysisFor(const TextLayoutRequest& request) const noexcept
{
    return (m_settings.flowDirection == 1) == (request.flowDirection == 1) && m_settings.language == request.language;
}

UnicodeTextAnalysis SimpleTextLayout::AnalyseText(const TextLayoutRequest& request, const SimpleTextLayout* previous)
{
    if (previous != nullptr && previous->CanEditAnalysisFor(request))
        return UnicodeTextAnalysis(previous->m_analysis, request.text);
    return UnicodeTextAnalysis(request.text, request.flowDirection, request.language);
}

// A used-up layout's analysis is taken whole, to be edited in place.
UnicodeTextAnalysis SimpleTextLayout::TakeOrAnalyseText(
    const TextLayoutRequest& request, const SimpleTextLayout* previous, SimpleTextLayout* usedUp)
{
    if (usedUp != nullptr && usedUp->CanEditAnalysisFor(request))
        return std::move(usedUp->m_analysis);
    return AnalyseText(request, previous);
}

// The analysis taken from the used-up layout still holds its text: the edit
// is applied to it (found by one comparison when the request gives the whole
// text), and the lines of the paragraphs it left alone are taken over.
void SimpleTextLayout::BuildLinesFromUsedUp(BuildState& state, const TextLayoutRequest& request, SimpleTextLayout& usedUp)
{
    std::optional<UnicodeTextAnalysisChange> change;
    if (request.edit.has_value()) {
        if (request.edit->removed != 0 || !request.edit->inserted.empty())
            change = m_analysis.Edit(request.edit->position, request.edit->removed, request.edit->inserted);
    } else {
        const std::string_view oldText = m_analysis.Text();
        const std::string_view newText = request.text;
        const std::size_t prefix = LayoutCommonPrefix(oldText, newText);
        if (prefix != oldText.size() || prefix != newText.size()) {
            const std::size_t suffix
                = LayoutCommonSuffix(oldText, newText, std::min(oldText.size(), newText.size()) - prefix);
            change = m_analysis.Edit(
                prefix, oldText.size() - prefix - suffix, newText.substr(prefix, newText.size() - prefix - suffix));
        }
    }
    if (!usedUp.HasSameSettings(m_settings, m_servicesGeneration)) {
        if (usedUp.HasSameSettingsButNarrower(m_settings, m_servicesGeneration)
            || usedUp.HasSameSettingsButWider(m_settings, m_servicesGeneration))
            BuildLinesAtOtherWidth(state, change, usedUp);
        else
            BuildLines(state, nullptr);
        return;
    }
    if (!change.has_value()) {
        m_lines = std::move(usedUp.m_lines);
        m_shiftedFrom = usedUp.m_shiftedFrom;
        m_shift = usedUp.m_shift;
        m_paragraphLines = std::move(usedUp.m_paragraphLines);
        state.width = usedUp.m_size.width;
        state.y = usedUp.m_size.height;
        return;
    }
    if (!BuildLinesAroundEdit(state, *change, usedUp))
        BuildLines(state, nullptr);
}

bool SimpleTextLayout::HasSameSettings(const TextLayoutRequest& other, std::uint64_t servicesGeneration) const noexcept
{
    const TextLayoutRequest& mine = m_settings;
    return m_servicesGeneration == servicesGeneration && TextCacheKeyHash::SameDouble(mine.fontSize, other.fontSize)
        && TextCacheKeyHash::SameDouble(mine.maxWidth, other.maxWidth) && mine.wrapping == other.wrapping
        && mine.flowDirection == other.flowDirection && mine.alignment == other.alignment
        && TextCacheKeyHash::SameDouble(mine.lineHeight, other.lineHeight) && mine.trimming == other.trimming
        && mine.typeface == other.typeface && mine.features == other.features
        && TextCacheKeyHash::SameDouble(mine.letterSpacing, other.letterSpacing) && mine.language == other.language;
}

// Wrapping breaks a line where the widths of its graphemes, added from its
// start, pass the maximum. A paragraph that never passed a narrower maximum
// never passes a wider one, so it makes the same single line; a paragraph
// that wrapped may wrap elsewhere. Alignment other than the left edge and
// trimming depend on the width itself.
bool SimpleTextLayout::HasSameSettingsButNarrower(
    const TextLayoutRequest& other, std::uint64_t servicesGeneration) const noexcept
{
    const TextLayoutRequest& mine = m_settings;
    if (mine.wrapping != TextWrapping::Wrap || other.wrapping != TextWrapping::Wrap
        || mine.alignment != TextAlignment::Left || other.alignment != TextAlignment::Left
        || mine.trimming != TextTrimming::None || other.trimming != TextTrimming::None
        || !std::isfinite(mine.maxWidth) || !(mine.maxWidth > 0.0) || !(other.maxWidth > mine.maxWidth))
        return false;
    TextLayoutRequest widened = LayoutSettingsOf(other);
    widened.maxWidth = mine.maxWidth;
    return HasSameSettings(widened, servicesGeneration);
}

// Wrapping weighs the same running sums at any width until it breaks, so a
// paragraph that made one line here makes it again at a narrower width that
// none of those sums passes: the line's fit width.
bool SimpleTextLayout::HasSameSettingsButWider(
    const TextLayoutRequest& other, std::uint64_t servicesGeneration) const noexcept
{
    const TextLayoutRequest& mine = m_settings;
    if (mine.wrapping != TextWrapping::Wrap || other.wrapping != TextWrapping::Wrap
        || mine.alignment != TextAlignment::Left || other.alignment != TextAlignment::Left
        || mine.trimming != TextTrimming::None || other.trimming != TextTrimming::None
        || !std::isfinite(other.maxWidth) || !(other.maxWidth > 0.0) || !(other.maxWidth < mine.maxWidth))
        return false;
    TextLayoutRequest narrowed = LayoutSettingsOf(other);
    narrowed.maxWidth = mine.maxWidth;
    return HasSameSettings(narrowed, servicesGeneration);
}

// A paragraph that made one line here makes it again at a wider width (see
// above); a wrap shows as a paragraph of more than one line.
bool SimpleTextLayout::HasTheLinesOf(const TextLayoutRequest& settings, std::string_view text) const
{
    if (text != GetText())
        return false;
    const std::uint64_t generation = TextServicesScope::Generation();
    if (HasSameSettings(settings, generation))
        return true;
    if (!HasSameSettingsButNarrower(settings, generation) || m_paragraphLines.empty())
        return false;
    for (std::size_t i = 0; i + 1 < m_paragraphLines.size(); ++i) {
        if (m_paragraphLines[i + 1] - m_paragraphLines[i] != 1)
            return false;
    }
    return true;
}

// Heights add up line by line and widths take their maximum as a fresh
// build does, so the size is that build's to the last bit.
std::optional<Size> SimpleTextLayout::MeasureFromOwnLines(
    const TextLayoutRequest& settings, std::string_view text, ShapedTextCache& cache) const
{
    if (text != GetText())
        return std::nullopt;
    const std::uint64_t generation = TextServicesScope::Generation();
    if (HasSameSettings(settings, generation))
        return m_size;
    const auto paragraphs = m_analysis.GetParagraphs();
    if (!HasSameSettingsButNarrower(settings, generation) || m_paragraphLines.size() != paragraphs.size() + 1
        || m_paragraphLines.back() > m_lines.size())
        return std::nullopt;
    BuildState state(settings, cache);
    std::vector<FormattedLine> wrapped;
    state.lines = &wrapped;
    double width = 0.0;
    double height = 0.0;
    auto add = [&](const FormattedLine& line) {
        width = std::max(width, line.content.width);
        height += line.content.height;
    };
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        const std::size_t begin = m_paragraphLines[i];
        const std::size_t end = m_paragraphLines[i + 1];
        if (end - begin == 1) {
            add(m_lines[begin]);
            continue;
        }
        if (LinesWrapAlikeAt(m_lines.data() + begin, m_lines.data() + end, settings.maxWidth)) {
            for (std::size_t k = begin; k < end; ++k)
                add(m_lines[k]);
            continue;
        }
        // A wrapped paragraph is laid out at this width once; its measure
        // stays with its lines for the next keys.
        std::shared_ptr<const ParagraphMeasure>& measure = m_lines[begin].measureElsewhere;
        if (measure == nullptr || !(measure->maxWidth == settings.maxWidth)) {
            wrapped.clear();
            BuildParagraph(state, paragraphs[i]);
            measure = ParagraphMeasureOf(wrapped.data(), wrapped.data() + wrapped.size(), settings.maxWidth);
        }
        width = std::max(width, measure->width);
        for (const double lineHeight : measure->lineHeights)
            height += lineHeight;
    }
    // The line after a last separator does not depend on the width.
    for (std::size_t i = m_paragraphLines.back(); i < m_lines.size(); ++i)
        add(m_lines[i]);
    return Size { width, height };
}

void SimpleTextLayout::BuildLines(BuildState& state, ReusedParagraphs* reuse)
{
    const auto& paragraphs = m_analysis.GetParagraphs();
    m_paragraphLines.reserve(paragraphs.size() + 1);
    // A paragraph makes a line at least: the lines of a long text are not
    // moved to a larger block again and again as they are added.
    m_lines.reserve(std::max(paragraphs.size(), reuse != nullptr ? reuse->previous->m_lines.size() : 0));
    for (const auto& paragraph : paragraphs) {
        m_paragraphLines.push_back(m_lines.size());
        if (reuse != nullptr && ReuseParagraphLines(state, *reuse, paragraph))
            continue;
        BuildParagraph(state, paragraph);
    }
    m_paragraphLines.push_back(m_lines.size());
    FinishLines(state);
}

void SimpleTextLayout::BuildParagraph(BuildState& state, const UnicodeParagraph& paragraph) const
{
    const std::size_t start = paragraph.offset;
    const std::size_t end = paragraph.offset + paragraph.length - paragraph.separatorLength;
    if (state.wrapping) {
        FillWidthCache(state, paragraph);
        BuildParagraphWrapped(state, start, end);
    } else {
        BuildParagraphWithoutWrapping(state, start, end);
    }
}

// The line after a last separator, or the one line of an empty text.
void SimpleTextLayout::FinishLines(BuildState& state)
{
    const auto& paragraphs = m_analysis.GetParagraphs();
    const std::size_t length = m_analysis.Length();
    if (!paragraphs.empty() && paragraphs.back().separatorLength > 0
        && paragraphs.back().offset + paragraphs.back().length == length)
        CommitLine(state, length, 0, false);
    if (m_lines.empty())
        CommitLine(state, 0, 0, false);
}

void SimpleTextLayout::BuildParagraphWithoutWrapping(BuildState& state, std::size_t start, std::size_t end) const
{
    std::size_t lineStart = start;
    for (std::size_t p = start;;) {
        const std::size_t q = std::min(end, m_analysis.NextCaretStop(p));
        if (q <= p)
            break;
        if (q < end && m_analysis.GetLineBreak(q) == UnicodeLineBreak::Mandatory) {
            CommitLine(state, lineStart, q - lineStart, false);
            lineStart = q;
        } else if (q == end) {
            break;
        }
        p = q;
    }
    CommitLine(state, lineStart, end - lineStart, false);
}

// Lines of a paragraph depend on nothing outside it but the settings and its
// script runs, so a paragraph found unchanged in the previous layout takes
// its lines from there, moved to their new offsets and tops.
bool SimpleTextLayout::ReuseParagraphLines(
    BuildState& state, ReusedParagraphs& reuse, const UnicodeParagraph& paragraph)
{
    const std::uint64_t newSuffixStart = reuse.newLength - reuse.suffix;
    std::uint64_t oldOffset = 0;
    if (paragraph.offset + paragraph.length <= reuse.prefix)
        oldOffset = paragraph.offset;
    else if (paragraph.offset >= newSuffixStart)
        oldOffset = paragraph.offset - newSuffixStart + (reuse.oldLength - reuse.suffix);
    else
        return false;

    auto hardBreakBefore = LayoutHardBreakBefore;
    const SimpleTextLayout& previous = *reuse.previous;
    if (!hardBreakBefore(GetText(), paragraph.offset) || !hardBreakBefore(previous.GetText(), oldOffset)
        || (paragraph.separatorLength > 0 && !hardBreakBefore(GetText(), paragraph.offset + paragraph.length)))
        return false;

    const auto oldParagraphs = previous.m_analysis.GetParagraphs();
    auto found = oldParagraphs.begin() + static_cast<std::ptrdiff_t>(std::min(reuse.nextOldParagraph, oldParagraphs.size()));
    if (found == oldParagraphs.end() || found->offset != oldOffset) {
        found = std::partition_point(oldParagraphs.begin(), oldParagraphs.end(),
            [oldOffset](const UnicodeParagraph& old) { return old.offset < oldOffset; });
    }
    if (found == oldParagraphs.end() || found->offset != oldOffset || found->length != paragraph.length
        || found->separatorLength != paragraph.separatorLength || found->baseLevel != paragraph.baseLevel)
        return false;
    if (!LayoutSameScriptRuns(previous.m_analysis, oldOffset, m_analysis, paragraph.offset, paragraph.length))
        return false;

    const auto index = static_cast<std::size_t>(found - oldParagraphs.begin());
    if (index + 1 >= previous.m_paragraphLines.size())
        return false;
    const std::size_t firstLine = previous.m_paragraphLines[index];
    const std::size_t lineEnd = previous.m_paragraphLines[index + 1];
    if (reuse.onlyLinesWrappedAlike && lineEnd - firstLine != 1
        && !LinesWrapAlikeAt(previous.m_lines.data() + firstLine, previous.m_lines.data() + lineEnd, state.maxWidth))
        return false;
    reuse.nextOldParagraph = index + 1;
    // Tops and the width add up line by line as a fresh build does, so the
    // result is the same to the last bit.
    for (std::size_t i = firstLine; i < lineEnd; ++i) {
        const FormattedLine& line = previous.m_lines[i];
        const double height = line.content.height;
        state.width = std::max(state.width, line.content.width);
        const std::uint64_t start = previous.StartOf(line) - oldOffset + paragraph.offset;
        if (reuse.linesToTake != nullptr)
            m_lines.push_back(
                FormattedLine { start, line.length, state.y, std::move((*reuse.linesToTake)[i].content), line.fitWidth,
                    line.breakWidth, line.measureElsewhere });
        else
            m_lines.push_back(FormattedLine {
                start, line.length, state.y, line.content, line.fitWidth, line.breakWidth, line.measureElsewhere });
        state.y += height;
    }
    return true;
}

// An edit of a long text touches a few paragraphs. The previous layout's
// lines are taken whole; the paragraphs from the last hard break before the
// edit to the first one after it are laid out again, and the lines after them
// only move to their new offsets (and tops, when the heights above changed).
// Tops and the width come out as a fresh build makes them, to the last bit.
// Returns false, having changed nothing, when the paragraphs on either side
// of the edit do not line up with the previous layout's.
// The paragraphs [first, next) an edit makes to lay out again: from the last
// hard break before what changed to the first one after it.
bool SimpleTextLayout::FindParagraphsAroundEdit(const UnicodeTextAnalysisChange& change,
    const SimpleTextLayout& usedUp, std::size_t& first, std::size_t& next) const
{
    const auto paragraphs = m_analysis.GetParagraphs();
    const std::string_view text = GetText();
    const std::size_t oldParagraphCount = paragraphs.size() - change.newParagraphs + change.oldParagraphs;
    if (paragraphs.empty() || oldParagraphCount == 0 || usedUp.m_paragraphLines.size() != oldParagraphCount + 1
        || usedUp.m_paragraphLines.back() > usedUp.m_lines.size())
        return false;
    auto endsAtHardBreak = [](std::string_view in, const UnicodeParagraph& paragraph) {
        return paragraph.separatorLength > 0 && LayoutHardBreakBefore(in, paragraph.offset + paragraph.length);
    };
    // Outside the bytes analysed again and the bytes whose script changed,
    // paragraphs are the old ones with the old bytes and scripts, so their
    // lines are kept; the paragraphs laid out again reach to hard breaks.
    const std::uint64_t changedStart = std::min(change.start, change.scriptStart);
    const std::uint64_t changedEnd = std::max(change.newEnd, change.scriptEnd);
    first = static_cast<std::size_t>(std::partition_point(paragraphs.begin(), paragraphs.end(),
        [&](const UnicodeParagraph& p) { return p.offset + p.length <= changedStart; }) - paragraphs.begin());
    first = std::min(first, change.firstParagraph);
    while (first > 0 && !endsAtHardBreak(text, paragraphs[first - 1]))
        --first;
    next = static_cast<std::size_t>(std::partition_point(paragraphs.begin(), paragraphs.end(),
        [&](const UnicodeParagraph& p) { return p.offset < changedEnd; }) - paragraphs.begin());
    next = std::max(next, change.firstParagraph + change.newParagraphs);
    while (next < paragraphs.size() && !LayoutHardBreakBefore(text, paragraphs[next].offset))
        ++next;
    return next - change.newParagraphs + change.oldParagraphs >= first;
}

bool SimpleTextLayout::BuildLinesAroundEdit(
    BuildState& state, const UnicodeTextAnalysisChange& change, SimpleTextLayout& usedUp)
{
    const auto paragraphs = m_analysis.GetParagraphs();
    std::size_t first = 0;
    std::size_t next = 0;
    if (!FindParagraphsAroundEdit(change, usedUp, first, next))
        return false;
    const std::size_t oldNext = next - change.newParagraphs + change.oldParagraphs;

    const std::size_t keptBefore = usedUp.m_paragraphLines[first];
    const std::size_t oldMiddleEnd = usedUp.m_paragraphLines[oldNext];
    // The lines kept before the edit take the shift they owe; the lines
    // after it owe one shift alike, to which this edit's is added.
    usedUp.MoveShiftBoundary(std::clamp(usedUp.m_shiftedFrom, keptBefore, oldMiddleEnd));
    const std::uint64_t owed = usedUp.m_shift + (change.newEnd - change.oldEnd);
    std::vector<FormattedLine> lines = std::move(usedUp.m_lines);
    std::vector<std::size_t> paragraphLines = std::move(usedUp.m_paragraphLines);
    const std::size_t oldParagraphsEnd = paragraphLines.back();

    // The widest line the edit leaves in place is the old width unless a
    // line it replaces (or the old last line after a separator) was that wide.
    const double oldWidth = usedUp.m_size.width;
    double replacedWidth = 0.0;
    for (std::size_t i = keptBefore; i < oldMiddleEnd; ++i)
        replacedWidth = std::max(replacedWidth, lines[i].content.width);
    for (std::size_t i = oldParagraphsEnd; i < lines.size(); ++i)
        replacedWidth = std::max(replacedWidth, lines[i].content.width);
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(oldParagraphsEnd), lines.end());

    // The edited paragraphs, laid out below the lines kept before them.
    state.y = keptBefore > 0 ? lines[keptBefore - 1].top + lines[keptBefore - 1].content.height : 0.0;
    std::vector<std::size_t> middleStarts;
    middleStarts.reserve(next - first);
    for (std::size_t i = first; i < next; ++i) {
        middleStarts.push_back(m_lines.size());
        BuildParagraph(state, paragraphs[i]);
    }
    std::vector<FormattedLine> middle = std::move(m_lines);
    const double middleWidth = state.width;
    const std::size_t oldMiddleCount = oldMiddleEnd - keptBefore;
    if (middle.size() == oldMiddleCount) {
        std::move(middle.begin(), middle.end(), lines.begin() + static_cast<std::ptrdiff_t>(keptBefore));
    } else {
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(keptBefore),
            lines.begin() + static_cast<std::ptrdiff_t>(oldMiddleEnd));
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(keptBefore), std::make_move_iterator(middle.begin()),
            std::make_move_iterator(middle.end()));
    }

    // The lines after: new offsets, owed unless their tops move too, and
    // new tops unless the first one's is unchanged.
    const std::size_t tailStart = keptBefore + middle.size();
    const bool topsMoved = tailStart < lines.size() && lines[tailStart].top != state.y;
    if (topsMoved) {
        for (std::size_t i = tailStart; i < lines.size(); ++i) {
            lines[i].start += owed;
            lines[i].top = state.y;
            state.y += lines[i].content.height;
        }
    } else if (tailStart < lines.size()) {
        state.y = lines.back().top + lines.back().content.height;
    }

    // Each paragraph's first line: kept before, counted in the middle, moved after.
    if (next - first == oldNext - first) {
        for (std::size_t i = first; i < next; ++i)
            paragraphLines[i] = keptBefore + middleStarts[i - first];
        if (tailStart != oldMiddleEnd) {
            for (std::size_t i = next; i < paragraphLines.size(); ++i)
                paragraphLines[i] = paragraphLines[i] - oldMiddleEnd + tailStart;
        }
    } else {
        std::vector<std::size_t> joined;
        joined.reserve(paragraphs.size() + 1);
        joined.insert(joined.end(), paragraphLines.begin(), paragraphLines.begin() + static_cast<std::ptrdiff_t>(first));
        for (const std::size_t start : middleStarts)
            joined.push_back(keptBefore + start);
        for (std::size_t i = oldNext; i < paragraphLines.size(); ++i)
            joined.push_back(paragraphLines[i] - oldMiddleEnd + tailStart);
        paragraphLines = std::move(joined);
    }

    // No line left in place is wider than the old width, so a middle at
    // least as wide is the widest: typing on the widest line scans nothing.
    if (replacedWidth < oldWidth || middleWidth >= oldWidth) {
        state.width = std::max(oldWidth, middleWidth);
    } else {
        state.width = 0.0;
        for (const FormattedLine& line : lines)
            state.width = std::max(state.width, line.content.width);
    }
    m_lines = std::move(lines);
    m_paragraphLines = std::move(paragraphLines);
    m_shiftedFrom = tailStart;
    m_shift = topsMoved ? 0 : owed;
    FinishLines(state);
    return true;
}

// The lines of a layout at another width, narrower or (for lines with room
// to spare) wider: around an edit and where a paragraph had wrapped or no
// longer fits they are laid out again, elsewhere the one line of a
// paragraph stays where it is in the taken line array, which is spliced in
// place rather than copied, so that a note resized on each key does not move
// its whole text's lines to a new block. Tops and the width come out as a
// fresh build makes them, to the last bit.
void SimpleTextLayout::BuildLinesAtOtherWidth(
    BuildState& state, const std::optional<UnicodeTextAnalysisChange>& change, SimpleTextLayout& usedUp)
{
    const auto paragraphs = m_analysis.GetParagraphs();
    std::size_t first = paragraphs.size();
    std::size_t next = paragraphs.size();
    std::size_t oldNext = paragraphs.size();
    if (change.has_value()) {
        if (!FindParagraphsAroundEdit(*change, usedUp, first, next)) {
            BuildLines(state, nullptr);
            return;
        }
        oldNext = next - change->newParagraphs + change->oldParagraphs;
    }
    const std::vector<std::size_t>& oldParagraphLines = usedUp.m_paragraphLines;
    if (oldParagraphLines.size() != paragraphs.size() - next + oldNext + 1
        || oldParagraphLines.back() > usedUp.m_lines.size()) {
        BuildLines(state, nullptr);
        return;
    }

    // What is laid out again, in order: the edited paragraphs and each
    // paragraph that had wrapped or no longer fits, as old line ranges and
    // new paragraph ranges.
    struct Piece {
        std::size_t firstParagraph = 0;
        std::size_t nextParagraph = 0;
        std::size_t oldBegin = 0;
        std::size_t oldEnd = 0;
        std::size_t newBegin = 0;
        std::size_t newEnd = 0;
        // Paragraphs an edit changed, not old ones laid out at the new width.
        bool edited = false;
    };
    const bool narrower = state.maxWidth < usedUp.m_settings.maxWidth;
    std::vector<Piece> pieces;
    const std::size_t oldParagraphCount = oldParagraphLines.size() - 1;
    bool editPlaced = !change.has_value();
    for (std::size_t old = 0; old < oldParagraphCount;) {
        if (!editPlaced && old == first) {
            pieces.push_back({ first, next, oldParagraphLines[first], oldParagraphLines[oldNext], 0, 0, true });
            editPlaced = true;
            old = oldNext;
            continue;
        }
        const std::size_t paragraph = old < first ? old : old - oldNext + next;
        const FormattedLine* oldLines = usedUp.m_lines.data();
        const std::size_t lineCount = oldParagraphLines[old + 1] - oldParagraphLines[old];
        if (lineCount == 1 ? narrower && !(oldLines[oldParagraphLines[old]].fitWidth <= state.maxWidth)
                           : !LinesWrapAlikeAt(oldLines + oldParagraphLines[old], oldLines + oldParagraphLines[old + 1],
                                 state.maxWidth))
            pieces.push_back({ paragraph, paragraph + 1, oldParagraphLines[old], oldParagraphLines[old + 1], 0, 0 });
        ++old;
    }
    if (!editPlaced)
        pieces.push_back({ first, next, oldParagraphLines[first], oldParagraphLines[oldNext], 0, 0, true });

    // The kept lines before the edit take the shift they owe; those after it
    // owe one shift alike, to which the edit's is added.
    std::size_t owedFrom = usedUp.m_shiftedFrom;
    std::uint64_t owed = usedUp.m_shift;
    if (change.has_value()) {
        const std::size_t keptBefore = oldParagraphLines[first];
        const std::size_t oldMiddleEnd = oldParagraphLines[oldNext];
        usedUp.MoveShiftBoundary(std::clamp(usedUp.m_shiftedFrom, keptBefore, oldMiddleEnd));
        owedFrom = oldMiddleEnd;
        owed = usedUp.m_shift + (change->newEnd - change->oldEnd);
    }

    std::vector<FormattedLine> lines = std::move(usedUp.m_lines);
    const std::size_t oldParagraphsEnd = oldParagraphLines.back();
    const double oldWidth = usedUp.m_size.width;
    double replacedWidth = 0.0;
    for (const Piece& piece : pieces) {
        for (std::size_t i = piece.oldBegin; i < piece.oldEnd; ++i)
            replacedWidth = std::max(replacedWidth, lines[i].content.width);
    }
    for (std::size_t i = oldParagraphsEnd; i < lines.size(); ++i)
        replacedWidth = std::max(replacedWidth, lines[i].content.width);
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(oldParagraphsEnd), lines.end());

    // The pieces' new lines, one after another; their tops are set below.
    std::vector<std::size_t> newFirstLines;
    for (Piece& piece : pieces) {
        piece.newBegin = m_lines.size();
        for (std::size_t i = piece.firstParagraph; i < piece.nextParagraph; ++i) {
            newFirstLines.push_back(m_lines.size());
            BuildParagraph(state, paragraphs[i]);
        }
        piece.newEnd = m_lines.size();
        // A paragraph that wraps here keeps its measure at another width:
        // the one its old lines kept, or theirs when they were laid out wider.
        if (!piece.edited && piece.newEnd - piece.newBegin > 1) {
            const FormattedLine& oldFirst = lines[piece.oldBegin];
            std::shared_ptr<const ParagraphMeasure>& measure = m_lines[piece.newBegin].measureElsewhere;
            if (piece.oldEnd - piece.oldBegin > 1 && oldFirst.measureElsewhere != nullptr)
                measure = oldFirst.measureElsewhere;
            else if (narrower)
                measure = ParagraphMeasureOf(
                    lines.data() + piece.oldBegin, lines.data() + piece.oldEnd, usedUp.m_settings.maxWidth);
        }
        if (piece.oldBegin >= owedFrom) {
            for (std::size_t i = piece.newBegin; i < piece.newEnd; ++i)
                m_lines[i].start -= owed;
        }
    }
    std::vector<FormattedLine> built = std::move(m_lines);
    m_lines.clear();
    const double builtWidth = state.width;

    // The splice. Lines move towards the front, from the first piece on,
    // when no run of pieces from the first has grown the array (nothing
    // unread is written over); towards the back, from the end, when none has
    // shrunk it; otherwise the lines are put together in a new array.
    auto growth = [](const Piece& piece) {
        return static_cast<std::ptrdiff_t>(piece.newEnd - piece.newBegin)
            - static_cast<std::ptrdiff_t>(piece.oldEnd - piece.oldBegin);
    };
    bool frontwards = true;
    bool backwards = true;
    std::ptrdiff_t total = 0;
    for (const Piece& piece : pieces) {
        total += growth(piece);
        frontwards = frontwards && total <= 0;
        backwards = backwards && total >= 0;
    }
    const std::size_t oldCount = lines.size();
    const auto at = [](std::vector<FormattedLine>& v, std::size_t i) { return v.begin() + static_cast<std::ptrdiff_t>(i); };
    // The new index of each piece's first line.
    std::vector<std::size_t> placedAt(pieces.size());
    if (frontwards) {
        std::size_t write = pieces.empty() ? oldCount : pieces.front().oldBegin;
        std::size_t read = write;
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            const Piece& piece = pieces[k];
            if (write != read)
                std::move(at(lines, read), at(lines, piece.oldBegin), at(lines, write));
            write += piece.oldBegin - read;
            placedAt[k] = write;
            std::move(at(built, piece.newBegin), at(built, piece.newEnd), at(lines, write));
            write += piece.newEnd - piece.newBegin;
            read = piece.oldEnd;
        }
        if (write != read)
            std::move(at(lines, read), at(lines, oldCount), at(lines, write));
        lines.erase(at(lines, write + (oldCount - read)), lines.end());
    } else if (backwards) {
        lines.resize(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(oldCount) + total));
        std::size_t write = lines.size();
        std::size_t read = oldCount;
        for (std::size_t k = pieces.size(); k-- > 0;) {
            const Piece& piece = pieces[k];
            std::move_backward(at(lines, piece.oldEnd), at(lines, read), at(lines, write));
            write -= read - piece.oldEnd;
            write -= piece.newEnd - piece.newBegin;
            placedAt[k] = write;
            std::move(at(built, piece.newBegin), at(built, piece.newEnd), at(lines, write));
            read = piece.oldBegin;
        }
    } else {
        std::vector<FormattedLine> joined;
        joined.reserve(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(oldCount) + total));
        std::size_t read = 0;
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            const Piece& piece = pieces[k];
            joined.insert(joined.end(), std::make_move_iterator(at(lines, read)),
                std::make_move_iterator(at(lines, piece.oldBegin)));
            placedAt[k] = joined.size();
            joined.insert(joined.end(), std::make_move_iterator(at(built, piece.newBegin)),
                std::make_move_iterator(at(built, piece.newEnd)));
            read = piece.oldEnd;
        }
        joined.insert(joined.end(), std::make_move_iterator(at(lines, read)), std::make_move_iterator(lines.end()));
        lines = std::move(joined);
    }

    // Tops add up from the first piece on; a run of kept lines whose first
    // top is already the sum keeps its tops, as a fresh build repeats them.
    if (!pieces.empty()) {
        const std::size_t from = placedAt.front();
        state.y = from > 0 ? lines[from - 1].top + lines[from - 1].content.height : 0.0;
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            const std::size_t pieceEnd = placedAt[k] + (pieces[k].newEnd - pieces[k].newBegin);
            for (std::size_t i = placedAt[k]; i < pieceEnd; ++i) {
                lines[i].top = state.y;
                state.y += lines[i].content.height;
            }
            const std::size_t keptEnd = k + 1 < pieces.size() ? placedAt[k + 1] : lines.size();
            if (pieceEnd < keptEnd && lines[pieceEnd].top != state.y) {
                for (std::size_t i = pieceEnd; i < keptEnd; ++i) {
                    lines[i].top = state.y;
                    state.y += lines[i].content.height;
                }
            } else if (pieceEnd < keptEnd) {
                state.y = lines[keptEnd - 1].top + lines[keptEnd - 1].content.height;
            }
        }
    } else if (!lines.empty()) {
        state.y = lines.back().top + lines.back().content.height;
    }

    // The owed shift begins after the piece that holds the old boundary, or
    // where the pieces before it moved it to.
    std::size_t shiftedFrom = owedFrom;
    std::ptrdiff_t movedBefore = 0;
    bool boundaryInPiece = false;
    for (std::size_t k = 0; k < pieces.size() && pieces[k].oldBegin < owedFrom; ++k) {
        if (pieces[k].oldEnd >= owedFrom) {
            shiftedFrom = placedAt[k] + (pieces[k].newEnd - pieces[k].newBegin);
            boundaryInPiece = true;
            break;
        }
        movedBefore += growth(pieces[k]);
    }
    if (!boundaryInPiece)
        shiftedFrom = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(owedFrom) + movedBefore);

    // Each paragraph's first line: kept ones move by the growth of the
    // pieces before them; in place while the paragraphs are as many.
    std::vector<std::size_t> paragraphLines = std::move(usedUp.m_paragraphLines);
    const bool sameParagraphs = paragraphLines.size() == paragraphs.size() + 1;
    std::vector<std::size_t> joined;
    if (!sameParagraphs)
        joined.reserve(paragraphs.size() + 1);
    std::size_t k = 0;
    std::size_t fresh = 0;
    std::ptrdiff_t moved = 0;
    std::size_t i = sameParagraphs ? (pieces.empty() ? paragraphs.size() : pieces.front().firstParagraph) : 0;
    while (i < paragraphs.size()) {
        std::size_t value = 0;
        if (k < pieces.size() && i == pieces[k].nextParagraph) {
            // A piece of no new paragraph, or the end of one.
            moved += growth(pieces[k]);
            ++k;
            continue;
        }
        if (k < pieces.size() && i >= pieces[k].firstParagraph) {
            value = placedAt[k] + newFirstLines[fresh++] - pieces[k].newBegin;
        } else {
            const std::size_t old = sameParagraphs || i < first ? i : i - next + oldNext;
            value = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(paragraphLines[old]) + moved);
        }
        if (sameParagraphs)
            paragraphLines[i] = value;
        else
            joined.push_back(value);
        ++i;
    }
    if (!sameParagraphs)
        paragraphLines = std::move(joined);
    paragraphLines.resize(paragraphs.size());
    paragraphLines.push_back(lines.size());

    // No kept line is wider than the old width, so new lines at least as wide are the widest.
    if (replacedWidth < oldWidth || builtWidth >= oldWidth) {
        state.width = std::max(oldWidth, builtWidth);
    } else {
        state.width = 0.0;
        for (const FormattedLine& line : lines)
            state.width = std::max(state.width, line.content.width);
    }
    m_lines = std::move(lines);
    m_paragraphLines = std::move(paragraphLines);
    m_shiftedFrom = std::min(shiftedFrom, m_lines.size());
    m_shift = owed;
    FinishLines(state);
}

void SimpleTextLayout::FillWidthCache(BuildState& state, const UnicodeParagraph& paragraph) const
{
    const std::size_t length = paragraph.length - paragraph.separatorLength;
    state.widthsStart = paragraph.offset;
    state.widths.assign(length + 1, std::numeric_limits<double>::quiet_NaN());
    if (length == 0)
        return;
    const FormattedLineContent content = TextLineFormatter::Instance().FormatLine(
        m_analysis, paragraph.offset, length, state.properties, &state.cache, paragraph.offset);
    for (const TextShapedRun& run : content.ShapedRuns()) {
        const auto& clusters = run.CaretStops;
        // Graphemes drawn by one glyph cluster share its width evenly.
        for (std::size_t first = 0; first < clusters.size();) {
            std::size_t last = first + 1;
            double sum = clusters[first].width;
            while (last < clusters.size() && clusters[last].cluster == clusters[first].cluster)
                sum += clusters[last++].width;
            const double mean = sum / static_cast<double>(last - first);
            for (std::size_t i = first; i < last; ++i) {
                const std::size_t index = run.Start + clusters[i].offset;
                if (index < state.widths.size())
                    state.widths[index] = mean;
            }
            first = last;
        }
    }
}

// Besides the lines, each line's fit and break widths: a line comes again
// at another width when wrapping weighs the same sums from its start and
// breaks at the same opportunity, that is when every grapheme before that
// opportunity fits and one of those before the next opportunity does not.
void SimpleTextLayout::BuildParagraphWrapped(BuildState& state, std::size_t start, std::size_t end) const
{
    const bool justify = state.alignment == TextAlignment::Justify;
    auto widthOf = [&](std::size_t p, std::size_t q) {
        const std::size_t inParagraph = p - state.widthsStart;
        const double width
            = inParagraph < state.widths.size() ? state.widths[inParagraph] : std::numeric_limits<double>::quiet_NaN();
        if (!std::isnan(width))
            return width;
        return TextLineFormatter::Instance().MeasureWidth(
            std::string_view(m_analysis.Text()).substr(p, q - p), state.properties);
    };
    std::size_t lineStart = start;
    std::size_t lastBreak = start;
    double sum = 0.0;
    // The largest sum weighed against the width since the line began, and
    // what it was when the last break opportunity was passed.
    double weighed = 0.0;
    double weighedAtBreak = 0.0;
    for (std::size_t p = start;;) {
        const std::size_t q = std::min(end, m_analysis.NextCaretStop(p));
        if (q <= p)
            break;
        sum += widthOf(p, q);
        if (p > lineStart && sum > state.maxWidth) {
            const std::size_t breakAt = lastBreak > lineStart ? lastBreak : p;
            CommitLine(state, lineStart, breakAt - lineStart, justify);
            FormattedLine& line = state.lines->back();
            if (lastBreak <= lineStart) {
                // Broken inside a word: only this grapheme breaks it here.
                line.fitWidth = weighed;
                line.breakWidth = sum;
            } else {
                // Any grapheme up to the next opportunity breaks it at the last one.
                line.fitWidth = weighedAtBreak;
                double reach = sum;
                double most = sum;
                for (std::size_t a = p, b = q; b < end && m_analysis.GetLineBreak(b) == UnicodeLineBreak::None;) {
                    a = b;
                    b = std::min(end, m_analysis.NextCaretStop(a));
                    if (b <= a)
                        break;
                    reach += widthOf(a, b);
                    most = std::max(most, reach);
                }
                line.breakWidth = most;
            }
            lineStart = lastBreak = breakAt;
            sum = 0.0;
            weighed = 0.0;
            weighedAtBreak = 0.0;
            p = breakAt;
            continue;
        }
        if (p > lineStart)
            weighed = std::max(weighed, sum);
        const UnicodeLineBreak action = m_analysis.GetLineBreak(q);
        if (action == UnicodeLineBreak::Mandatory && q < end) {
            CommitLine(state, lineStart, q - lineStart, false);
            state.lines->back().fitWidth = weighed;
            lineStart = lastBreak = q;
            sum = 0.0;
            weighed = 0.0;
            weighedAtBreak = 0.0;
        } else if (action != UnicodeLineBreak::None) {
            lastBreak = q;
            weighedAtBreak = weighed;
        }
        if (q >= end)
            break;
        p = q;
    }
    CommitLine(state, lineStart, end - lineStart, false);
    state.lines->back().fitWidth = weighed;
}

FormattedLineContent SimpleTextLayout::FormatTrimmedLine(
    const BuildState& state, std::size_t start, std::size_t length) const
{
    const TextLineFormatter& formatter = TextLineFormatter::Instance();
    FormattedLineContent content
        = formatter.FormatLine(m_analysis, start, length, state.properties, &state.cache, start);
    const double maxWidth = state.maxWidth;
    if (state.trimming == TextTrimming::None || !std::isfinite(maxWidth) || !(maxWidth > 0.0)
        || !(maxWidth < content.width))
        return content;

    const double ellipsisWidth = formatter.MeasureWidth(LayoutEllipsis, state.properties, &state.cache);
    if (!(maxWidth > ellipsisWidth))
        return formatter.FormatText(LayoutEllipsis, state.properties, &state.cache, start);

    // The longest grapheme prefix that fits beside the marker.
    const std::vector<LayoutClusterEdge> edges = ClusterEdgesOf(content);
    std::size_t fit = 0;
    for (;;) {
        const std::size_t b = m_analysis.NextCaretStop(start + fit) - start;
        if (b <= fit || b > length)
            break;
        if (PrefixRightEdge(edges, b) > maxWidth - ellipsisWidth)
            break;
        fit = b;
        if (b == length)
            break;
    }

    const std::string_view lineText = std::string_view(m_analysis.Text()).substr(start, length);
    std::size_t cut = fit;
    if (state.trimming == TextTrimming::WordEllipsis && fit > 0) {
        const std::int64_t opportunity = FindLastLineBreakOpportunity(lineText.substr(0, fit));
        if (opportunity > 0)
            cut = static_cast<std::size_t>(opportunity);
    }
    while (cut > 0 && IsSpaceOrTabAt(lineText, cut - 1))
        --cut;
    for (;;) {
        std::string trimmed(lineText.substr(0, cut));
        trimmed.append(LayoutEllipsis);
        FormattedLineContent result = formatter.FormatText(trimmed, state.properties, &state.cache, start);
        if (!(result.width > maxWidth) || cut == 0)
            return result;
        const std::size_t previous = m_analysis.PreviousCaretStop(start + cut);
        const std::size_t smaller = previous > start ? previous - start : 0;
        if (smaller >= cut)
            return formatter.FormatText(LayoutEllipsis, state.properties, &state.cache, start);
        cut = smaller;
    }
}

void SimpleTextLayout::CommitLine(
    BuildState& state, std::size_t start, std::size_t length, bool endsByWrapping) const
{
    FormattedLineContent content = FormatTrimmedLine(state, start, length);
    // Only a line as the formatter gives it can be shaped again alike.
    bool plain = content.Text() == std::string_view(m_analysis.Text()).substr(start, length);
    if (endsByWrapping && state.alignment == TextAlignment::Justify) {
        JustifyLine(content, state.maxWidth, content.Text());
        plain = false;
    }

    if (state.lineHeight > content.height) {
        content.baseline += (state.lineHeight - content.height) * 0.5;
        content.height = state.lineHeight;
    }

    double offset = 0.0;
    if (std::isfinite(state.maxWidth) && state.maxWidth > content.width) {
        if (state.alignment == TextAlignment::Center)
            offset = (state.maxWidth - content.width) * 0.5;
        else if (state.alignment == TextAlignment::Right)
            offset = state.maxWidth - content.width;
    }
    if (offset > 0.0) {
        plain = false;
        for (TextShapedRun& run : content.MutableShapedRuns())
            run.x += offset;
        if (content.CaretStopsPointer()) {
            auto& stops = content.MutableCaretStops();
            for (TextCaretStop& stop : stops)
                stop.x += offset;
            if (!std::is_sorted(stops.begin(), stops.end(), LayoutStopOrder))
                std::sort(stops.begin(), stops.end(), LayoutStopOrder);
        }
    }

    SetShapingAsidePastBudget(state, content, plain);

    state.width = std::max(state.width, content.width);
    const double height = content.height;
    // A line added after lines that owe a shift owes it too.
    const std::uint64_t owed = state.lines == &m_lines && m_lines.size() >= m_shiftedFrom ? m_shift : 0;
    state.lines->push_back(FormattedLine { start - owed, length, state.y, std::move(content) });
    state.y += height;
}

void SimpleTextLayout::JustifyLine(FormattedLineContent& content, double maxWidth, std::string_view lineText)
{
    if (!std::isfinite(maxWidth) || !(maxWidth > content.width))
        return;
    std::vector<double> points;
    for (const TextShapedRun& run : content.ShapedRuns()) {
        for (const RunCaretStop& cluster : run.CaretStops) {
            const std::uint64_t offset = run.Start + cluster.offset;
            if (offset < lineText.size() && IsSpaceOrTabAt(lineText, offset))
                points.push_back(run.x + cluster.x + cluster.width);
        }
    }
    if (points.empty())
        return;
    std::sort(points.begin(), points.end());
    const double extra = (maxWidth - content.width) / static_cast<double>(points.size());
    auto shift = [&](double x) {
        const auto count = std::upper_bound(points.begin(), points.end(), x + 1e-6) - points.begin();
        return static_cast<double>(count) * extra;
    };

    for (TextShapedRun& run : content.MutableShapedRuns()) {
        const double newX = run.x + shift(run.x);
        for (std::size_t i = 0; i < run.Glyphs.size(); ++i) {
            ShapedGlyph& glyph = run.Glyphs[i];
            const bool endsCluster = i + 1 == run.Glyphs.size() || run.Glyphs[i + 1].cluster != glyph.cluster;
            if (endsCluster && IsSpaceOrTabAt(run.Text, glyph.cluster))
                glyph.advance += extra;
        }
        for (RunCaretStop& cluster : run.CaretStops) {
            const double left = run.x + cluster.x;
            const double right = left + cluster.width;
            cluster.x = left + shift(left) - newX;
            cluster.width = std::max(0.0, right + shift(right) - (left + shift(left)));
        }
        run.width = std::max(0.0, run.x + run.width + shift(run.x + run.width) - newX);
        run.x = newX;
    }
    if (content.CaretStopsPointer()) {
        auto& stops = content.MutableCaretStops();
        for (TextCaretStop& stop : stops)
            stop.x += shift(stop.x);
        std::sort(stops.begin(), stops.end(), LayoutStopOrder);
    }
    content.width = maxWidth;
}

const std::vector<FormattedLine>& SimpleTextLayout::GetLines() const noexcept
{
    // Callers read the start fields themselves.
    MoveShiftBoundary(m_lines.size());
    m_shift = 0;
    return m_lines;
}

void SimpleTextLayout::MoveShiftBoundary(std::size_t index) const noexcept
{
    if (m_shift != 0) {
        for (std::size_t i = m_shiftedFrom; i < std::min(index, m_lines.size()); ++i)
            m_lines[i].start += m_shift;
        for (std::size_t i = index; i < std::min(m_shiftedFrom, m_lines.size()); ++i)
            m_lines[i].start -= m_shift;
    }
    m_shiftedFrom = index;
}

std::uint64_t SimpleTextLayout::GetMemoryCost() const noexcept
{
    std::uint64_t cost = SaturatingAdd(m_analysis.GetMemoryCost(), 72);
    cost = SaturatingAdd(cost, SaturatingMultiply(m_lines.capacity(), 152));
    for (const FormattedLine& line : m_lines)
        cost = SaturatingAdd(cost, LineShapingCost(line.content));
    // Lines shaped again since count as what they hold.
    return SaturatingAdd(cost, m_reshapedBytes);
}

void SimpleTextLayout::SetShapingAsidePastBudget(BuildState& state, FormattedLineContent& content, bool plain)
{
    const std::uint64_t cost = LineShapingCost(content);
    if (!plain || state.keptShapingBytes < LayoutKeptShapingBytes) {
        state.keptShapingBytes = SaturatingAdd(state.keptShapingBytes, cost);
        return;
    }
    std::vector<Rect> rects;
    AppendLineSelection(rects, content, 0.0, 0, content.Text().size());
    if (rects.size() > 1) {
        state.keptShapingBytes = SaturatingAdd(state.keptShapingBytes, cost);
        return;
    }
    content.hasWholeSelection = !rects.empty();
    if (content.hasWholeSelection) {
        content.wholeSelectionX = rects.front().x;
        content.wholeSelectionWidth = rects.front().width;
    }
    content.SetShapingAside();
}

FormattedLineContent SimpleTextLayout::ShapedContentOf(const FormattedLine& line) const
{
    if (!line.content.IsShapingSetAside())
        return line.content;
    const std::uint64_t key = line.content.SetAsideKey();
    ++m_reshapedUse;
    FormattedLineContent content = line.content;
    for (ReshapedLine& entry : m_reshapedLines) {
        if (entry.key == key) {
            entry.lastUse = m_reshapedUse;
            content.RestoreShaping(entry.content);
            return content;
        }
    }
    content.RestoreShaping(TextLineFormatter::Instance().FormatLine(
        m_analysis, StartOf(line), line.length, RunPropertiesOf(m_settings), nullptr, 0));
    const std::uint64_t cost = LineShapingCost(content);
    while (!m_reshapedLines.empty()
        && (m_reshapedLines.size() >= LayoutReshapedLinesMax
            || SaturatingAdd(m_reshapedBytes, cost) > LayoutReshapedBytesMax)) {
        const auto oldest = std::min_element(m_reshapedLines.begin(), m_reshapedLines.end(),
            [](const ReshapedLine& a, const ReshapedLine& b) { return a.lastUse < b.lastUse; });
        m_reshapedBytes -= std::min(m_reshapedBytes, oldest->cost);
        *oldest = std::move(m_reshapedLines.back());
        m_reshapedLines.pop_back();
    }
    m_reshapedLines.push_back(ReshapedLine { key, content, m_reshapedUse, cost });
    m_reshapedBytes = SaturatingAdd(m_reshapedBytes, cost);
    return content;
}

} // namespace Tovalin
