#pragma once

#include <cstdint>

namespace Tovalin::Rendering::Cairo {

// Gaussian blur of an 8-bit alpha mask in place, separable: rows, then
// columns, each as three successive box filters, which match the Gaussian
// closely at a cost independent of sigma. Stride in bytes.
void GaussianBlurA8(std::uint8_t* pixels, int width, int height, int stride, double sigma);

// How far a blur of the sigma reaches, in pixels (three sigmas).
int BlurReach(double sigma) noexcept;

} // namespace Tovalin::Rendering::Cairo
