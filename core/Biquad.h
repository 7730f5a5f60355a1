#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <utility>

// The coefficients of one second-order IIR section, normalised so that a0 = 1.
struct Biquad {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    // Butterworth-style sections from the audio EQ cookbook formulas; q = 1/sqrt(2) gives
    // a plain second-order Butterworth filter, other values build higher orders by cascade.
    static Biquad lowPass(double cornerHz, double q, int sampleRate);
    static Biquad highPass(double cornerHz, double q, int sampleRate);
};

// Quality factors of the sections of a fourth-order Butterworth filter.
namespace ButterworthFourthOrder {
inline constexpr double firstQ = 0.54119610014619698; // 1 / (2 cos(pi/8))
inline constexpr double secondQ = 1.3065629648763766; // 1 / (2 cos(3 pi/8))
} // namespace ButterworthFourthOrder

// Sections run one after another in double precision, so that low corners at high sample
// rates keep their shape. Direct form I: the outputs one section remembers are the inputs
// the next one remembers, so N sections keep only N + 1 pairs of values, few enough to
// stay in registers when a caller runs a local copy through its loop.
template <std::size_t N>
class BiquadCascade {
public:
    explicit BiquadCascade(const std::array<Biquad, N> &sections) : m_sections(sections) {}

    double process(double x) { return run(x, std::make_index_sequence<N>{}); }

    // After a long silence the state decays into subnormal numbers, which are very slow
    // on most processors; values this small are inaudible and unmeasurable, so drop them.
    void flushTinyState()
    {
        for (std::array<double, N + 1> *history : {&m_last, &m_beforeLast}) {
            for (double &value : *history) {
                if (std::abs(value) < 1e-30)
                    value = 0.0;
            }
        }
    }

private:
    // Written out section by section rather than looped, so that every value has a fixed
    // place the compiler can keep in a register.
    template <std::size_t... Section>
    double run(double x, std::index_sequence<Section...>)
    {
        ((x = step<Section>(x)), ...);
        m_beforeLast[N] = m_last[N];
        m_last[N] = x;
        return x;
    }

    // The previous output is added last, and the new input just before it: that latency,
    // not the arithmetic, limits the speed of a recursion, the more so in a cascade.
    template <std::size_t I>
    double step(double x)
    {
        const Biquad &s = m_sections[I];
        const double known = s.b1 * m_last[I] + s.b2 * m_beforeLast[I] - s.a2 * m_beforeLast[I + 1];
        const double y = (known + s.b0 * x) - s.a1 * m_last[I + 1];
        m_beforeLast[I] = m_last[I];
        m_last[I] = x;
        return y;
    }

    std::array<Biquad, N> m_sections;
    // [i]: the last two inputs of section i, which are the last two outputs of section i - 1.
    std::array<double, N + 1> m_last{};
    std::array<double, N + 1> m_beforeLast{};
};
