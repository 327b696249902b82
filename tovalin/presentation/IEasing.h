#pragma once

#include <memory>

namespace Tovalin {

// Shapes the progress of an animation segment: takes the linear progress in
// [0, 1] and returns the eased one.
class IEasing {
public:
    virtual ~IEasing() = default;
    virtual double Ease(double progress) const = 0;
};

// The default easing of every transition: progress unchanged, limited to
// [0, 1] (a NaN counts as finished).
class LinearEasing final : public IEasing {
public:
    // One shared instance for the whole process.
    static std::shared_ptr<IEasing> Instance();

    double Ease(double progress) const override;
};

} // namespace Tovalin
