// When two lengths of one movie tell of two different files.
#pragma once

#include <cmath>

// A length may differ from the one it is measured against by 2 s, and by a tenth of it, as
// readers estimate lengths differently (the last frame, sound padding); more means the file
// is not the movie it was: cut short, or its data lost.
constexpr double kLengthToleranceSeconds = 2.0;
constexpr double kLengthToleranceFraction = 0.1;

inline bool LengthsDifferMuch(double reference, double other)
{
    const double change = std::fabs(other - reference);
    return change > kLengthToleranceSeconds || change > kLengthToleranceFraction * reference;
}
