#pragma once

// A thread's posted messages in posting order: a ring of slots that grows to
// the queue's quota and is then reused, so that posting allocates nothing and
// the messages of a burst stay close together in memory.

#include "tovalin/platform/win32/compat/WinTypes.h"

#include <cstddef>
#include <vector>

namespace Win32Compat::Internal {

struct PostedMessage {
    HWND window = nullptr;
    UINT message = 0;
    DWORD time = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    // The screen cursor position that input messages carry (GetMessagePos).
    POINT pt {};
    // A key typed on the keyboard: its window is settled when the thread takes it (FetchLocked).
    bool followsFocus = false;
};

class PostedMessageRing {
public:
    std::size_t Size() const { return count; }
    bool Empty() const { return count == 0; }

    PostedMessage& At(std::size_t index) { return slots[(head + index) & (slots.size() - 1)]; }

    void PushBack(const PostedMessage& message)
    {
        if (count == slots.size())
            Grow();
        slots[(head + count) & (slots.size() - 1)] = message;
        ++count;
    }

    void EraseAt(std::size_t index)
    {
        if (index == 0) {
            head = (head + 1) & (slots.size() - 1);
            --count;
            return;
        }
        for (std::size_t i = index; i + 1 < count; ++i)
            At(i) = At(i + 1);
        --count;
    }

    template<typename Predicate>
    void EraseIf(Predicate predicate)
    {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (!predicate(At(i)))
                At(kept++) = At(i);
        }
        count = kept;
    }

    void Clear()
    {
        head = 0;
        count = 0;
    }

private:
    void Grow()
    {
        std::vector<PostedMessage> grown(slots.empty() ? 16 : slots.size() * 2);
        for (std::size_t i = 0; i < count; ++i)
            grown[i] = At(i);
        slots.swap(grown);
        head = 0;
    }

    // A power of two in size, so that an index wraps with a mask.
    std::vector<PostedMessage> slots;
    std::size_t head = 0;
    std::size_t count = 0;
};

} // namespace Win32Compat::Internal
