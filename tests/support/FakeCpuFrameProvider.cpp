#include "tests/support/FakeCpuFrameProvider.h"

namespace Tovalin::Testing {

CpuFrameAcquireResult FakeCpuFrameProvider::AcquireFrame(const CpuFrameRequest& request)
{
    ++acquireCount;
    if (acquireStatus)
        return CpuFrameAcquireResult { nullptr, *acquireStatus };
    if (m_out || request.size.width <= 0 || request.size.height <= 0)
        return CpuFrameAcquireResult { nullptr, CpuFrameAcquireResult::NotAcquired };
    const std::size_t length = std::size_t(request.size.width) * std::size_t(request.size.height) * 4;
    if (request.size.width != m_width || request.size.height != m_height || m_buffer.size() != length) {
        m_buffer.assign(length, 0);
        m_width = request.size.width;
        m_height = request.size.height;
        ++m_generation;
        m_retained = false;
    }
    m_out = true;
    return CpuFrameAcquireResult { &m_frame, CpuFrameAcquireResult::Acquired };
}

void FakeCpuFrameProvider::Trim(std::uint8_t level)
{
    trims.push_back(level);
    if (level == 0 || m_out)
        return;
    m_buffer = {};
    m_width = 0;
    m_height = 0;
    m_retained = false;
}

const std::uint8_t* FakeCpuFrameProvider::PixelAt(std::int32_t x, std::int32_t y) const
{
    return m_buffer.data() + (std::size_t(y) * std::size_t(m_width) + std::size_t(x)) * 4;
}

CpuFrameDescription FakeCpuFrameProvider::Frame::Describe() const
{
    CpuFrameDescription description;
    description.width = m_owner.m_width + m_owner.widthAdjustment;
    description.height = m_owner.m_height;
    description.stride = std::uint64_t(std::int64_t(m_owner.m_width) * 4 + m_owner.strideAdjustment);
    description.sizeInBytes = std::uint64_t(std::int64_t(m_owner.m_buffer.size()) + m_owner.sizeAdjustment);
    description.pixelFormat = 0;
    description.pixels = m_owner.m_buffer.data();
    return description;
}

std::uint8_t FakeCpuFrameProvider::Frame::Present(const FrameDamage& damage)
{
    m_owner.m_out = false;
    ++m_owner.presentCount;
    m_owner.presented.push_back(damage);
    m_owner.m_retained = m_owner.presentStatus == Presented;
    return m_owner.presentStatus;
}

void FakeCpuFrameProvider::Frame::Discard()
{
    m_owner.m_out = false;
    ++m_owner.discardCount;
    m_owner.m_retained = false;
}

} // namespace Tovalin::Testing
