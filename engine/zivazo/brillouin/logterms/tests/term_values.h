/*
 * Compiles a table of reference moments into a function-local static and, for one code at a time,
 * folds its flat rows into cases whose vectors are indexed by the power k.
 */
#pragma once
// The mpmath table of tests/reference/terms.py, grouped into cases of
// consecutive rows with the same operands.

#include <complex>
#include <string>
#include <vector>

namespace logterms::testing {

struct TermRow {
    const char* code;
    // Real and imaginary parts alternate, so p[2] and p[3] become p2 of the case.
    double p[8];
    double lo, hi;
    int k;
    double re, im;
    double scale;  // int |x^k f(x)| dx
};

inline const std::vector<TermRow>& term_rows() {
    static const std::vector<TermRow> rows{
#include "reference/terms_values.inc"
    };
    return rows;
}

struct TermCase {
    std::string code;
    std::complex<double> p1, p2, p3, p4;
    double lo, hi;
    std::vector<std::complex<double>> moments;  // k = 0, 1, ...
    std::vector<double> scales;                 // int |x^k f(x)| dx
};

inline std::vector<TermCase> term_cases(const std::string& code) {
    std::vector<TermCase> out;
    for (const TermRow& row : term_rows()) {
        if (code != row.code) continue;
        // Only k == 0 opens a case and later operands are not compared, so the rows of a code must
        // start at k = 0 and ascend without gaps; k = 0, 1, 2 gives three moments, highest order
        // 2.
        if (row.k == 0) {
            out.push_back({row.code,
                           {row.p[0], row.p[1]},
                           {row.p[2], row.p[3]},
                           {row.p[4], row.p[5]},
                           {row.p[6], row.p[7]},
                           row.lo,
                           row.hi,
                           {},
                           {}});
        }
        out.back().moments.emplace_back(row.re, row.im);
        out.back().scales.push_back(row.scale);
    }
    return out;
}

}  // namespace logterms::testing
