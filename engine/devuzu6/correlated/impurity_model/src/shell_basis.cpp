/*
 * Moves a shell's matrices between packed l-block tables, full matrices over m and spin, and the
 * basis a solver works in. A table is unpacked into a full matrix, and build_solver_basis supplies
 * a pair T, S with T S^T = 1 on which the transformations rest. Matrices go in as T^H M T and come
 * back as conj(S) M S^T; since conj(S) T^H is the conjugate transpose of T S^T, a round trip
 * restores M even when T is not unitary. The interaction tensor and the bare propagator use T
 * alone and come out in the solver basis.
 */
#include "impurity_model/shell_basis.h"

#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "impurity_model/relativistic_matrix.h"
#include "kernels/specfun.h"
#include "numlib/cfinv.h"

#include <cmath>
#include <cstddef>

namespace devuzu6 {
namespace {

constexpr double kSqrt2 = 1.4142135623730951;

// Storage factor of a block of row spin w: 1 spin-diagonal, +-sqrt 2 flip.
double storage_factor(int o, int w) { return o == 1 ? 1.0 : w == 1 ? kSqrt2 : -kSqrt2; }

// Every (block, row spin, column spin, table spin) of the shell's form.
template <class Visit>
void for_blocks(const ShellForm& f, Visit visit) {
    for (int o = 1; o <= (f.norbs == 2 ? 2 : 1); ++o)
        for (int w = 1; w <= 2; ++w) {
            // The second block couples opposite spins: row spin 1 goes with column spin 2 and the
            // reverse.
            const int h = o == 1 ? w : 3 - w;
            // With one stored spin both row spins share table spin 1, so unpacking reads an entry
            // twice, while packing writes it twice and leaves the value of row spin 2.
            const int v = f.nspin == 1 ? 1 : w;
            visit(o, w, h, v, storage_factor(o, w));
        }
}

// Spin 1 fills 1..2l+1 and spin 2 the next 2l+1, with m rising inside each: for l = 2, spin 2 and
// m = -2 give 5 - 2 + 2 + 1 = 6.
int position(int l, int spin, int m) { return (spin - 1) * (2 * l + 1) + m + l + 1; }

ShellMatrix product(const ShellMatrix& a, const ShellMatrix& b) {
    const int n = a.n();
    ShellMatrix c(n);
    for (int j = 1; j <= n; ++j)
        for (int k = 1; k <= n; ++k) {
            const cplx bkj = b(k, j);
            if (bkj == cplx(0.0)) continue;
            for (int i = 1; i <= n; ++i) c(i, j) += a(i, k) * bkj;
        }
    return c;
}

// Callers carry on as if the condition held, for instance by dereferencing the tables just tested
// for null, so control must not come back from here.
[[noreturn]] void refuse(const ShellForm& f, const std::string& what) {
    engine::stop_in("VUR_IMPMOD", {" " + what + " (" + f.name + ")"}, "<VUR_IMPMOD>:: " + what);
}

}  // namespace

void unpack_lblock(const AtomSlice& x, const ShellForm& f, ShellMatrix& a, double factor) {
    // Without the flip blocks for_blocks leaves the spin-off-diagonal part untouched, so it has to
    // be cleared here.
    a.zero();
    const int l = f.l;
    for_blocks(f, [&](int o, int w, int h, int v, double fs) {
        for (int m2 = -l; m2 <= l; ++m2)
            for (int m1 = -l; m1 <= l; ++m1)
                a(position(l, w, m1), position(l, h, m2)) = factor * x(harmonics::lblock_index(l, m1, m2), v, o) / fs;
    });
}

// Multiplies by the storage factor that unpack_lblock divides out, so unpacking with factor 1 and
// packing again gives the table's values back, up to rounding.
void pack_lblock(const ShellMatrix& a, const ShellForm& f, AtomSlice& x) {
    const int l = f.l;
    for_blocks(f, [&](int o, int w, int h, int v, double fs) {
        for (int m2 = -l; m2 <= l; ++m2)
            for (int m1 = -l; m1 <= l; ++m1)
                x(harmonics::lblock_index(l, m1, m2), v, o) = a(position(l, w, m1), position(l, h, m2)) * fs;
    });
}

SolverBasis build_solver_basis(int crdsys, const ShellForm& f, const AtomSlice* first, const AtomSlice* second) {
    const int l = f.l, n = 4 * l + 2;
    SolverBasis b{ShellMatrix(n), ShellMatrix(n)};
    switch (crdsys) {
    case kCrdCubic: {
        // The harmonics tables below have a fixed size, so l must be checked before they are
        // indexed.
        if (l > 3) refuse(f, "No cubic harmonics beyond l = 3");
        std::vector<kernels::Complex> sph2cub(196), cub2sph(196);
        kernels::LIB_SPH2CUB(sph2cub);
        kernels::LIB_CUB2SPH(cub2sph);
        for (int w = 1; w <= 2; ++w)
            for (int m = -l; m <= l; ++m)
                for (int k = 1; k <= 2 * l + 1; ++k) {
                    const int x = position(l, w, m), y = (w - 1) * (2 * l + 1) + k;
                    // Both matrices take the spherical m as row and the cubic k as column. The
                    // inverse table is thus stored transposed, as T S^T = 1 requires.
                    b.t(x, y) = sph2cub[static_cast<std::size_t>(kernels::trans_index(k, m, l))];
                    b.s(x, y) = cub2sph[static_cast<std::size_t>(kernels::inv_trans_index(m, k, l))];
                }
        break;
    }
    case kCrdSpherical:
        for (int x = 1; x <= n; ++x) b.t(x, x) = b.s(x, x) = 1.0;
        break;
    case kCrdSpinor: {
        // Without spin-orbit coupling only the spin-diagonal blocks of the
        // coupling matrix would enter, which are no basis (zero for l = 0).
        if (f.norbs != 2) refuse(f, "Spinor basis needs spin-orbit coupling");
        const std::vector<double> k = IMP_JMJMAT(l);
        // The coupling matrix has spinors as rows, so it is read transposed to make them the
        // columns of T. It is real and orthogonal, hence S equals T.
        for (int y = 1; y <= n; ++y)
            for (int x = 1; x <= n; ++x) b.t(x, y) = b.s(x, y) = k[static_cast<std::size_t>((y - 1) + n * (x - 1))];
        break;
    }
    case kCrdDiagonal:
    case kCrdCustom: {
        if (first == nullptr || second == nullptr) refuse(f, "Transformation of the solver basis not set");
        unpack_lblock(*first, f, b.t);
        ShellMatrix other(n);
        unpack_lblock(*second, f, other);
        if (crdsys == kCrdDiagonal) {
            b.s = other;  // the conjugate eigenvectors: T S^T = Z Z^H
        } else {
            // The stored matrix is T^-1; the return needs S with T S^T = 1.
            for (int y = 1; y <= n; ++y)
                for (int x = 1; x <= n; ++x) b.s(x, y) = other(y, x);
        }
        // Both tables come from the caller, so T S^T is formed explicitly and its largest
        // deviation from the unit matrix decides whether the pair is accepted.
        ShellMatrix check(n);
        for (int j = 1; j <= n; ++j)
            for (int i = 1; i <= n; ++i)
                for (int k = 1; k <= n; ++k) check(i, j) += b.t(i, k) * b.s(j, k);
        double worst = 0.0;
        for (int j = 1; j <= n; ++j)
            for (int i = 1; i <= n; ++i) worst = std::max(worst, std::abs(check(i, j) - (i == j ? 1.0 : 0.0)));
        if (worst > 1e-8) refuse(f, "Return matrix is not the inverse of the forward matrix");
        break;
    }
    default:
        refuse(f, "Coordinate system not recognized");
    }
    return b;
}

void to_solver_basis(const SolverBasis& b, ShellMatrix& m) {
    const int n = m.n();
    ShellMatrix th(n);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) th(i, j) = std::conj(b.t(j, i));
    m = product(product(th, m), b.t);
}

void from_solver_basis(const SolverBasis& b, ShellMatrix& m) {
    const int n = m.n();
    ShellMatrix sbar(n), st(n);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) {
            sbar(i, j) = std::conj(b.s(i, j));
            st(i, j) = b.s(j, i);
        }
    m = product(product(sbar, m), st);
}

std::vector<double> interaction_tensor(const SolverBasis& b, int l, const std::vector<double>& uorb) {
    const int n = 4 * l + 2, nm = 2 * l + 1;
    auto uo = [&](int m1, int m2, int m3, int m4) {
        // The first index runs fastest and each m is shifted by l: for l = 2, (-1, 0, 0, 0) gives
        // 1 + 5 * (2 + 5 * (2 + 5 * 2)) = 311.
        return uorb[static_cast<std::size_t>((m1 + l) + nm * ((m2 + l) + nm * ((m3 + l) + nm * (m4 + l))))];
    };
    std::vector<double> u4(static_cast<std::size_t>(n) * n * n * n, 0.0);
    for (int d = 1; d <= n; ++d)
        for (int c = 1; c <= n; ++c)
            for (int bb = 1; bb <= n; ++bb)
                for (int a = 1; a <= n; ++a) {
                    cplx sum = 0.0;
                    for (int s = 1; s <= 2; ++s)
                        for (int s2 = 1; s2 <= 2; ++s2)
                            for (int m1 = -l; m1 <= l; ++m1)
                                for (int m3 = -l; m3 <= l; ++m3) {
                                    // The interaction conserves spin along each pair: a and c
                                    // share s, b and d share s2. A vanishing a-c factor skips the
                                    // whole inner m2, m4 sum.
                                    const cplx ac = std::conj(b.t(position(l, s, m1), a)) * b.t(position(l, s, m3), c);
                                    if (ac == cplx(0.0)) continue;
                                    for (int m2 = -l; m2 <= l; ++m2)
                                        for (int m4 = -l; m4 <= l; ++m4)
                                            sum += ac * std::conj(b.t(position(l, s2, m2), bb)) *
                                                   b.t(position(l, s2, m4), d) * uo(m1, m2, m3, m4);
                                }
                    // The result is stored as real numbers, so an imaginary part left by a complex
                    // T is dropped.
                    u4[static_cast<std::size_t>((a - 1) + n * ((bb - 1) + n * ((c - 1) + n * (d - 1))))] = sum.real();
                }
    return u4;
}

ShellMatrix bare_propagator(const SolverBasis& b, cplx z, const ShellMatrix& oinv, const ShellMatrix& eimp) {
    const int n = oinv.n();
    ShellMatrix g(n);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) g(i, j) = z * oinv(i, j) - eimp(i, j);
    // The transformation must precede the inversion: for a T that is not unitary, T^H G T of the
    // inverse differs from the inverse of the transformed matrix.
    to_solver_basis(b, g);
    std::vector<int> ipiv(static_cast<std::size_t>(n));
    int info = 0;
    // Inverts in place, so g turns from the inverse propagator into the propagator; a nonzero info
    // ends the run.
    numlib::LIB_CFINV(n, g.data(), n, ipiv, info);
    if (info != 0) engine::TERMINATE("<VUR_IMPMOD>:: Error in inversion program");
    return g;
}

}  // namespace devuzu6
