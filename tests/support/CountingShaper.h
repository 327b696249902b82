#pragma once

#include "tovalin/text/ITextShaper.h"
#include "tovalin/text/ShapedGlyph.h"

#include <string_view>
#include <vector>

namespace Tovalin::Testing {

// Counts the shaping of the runs of every layout made on this thread, each
// shaped by the shaper that was current before; the thread's override is
// put back as it was.
class CountingShaper final : public ITextShaper {
public:
    CountingShaper()
        : m_inner(&ITextShaper::Current())
        , m_previousOverride(ITextShaper::SetCurrentForThread(this))
    {
    }
    ~CountingShaper() override { ITextShaper::SetCurrentForThread(m_previousOverride); }
    CountingShaper(const CountingShaper&) = delete;
    CountingShaper& operator=(const CountingShaper&) = delete;

    std::vector<ShapedGlyph> Shape(std::string_view text, const TextShapingRequest& request) override
    {
        ++calls;
        return m_inner->Shape(text, request);
    }

    int calls = 0;

private:
    ITextShaper* m_inner;
    ITextShaper* m_previousOverride;
};

} // namespace Tovalin::Testing
