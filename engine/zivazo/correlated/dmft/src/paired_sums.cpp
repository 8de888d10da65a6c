#include "dmft/paired_sums.h"

#include "potpar/complex_product.h"

#include <cstring>
#include <vector>

namespace dmft {

namespace {

using cplx = std::complex<double>;
using potpar::ComplexPair;

// The factor pairs of one term: x f = x_r (f_r, f_r) + (x_i, x_r) (-f_i, f_i)
// and conj(x) g = x_r (g_r, -g_r) + (x_i, x_r) (g_i, g_i), the operations of
// the complex products written out in real arithmetic (a difference as the
// sum with the negated product), without their check for a NaN result.
struct Factors {
    const cplx* x;
    ComplexPair fr, fi, gr, gi;
};

ComplexPair load(const cplx* p) {
    ComplexPair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void store(cplx* p, const ComplexPair& v) { std::memcpy(static_cast<void*>(p), &v, sizeof v); }

// Elements from L on, one at a time (the rest of the run).
void narrow_tail(cplx* acc, cplx* acc2, const std::vector<Factors>& fs, int L, int count) {
    // Four elements at a time keep their sums in registers while the terms'
    // factors are read once for the four.
    constexpr int kBlock = 4;
    for (; L + kBlock <= count; L += kBlock) {
        ComplexPair a[kBlock], a2[kBlock];
        for (int e = 0; e < kBlock; ++e) {
            a[e] = load(acc + L + e);
            a2[e] = load(acc2 + L + e);
        }
        for (const Factors& f : fs) {
#pragma GCC unroll 4
            for (int e = 0; e < kBlock; ++e) {
                a[e] = a[e] + potpar::times(f.x[L + e], f.fr, f.fi);
                a2[e] = a2[e] + potpar::times(f.x[L + e], f.gr, f.gi);
            }
        }
        for (int e = 0; e < kBlock; ++e) {
            store(acc + L + e, a[e]);
            store(acc2 + L + e, a2[e]);
        }
    }
    for (; L < count; ++L) {
        ComplexPair a = load(acc + L), a2 = load(acc2 + L);
        for (const Factors& f : fs) {
            a = a + potpar::times(f.x[L], f.fr, f.fi);
            a2 = a2 + potpar::times(f.x[L], f.gr, f.gi);
        }
        store(acc + L, a);
        store(acc2 + L, a2);
    }
}

#if defined(__GNUC__) && defined(__x86_64__)
using potpar::WidePair;

// Eight elements at a time, two a 256-bit register: each lane the
// operations of the 128-bit form (no fused multiply-add), so the same bits.
__attribute__((target("avx"))) int wide_blocks(cplx* acc, cplx* acc2, const std::vector<Factors>& fs, int count) {
    constexpr int kBlock = 8, kRegs = kBlock / 2;
    int L = 0;
    for (; L + kBlock <= count; L += kBlock) {
        WidePair a[kRegs], a2[kRegs];
        for (int r = 0; r < kRegs; ++r) {
            std::memcpy(&a[r], acc + L + 2 * r, sizeof a[r]);
            std::memcpy(&a2[r], acc2 + L + 2 * r, sizeof a2[r]);
        }
        for (const Factors& f : fs) {
            const WidePair fr = {f.fr[0], f.fr[1], f.fr[0], f.fr[1]}, fi = {f.fi[0], f.fi[1], f.fi[0], f.fi[1]};
            const WidePair gr = {f.gr[0], f.gr[1], f.gr[0], f.gr[1]}, gi = {f.gi[0], f.gi[1], f.gi[0], f.gi[1]};
#pragma GCC unroll 4
            for (int r = 0; r < kRegs; ++r) {
                WidePair x, t;
                std::memcpy(&x, f.x + L + 2 * r, sizeof x);
                potpar::times(t, x, fr, fi);
                a[r] = a[r] + t;
                potpar::times(t, x, gr, gi);
                a2[r] = a2[r] + t;
            }
        }
        for (int r = 0; r < kRegs; ++r) {
            std::memcpy(static_cast<void*>(acc + L + 2 * r), &a[r], sizeof a[r]);
            std::memcpy(static_cast<void*>(acc2 + L + 2 * r), &a2[r], sizeof a2[r]);
        }
    }
    return L;
}
#endif

}  // namespace

void add_paired_terms(cplx* acc, cplx* acc2, std::span<const PairedTerm> terms, int count, bool wide) {
    // Each thread keeps its factor list from call to call.
    thread_local std::vector<Factors> fs;
    fs.clear();
    for (const PairedTerm& t : terms)
        fs.push_back({t.x, potpar::real_part_pair(t.f), potpar::imaginary_part_pair(t.f), potpar::conj_real_part_pair(t.g),
                      potpar::conj_imaginary_part_pair(t.g)});
    int L = 0;
#if defined(__GNUC__) && defined(__x86_64__)
    if (wide) L = wide_blocks(acc, acc2, fs, count);
#else
    (void)wide;
#endif
    narrow_tail(acc, acc2, fs, L, count);
}

}  // namespace dmft
