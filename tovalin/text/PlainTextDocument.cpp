/*
 * Stores editable text as a tree of pieces that point into two buffers: the original string and a
 * string of insertions that only grows. Read in order (left subtree, node, right subtree), the
 * pieces spell the document. Edits go through Replace, which splits the tree at byte positions,
 * merges what stays and then emits the change. Queries descend by the sums in each node and look
 * up line breaks in the buffers' sorted newline tables. A node's sums must be refreshed after its
 * piece or a child changes, or later descents go wrong.
 */
#include "tovalin/text/PlainTextDocument.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace Tovalin {

namespace Internal {

// One piece: length bytes from start in the buffer that selector names (0 the original, 1 the
// insertions). newlines counts the piece's own '\n' bytes, while the subtree fields add both
// children. A node holds no document position; descents derive it from the lengths to its left, so
// an edit need not renumber later pieces.
struct PlainTextPieceNode {
    int selector = 0;
    std::uint64_t start = 0;
    std::uint64_t length = 0;
    std::uint64_t newlines = 0;
    std::uint32_t priority = 0;
    std::uint64_t subtreeLength = 0;
    std::uint64_t subtreeNewlines = 0;
    std::unique_ptr<PlainTextPieceNode> left;
    std::unique_ptr<PlainTextPieceNode> right;
};

} // namespace Internal

namespace {

using PlainTextNode = Internal::PlainTextPieceNode;
using PlainTextNodePointer = std::unique_ptr<PlainTextNode>;

constexpr const char* kPlainTextLineMessage = "PlainTextDocument line is outside the document.";
constexpr const char* kPlainTextPositionMessage = "Text position is outside the document.";
constexpr const char* kPlainTextRangeMessage = "PlainTextDocument range is outside the document.";
constexpr const char* kPlainTextNewlineMessage = "PlainTextDocument newline ordinal is outside the document.";

std::uint64_t SubtreeLength(const PlainTextNode* node) noexcept { return node != nullptr ? node->subtreeLength : 0; }
std::uint64_t SubtreeNewlines(const PlainTextNode* node) noexcept { return node != nullptr ? node->subtreeNewlines : 0; }

void UpdateSums(PlainTextNode& node) noexcept
{
    node.subtreeLength = SubtreeLength(node.left.get()) + node.length + SubtreeLength(node.right.get());
    node.subtreeNewlines = SubtreeNewlines(node.left.get()) + node.newlines + SubtreeNewlines(node.right.get());
}

// Joins two trees where the whole text of left comes before that of right. The root with the
// higher priority stays on top, left on a tie, and the other tree is merged into its inner side,
// which keeps the text order.
PlainTextNodePointer MergePieces(PlainTextNodePointer left, PlainTextNodePointer right)
{
    if (left == nullptr)
        return right;
    if (right == nullptr)
        return left;
    if (left->priority >= right->priority) {
        left->right = MergePieces(std::move(left->right), std::move(right));
        UpdateSums(*left);
        return left;
    }
    right->left = MergePieces(std::move(left), std::move(right->left));
    UpdateSums(*right);
    return right;
}

// Appends base plus the index of each '\n' in ascending order: newlines at 1 and 3 with base 10
// append 11 and 13. base must lie past the offsets already stored, since the binary searches need
// a sorted table.
void AppendNewlineOffsets(std::string_view text, std::uint64_t base, std::vector<std::uint64_t>& offsets)
{
    const char* data = text.data();
    std::size_t position = 0;
    while (position < text.size()) {
        const void* found = std::memchr(data + position, '\n', text.size() - position);
        if (found == nullptr)
            break;
        const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(found) - data);
        offsets.push_back(base + at);
        position = at + 1;
    }
}

} // namespace

PlainTextDocument::PlainTextDocument()
    : PlainTextDocument(std::make_shared<const std::string>())
{
}

PlainTextDocument::PlainTextDocument(std::string text)
    : PlainTextDocument(std::make_shared<const std::string>(std::move(text)))
{
}

PlainTextDocument::PlainTextDocument(std::shared_ptr<const std::string> original)
    : m_original(original != nullptr ? std::move(original) : std::make_shared<const std::string>())
{
    m_buffers[0].text = m_original.get();
    m_buffers[1].text = &m_added;
    AppendNewlineOffsets(*m_original, 0, m_buffers[0].newlines);
    // The newline table is filled before this, because MakeNode counts from it. An empty document
    // has no root at all.
    if (!m_original->empty())
        m_root = MakeNode(0, 0, m_original->size());
}

PlainTextDocument::~PlainTextDocument() = default;

std::uint64_t PlainTextDocument::Length() const noexcept { return SubtreeLength(m_root.get()); }

std::uint64_t PlainTextDocument::NewlineCount() const noexcept { return SubtreeNewlines(m_root.get()); }

std::uint64_t PlainTextDocument::LineCount() const noexcept { return NewlineCount() + 1; }

// Counts table entries in the half-open range [start, start + count) with two binary searches, so
// the piece's bytes are not read.
std::uint64_t PlainTextDocument::CountNewlinesInPiece(int selector, std::uint64_t start, std::uint64_t count) const
{
    const std::vector<std::uint64_t>& offsets = m_buffers[selector].newlines;
    const auto first = std::lower_bound(offsets.begin(), offsets.end(), start);
    const auto last = std::lower_bound(first, offsets.end(), start + count);
    return static_cast<std::uint64_t>(last - first);
}

// Counts the newlines in [0, position). A newline at position itself is left out, which is why
// LineIndexAt gives the line that it ends. For "ab\ncd", position 2 yields 0 and position 3 yields
// 1.
std::uint64_t PlainTextDocument::CountNewlinesBefore(std::uint64_t position) const
{
    std::uint64_t count = 0;
    const Node* node = m_root.get();
    while (node != nullptr && position > 0) {
        const std::uint64_t leftLength = SubtreeLength(node->left.get());
        if (position <= leftLength) {
            node = node->left.get();
            continue;
        }
        count += SubtreeNewlines(node->left.get())
            + CountNewlinesInPiece(node->selector, node->start, std::min(node->length, position - leftLength));
        if (leftLength + node->length >= position)
            break;
        position -= leftLength + node->length;
        node = node->right.get();
    }
    return count;
}

// Finds the newline with the zero-based ordinal by descending on newline counts; in "ab\ncd\n",
// ordinal 1 gives offset 5. base collects the length of the text passed over on the way right.
std::uint64_t PlainTextDocument::NewlineOffset(std::uint64_t ordinal) const
{
    if (ordinal >= NewlineCount())
        throw std::out_of_range(kPlainTextNewlineMessage);
    std::uint64_t base = 0;
    const Node* node = m_root.get();
    while (node != nullptr) {
        const std::uint64_t leftNewlines = SubtreeNewlines(node->left.get());
        if (leftNewlines > ordinal) {
            node = node->left.get();
            continue;
        }
        const std::uint64_t within = ordinal - leftNewlines;
        const std::uint64_t leftLength = SubtreeLength(node->left.get());
        if (within < node->newlines) {
            const std::vector<std::uint64_t>& offsets = m_buffers[node->selector].newlines;
            const auto first = std::lower_bound(offsets.begin(), offsets.end(), node->start);
            // The table holds buffer offsets; subtracting the piece's start and adding the text
            // before it turns one into a document offset.
            return base + leftLength + first[static_cast<std::ptrdiff_t>(within)] - node->start;
        }
        base += leftLength + node->length;
        ordinal = within - node->newlines;
        node = node->right.get();
    }
    throw std::out_of_range(kPlainTextNewlineMessage);
}

void PlainTextDocument::ValidateLine(std::uint64_t line) const
{
    if (line >= LineCount())
        throw std::out_of_range(kPlainTextLineMessage);
}

void PlainTextDocument::ValidateRange(std::uint64_t start, std::uint64_t count) const
{
    const std::uint64_t length = Length();
    // Compares with length - start because start + count could wrap around for a huge count.
    if (start > length || count > length - start)
        throw std::out_of_range(kPlainTextRangeMessage);
}

std::uint64_t PlainTextDocument::LineStart(std::uint64_t line) const
{
    ValidateLine(line);
    return line == 0 ? 0 : NewlineOffset(line - 1) + 1;
}

std::uint64_t PlainTextDocument::LineEnd(std::uint64_t line) const
{
    ValidateLine(line);
    return line < NewlineCount() ? NewlineOffset(line) : Length();
}

std::uint64_t PlainTextDocument::LineIndexAt(std::uint64_t position) const
{
    if (position > Length())
        throw std::out_of_range(kPlainTextPositionMessage);
    return CountNewlinesBefore(position);
}

// Appends the part of [start, end) that lies in this subtree. Left children are handled by
// recursion and right ones by the loop, and a piece that reaches end stops the walk.
void PlainTextDocument::AppendText(
    const Node* node, std::uint64_t nodeStart, std::uint64_t start, std::uint64_t end, std::string& out) const
{
    // nodeStart is where this subtree's text begins in the document.
    while (node != nullptr) {
        const std::uint64_t pieceStart = nodeStart + SubtreeLength(node->left.get());
        const std::uint64_t pieceEnd = pieceStart + node->length;
        if (start < pieceStart)
            AppendText(node->left.get(), nodeStart, start, end, out);
        const std::uint64_t from = std::max(start, pieceStart);
        const std::uint64_t to = std::min(end, pieceEnd);
        if (from < to)
            out.append(*m_buffers[node->selector].text, node->start + (from - pieceStart), to - from);
        if (pieceEnd >= end)
            return;
        nodeStart = pieceEnd;
        node = node->right.get();
    }
}

std::string PlainTextDocument::GetText(std::uint64_t start, std::uint64_t count) const
{
    ValidateRange(start, count);
    std::string text;
    if (count == 0)
        return text;
    text.reserve(count);
    AppendText(m_root.get(), 0, start, start + count, text);
    return text;
}

std::string PlainTextDocument::LineText(std::uint64_t line) const
{
    ValidateLine(line);
    const std::uint64_t start = line == 0 ? 0 : NewlineOffset(line - 1) + 1;
    const std::uint64_t end = line < NewlineCount() ? NewlineOffset(line) : Length();
    return GetText(start, end - start);
}

// Editing

std::unique_ptr<PlainTextDocument::Node> PlainTextDocument::MakeNode(int selector, std::uint64_t start, std::uint64_t length)
{
    auto node = std::make_unique<Node>();
    node->selector = selector;
    node->start = start;
    node->length = length;
    node->newlines = CountNewlinesInPiece(selector, start, length);
    // One xorshift step gives the priority. The state starts nonzero, and the step never turns a
    // nonzero value into zero, where it would stick.
    m_priorityState ^= m_priorityState << 13;
    m_priorityState ^= m_priorityState >> 17;
    m_priorityState ^= m_priorityState << 5;
    node->priority = m_priorityState;
    UpdateSums(*node);
    return node;
}

// Takes tree apart so that left receives its first position bytes and right the remainder; a
// position at or past the end puts everything in left. A piece is cut only when position falls
// strictly inside it, so no cut yields an empty piece.
void PlainTextDocument::SplitAt(
    std::unique_ptr<Node> tree, std::uint64_t position, std::unique_ptr<Node>& left, std::unique_ptr<Node>& right)
{
    if (tree == nullptr) {
        left.reset();
        right.reset();
        return;
    }
    const std::uint64_t leftLength = SubtreeLength(tree->left.get());
    if (position <= leftLength) {
        std::unique_ptr<Node> innerRight;
        SplitAt(std::move(tree->left), position, left, innerRight);
        tree->left = std::move(innerRight);
        UpdateSums(*tree);
        right = std::move(tree);
        return;
    }
    if (position >= leftLength + tree->length) {
        std::unique_ptr<Node> innerLeft;
        SplitAt(std::move(tree->right), position - leftLength - tree->length, innerLeft, right);
        tree->right = std::move(innerLeft);
        UpdateSums(*tree);
        left = std::move(tree);
        return;
    }
    // The position falls inside this node's piece: cut the piece in two.
    const std::uint64_t head = position - leftLength;
    // Made before tree->length is shortened, since it reads that length. A piece with start 10 and
    // length 6 behind 4 bytes of left subtree, split at 7, keeps (10, 3) and gives the tail (13,
    // 3).
    std::unique_ptr<Node> tail = MakeNode(tree->selector, tree->start + head, tree->length - head);
    std::unique_ptr<Node> rest = std::move(tree->right);
    tree->length = head;
    tree->newlines = CountNewlinesInPiece(tree->selector, tree->start, head);
    UpdateSums(*tree);
    left = std::move(tree);
    right = MergePieces(std::move(tail), std::move(rest));
}

void PlainTextDocument::InsertText(std::uint64_t position, std::string_view text)
{
    const std::uint64_t start = m_added.size();
    m_added.append(text);
    // The table must cover the new text before MakeNode counts the piece's newlines from it.
    AppendNewlineOffsets(text, start, m_buffers[1].newlines);
    std::unique_ptr<Node> left;
    std::unique_ptr<Node> right;
    SplitAt(std::move(m_root), position, left, right);
    m_root = MergePieces(MergePieces(std::move(left), MakeNode(1, start, text.size())), std::move(right));
}

void PlainTextDocument::EraseRange(std::uint64_t position, std::uint64_t count)
{
    std::unique_ptr<Node> left;
    std::unique_ptr<Node> middle;
    std::unique_ptr<Node> right;
    SplitAt(std::move(m_root), position, left, right);
    // right can be both input and output: the by-value parameter has taken its tree before the
    // outputs are written. The erased pieces in middle are freed on return, while their bytes stay
    // in the buffers.
    SplitAt(std::move(right), count, middle, right);
    m_root = MergePieces(std::move(left), std::move(right));
}

void PlainTextDocument::Insert(std::uint64_t position, std::string_view text)
{
    Replace(position, 0, text);
}

void PlainTextDocument::Erase(std::uint64_t position, std::uint64_t count)
{
    Replace(position, count, {});
}

void PlainTextDocument::Replace(std::uint64_t position, std::uint64_t count, std::string_view text)
{
    ValidateRange(position, count);
    if (count == 0 && text.empty())
        return;
    // Erasing first leaves position valid for the insertion, since the bytes before it do not
    // move.
    if (count > 0)
        EraseRange(position, count);
    if (!text.empty())
        InsertText(position, text);
    // Emitted last, so that a listener already sees the new text; replacing 2 bytes at 3 with
    // "xyz" reports (3, 2, 3). An edit that neither removes nor inserts has returned above without
    // a report.
    m_changed.Emit(position, count, static_cast<std::uint64_t>(text.size()));
}

} // namespace Tovalin
