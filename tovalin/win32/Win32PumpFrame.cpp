/*
 * Links the frames of a thread into a stack through m_previous: construction pushes, destruction
 * restores the frame before, and RunInnermost calls the top one's pump.
 */
#include "tovalin/win32/Win32PumpFrame.h"

namespace Tovalin::Platform::Win32 {
namespace {

thread_local Win32PumpFrame* innermostPumpFrame = nullptr;

} // namespace

Win32PumpFrame::Win32PumpFrame(const std::function<void()>& pump) noexcept
    : m_previous(innermostPumpFrame)
    , m_pump(&pump)
{
    innermostPumpFrame = this;
}

Win32PumpFrame::~Win32PumpFrame()
{
    innermostPumpFrame = m_previous;
}

bool Win32PumpFrame::RunInnermost()
{
    const Win32PumpFrame* frame = innermostPumpFrame;
    if (frame == nullptr)
        return false;
    // An empty pump is skipped but still counts as a running loop.
    if (*frame->m_pump)
        (*frame->m_pump)();
    return true;
}

} // namespace Tovalin::Platform::Win32
