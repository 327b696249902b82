#pragma once

namespace Tovalin {

class Dispatcher;

// What the frame scheduler needs of its window.
class FrameInvalidationHost {
public:
    virtual ~FrameInvalidationHost() = default;
    // Throws std::logic_error when the window's application has shut down.
    virtual Dispatcher& GetDispatcher() const = 0;
    virtual bool HasNativeWindow() const = 0;
    virtual void RequestBackendFrame() = 0;
    // 0 the frame clock is armed, 1 no frame clock, 2 not presentable, 3 timer failure.
    virtual int RequestFrameTick() = 0;
    virtual void StopFrameClock() = 0;
};

} // namespace Tovalin
