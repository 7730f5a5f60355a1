/*
 * Turns a corner frequency, a quality factor and a sample rate into filter coefficients. Both
 * factories divide by a0 here, so the cascade needs no division per sample.
 */
#include "core/Biquad.h"

#include <cmath>
#include <numbers>

namespace {

struct Angle {
    double cosine;
    double alpha;
};

Angle angleOf(double cornerHz, double q, int sampleRate)
{
    // A corner just above half the sample rate makes the sine, and so alpha, negative, and the
    // filter unstable.
    const double w0 = 2.0 * std::numbers::pi * cornerHz / sampleRate;
    return {std::cos(w0), std::sin(w0) / (2.0 * q)};
}

} // namespace

Biquad Biquad::lowPass(double cornerHz, double q, int sampleRate)
{
    const Angle w = angleOf(cornerHz, q, sampleRate);
    const double a0 = 1.0 + w.alpha;
    const double side = (1.0 - w.cosine) / 2.0 / a0;
    return Biquad{side, 2.0 * side, side, -2.0 * w.cosine / a0, (1.0 - w.alpha) / a0};
}

Biquad Biquad::highPass(double cornerHz, double q, int sampleRate)
{
    const Angle w = angleOf(cornerHz, q, sampleRate);
    const double a0 = 1.0 + w.alpha;
    // The b values sum to side - 2 side + side = 0, so a constant input is blocked.
    const double side = (1.0 + w.cosine) / 2.0 / a0;
    return Biquad{side, -2.0 * side, side, -2.0 * w.cosine / a0, (1.0 - w.alpha) / a0};
}
