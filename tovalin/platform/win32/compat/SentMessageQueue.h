#pragma once

// The messages sent to a thread (and the layer's calls in their place: hook
// procedures, WinEvent callbacks), oldest first. A vector read from a moving
// front: taking and adding one at a time, as input does, reuses the same
// slots and allocates nothing.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace Win32Compat::Internal {

struct SentMessage;

class SentMessageQueue {
public:
    using Entry = std::shared_ptr<SentMessage>;
    using iterator = std::vector<Entry>::iterator;

    bool empty() const { return head == entries.size(); }
    std::size_t size() const { return entries.size() - head; }
    iterator begin() { return entries.begin() + static_cast<std::ptrdiff_t>(head); }
    iterator end() { return entries.end(); }
    Entry& front() { return entries[head]; }

    void push_back(Entry entry) { entries.push_back(std::move(entry)); }

    void pop_front()
    {
        entries[head].reset();
        ++head;
        // Once drained the slots start over; a long backlog is compacted now
        // and then so that the taken ones do not pile up.
        if (head == entries.size())
            clear();
        else if (head >= 64 && head * 2 >= entries.size())
            Compact();
    }

    iterator erase(iterator first, iterator last) { return entries.erase(first, last); }
    iterator erase(iterator position) { return entries.erase(position); }

    template <typename Predicate>
    void EraseIf(Predicate predicate)
    {
        entries.erase(std::remove_if(begin(), end(), predicate), entries.end());
    }

    void clear()
    {
        entries.clear();
        head = 0;
    }

private:
    void Compact()
    {
        entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(head));
        head = 0;
    }

    std::vector<Entry> entries;
    std::size_t head = 0;
};

} // namespace Win32Compat::Internal
