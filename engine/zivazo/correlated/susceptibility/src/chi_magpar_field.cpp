/*
 * Builds the local magnetic vertices of every correlated shell from its correlation potential and
 * stores them in Dmag and Smag. The potential becomes a Hermitian matrix H over orbital and spin;
 * its commutators with the spherical components of S and L give the first-order vertices, and
 * products of two components around H the second-order ones. Each stage is checked against an
 * identity (S.S, L.L, J = L + S, hermiticity), and a failed check stops the run. The steps depend
 * on each other in that order, since the later identities hold only if the operators and H have
 * passed through the earlier steps.
 */
#include "susceptibility/chi_magpar_field.h"

#include "engine/run_stop.h"
#include "harmonics/basis_matrices.h"

#include <cmath>
#include <string>
#include <vector>

namespace susceptibility {

namespace {

std::size_t at(long long i) { return static_cast<std::size_t>(i); }

// Square matrices on the spin-orbital space, (row, column) at r + n c.
struct Mat {
    int n = 0;
    std::vector<cplx> v;
    // A new matrix is all zeros; the code below relies on this and sets only the non-zero elements
    // of its operators.
    explicit Mat(int dim = 0) : n(dim), v(at(dim) * at(dim)) {}
    cplx& operator()(int r, int c) { return v[at(r + n * c)]; }
    cplx operator()(int r, int c) const { return v[at(r + n * c)]; }
};
Mat operator*(const Mat& a, const Mat& b) {
    Mat c(a.n);
    for (int j = 0; j < a.n; ++j)
        for (int k = 0; k < a.n; ++k) {
            const cplx bk = b(k, j);
            // Spin and orbital operators are mostly zeros, so skipping a zero of b saves a whole
            // column update.
            if (bk == cplx{}) continue;
            for (int i = 0; i < a.n; ++i) c(i, j) += a(i, k) * bk;
        }
    return c;
}
Mat operator+(Mat a, const Mat& b) {
    for (std::size_t i = 0; i < a.v.size(); ++i) a.v[i] += b.v[i];
    return a;
}
Mat operator-(Mat a, const Mat& b) {
    for (std::size_t i = 0; i < a.v.size(); ++i) a.v[i] -= b.v[i];
    return a;
}
Mat operator*(cplx s, Mat a) {
    for (auto& x : a.v) x *= s;
    return a;
}

[[noreturn]] void fail(const std::string& what, int atom, int l) {
    engine::stop_in("CHI_MAGPAR_FIELD", {what, "in the correlated shell l = " + std::to_string(l) + " of atom " +
                                                   std::to_string(atom) + "; the vertices are not stored."});
}

}  // namespace

void CHI_MAGPAR_FIELD(ChiArrays& A, const ChiChannels& ch, const MagFieldInput& in) {
    const ChiDims& d = A.dims();
    const int ns = d.nspin, norbs = d.norbs;
    const auto sig = harmonics::LIB_SQ2MAT2();
    // S_q on the spin space.
    auto S = [&sig](int a, int b, int q) { return 0.5 * sig[at((a - 1) + 2 * (b - 1) + 4 * (q + 1))]; };
    // Tests sum over q of (-1)^q S_q S_-q = s(s+1) = 3/4 on the unit matrix: on the diagonal q = 0
    // gives 1/4, and q = 1 and q = -1 together give 1/2.
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j) {
            cplx s{};
            for (int q = -1; q <= 1; ++q)
                for (int k = 1; k <= 2; ++k) s += (q == 0 ? 1.0 : -1.0) * S(i, k, q) * S(k, j, -q);
            if (std::abs(s.real() - (i == j ? 0.75 : 0.0)) > 1e-5)
                engine::stop_in("CHI_MAGPAR_FIELD", {"The spin matrices fail S.S = 3/4 at " + std::to_string(i) + ", " + std::to_string(j) + "."});
        }
    for (const Channel& sh : ch.shell_list()) {
        // N counts both spins even in a run with one. There H stays zero, the identities still
        // hold, and zeros are stored.
        const int atom = sh.atom, l = sh.l, n = 2 * l + 1, N = 2 * n;
        if (l > 3) engine::TERMINATE("<CHI_MAGPAR_FIELD> L.GT.3 NOT IMPLEMENTED");
        if (std::abs(in.yharm) > 4) engine::TERMINATE("<CHI_MAGPAR_FIELD> KSYS.GT.4 NOT IMPLEMENTED");
        auto idx = [l, n](int m, int s) { return (m + l) + n * (s - 1); };
        // The field of the shell on the spin-orbital space, made Hermitian.
        auto field = [&](int e, int s, int o) -> cplx {
            if (in.hub_scheme == 1) return in.vcns(e, atom, s, o);
            if (in.hub_scheme == 2) return in.vhub(e, atom, s, o) - in.vdbc(e, atom, s, o) + in.vcns(e, atom, s, o);
            if (in.hub_scheme >= 3) return in.sigstat(e, atom, s, o) - in.vdbc(e, atom, s, o);
            return cplx{};  // no correlation potential: no field
        };
        Mat H(N);
        if (ns == 2)
            for (int m = -l; m <= l; ++m)
                for (int mp = -l; mp <= l; ++mp) {
                    const int e = lblock_slot(l, m, mp) - 1;
                    // The last argument picks the spin block: 1 is diagonal in spin, 2 joins the
                    // two spins, and the argument before it is the row's spin. So (1, 2) fills row
                    // spin 1 with column spin 2, and (2, 2) the reverse.
                    H(idx(m, 1), idx(mp, 1)) = field(e, 1, 1);
                    H(idx(m, 2), idx(mp, 2)) = field(e, 2, 1);
                    if (norbs == 2) {
                        H(idx(m, 1), idx(mp, 2)) = field(e, 1, 2);
                        H(idx(m, 2), idx(mp, 1)) = field(e, 2, 2);
                    }
                }
        // Averaging H with its conjugate transpose is what makes the stored vertices obey the
        // hermiticity tests at the end; an H that is not Hermitian would break the relation
        // between q and -q.
        Mat Hh(N);
        for (int r = 0; r < N; ++r)
            for (int c = 0; c < N; ++c) Hh(r, c) = 0.5 * (H(r, c) + std::conj(H(c, r)));
        // Operators on the spin-orbital space.
        std::vector<Mat> Sq(3, Mat(N)), Lq(3, Mat(N)), Jq(3, Mat(N));
        for (int q = -1; q <= 1; ++q) {
            // S is diagonal in m and, below, L is diagonal in spin. The two therefore commute,
            // which the second-order sum relies on.
            for (int m = -l; m <= l; ++m)
                for (int a = 1; a <= 2; ++a)
                    for (int b = 1; b <= 2; ++b) Sq[at(q + 1)](idx(m, a), idx(m, b)) = S(a, b, q);
            for (int m = -l; m <= l; ++m)
                for (int s = 1; s <= 2; ++s) {
                    if (q == 0) Lq[1](idx(m, s), idx(m, s)) = double(m);
                    // Component +1 is -L+/sqrt 2 and component -1 is L-/sqrt 2. For l = 1, m = 0
                    // both roots are sqrt 2, so the elements are -1 (to m = 1) and +1 (to m = -1).
                    if (q == 1 && m < l) Lq[2](idx(m + 1, s), idx(m, s)) = -std::sqrt(double((l - m) * (l + m + 1))) / std::sqrt(2.0);
                    if (q == -1 && m > -l) Lq[0](idx(m - 1, s), idx(m, s)) = std::sqrt(double((l + m) * (l - m + 1))) / std::sqrt(2.0);
                }
        }
        for (int q = 0; q < 3; ++q) Jq[at(q)] = Lq[at(q)] + Sq[at(q)];
        {
            Mat LL(N);
            // For l = 1, m = 0 the term q = 0 gives 0 and q = 1 and q = -1 give 1 each, in all 2 =
            // l(l+1). The signs of the components above matter here: with equal signs the sum
            // would fail.
            for (int q = -1; q <= 1; ++q) LL = LL + (q == 0 ? 1.0 : -1.0) * (Lq[at(q + 1)] * Lq[at(1 - q)]);
            for (int r = 0; r < N; ++r)
                for (int c = 0; c < N; ++c)
                    if (std::abs(LL(r, c) - (r == c ? double(l * (l + 1)) : 0.0)) > 1e-5)
                        fail("The orbital matrices fail L.L = l(l+1).", atom, l);
        }
        const cplx I(0.0, 1.0);
        std::vector<Mat> D1(3), D2(3);
        for (int q = 0; q < 3; ++q) {
            // Only what does not commute with H survives. For an s shell with H = diag(-0.1, 0.1)
            // the component q = 0 vanishes, and element (1, 2) of the others is i S_q(1, 2) x 0.2;
            // a field equal in both spins gives no spin vertex at all.
            D1[at(q)] = I * (Sq[at(q)] * Hh - Hh * Sq[at(q)]);
            D2[at(q)] = I * (Lq[at(q)] * Hh - Hh * Lq[at(q)]);
            const Mat DJ = I * (Jq[at(q)] * Hh - Hh * Jq[at(q)]);
            // The commutator is linear, so the spin and orbital parts must add up to that of J;
            // the comparison guards the matrices and the arithmetic together.
            const Mat sum = D1[at(q)] + D2[at(q)];
            for (std::size_t e = 0; e < sum.v.size(); ++e)
                if (std::abs(sum.v[e] - DJ.v[e]) > 1e-5) fail("Error: l+s ne j :: (first order)", atom, l);
        }
        std::vector<Mat> K(9 * 4, Mat(N));  // kind k of (q1, q) at (q1 + 1) + 3 (q + 1) + 9 (k - 1)
        for (int q1 = -1; q1 <= 1; ++q1)
            for (int q = -1; q <= 1; ++q) {
                const Mat &S1 = Sq[at(q1 + 1)], &S2 = Sq[at(q + 1)], &L1 = Lq[at(q1 + 1)], &L2 = Lq[at(q + 1)];
                const Mat &J1 = Jq[at(q1 + 1)], &J2 = Jq[at(q + 1)];
                // Half the sum of both orders makes each product symmetric in its two components,
                // so K for (q1, q) equals K for (q, q1).
                auto sym = [](const Mat& X1, const Mat& Y2, const Mat& X2, const Mat& Y1) { return cplx(0.5) * (X1 * Y2 + X2 * Y1); };
                const Mat Ass = sym(S1, S2, S2, S1), Asl = sym(S1, L2, S2, L1), All = sym(L1, L2, L2, L1), Ajj = sym(J1, J2, J2, J1);
                const std::size_t base = at((q1 + 1) + 3 * (q + 1));
                // The kinds are spin-spin (1), the mixed spin-orbital part (2 and 3) and
                // orbital-orbital (4). Expanding the J product gives the mixed term S1 L2 + S2 L1,
                // which is twice Asl; kind 2 takes one half with all the sandwiched terms, and
                // kind 3 holds the other half alone. The four add up to total only if both are
                // counted.
                K[base] = Ass * Hh + Hh * Ass - (S1 * Hh * S2 + S2 * Hh * S1);
                K[base + 9] = Asl * Hh + Hh * Asl - (S1 * Hh * L2 + S2 * Hh * L1 + L1 * Hh * S2 + L2 * Hh * S1);
                K[base + 18] = Asl * Hh + Hh * Asl;
                K[base + 27] = All * Hh + Hh * All - (L1 * Hh * L2 + L2 * Hh * L1);
                const Mat total = Ajj * Hh + Hh * Ajj - (J1 * Hh * J2 + J2 * Hh * J1);
                const Mat sum = K[base] + K[base + 9] + K[base + 18] + K[base + 27];
                for (std::size_t e = 0; e < sum.v.size(); ++e)
                    if (std::abs(sum.v[e] - total.v[e]) > 1e-5) fail("Error: l+s ne j :: (second order)", atom, l);
            }
        // Store, and check the hermiticity of what is stored.
        for (int s1 = 1; s1 <= ns; ++s1)
            for (int s2 = 1; s2 <= ns; ++s2)
                for (int m1 = -l; m1 <= l; ++m1)
                    for (int m = -l; m <= l; ++m) {
                        const int e = lblock_slot(l, m1, m);
                        for (int q = -1; q <= 1; ++q) {
                            // Dmag kind 3 and Smag kind 5 get no value from H and are set to zero,
                            // so that arrays kept from an earlier call hold nothing old there.
                            A.dmag(e, atom, s1, s2, q, 1) = ns == 2 ? D1[at(q + 1)](idx(m1, s1), idx(m, s2)) : cplx{};
                            A.dmag(e, atom, s1, s2, q, 2) = ns == 2 ? D2[at(q + 1)](idx(m1, s1), idx(m, s2)) : cplx{};
                            A.dmag(e, atom, s1, s2, q, 3) = cplx{};
                            for (int q1 = -1; q1 <= 1; ++q1) {
                                for (int k = 1; k <= 4; ++k)
                                    A.smag(e, atom, s1, s2, q1, q, k) =
                                        ns == 2 ? K[at((q1 + 1) + 3 * (q + 1) + 9 * (k - 1))](idx(m1, s1), idx(m, s2)) : cplx{};
                                A.smag(e, atom, s1, s2, q1, q, 5) = cplx{};
                            }
                        }
                    }
        for (int s1 = 1; s1 <= ns; ++s1)
            for (int s2 = 1; s2 <= ns; ++s2)
                for (int m1 = -l; m1 <= l; ++m1)
                    for (int m = -l; m <= l; ++m)
                        for (int q = -1; q <= 1; ++q) {
                            // The adjoint of a spherical component is (-1)^q times component -q,
                            // so the element (m1 s1, m s2) at q must equal that sign times the
                            // conjugate of (m s2, m1 s1) at -q.
                            const double sign = q == 0 ? 1.0 : -1.0;
                            for (int k = 1; k <= 3; ++k) {
                                const cplx x = A.dmag(lblock_slot(l, m1, m), atom, s1, s2, q, k);
                                const cplx y = A.dmag(lblock_slot(l, m, m1), atom, s2, s1, -q, k);
                                if (std::abs(sign * std::conj(y) - x) > 1e-5)
                                    fail("Dmag is not hermitian! m1,m,ispin1,ispin,mu == " + std::to_string(m1) + " " +
                                             std::to_string(m) + " " + std::to_string(s1) + " " + std::to_string(s2) + " " + std::to_string(q),
                                         atom, l);
                            }
                            for (int q1 = -1; q1 <= 1; ++q1) {
                                // The remainder of a negative odd sum is -1 in C++, so the test
                                // compares with 0 and not with 1.
                                const double sign2 = ((q1 + q) % 2 == 0) ? 1.0 : -1.0;
                                const cplx x = A.smag(lblock_slot(l, m1, m), atom, s1, s2, q1, q, 1);
                                // The adjoint also reverses the order of a product, hence -q
                                // before -q1. Only kind 1 of Smag is tested this way.
                                const cplx y = A.smag(lblock_slot(l, m, m1), atom, s2, s1, -q, -q1, 1);
                                if (std::abs(sign2 * std::conj(y) - x) > 1e-5)
                                    fail("Smag is not hermitian! m1,m,ispin1,ispin,mu1,mu == " + std::to_string(m1) + " " +
                                             std::to_string(m) + " " + std::to_string(s1) + " " + std::to_string(s2) + " " +
                                             std::to_string(q1) + " " + std::to_string(q),
                                         atom, l);
                            }
                        }
    }
}

}  // namespace susceptibility
