/*
 * Lists the occupation patterns of one electron count and builds matrices on them. The L^2, S^2
 * and L.S builders fill four-index tables through scalar_tensor, and RAT_PAIROPMAT turns such a
 * table into a matrix over the patterns of a sector. RAT_EXPVALS and RAT_EIGBASIS take a sector
 * matrix between state vectors held as columns. Spin-orbital k has spin k / (2l + 1), 0 for up,
 * and orbital k % (2l + 1); the sector matrices are column-major.
 */
#include "clustersolver/fock.h"

#include "engine/run_stop.h"
#include "engine/work_poll.h"
#include "numlib/helpers.h"

#include <cmath>

namespace clustersolver {

namespace {

std::size_t z(int i) { return static_cast<std::size_t>(i); }

// Spherical components q = -1, 0, +1 (index q + 1) of the orbital moment,
// element (m, m') with m, m' from -l.
double lcomp(int l, int q, int m, int mp) {
    // The +1 component is -L+ / sqrt 2 and the -1 component L- / sqrt 2. For l = 1 the element
    // from m' = 0 to m = 1 is -sqrt(1 * 2) / sqrt 2 = -1.
    const double r2 = std::sqrt(2.0);
    switch (q) {
    case 0: return m == mp ? m : 0.0;
    case 1: return m == mp + 1 ? -std::sqrt(static_cast<double>((l - mp) * (l + mp + 1))) / r2 : 0.0;
    default: return m == mp - 1 ? std::sqrt(static_cast<double>((l + mp) * (l - mp + 1))) / r2 : 0.0;
    }
}

// The same for the spin, s = 0 up, 1 down.
double scomp(int q, int s, int sp) {
    constexpr double h = 0.7071067811865475;
    switch (q) {
    case 0: return s == sp ? (s == 0 ? 0.5 : -0.5) : 0.0;
    case 1: return (s == 0 && sp == 1) ? -h : 0.0;
    default: return (s == 1 && sp == 0) ? h : 0.0;
    }
}

// A.B = A0 B0 - A+ B- - A- B+ over the tensor indices; a(q, k1, k2) and
// b(q, k3, k4) give the one-body factors.
template <class FA, class FB>
std::vector<double> scalar_tensor(int l, FA a, FB b) {
    const int n = 4 * l + 2;
    // k1 runs fastest, the order in which RAT_PAIROPMAT reads the table. For the spin of one
    // electron the three terms add up to 1/4 + 1/2 = 3/4, that is s(s + 1).
    std::vector<double> v(z(n) * z(n) * z(n) * z(n), 0.0);
    for (int k4 = 0; k4 < n; ++k4)
        for (int k3 = 0; k3 < n; ++k3)
            for (int k2 = 0; k2 < n; ++k2)
                for (int k1 = 0; k1 < n; ++k1)
                    v[z(k1) + z(n) * (z(k2) + z(n) * (z(k3) + z(n) * z(k4)))] =
                        a(0, k1, k2) * b(0, k3, k4) - a(1, k1, k2) * b(-1, k3, k4) -
                        a(-1, k1, k2) * b(1, k3, k4);
    return v;
}

}  // namespace

FockSector make_fock_sector(int norb, int n) {
    FockSector s;
    s.norb = norb;
    s.n = n;
    // The shift is defined for norb up to 31 only, and index takes one int for each of the 2^norb
    // patterns.
    const std::uint32_t npat = std::uint32_t{1} << norb;
    s.index.assign(npat, -1);
    // A count outside 0 .. norb gives an empty sector whose index holds -1 throughout, not a stop.
    if (n < 0 || n > norb) return s;
    std::vector<double> b(z(norb + 1) * z(norb + 1));
    numlib::LIB_BINOMTAB(b, norb);
    const long nfoc = std::lround(b[z(n) + z(norb + 1) * z(norb)]);
    s.pattern.reserve(z(static_cast<int>(nfoc)));
    for (std::uint32_t p = 0; p < npat; ++p)
        if (std::popcount(p) == n) {
            // Patterns are stored in ascending order, and index is the inverse of that list. For
            // norb = 10 and n = 2 there are 45 of them.
            s.index[p] = static_cast<int>(s.pattern.size());
            s.pattern.push_back(p);
        }
    if (static_cast<long>(s.pattern.size()) != nfoc) engine::TERMINATE("IFOC.NE.NFOC");
    return s;
}

std::vector<double> RAT_L2TENSOR(int l) {
    const int w = 2 * l + 1;
    auto f = [l, w](int q, int ka, int kb) {
        return ka / w == kb / w ? lcomp(l, q, orbital_m(l, ka), orbital_m(l, kb)) : 0.0;
    };
    return scalar_tensor(l, f, f);
}

std::vector<double> RAT_S2TENSOR(int l) {
    const int w = 2 * l + 1;
    auto f = [w](int q, int ka, int kb) { return ka % w == kb % w ? scomp(q, ka / w, kb / w) : 0.0; };
    return scalar_tensor(l, f, f);
}

// Both orders of L and S are added, so the table stands for L.S + S.L = 2 L.S, the cross term of
// J^2 = L^2 + S^2 + 2 L.S.
std::vector<double> RAT_LSTENSOR(int l) {
    const int w = 2 * l + 1;
    auto lf = [l, w](int q, int ka, int kb) {
        return ka / w == kb / w ? lcomp(l, q, orbital_m(l, ka), orbital_m(l, kb)) : 0.0;
    };
    auto sf = [w](int q, int ka, int kb) { return ka % w == kb % w ? scomp(q, ka / w, kb / w) : 0.0; };
    std::vector<double> v = scalar_tensor(l, lf, sf);
    const std::vector<double> t = scalar_tensor(l, sf, lf);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] += t[i];
    return v;
}

// The operators act in the order create k1, annihilate k2, create k3, annihilate k4, so a pair
// gives c_k2 c+_k1 = delta - c+_k1 c_k2. The components of L and S have zero trace: the deltas sum
// to nothing and the two minus signs cancel. A table with factors of nonzero trace would pick up
// extra terms.
SectorMatrix RAT_PAIROPMAT(int l, const FockSector& sector, std::span<const double> v) {
    const int n = 4 * l + 2;
    const int nfoc = sector.size();
    SectorMatrix x(z(nfoc) * z(nfoc), cplx(0.0, 0.0));
    engine::LongLoop loop("RAT_PAIROPMAT", "pair operator row", nfoc);
    for (int i = 0; i < nfoc; ++i) {
        loop.step(i + 1);
        const std::uint32_t p0 = sector.pattern[z(i)];
        for (int k1 = 0; k1 < n; ++k1) {
            // Pattern and sign are copied at each level, so that every inner trial starts from the
            // state its outer loops left.
            std::uint32_t p1 = p0;
            int s1 = 1;
            if (!create(p1, k1, s1)) continue;
            for (int k2 = 0; k2 < n; ++k2) {
                std::uint32_t p2 = p1;
                int s2 = s1;
                if (!annihilate(p2, k2, s2)) continue;
                for (int k3 = 0; k3 < n; ++k3) {
                    std::uint32_t p3 = p2;
                    int s3 = s2;
                    if (!create(p3, k3, s3)) continue;
                    for (int k4 = 0; k4 < n; ++k4) {
                        std::uint32_t p4 = p3;
                        int s4 = s3;
                        if (!annihilate(p4, k4, s4)) continue;
                        const double val = v[z(k1) + z(n) * (z(k2) + z(n) * (z(k3) + z(n) * z(k4)))];
                        if (val == 0.0) continue;
                        const int f = sector.find(p4);
                        if (f < 0) engine::TERMINATE("IFOC1.EQ.-1");
                        x[z(f) + z(nfoc) * z(i)] += s4 * val;
                    }
                }
            }
        }
    }
    return x;
}

// Forms w = X z_i and then the product of z_i with w, one state at a time. Only the real part is
// returned, which is the whole value when x is Hermitian.
std::vector<double> RAT_EXPVALS(int nfoc, std::span<const cplx> x, std::span<const cplx> zv) {
    std::vector<double> e(z(nfoc), 0.0);
    std::vector<cplx> w(z(nfoc));
    engine::LongLoop loop("RAT_EXPVALS", "expectation value of state", nfoc);
    for (int i = 0; i < nfoc; ++i) {
        loop.step(i + 1);
        for (int r = 0; r < nfoc; ++r) w[z(r)] = 0.0;
        for (int c = 0; c < nfoc; ++c) {
            const cplx zc = zv[z(c) + z(nfoc) * z(i)];
            if (zc == 0.0) continue;
            for (int r = 0; r < nfoc; ++r) w[z(r)] += x[z(r) + z(nfoc) * z(c)] * zc;
        }
        cplx s = 0.0;
        for (int r = 0; r < nfoc; ++r) s += std::conj(zv[z(r) + z(nfoc) * z(i)]) * w[z(r)];
        e[z(i)] = s.real();
    }
    return e;
}

// Computes Z^H X Z column by column, with one work vector besides the result. Element (j, i) is
// <z_j|X|z_i>; zv must hold nfoc columns of length nfoc.
SectorMatrix RAT_EIGBASIS(int nfoc, std::span<const cplx> x, std::span<const cplx> zv) {
    SectorMatrix out(z(nfoc) * z(nfoc), cplx(0.0, 0.0));
    std::vector<cplx> w(z(nfoc));
    engine::LongLoop loop("RAT_EIGBASIS", "eigenbasis column", nfoc);
    for (int i = 0; i < nfoc; ++i) {
        loop.step(i + 1);
        for (int r = 0; r < nfoc; ++r) w[z(r)] = 0.0;
        for (int c = 0; c < nfoc; ++c) {
            const cplx zc = zv[z(c) + z(nfoc) * z(i)];
            if (zc == 0.0) continue;
            for (int r = 0; r < nfoc; ++r) w[z(r)] += x[z(r) + z(nfoc) * z(c)] * zc;
        }
        for (int j = 0; j < nfoc; ++j) {
            cplx s = 0.0;
            for (int r = 0; r < nfoc; ++r) s += std::conj(zv[z(r) + z(nfoc) * z(j)]) * w[z(r)];
            out[z(j) + z(nfoc) * z(i)] = s;
        }
    }
    return out;
}

}  // namespace clustersolver
