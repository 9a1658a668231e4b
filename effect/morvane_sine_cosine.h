// The sine and cosine of the grid's direction, the same bits on every machine.
#pragma once

namespace qm {

struct Sine_Cosine {
    float sine;
    float cosine;
};

// The sine and cosine of `angle` (radians), each the float nearest to the exact
// value for every angle the direction control can give, and built from additions,
// subtractions, multiplications and divisions alone, so that no C library's sinf
// or cosf decides a pixel. Larger angles get nearly as close; not-a-number and
// infinities give not-a-number.
Sine_Cosine sine_cosine(float angle);

}  // namespace qm
