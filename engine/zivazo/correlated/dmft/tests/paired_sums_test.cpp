/*
 * Checks dmft::add_paired_terms bit for bit against a plain std::complex loop. Random terms and
 * starting accumulators are drawn once per size, the loop gives the reference sums, and the
 * routine then runs on copies of the same start with wide off and on.
 */
#include "dmft/paired_sums.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using cplx = std::complex<double>;

// Compares representations, so 0.0 and -0.0 differ here although == calls them equal.
bool same_bits(cplx a, cplx b) {
    return std::bit_cast<std::uint64_t>(a.real()) == std::bit_cast<std::uint64_t>(b.real()) &&
           std::bit_cast<std::uint64_t>(a.imag()) == std::bit_cast<std::uint64_t>(b.imag());
}

// Values over many magnitudes, both signs, exact zeros of either sign.
double draw(std::mt19937_64& rng) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    // kind is uniform on 0 to 9, so about one draw in ten is 0.0 and one in ten -0.0.
    std::uniform_int_distribution<int> e(-40, 40), kind(0, 9);
    switch (kind(rng)) {
        case 0: return 0.0;
        case 1: return -0.0;
        default: return std::ldexp(u(rng), e(rng));
    }
}

// The sums of the complex arithmetic itself, term after term.
TEST(PairedSums, BothWidthsGiveTheBitsOfTheComplexArithmetic) {
    std::mt19937_64 rng(51);
    // Counts on and beside multiples of 2, 4 and 8 exercise leftover elements; zero terms must
    // leave the accumulators unchanged.
    for (int count : {0, 1, 2, 3, 4, 5, 7, 8, 9, 12, 16, 17, 19, 25})
        for (int nterms : {0, 1, 2, 5, 36}) {
            std::vector<std::vector<cplx>> xs(static_cast<std::size_t>(nterms), std::vector<cplx>(static_cast<std::size_t>(count)));
            std::vector<dmft::PairedTerm> terms;
            for (auto& x : xs) {
                for (auto& v : x) v = {draw(rng), draw(rng)};
                // The term points into x, so xs must stay alive and unresized while terms is used.
                terms.push_back({x.data(), {draw(rng), draw(rng)}, {draw(rng), draw(rng)}});
            }
            std::vector<cplx> start(static_cast<std::size_t>(count)), start2(start.size());
            for (std::size_t L = 0; L < start.size(); ++L) start[L] = {draw(rng), draw(rng)}, start2[L] = {draw(rng), draw(rng)};
            std::vector<cplx> want = start, want2 = start2;
            // Rounding makes addition order-dependent, so each element takes its terms in list
            // order.
            for (const auto& t : terms)
                for (std::size_t L = 0; L < want.size(); ++L) {
                    want[L] += t.x[L] * t.f;
                    want2[L] += std::conj(t.x[L]) * t.g;
                }
            for (bool wide : {false, true}) {
                // Fresh copies, because the call adds in place.
                std::vector<cplx> acc = start, acc2 = start2;
                dmft::add_paired_terms(acc.data(), acc2.data(), terms, count, wide);
                for (std::size_t L = 0; L < acc.size(); ++L) {
                    EXPECT_TRUE(same_bits(acc[L], want[L])) << "count " << count << " terms " << nterms << " element " << L << " wide " << wide;
                    EXPECT_TRUE(same_bits(acc2[L], want2[L])) << "count " << count << " terms " << nterms << " element " << L << " wide " << wide;
                }
            }
        }
}

}  // namespace
