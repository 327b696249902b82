/*
 * Keeps the extra heights of tall lines in a treap, a search tree by line index whose random
 * priorities keep it shallow on average. Structural changes are made by splitting the tree at a
 * line and joining the pieces again, and every relinked node has its subtree sum recomputed on the
 * way back up. Lookups and prefix sums then walk a single path from the root.
 */
#include "tovalin/text/TallLineTree.h"

#include <cmath>
#include <utility>

namespace Tovalin {

namespace Internal {

// `line` orders the nodes from left to right and `priority` from top to bottom. `subtreeSum` is
// the node's own extra height plus the sums of both children, and must be renewed whenever either
// child or the height changes.
struct TallLineNode {
    std::uint64_t line = 0;
    double extraHeight = 0.0;
    double subtreeSum = 0.0;
    std::uint32_t priority = 0;
    std::unique_ptr<TallLineNode> left;
    std::unique_ptr<TallLineNode> right;
};

} // namespace Internal

namespace {

using TallNode = Internal::TallLineNode;
using TallNodePointer = std::unique_ptr<TallNode>;

constexpr double kTallLineThreshold = 0.01;

double TallSum(const TallNode* node) noexcept { return node != nullptr ? node->subtreeSum : 0.0; }

void UpdateTallSum(TallNode& node) noexcept
{
    node.subtreeSum = TallSum(node.left.get()) + node.extraHeight + TallSum(node.right.get());
}

// Keys below `line` go left, the rest right.
void SplitTall(TallNodePointer tree, std::uint64_t line, TallNodePointer& left, TallNodePointer& right)
{
    if (tree == nullptr) {
        left.reset();
        right.reset();
        return;
    }
    // This node and its whole left subtree stay left; only its right subtree can straddle the cut.
    // Splitting the keys 3, 5 and 8 at 5 gives {3} and {5, 8}.
    if (tree->line < line) {
        TallNodePointer innerLeft;
        SplitTall(std::move(tree->right), line, innerLeft, right);
        tree->right = std::move(innerLeft);
        // The node may just have lost descendants, so its sum is renewed before it is handed up.
        UpdateTallSum(*tree);
        left = std::move(tree);
        return;
    }
    TallNodePointer innerRight;
    SplitTall(std::move(tree->left), line, left, innerRight);
    tree->left = std::move(innerRight);
    UpdateTallSum(*tree);
    right = std::move(tree);
}

// Every key of `left` is below every key of `right`; the higher priority
// goes on top, the left root on ties.
TallNodePointer JoinTall(TallNodePointer left, TallNodePointer right)
{
    if (left == nullptr)
        return right;
    if (right == nullptr)
        return left;
    if (left->priority >= right->priority) {
        left->right = JoinTall(std::move(left->right), std::move(right));
        UpdateTallSum(*left);
        return left;
    }
    right->left = JoinTall(std::move(left), std::move(right->left));
    UpdateTallSum(*right);
    return right;
}

// Recomputes the sums on the path from the root to the node of `line`.
void UpdateTallPath(TallNode* node, std::uint64_t line) noexcept
{
    if (node == nullptr)
        return;
    if (line < node->line)
        UpdateTallPath(node->left.get(), line);
    else if (line > node->line)
        UpdateTallPath(node->right.get(), line);
    UpdateTallSum(*node);
}

void ShiftTallKeys(TallNode* node, std::uint64_t from, std::uint64_t to) noexcept
{
    if (node == nullptr)
        return;
    // Subtracting first keeps the unsigned arithmetic in range, as every key here is at least
    // `from`. Since all keys move by the same distance, neither their order nor the sums change.
    node->line = node->line - from + to;
    ShiftTallKeys(node->left.get(), from, to);
    ShiftTallKeys(node->right.get(), from, to);
}

} // namespace

TallLineTree::TallLineTree() noexcept = default;
TallLineTree::~TallLineTree() = default;

// A xorshift step: a state that is not zero never becomes zero, and the fixed seed makes the
// sequence of priorities repeatable.
std::uint32_t TallLineTree::NextPriority() noexcept
{
    m_state ^= m_state << 13;
    m_state ^= m_state >> 17;
    m_state ^= m_state << 5;
    return m_state;
}

bool TallLineTree::SetExtraHeight(std::uint64_t line, double extraHeight)
{
    // NaN and negative values count as no extra height.
    const double x = extraHeight > 0.0 ? extraHeight : 0.0;
    // Exactly 0.01 is not significant, so it gets no node.
    const bool significant = x > kTallLineThreshold;
    TallNode* node = m_root.get();
    while (node != nullptr && node->line != line)
        node = line < node->line ? node->left.get() : node->right.get();

    if (node == nullptr) {
        if (!significant)
            return false;
        auto created = std::make_unique<TallNode>();
        created->line = line;
        created->extraHeight = x;
        created->subtreeSum = x;
        created->priority = NextPriority();
        TallNodePointer below;
        TallNodePointer from;
        SplitTall(std::move(m_root), line, below, from);
        // The new node's key lies above all of `below` and under all of `from`, which is the order
        // both joins rely on.
        m_root = JoinTall(JoinTall(std::move(below), std::move(created)), std::move(from));
        return true;
    }
    // This comes before the removal below: a stored 0.015 stays when 0.006 is set, as they differ
    // by only 0.009, but goes when 0 is set.
    if (std::abs(node->extraHeight - x) <= kTallLineThreshold)
        return false;
    if (significant) {
        node->extraHeight = x;
        // Each ancestor's sum includes this height, so the whole path is renewed.
        UpdateTallPath(m_root.get(), line);
        return true;
    }
    TallNodePointer below;
    TallNodePointer from;
    TallNodePointer self;
    TallNodePointer above;
    SplitTall(std::move(m_root), line, below, from);
    // After the two cuts `self` holds just the node of `line`, which is freed when the function
    // returns.
    SplitTall(std::move(from), line + 1, self, above);
    m_root = JoinTall(std::move(below), std::move(above));
    return true;
}

double TallLineTree::GetExtraHeight(std::uint64_t line) const noexcept
{
    const TallNode* node = m_root.get();
    while (node != nullptr && node->line != line)
        node = line < node->line ? node->left.get() : node->right.get();
    return node != nullptr ? node->extraHeight : 0.0;
}

double TallLineTree::SumBefore(std::uint64_t line) const noexcept
{
    double sum = 0.0;
    const TallNode* node = m_root.get();
    while (node != nullptr) {
        if (node->line < line) {
            sum += TallSum(node->left.get()) + node->extraHeight;
            node = node->right.get();
        } else {
            node = node->left.get();
        }
    }
    return sum;
}

double TallLineTree::Total() const noexcept { return TallSum(m_root.get()); }

void TallLineTree::Clear() noexcept { m_root.reset(); }

void TallLineTree::ReplaceLines(std::uint64_t first, std::uint64_t oldEnd, std::uint64_t newEnd)
{
    TallNodePointer below;
    TallNodePointer rest;
    TallNodePointer replaced;
    TallNodePointer after;
    SplitTall(std::move(m_root), first, below, rest);
    SplitTall(std::move(rest), oldEnd, replaced, after);
    if (oldEnd != newEnd)
        ShiftTallKeys(after.get(), oldEnd, newEnd);
    m_root = JoinTall(std::move(below), std::move(after));
}

} // namespace Tovalin
