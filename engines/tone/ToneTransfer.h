#pragma once

#include <cmath>

// The sRGB-like transfer curves of the tone engines. The thresholds are the
// engines' own (0.03928 and 0.00304), not the IEC ones.
inline double toneDecode(double x)
{
    return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
}
inline double toneEncode(double x)
{
    return x <= 0.00304 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
}
