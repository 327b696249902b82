#pragma once

#include "tovalin/runtime/Signal.h"
#include "tovalin/runtime/Subscription.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Tovalin {

namespace Internal {
struct PlainTextPieceNode;
}

// The text of a plain-text editor as a piece table: pieces of an original
// buffer (shared, never copied) and of an append-only buffer of insertions,
// kept in a balanced tree whose nodes sum their subtree's bytes and newlines,
// so line and range questions cost a descent, not a scan of the text.
// Positions are UTF-8 byte offsets; only '\n' ends a line.
class PlainTextDocument {
public:
    PlainTextDocument();
    explicit PlainTextDocument(std::string text);
    explicit PlainTextDocument(std::shared_ptr<const std::string> original);
    ~PlainTextDocument();
    PlainTextDocument(const PlainTextDocument&) = delete;
    PlainTextDocument& operator=(const PlainTextDocument&) = delete;

    std::uint64_t Length() const noexcept;
    // Newlines + 1: an empty document has one line.
    std::uint64_t LineCount() const noexcept;
    std::uint64_t LineStart(std::uint64_t line) const;
    // The offset of the line's own newline, or the length for the last line.
    std::uint64_t LineEnd(std::uint64_t line) const;
    // A position on a newline belongs to the line that newline ends.
    std::uint64_t LineIndexAt(std::uint64_t position) const;
    std::string GetText(std::uint64_t start, std::uint64_t count) const;
    // The line without its newline.
    std::string LineText(std::uint64_t line) const;
    std::string GetLineText(std::uint64_t line) const { return LineText(line); }

    // Editing: the owning editor's side. Each change is announced after it is
    // made with (position, removed byte count, inserted byte count).
    void Insert(std::uint64_t position, std::string_view text);
    void Erase(std::uint64_t position, std::uint64_t count);
    void Replace(std::uint64_t position, std::uint64_t count, std::string_view text);

    template <typename F>
    Subscription ConnectChanged(F&& callback)
    {
        return m_changed.Connect(std::forward<F>(callback));
    }

private:
    using Node = Internal::PlainTextPieceNode;

    struct Buffer {
        const std::string* text = nullptr;
        // Sorted offsets of '\n' within the buffer.
        std::vector<std::uint64_t> newlines;
    };

    std::uint64_t CountNewlinesInPiece(int selector, std::uint64_t start, std::uint64_t count) const;
    std::uint64_t CountNewlinesBefore(std::uint64_t position) const;
    std::uint64_t NewlineOffset(std::uint64_t ordinal) const;
    std::uint64_t NewlineCount() const noexcept;
    void ValidateLine(std::uint64_t line) const;
    void ValidateRange(std::uint64_t start, std::uint64_t count) const;
    void AppendText(const Node* node, std::uint64_t nodeStart, std::uint64_t start, std::uint64_t end, std::string& out) const;
    std::unique_ptr<Node> MakeNode(int selector, std::uint64_t start, std::uint64_t length);
    void SplitAt(std::unique_ptr<Node> tree, std::uint64_t position, std::unique_ptr<Node>& left, std::unique_ptr<Node>& right);
    void EraseRange(std::uint64_t position, std::uint64_t count);
    void InsertText(std::uint64_t position, std::string_view text);

    std::shared_ptr<const std::string> m_original;
    std::string m_added;
    Buffer m_buffers[2];
    std::unique_ptr<Node> m_root;
    std::uint32_t m_priorityState = 0x9E3779B9u;
    Signal<std::uint64_t, std::uint64_t, std::uint64_t> m_changed;
};

} // namespace Tovalin
