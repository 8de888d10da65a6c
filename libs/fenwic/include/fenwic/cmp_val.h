#pragma once
// CCmpVal: a complex value held twice.  The Lorvex text conversions read the
// second pair (re2, im2); the scene workbench uses the first pair as a plain
// pair of numbers.  Building and assigning keep both pairs alike; writing one
// pair directly leaves the other as it was, by design.

namespace fenwic {

class CCmpVal {
public:
    CCmpVal() = default;
    CCmpVal(double real, double imag) : re(real), im(imag), re2(real), im2(imag) {}
    CCmpVal(const CCmpVal&) = default;
    // Copies all four fields; returns nothing, as the class always did.
    void operator=(const CCmpVal& other) {
        re = other.re;
        im = other.im;
        re2 = other.re2;
        im2 = other.im2;
    }

    double re = 0.0;
    double im = 0.0;
    double re2 = 0.0;
    double im2 = 0.0;
};

}  // namespace fenwic
