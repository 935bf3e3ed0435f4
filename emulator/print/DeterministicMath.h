// Sine, cosine, arc tangent and exponential from additions, multiplications
// and divisions only, which IEEE 754 rounds the same way everywhere: the C
// libraries of Linux and Windows may differ in the last bit of std::sin,
// and drawn prints must be byte-identical on every platform.
#ifndef EMULATOR_DETERMINISTICMATH_H
#define EMULATOR_DETERMINISTICMATH_H

#include <cmath>

namespace emu {
namespace exact {

const double kPi = 3.14159265358979323846;

// |error| below 1e-5 radians.
inline double atan2(double y, double x) {
    double ax = x < 0 ? -x : x, ay = y < 0 ? -y : y;
    if (ax == 0 && ay == 0) return 0;
    bool steep = ay > ax;
    double t = steep ? ax / ay : ay / ax, t2 = t * t;
    double a = t * (0.99997726 +
                    t2 * (-0.33262347 + t2 * (0.19354346 + t2 * (-0.11643287 + t2 * (0.05265332 + t2 * -0.01172120)))));
    if (steep) a = kPi / 2 - a;
    if (x < 0) a = kPi - a;
    return y < 0 ? -a : a;
}

// |error| below 1e-9.
inline double sin(double x) {
    x -= 2 * kPi * std::floor(x / (2 * kPi) + 0.5);
    if (x > kPi / 2) x = kPi - x;
    if (x < -kPi / 2) x = -kPi - x;
    double x2 = x * x;
    return x * (1 + x2 * (-1.0 / 6 + x2 * (1.0 / 120 + x2 * (-1.0 / 5040 +
                                                             x2 * (1.0 / 362880 + x2 * (-1.0 / 39916800 +
                                                                                        x2 * (1.0 / 6227020800.0)))))));
}

inline double cos(double x) { return sin(x + kPi / 2); }

// Relative error below 1e-10 for x from -700 to 700.
inline double exp(double x) {
    if (x < -700) return 0;
    const double kLn2 = 0.69314718055994530942;
    double k = std::floor(x / kLn2 + 0.5), r = x - k * kLn2;
    double e =
        1 +
        r * (1 + r * (1.0 / 2 +
                      r * (1.0 / 6 +
                           r * (1.0 / 24 +
                                r * (1.0 / 120 +
                                     r * (1.0 / 720 + r * (1.0 / 5040 + r * (1.0 / 40320 + r * (1.0 / 362880)))))))));
    return std::ldexp(e, static_cast<int>(k));
}

}  // namespace exact
}  // namespace emu

#endif
