/*
 * Builds and solves the tight-binding Floquet eigenproblem at one k-point, next to the static
 * problem it derives from. FLO_FTBMAT sums hoppings and overlaps over the neighbour lists into the
 * matrices held in FloquetState, using the Peierls blocks that FLO_FLOMAT must have stored there
 * beforehand. FLO_FTBEIG must follow for the same k and mode: it makes the matrices exactly
 * Hermitian, diagonalises them and files the eigenvalues. The matrices are reset for each k-point,
 * so they serve only one such pair of calls.
 */
#include "floquet/tight_binding_floquet.h"

#include "engine/run_stop.h"
#include "kernels/list_directed.h"
#include "lattice/clusters.h"
#include "numlib/eigen_herm.h"
#include "settings/hop_model.h"
#include "structure/floquet_settings.h"
#include "tbmodel/ftb_run.h"
#include "tbmodel/model_matrices.h"

#include <array>
#include <cmath>
#include <numbers>
#include <string>

namespace floquet {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

using tbmodel::Vec3;
using Spin2 = std::array<std::array<cplx, 2>, 2>;

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Column-major position of row i and column j, both counted from zero.
std::size_t ij(int i, int j, int n) { return at(i) + at(n) * at(j); }

// The spin matrix of a field vector v, row s1 and column s2 (spin 1 first):
// [[v_z, v_x + i v_y], [v_x - i v_y, -v_z]].
Spin2 spin_matrix(const std::array<cplx, 3>& v) {
    // The components may be complex, in which case the result is not Hermitian. Its conjugate
    // transpose is the spin matrix of the conjugated vector, which is how Bm below becomes the
    // adjoint of A.
    const cplx i(0.0, 1.0);
    return {{{v[2], v[0] + i * v[1]}, {v[0] - i * v[1], -v[2]}}};
}

void zero(std::vector<cplx>& a) { std::fill(a.begin(), a.end(), cplx{}); }

// Ends the run, since without eigenvalues the k-point would leave a gap in the filed bands.
[[noreturn]] void solver_failed(int k, int mode, const char* what) {
    engine::stop_in("FLO_FTBEIG",
                    {" The " + std::string(what) + " eigenproblem of k-point " + std::to_string(k) + " of the " +
                     (mode == 0 ? "main" : "weight") + " mesh has no solution."},
                    "<FLO_FTBEIG>: EIGENSOLVER FAILED AT K-POINT " + std::to_string(k));
}

}  // namespace

// Rows and columns are combinations of spin, zone and orbital. The static matrices hmat and omat
// receive the same hoppings without zones, drive or field, so both problems share one set of
// on-site terms and Bloch factors.
void FLO_FTBMAT(FloquetState& st, const tbmodel::FtbRun& tb, const zivazo::FloquetSettings& flo, int k, int mode) {
    tb.poll();
    const Vec3 kappa = tb.kpoint(k, mode == 0 ? tbmodel::LIST_BAND : tbmodel::LIST_WEIGHT);
    const tbmodel::ModelBasis& b = tb.basis;
    const zivazo::HopModel& hop = *tb.hop;
    const hopping::HoppingArrays& ha = hop.hop;
    const lattice::ClusterTables& env = *tb.env;
    const int nspin = st.sz.nspin, norbs = st.sz.norbs, N = st.sz.nfzone;
    const int nf = st.order(), n0 = nspin * b.ntbs;
    const double omega = flo.omgflo;
    zero(st.hflo);
    zero(st.oflo);
    zero(st.hmat);
    zero(st.omat);

    // The static on-site terms of every shell: the real parts of
    // bmag n.sigma, borb n.L and alsc L.S (the direction's n_y enters none).
    tbmodel::ModelMatrices onsite;
    // These terms are stored at b.index for spin s but read back at (s - 1) ntbs plus the spin-1
    // index, so the basis must place the two spins exactly ntbs apart.
    onsite.n = n0;
    onsite.H.assign(at(n0) * at(n0), cplx{});
    for (int a = 1; a <= b.natom; ++a)
        for (int l = 0; l <= b.lmax[at(a - 1)]; ++l) {
            if (!b.in_basis(l, a)) continue;
            const auto& e = hop.axext(l, a);
            const tbmodel::OnSiteTerms t{l, hop.alsc(l, a), hop.bmag(l, a), hop.borb(l, a), {e[0], 0.0, e[2]}};
            tbmodel::add_on_site_terms(t, nspin, norbs, [&](int m, int s) { return b.index(a, l, m, s); }, onsite);
        }

    // B(t) = b e^{iwt} + conj(b) e^{-iwt}, b = -(i/2)(mf1 + mf2 e^{i phimag}):
    // A couples zone p to p + 1, Bm (its conjugate transpose) p + 1 to p;
    // the rotating-field approximation drops Bm.
    std::array<cplx, 3> bv{}, bc{};
    const cplx eph = std::polar(1.0, flo.phimag);
    for (std::size_t x = 0; x < 3; ++x) {
        // With mf2 = 0, b = -(i/2) mf1 and B(t) = mf1 sin(wt); mf2 adds the same oscillation
        // shifted by phimag.
        bv[x] = cplx(0.0, -0.5) * (flo.mf1[x] + flo.mf2[x] * eph);
        bc[x] = std::conj(bv[x]);
    }
    const Spin2 A = spin_matrix(bv);
    // An empty Spin2 is all zeros, which leaves the zone coupling one-sided until
    // hermiticity_repair completes it.
    const Spin2 Bm = flo.rfa == 1 ? Spin2{} : spin_matrix(bc);
    const bool upot = tb.s.hub_scheme == 1 || tb.s.hub_scheme == 2;

    for (int pass = 1; pass <= norbs; ++pass)
        for (int s = 1; s <= nspin; ++s) {
            // Pass 1 holds the spin-diagonal blocks and pass 2 the spin-flip ones: with nspin = 2,
            // s = 1 couples to s2 = 2 and s = 2 to s2 = 1.
            const int s1 = s, s2 = pass == 1 ? s : nspin + 1 - s;
            for (int i = 1; i <= b.natom; ++i) {
                if (b.lmax[at(i - 1)] < 0) continue;
                for (int j = 0; j <= env.NENV[at(i - 1)]; ++j) {
                    const int u = env.IATENV[at(i - 1)][at(j)];
                    const Vec3& t = env.RENV[at(i - 1)][at(j)];
                    const Vec3& xi = tb.s.tau[at(i - 1)];
                    const Vec3& xu = tb.s.tau[at(u - 1)];
                    // Adding the atom's position to the site vector t and subtracting the
                    // neighbour's leaves a pure lattice translation. Positions 0 and 0.5 with t =
                    // 1.5 along x give d = 1, and kappa = 0.5 along x then gives the factor e =
                    // -1.
                    const Vec3 d{xi[0] + t[0] - xu[0], xi[1] + t[1] - xu[1], xi[2] + t[2] - xu[2]};
                    const cplx e = std::polar(1.0, kTwoPi * (kappa[0] * d[0] + kappa[1] * d[1] + kappa[2] * d[2]));
                    // Only the zeroth neighbour, the atom itself, carries on-site terms. Periodic
                    // images of the same atom have u == i too but must not receive them again.
                    const bool site = j == 0 && u == i;
                    for (int l1 = 0; l1 <= b.lmax[at(i - 1)]; ++l1) {
                        if (!b.in_basis(l1, i)) continue;
                        for (int m1 = -l1; m1 <= l1; ++m1) {
                            const int lm1 = l1 * (l1 + 1) + m1 + 1;
                            const int o1 = b.index(i, l1, m1, 1) + 1;
                            for (int l2 = 0; l2 <= b.lmax[at(u - 1)]; ++l2) {
                                if (!b.in_basis(l2, u)) continue;
                                for (int m2 = -l2; m2 <= l2; ++m2) {
                                    const int lm2 = l2 * (l2 + 1) + m2 + 1;
                                    const int o2 = b.index(u, l2, m2, 1) + 1;
                                    const std::size_t x = ha.at(lm1, lm2, i, j, s, pass);
                                    cplx h = ha.hoppings[x];
                                    if (upot) h += ha.hopaux1[x];
                                    const int r1 = (s1 - 1) * b.ntbs + o1 - 1, r2 = (s2 - 1) * b.ntbs + o2 - 1;
                                    // Added before the Peierls factor is applied. For a zero bond
                                    // vector that factor is 1 for p = q and 0 otherwise, so static
                                    // terms stay within a zone.
                                    if (site && l2 == l1) h += onsite.H[ij(r1, r2, n0)].real();
                                    const cplx sig = ha.overlaps[x];
                                    cplx tauA{}, tauB{};
                                    // The field acts on spin alone, hence the same l and m on both
                                    // sides. When norbs is 1 there is no second pass, and only the
                                    // diagonal entries ±v_z enter.
                                    if (site && l2 == l1 && m2 == m1 && nspin == 2) {
                                        tauA = A[at(s1 - 1)][at(s2 - 1)];
                                        tauB = Bm[at(s1 - 1)][at(s2 - 1)];
                                    }
                                    const cplx he = h * e, se = sig * e;
                                    for (int p = -N; p <= N; ++p) {
                                        const int R1 = st.basis_index(s1, p, o1);
                                        for (int q = -N; q <= N; ++q) {
                                            const int R2 = st.basis_index(s2, q, o2);
                                            // Accumulated rather than assigned, because several
                                            // images of atom u contribute to the same matrix
                                            // element with different Bloch factors.
                                            cplx v = he * st.peierls_block(p, q, i, j);
                                            if (q - p == 1) v += tauA;
                                            if (p - q == 1) v += tauB;
                                            if (p == q) {
                                                // The overlap is diagonal in the zones and carries
                                                // the photon energy with it: zone q = 1 is shifted
                                                // by -omega S and zone q = -1 by +omega S.
                                                v -= static_cast<double>(q) * omega * se;
                                                st.oflo[ij(R1, R2, nf)] += se;
                                            }
                                            st.hflo[ij(R1, R2, nf)] += v;
                                        }
                                    }
                                    // Outside the zone loops, so that each bond enters the static
                                    // matrices once and not once per zone pair.
                                    st.hmat[ij(r1, r2, n0)] += he;
                                    st.omat[ij(r1, r2, n0)] += se;
                                }
                            }
                        }
                    }
                }
            }
        }
}

// Forces H and O to be Hermitian in place, taking the lower triangle as the truth. Deviations of
// 1e-5 or more are written out but do not stop the run. Those of H that the caller declares
// expected are only counted, and the count is returned. An empty predicate means that nothing is
// expected.
int hermiticity_repair(std::span<cplx> H, std::span<cplx> O, int n, RepairLabels labels,
                       const std::function<bool(int row, int col)>& expected) {
    int counted = 0;
    auto report = [](std::string_view label, int r, int c, double dev) {
        engine::write_line(std::string(label) + kernels::list_directed_int(r) + kernels::list_directed_int(c) +
                           kernels::list_directed_real(dev));
    };
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) {
            cplx& hl = H[ij(j, i, n)];
            cplx& hu = H[ij(i, j, n)];
            cplx& ol = O[ij(j, i, n)];
            cplx& ou = O[ij(i, j, n)];
            const double dh = std::abs(hl - std::conj(hu));
            if (dh >= 1e-5) {
                // The predicate gets zero-based indices with row > column, whereas the report
                // prints them counted from one.
                if (expected && expected(j, i)) ++counted;
                else report(labels.h, j + 1, i + 1, dh);
            }
            const double dov = std::abs(ol - std::conj(ou));
            if (dov >= 1e-5) report(labels.o, j + 1, i + 1, dov);
            // Done whatever the deviation. With hl = 1 + 2i and hu = 1 - i the deviation is 1, and
            // hu becomes 1 - 2i.
            hu = std::conj(hl);
            ou = std::conj(ol);
        }
        cplx& hd = H[ij(j, j, n)];
        cplx& od = O[ij(j, j, n)];
        // The distance of a diagonal element from its own conjugate is twice its imaginary part,
        // so the threshold means the same as off the diagonal: an imaginary part of 6e-6 gives
        // 1.2e-5 and is reported.
        const double dh = 2.0 * std::abs(hd.imag()), dov = 2.0 * std::abs(od.imag());
        if (dh >= 1e-5) report(labels.h, j + 1, j + 1, dh);
        if (dov >= 1e-5) report(labels.o, j + 1, j + 1, dov);
        hd = {hd.real(), 0.0};
        od = {od.real(), 0.0};
    }
    return counted;
}

// Solves the Floquet problem first and the static one second. A failure of either solver ends the
// run and names the mesh and k-point.
void FLO_FTBEIG(FloquetState& st, const tbmodel::FtbRun& tb, const zivazo::FloquetSettings& flo, int k, int mode) {
    tb.poll();
    const int nspin = st.sz.nspin, norbs = st.sz.norbs;
    const int N = st.order();
    const int w = st.window.numbnd;
    const bool equal = st.meshes_equal();
    // With the rotating-field approximation the field's couplings between
    // neighbouring zones of one orbital are one-sided by construction; the
    // repair keeps those below the diagonal, which drops the
    // counter-rotating and longitudinal terms.  They are reported once per
    // run instead of once per element and k-point.
    std::function<bool(int, int)> expected;
    if (flo.rfa == 1 && nspin == 2)
        expected = [&st, w](int r, int c) {
            // Relies on orbitals running fastest, then zones, then spins. With w = 4 and three
            // zones, row 17 is orbital 1 of zone 1 and column 1 is orbital 1 of zone 0, so the
            // pair is expected although the spins differ.
            const int zr = (r / w) % st.zones(), zc = (c / w) % st.zones();
            return r % w == c % w && std::abs(zr - zc) == 1;
        };
    // Must come before the solver call: under the rotating-field approximation the assembled
    // matrix lacks one side of the field couplings.
    const int counted = hermiticity_repair(st.hflo, st.oflo, N, {"Hflo-->", "Oflo-->"}, expected);
    if (counted > 0 && !st.rotating_field_reported) {
        // The flag lives in the state and so outlasts this call; the printed count is that of the
        // first k-point concerned, not a total.
        st.rotating_field_reported = true;
        engine::write_line(" Hflo--> rotating-field approximation: " + std::to_string(counted) +
                           " field couplings above the diagonal replaced by the conjugates of those below (k-point " +
                           std::to_string(k) + "; reported once)");
    }
    std::vector<double> E(at(N));
    int fallbk = 0;
    if (numlib::LIB_EIGEN1C(N, st.hflo, st.oflo, E, nspin, norbs, 1, fallbk, 0, 1e-7, tb.s.memory) != numlib::kEigOk)
        solver_failed(k, mode, "Floquet");
    for (int s = 1; s <= nspin; ++s)
        for (int j = 1; j <= st.nflo(); ++j) {
            const int r = st.state_row(s, j);
            file_by_mode(st.flo_eband, st.flo_eband_wgt, N, r, k, E[at(r)], mode, equal);
        }
    const int N0 = tb.basis.ntbs * nspin;
    // eband_all has a longer column than eband, with room for nextra further bands per spin. The
    // tight-binding model fills only the first N0 rows.
    const int nall = (st.sz.nband + st.window.nextra) * nspin;
    std::vector<double> E0(at(N0));
    // Only the leading N0 × N0 elements belong to the static problem. No deviation is expected
    // here, since neither drive nor field enters, so any found is reported individually.
    hermiticity_repair(std::span<cplx>(st.hmat).first(at(N0) * at(N0)), std::span<cplx>(st.omat).first(at(N0) * at(N0)),
                       N0, {"Hmat-->", "Omat-->"});
    if (numlib::LIB_EIGEN1C(N0, st.hmat, st.omat, E0, nspin, norbs, 1, fallbk, 0, 1e-7, tb.s.memory) != numlib::kEigOk)
        solver_failed(k, mode, "static");
    for (int r = 0; r < N0; ++r) {
        file_by_mode(st.eband, st.eband_wgt, N0, r, k, E0[at(r)], mode, equal);
        file_by_mode(st.eband_all, st.eband_all_wgt, nall, r, k, E0[at(r)], mode, equal);
    }
}

}  // namespace floquet
