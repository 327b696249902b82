#pragma once

#include <cstdint>
#include <memory>

namespace Tovalin {

namespace Internal {
struct TallLineNode;
}

// The lines of a long document that are taller than the standard line
// height, as a treap keyed by line index whose nodes sum their subtree's
// extra heights: the top of any line is its index times the standard height
// plus one logarithmic sum. Only extra heights above 0.01 get a node.
class TallLineTree {
public:
    TallLineTree() noexcept;
    ~TallLineTree();
    TallLineTree(const TallLineTree&) = delete;
    TallLineTree& operator=(const TallLineTree&) = delete;

    // Whether the tree changed; a value within 0.01 of the stored one does not.
    bool SetExtraHeight(std::uint64_t line, double extraHeight);
    double GetExtraHeight(std::uint64_t line) const noexcept;
    // The sum of the extra heights of all lines with an index below `line`.
    double SumBefore(std::uint64_t line) const noexcept;
    double Total() const noexcept;
    bool IsEmpty() const noexcept { return m_root == nullptr; }
    void Clear() noexcept;
    // After an edit replaced the lines [first, oldEnd) with [first, newEnd):
    // their nodes go, and the lines after them move with the text.
    void ReplaceLines(std::uint64_t first, std::uint64_t oldEnd, std::uint64_t newEnd);

private:
    std::uint32_t NextPriority() noexcept;

    std::unique_ptr<Internal::TallLineNode> m_root;
    std::uint32_t m_state = 0xA511E9B3u;
};

} // namespace Tovalin
