// Generalised complex eigenproblem: Cholesky reduction of each diagonal
// block, the complex general eigenroutines on the reduced matrix, right and
// left eigenvectors, ordering and the layout of two spin blocks.

#include "numlib/eigen_general.h"

#include "numlib/cfinv.h"
#include "numlib/eispack_complex.h"

#include "engine/run_stop.h"
#include "block_view.h"
#include "list_output.h"

#include <cblas.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

namespace numlib {

namespace {

constexpr const char* kRoutine = "CMPEIG1A";

// Work storage of one block order.
struct Work {
    std::size_t nb;
    std::vector<double> hr, hi, zr, zi;
    std::vector<cplx> oc, wc;
    std::vector<cplx> cvec, acc;
    std::vector<int> perm, ipiv;
    std::vector<double> wr, wi, scale, ortr, orti, p;

    explicit Work(std::size_t order) : nb(order) {
        const std::size_t n2 = nb * nb;
        hr = detail::allocate_work<double>(n2, kRoutine, "HR");
        hi = detail::allocate_work<double>(n2, kRoutine, "HI");
        zr = detail::allocate_work<double>(n2, kRoutine, "ZR");
        zi = detail::allocate_work<double>(n2, kRoutine, "ZI");
        oc = detail::allocate_work<cplx>(n2, kRoutine, "OC");
        wc = detail::allocate_work<cplx>(n2, kRoutine, "WC");
        cvec.resize(nb);
        acc.resize(nb);
        perm.resize(nb);
        ipiv.resize(nb);
        for (auto* v : {&wr, &wi, &scale, &ortr, &orti, &p}) v->resize(nb);
    }
    cplx& OC(std::size_t i, std::size_t j) { return oc[i + j * nb]; }
    cplx& WC(std::size_t i, std::size_t j) { return wc[i + j * nb]; }
    cplx Z(std::size_t i, std::size_t j) const { return {zr[i + j * nb], zi[i + j * nb]}; }
};

// acc += a b and acc += conj(a) b written out in real arithmetic: for finite
// values the same operations and bits as the complex product, without its
// check for a NaN result on every element.
inline void add_product(cplx& acc, cplx a, cplx b) {
    acc = {acc.real() + (a.real() * b.real() - a.imag() * b.imag()),
           acc.imag() + (a.real() * b.imag() + a.imag() * b.real())};
}
inline void add_conj_product(cplx& acc, cplx a, cplx b) {
    const double ar = a.real(), ai = -a.imag();
    acc = {acc.real() + (ar * b.real() - ai * b.imag()), acc.imag() + (ar * b.imag() + ai * b.real())};
}

// U^-1 (upper triangular) into OC from the factor in WC and the reciprocal
// diagonal in p.
void invert_factor(Work& w) {
    const std::size_t nb = w.nb;
    for (std::size_t c = 0; c < nb; ++c) {
        w.OC(c, c) = cplx(w.p[c], 0.0);
        for (std::size_t r = c; r-- > 0;) {
            cplx s{0.0, 0.0};
            for (std::size_t k = r + 1; k <= c; ++k) add_product(s, w.WC(r, k), w.OC(k, c));
            w.OC(r, c) = -w.p[r] * s;
        }
        for (std::size_t r = c + 1; r < nb; ++r) w.OC(r, c) = 0.0;
    }
}

// The products below sum the elements of one column side by side: each
// element's terms come in the order of its own sum, so its bits are those
// of the sum taken element by element, while the elements' sums do not wait
// on each other.

// A = U^-H H_b U^-1 into HR, HI; first T = H_b U^-1 (into ZR, ZI as scratch).
void reduce(Work& w, const BlockView& h) {
    const std::size_t nb = w.nb;
    cplx* t = w.acc.data();
    for (std::size_t j = 0; j < nb; ++j) {
        for (std::size_t i = 0; i < nb; ++i) t[i] = cplx{0.0, 0.0};
        for (std::size_t l = 0; l <= j; ++l) {
            const cplx u = w.OC(l, j);
            for (std::size_t i = 0; i < nb; ++i) add_product(t[i], h(i, l), u);
        }
        for (std::size_t i = 0; i < nb; ++i) {
            w.zr[i + j * nb] = t[i].real();
            w.zi[i + j * nb] = t[i].imag();
        }
    }
    for (std::size_t j = 0; j < nb; ++j) {
        for (std::size_t i = 0; i < nb; ++i) t[i] = cplx{0.0, 0.0};
        for (std::size_t k = 0; k < nb; ++k) {
            const cplx z = w.Z(k, j);
            for (std::size_t i = k; i < nb; ++i) add_conj_product(t[i], w.OC(k, i), z);
        }
        for (std::size_t i = 0; i < nb; ++i) {
            w.hr[i + j * nb] = t[i].real();
            w.hi[i + j * nb] = t[i].imag();
        }
    }
}

// The factor U of O_b = U^H U as a triangle of its own: its strict upper
// triangle is in WC, the reciprocals of its diagonal in p.
void factor_diagonal(Work& w) {
    for (std::size_t c = 0; c < w.nb; ++c) w.WC(c, c) = cplx(1.0 / w.p[c], 0.0);
}

// The reduction by two triangular solves with the factor in WC, without
// forming U^-1: C = H_b U^-1, then A = U^-H C.  The sums run in the
// library's order, so A agrees with the element-wise reduction to rounding
// only.
void reduce_level3(Work& w, const BlockView& h) {
    const std::size_t nb = w.nb;
    const int order = static_cast<int>(nb);
    const cplx one{1.0, 0.0};
    cplx* c = w.oc.data();  // OC is free: this path keeps U, not U^-1
    for (std::size_t j = 0; j < nb; ++j)
        for (std::size_t i = 0; i < nb; ++i) c[i + j * nb] = h(i, j);
    cblas_ztrsm(CblasColMajor, CblasRight, CblasUpper, CblasNoTrans, CblasNonUnit, order, order, &one, w.wc.data(),
                order, c, order);
    cblas_ztrsm(CblasColMajor, CblasLeft, CblasUpper, CblasConjTrans, CblasNonUnit, order, order, &one, w.wc.data(),
                order, c, order);
    for (std::size_t k = 0; k < nb * nb; ++k) {
        w.hr[k] = c[k].real();
        w.hi[k] = c[k].imag();
    }
}

// X = U^-1 Z by a triangular solve with the factor in WC; X ends in WC and
// the factor, no longer needed, in OC.
void back_transform_level3(Work& w) {
    const std::size_t nb = w.nb;
    const int order = static_cast<int>(nb);
    const cplx one{1.0, 0.0};
    for (std::size_t k = 0; k < nb * nb; ++k) w.oc[k] = cplx(w.zr[k], w.zi[k]);
    cblas_ztrsm(CblasColMajor, CblasLeft, CblasUpper, CblasNoTrans, CblasNonUnit, order, order, &one, w.wc.data(),
                order, w.oc.data(), order);
    std::swap(w.oc, w.wc);
}

// O_b X into OC as one product with the whole block of O.
void overlap_times_vectors_level3(Work& w, const BlockView& o) {
    const int order = static_cast<int>(w.nb), ld = static_cast<int>(o.n);
    const cplx one{1.0, 0.0}, zero{0.0, 0.0};
    cblas_zgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, order, order, order, &one, &o(0, 0), ld, w.wc.data(), order,
                &zero, w.oc.data(), order);
}

void solve_standard(Work& w, int ivec, int& code) {
    const int nb = static_cast<int>(w.nb);
    int low = 0, igh = 0;
    EIG_CBAL(nb, nb, w.hr, w.hi, low, igh, w.scale);
    EIG_CORTH(nb, nb, low, igh, w.hr, w.hi, w.ortr, w.orti);
    if (ivec == 0) {
        EIG_COMQR(nb, nb, low, igh, w.hr, w.hi, w.wr, w.wi, code);
        return;
    }
    EIG_COMQR2(nb, nb, low, igh, w.ortr, w.orti, w.hr, w.hi, w.wr, w.wi, w.zr, w.zi, code);
    if (code == 0) EIG_CBABK2(nb, nb, low, igh, w.scale, nb, w.zr, w.zi);
}

void report_residual(cplx value, std::size_t i, std::size_t j) {
    engine::write_line(detail::check_line("<CMPEIG1A>: WRONG EIGENVECTORS:", value,
                                          static_cast<int>(i + 1), static_cast<int>(j + 1)));
}

// A unit overlap block: ones on the diagonal, zeros elsewhere (either sign).
// Its factor and the factor's inverse are unit matrices, and each product
// with them below hands back the other factor, a zero of either sign as +0:
// every other term of such a sum is a zero, which leaves the running sum as
// it is, and a +0 start plus a zero is +0.  The shortcut takes those values
// without the products; it needs finite factors (a NaN or an infinity times
// a zero would spread along the row), so it is taken only on those.
bool unit_block(const BlockView& m, std::size_t nb) {
    for (std::size_t j = 0; j < nb; ++j)
        for (std::size_t i = 0; i < nb; ++i) {
            const cplx x = m(i, j);
            if (x.imag() != 0.0 || x.real() != (i == j ? 1.0 : 0.0)) return false;
        }
    return true;
}

double plus_zero(double x) { return x == 0.0 ? 0.0 : x; }

bool finite_values(const std::vector<double>& re, const std::vector<double>& im) {
    for (std::size_t k = 0; k < re.size(); ++k)
        if (!std::isfinite(re[k]) || !std::isfinite(im[k])) return false;
    return true;
}

bool finite_values(const std::vector<cplx>& v) {
    for (const cplx& x : v)
        if (!std::isfinite(x.real()) || !std::isfinite(x.imag())) return false;
    return true;
}

bool finite_block(const BlockView& m, std::size_t nb) {
    for (std::size_t j = 0; j < nb; ++j)
        for (std::size_t i = 0; i < nb; ++i)
            if (!std::isfinite(m(i, j).real()) || !std::isfinite(m(i, j).imag())) return false;
    return true;
}

// A block whose H or O holds a NaN or an infinity has no eigen-solution: it
// fails as an iteration that found none of its roots (code nb), with NaN in
// place of the eigenvalues and, when vectors were asked for, of the vectors.
void fail_non_finite(const BlockView& h, const BlockView& o, std::span<cplx> eig, std::size_t nb,
                     int ivec, int& code) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    code = static_cast<int>(nb);
    engine::write_line("<CMPEIG1A>: ERROR IN DIAGONALIZATION PROGRAM");
    for (std::size_t i = 0; i < nb; ++i) eig[i] = cplx(nan, nan);
    if (ivec == 0) return;
    for (std::size_t j = 0; j < nb; ++j)
        for (std::size_t i = 0; i < nb; ++i) h(i, j) = o(i, j) = cplx(nan, nan);
}

void solve_block(Work& w, const BlockView& h, const BlockView& o, std::span<cplx> eig, int ivec,
                 int& code, int icheck, double tol, bool unit_shortcut, bool level3) {
    const std::size_t nb = w.nb;
    if (!finite_block(h, nb) || !finite_block(o, nb)) {
        fail_non_finite(h, o, eig, nb, ivec, code);
        return;
    }
    const bool unit = unit_shortcut && unit_block(o, nb);
    if (unit) {
        // U^-1 = 1 (kept for the products with non-finite factors), and
        // A = U^-H H U^-1 is H.
        for (std::size_t j = 0; j < nb; ++j)
            for (std::size_t i = 0; i < nb; ++i) {
                w.OC(i, j) = i == j ? cplx(1.0, 0.0) : cplx(0.0, 0.0);
                if (level3) w.WC(i, j) = w.OC(i, j);  // the factor U = 1
                w.hr[i + j * nb] = plus_zero(h(i, j).real());
                w.hi[i + j * nb] = plus_zero(h(i, j).imag());
            }
    } else {
        for (std::size_t j = 0; j < nb; ++j)
            for (std::size_t i = 0; i < nb; ++i) w.WC(i, j) = w.OC(i, j) = o(i, j);

        int chol = 0;
        EIG_CCHOL(static_cast<int>(nb), w.wc, static_cast<int>(nb), w.p, chol);
        if (chol != 0) {
            // Carrying on with a partial factor would hand out meaningless
            // eigenpairs; the overlap is an input error of the run.
            engine::write_line("<CMPEIG1A>: OVERLAP MATRIX IS NOT POSITIVE DEFINED");
            engine::TERMINATE("<CMPEIG1A>: OVERLAP MATRIX IS NOT POSITIVE DEFINED");
        }
        if (level3) {
            factor_diagonal(w);
            reduce_level3(w, h);
        } else {
            invert_factor(w);
            reduce(w, h);
        }
    }
    solve_standard(w, ivec, code);
    if (code != 0) engine::write_line("<CMPEIG1A>: ERROR IN DIAGONALIZATION PROGRAM");
    for (std::size_t i = 0; i < nb; ++i) eig[i] = cplx(w.wr[i], w.wi[i]);
    if (ivec == 0) return;

    for (std::size_t j = 0; j < nb; ++j) {
        double s = 0.0;
        for (std::size_t i = 0; i < nb; ++i)
            s += w.zr[i + j * nb] * w.zr[i + j * nb] + w.zi[i + j * nb] * w.zi[i + j * nb];
        const double f = 1.0 / std::sqrt(s);
        for (std::size_t i = 0; i < nb; ++i) {
            w.zr[i + j * nb] *= f;
            w.zi[i + j * nb] *= f;
        }
    }
    if (unit && finite_values(w.zr, w.zi)) {  // X = U^-1 Z = Z
        for (std::size_t j = 0; j < nb; ++j)
            for (std::size_t i = 0; i < nb; ++i)
                w.WC(i, j) = cplx(plus_zero(w.zr[i + j * nb]), plus_zero(w.zi[i + j * nb]));
    } else if (level3) {
        back_transform_level3(w);
    } else {
        cplx* x = w.acc.data();
        for (std::size_t j = 0; j < nb; ++j) {  // X = U^-1 Z
            for (std::size_t i = 0; i < nb; ++i) x[i] = cplx{0.0, 0.0};
            for (std::size_t k = 0; k < nb; ++k) {
                const cplx z = w.Z(k, j);
                for (std::size_t i = 0; i <= k; ++i) add_product(x[i], w.OC(i, k), z);
            }
            for (std::size_t i = 0; i < nb; ++i) w.WC(i, j) = x[i];
        }
    }
    if (icheck == 1 || icheck == CHECK_EIGENVECTORS) {
        for (std::size_t j = 0; j < nb; ++j)
            for (std::size_t i = 0; i < nb; ++i) {
                cplx r{0.0, 0.0};
                for (std::size_t k = 0; k < nb; ++k) r += (h(i, k) - eig[j] * o(i, k)) * w.WC(k, j);
                if (std::abs(r) >= tol) report_residual(r, i, j);
            }
    }
    if (unit && finite_values(w.wc)) {  // O_b X = X (its zeros are +0 already)
        w.oc = w.wc;
    } else if (level3) {
        overlap_times_vectors_level3(w, o);
    } else {
        cplx* y = w.acc.data();
        for (std::size_t j = 0; j < nb; ++j) {  // O_b X, inverted to R
            for (std::size_t i = 0; i < nb; ++i) y[i] = cplx{0.0, 0.0};
            for (std::size_t k = 0; k < nb; ++k) {
                const cplx x = w.WC(k, j);
                for (std::size_t i = 0; i < nb; ++i) add_product(y[i], o(i, k), x);
            }
            for (std::size_t i = 0; i < nb; ++i) w.OC(i, j) = y[i];
        }
    }
    int info = 0;
    LIB_CFINV(static_cast<int>(nb), w.oc, static_cast<int>(nb), w.ipiv, info);
    if (info != 0) engine::TERMINATE("<CMPEIG1A>:: Error in inversion program");
    if (icheck == 1) {
        for (std::size_t j = 0; j < nb; ++j)
            for (std::size_t i = 0; i < nb; ++i) {
                cplx s{0.0, 0.0};
                for (std::size_t k = 0; k < nb; ++k) s += w.OC(j, k) * (h(k, i) - eig[j] * o(k, i));
                if (std::abs(s) >= tol) report_residual(s, i, j);
            }
    }
    for (std::size_t j = 0; j < nb; ++j)
        for (std::size_t i = 0; i < nb; ++i) {
            o(i, j) = w.WC(i, j);
            h(i, j) = w.OC(j, i);
        }
}

// Exchange sort by real part (equal real parts keep their order), carrying
// the vectors along.
void order_block(Work& w, const BlockView& h, const BlockView& o, std::span<cplx> eig, int ivec) {
    const std::size_t nb = w.nb;
    for (std::size_t i = 0; i < nb; ++i) {
        w.cvec[i] = eig[i];
        w.perm[i] = static_cast<int>(i);
    }
    for (std::size_t i = 0; i + 1 < nb; ++i)
        for (std::size_t k = i + 1; k < nb; ++k)
            if (eig[k].real() < eig[i].real()) {
                std::swap(eig[i], eig[k]);
                std::swap(w.perm[i], w.perm[k]);
            }
    if (ivec == 0) return;
    for (std::size_t j = 0; j < nb; ++j)
        if (std::abs(eig[j] - w.cvec[static_cast<std::size_t>(w.perm[j])]) > 1e-10)
            engine::write_line("<CMPEIG1A>: Error in ordering algorithm");
    for (std::size_t j = 0; j < nb; ++j)
        for (std::size_t i = 0; i < nb; ++i) {
            w.WC(i, j) = o(i, j);
            w.OC(i, j) = h(i, j);
        }
    for (std::size_t j = 0; j < nb; ++j) {
        const std::size_t from = static_cast<std::size_t>(w.perm[j]);
        for (std::size_t i = 0; i < nb; ++i) {
            o(i, j) = w.WC(i, from);
            h(i, j) = w.OC(i, from);
        }
    }
}

// Two blocks: eigenvalues alternate, and column 2k-1 (2k) holds block 1's
// (block 2's) vector k with zeros in the other half.
void interleave_two_blocks(std::span<cplx> hmat, std::span<cplx> omat, std::span<cplx> eig,
                           std::size_t nb, int ivec) {
    const std::size_t n = 2 * nb;
    const std::vector<cplx> values(eig.begin(), eig.begin() + static_cast<std::ptrdiff_t>(n));
    for (std::size_t k = 0; k < nb; ++k) {
        eig[2 * k] = values[k];
        eig[2 * k + 1] = values[nb + k];
    }
    if (ivec == 0) return;
    for (std::span<cplx> mat : {hmat, omat}) {
        std::vector<cplx> block1(nb * nb), block2(nb * nb);
        for (std::size_t j = 0; j < nb; ++j)
            for (std::size_t i = 0; i < nb; ++i) {
                block1[i + j * nb] = mat[i + j * n];
                block2[i + j * nb] = mat[nb + i + (nb + j) * n];
            }
        for (std::size_t k = 0; k < nb; ++k)
            for (std::size_t i = 0; i < nb; ++i) {
                mat[i + (2 * k) * n] = block1[i + k * nb];
                mat[nb + i + (2 * k) * n] = 0.0;
                mat[i + (2 * k + 1) * n] = 0.0;
                mat[nb + i + (2 * k + 1) * n] = block2[i + k * nb];
            }
    }
}

void run_blocks(int n, std::span<cplx> hmat, std::span<cplx> omat, std::span<cplx> eig, int iblk2, int iblk1,
                int ivec, int& ierr, int icheck, double tol, engine::MemoryBook* memory, bool unit_shortcut,
                bool level3) {
    const int blocks = iblk2 - iblk1 + 1;
    const std::size_t nn = n > 0 ? static_cast<std::size_t>(n) : 0;
    if (n < 0 || blocks < 1 || n % blocks != 0 || hmat.size() < nn * nn ||
        omat.size() < nn * nn || eig.size() < nn)
        engine::TERMINATE("<CMPEIG1A>: error in dimension");
    ierr = 0;
    if (n == 0) return;
    const std::size_t nb = nn / static_cast<std::size_t>(blocks);

    Work work(nb);
    const double work_mb = engine::MemoryBook::megabytes(64.0 * static_cast<double>(nb * nb));
    const engine::MemoryCharge charge(memory, work_mb, "CMPEIG1A");

    for (std::size_t b = 0; b < static_cast<std::size_t>(blocks); ++b) {
        int code = 0;
        solve_block(work, BlockView{hmat, nn, b * nb}, BlockView{omat, nn, b * nb},
                    eig.subspan(b * nb, nb), ivec, code, icheck, tol, unit_shortcut, level3);
        // A later block that converges must not hide an earlier failure.
        if (code != 0) ierr = code;
    }
    for (std::size_t b = 0; b < static_cast<std::size_t>(blocks); ++b)
        order_block(work, BlockView{hmat, nn, b * nb}, BlockView{omat, nn, b * nb},
                    eig.subspan(b * nb, nb), ivec);
    if (blocks == 2) interleave_two_blocks(hmat, omat, eig, nb, ivec);
}

}  // namespace

void CMPEIG1A(int n, std::span<cplx> hmat, std::span<cplx> omat, std::span<cplx> eig, int iblk2,
              int iblk1, int ivec, int& ierr, int icheck, double tol, engine::MemoryBook* memory) {
    run_blocks(n, hmat, omat, eig, iblk2, iblk1, ivec, ierr, icheck, tol, memory, true, false);
}

void cmpeig1a_level3(int n, std::span<cplx> hmat, std::span<cplx> omat, std::span<cplx> eig, int iblk2, int iblk1,
                     int ivec, int& ierr, int icheck, double tol, engine::MemoryBook* memory) {
    run_blocks(n, hmat, omat, eig, iblk2, iblk1, ivec, ierr, icheck, tol, memory, true, true);
}

namespace detail {

void cmpeig1a_blocks(int n, std::span<cplx> hmat, std::span<cplx> omat, std::span<cplx> eig, int iblk2,
                     int iblk1, int ivec, int& ierr, int icheck, double tol, engine::MemoryBook* memory,
                     bool unit_shortcut) {
    run_blocks(n, hmat, omat, eig, iblk2, iblk1, ivec, ierr, icheck, tol, memory, unit_shortcut, false);
}

}  // namespace detail

}  // namespace numlib
