/*
 * Builds and solves the Floquet problem in a window of static bands. lmto_window chooses the
 * bands, and FLO_ALLOCATE can size the arrays only after that. For a k-point, FLO_LMTOPT brings
 * the gradient matrix into the window states and leaves it in dwin, FLO_LMTMAT forms hmat and omat
 * from dwin, the drive and the static energies, and FLO_LMTEIG solves them and files the
 * quasi-energies. The three steps share the state object and must run in this order.
 */
#include "floquet/lmto_floquet.h"

#include "bands/band_table.h"
#include "bands/band_window.h"
#include "engine/run_stop.h"
#include "floquet/tight_binding_floquet.h"
#include "numlib/eigen_herm.h"
#include "structure/floquet_settings.h"

#include <array>
#include <cmath>

namespace floquet {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The zone matrix M(p, q) = f^(q-p) of a function with the Fourier
// components f^(m), m = -2..2 (index m + 2); zones p, q = -N..N.
std::vector<cplx> zone_matrix(int N, const std::array<cplx, 5>& f) {
    const int z = 2 * N + 1;
    // Elements more than two zones apart stay zero, and couplings that would leave -N..N are cut
    // off. For N = 1 the corner p = -1, q = 1 holds f^(2); for N = 0 just f^(0) remains.
    std::vector<cplx> m(at(z) * at(z));
    for (int p = -N; p <= N; ++p)
        for (int q = -N; q <= N; ++q)
            if (std::abs(q - p) <= 2) m[at(p + N) + at(z) * at(q + N)] = f[at(q - p + 2)];
    return m;
}

// The spherical components (-1, 0, +1) of a real Cartesian vector in the
// convention of the gradient matrix: (x - iy)/sqrt2, z, -(x + iy)/sqrt2.
std::array<cplx, 3> spherical(const std::array<double, 3>& v) {
    const double r = 1.0 / std::sqrt(2.0);
    return {cplx(v[0], -v[1]) * r, cplx(v[2], 0.0), -cplx(v[0], v[1]) * r};
}

}  // namespace

// Sets the band window from numlow and numtop if both are at least 1, otherwise from the energies
// bndlow and bndtop around ef. A range out of order or beyond the panel, or an empty energy
// window, stops the run.
void lmto_window(FloquetState& st, const bands::BandTable& ebnd, double ef, const zivazo::FloquetSettings& flo,
                 const std::string& flofile) {
    const int nband = ebnd.nband;
    int first = 0, last = 0;
    if (flo.numlow >= 1 && flo.numtop >= 1) {
        if (flo.numtop < flo.numlow || flo.numtop > nband)
            engine::stop_in("FLO_LMTFLO",
                            {" FLOFILE " + flofile + ": the band numbers numlow = " + std::to_string(flo.numlow) +
                                 " and numtop = " + std::to_string(flo.numtop),
                             " must satisfy 1 <= numlow <= numtop <= " + std::to_string(nband) +
                                 ", the number of bands of the valence panel."},
                            "<FLO_LMTFLO>: NUMLOW/NUMTOP OUT OF RANGE");
        first = flo.numlow;
        last = flo.numtop;
    } else {
        const bands::BandWindow w = bands::GET_BAND_WINDOW(ebnd, ef, flo.bndlow, flo.bndtop);
        if (w.nwin < 1)
            engine::stop_in("FLO_LMTFLO",
                            {" FLOFILE " + flofile + ": no band lies in the energy window of bndlow and bndtop",
                             " around the Fermi energy at every k-point: widen bndlow or bndtop, or give numlow and numtop."},
                            "<FLO_LMTFLO>: EMPTY BAND WINDOW");
        first = w.nbot;
        last = w.ntop;
    }
    st.window.bndlow = first;
    st.window.bndtop = last;
    st.window.numbnd = last - first + 1;
    // The states added by the zones other than the central one: bands 3 to 6 in three zones give 3
    // * 4 - 4 = 8.
    st.window.nextra = st.zones() * st.window.numbnd - st.window.numbnd;
}

// Computes conj(X)^T * optmat * X for the three components, X being the window's band
// coefficients. Going through the intermediate T costs two triple loops instead of one fourfold
// loop.
void FLO_LMTOPT(FloquetState& st, const MomentumMatrix& optmat, std::span<const cplx> states) {
    const int nspin = st.sz.nspin, nf = optmat.n, ws = st.window.numbnd * nspin;
    // The window's columns of the band coefficients.
    std::vector<cplx> X(at(nf) * at(ws));
    for (int m = st.window.bndlow; m <= st.window.bndtop; ++m)
        for (int s = 1; s <= nspin; ++s) {
            // The window column a starts again from zero, while col counts over the whole panel:
            // bndlow = 3, nspin = 2, m = 4, s = 1 gives a = 2 and col = 6.
            const int a = (m - st.window.bndlow) * nspin + s - 1, col = (m - 1) * nspin + s - 1;
            for (int i = 0; i < nf; ++i) X[at(i) + at(nf) * at(a)] = states[at(i) + at(nf) * at(col)];
        }
    st.dwin.assign(at(ws) * at(ws) * 3, cplx{});
    const auto D = [&st, ws](int a, int b, int mu) -> cplx& { return st.dwin[at(a) + at(ws) * (at(b) + at(ws) * at(mu + 1))]; };
    std::vector<cplx> T(at(nf) * at(ws));
    for (int mu = -1; mu <= 1; ++mu) {
        std::fill(T.begin(), T.end(), cplx{});
        for (int b = 0; b < ws; ++b)
            for (int j = 0; j < nf; ++j) {
                const cplx x = X[at(j) + at(nf) * at(b)];
                if (x == cplx{}) continue;
                for (int i = 0; i < nf; ++i) T[at(i) + at(nf) * at(b)] += optmat(i, j, mu) * x;
            }
        for (int b = 0; b < ws; ++b)
            for (int a = 0; a < ws; ++a) {
                cplx sum{};
                for (int i = 0; i < nf; ++i) sum += std::conj(X[at(i) + at(nf) * at(a)]) * T[at(i) + at(nf) * at(b)];
                D(a, b, mu) = sum;
            }
    }
    // The gradient is anti-Hermitian: its spherical components obey
    // D_mu(a,b) = -(-1)^mu conj(D_-mu(b,a)); each pair is set to the mean.
    for (int mu = -1; mu <= 1; ++mu) {
        const double sign = mu == 0 ? 1.0 : -1.0;
        for (int a = 0; a < ws; ++a)
            for (int b = 0; b < ws; ++b) {
                const cplx A = 0.5 * (D(a, b, mu) - sign * std::conj(D(b, a, -mu)));
                D(a, b, mu) = A;
                D(b, a, -mu) = -sign * std::conj(A);
            }
    }
}

// Fills H and O for k-point k, in the basis of window band, zone and spin. The drive couples
// neighbouring zones through the gradient and zones two apart through the squared field terms.
void FLO_LMTMAT(FloquetState& st, const zivazo::FloquetSettings& flo, std::span<const double> ebnd_k, int k) {
    const int N = st.sz.nfzone, nspin = st.sz.nspin, w = st.window.numbnd, ws = w * nspin, z = st.zones();
    const int n = st.order();
    const cplx i(0.0, 1.0);
    const cplx e1 = std::polar(1.0, flo.phivec), e2 = std::polar(1.0, 2.0 * flo.phivec);
    // Read as Fourier series in an angle x, F1 and F2 are sin(x) and sin(x + phivec), and G1 and
    // G2 are their squares: sin^2(x) = 1/2 - cos(2x)/2 has the components 1/2 at m = 0 and -1/4 at
    // m = -2 and 2.
    const std::vector<cplx> F1 = zone_matrix(N, {0.0, 0.5 * i, 0.0, -0.5 * i, 0.0});
    const std::vector<cplx> F2 = zone_matrix(N, {0.0, 0.5 * i * std::conj(e1), 0.0, -0.5 * i * e1, 0.0});
    const std::vector<cplx> G1 = zone_matrix(N, {-0.25, 0.0, 0.5, 0.0, -0.25});
    const std::vector<cplx> G2 = zone_matrix(N, {-0.25 * std::conj(e2), 0.0, 0.5, 0.0, -0.25 * e2});
    const std::array<cplx, 3> alpha = spherical(flo.vp1), beta = spherical(flo.vp2);
    double v1 = 0.0, v2 = 0.0;
    for (std::size_t c = 0; c < 3; ++c) {
        v1 += flo.vp1[c] * flo.vp1[c];
        v2 += flo.vp2[c] * flo.vp2[c];
    }
    const auto D = [&st, ws](int a, int b, int mu) { return st.dwin[at(a) + at(ws) * (at(b) + at(ws) * at(mu + 1))]; };
    // The matrices still hold the solver's results from an earlier k-point, and O receives nothing
    // but its diagonal below.
    std::fill(st.hmat.begin(), st.hmat.end(), cplx{});
    std::fill(st.omat.begin(), st.omat.end(), cplx{});
    const auto H = [&st, n](int r, int c) -> cplx& { return st.hmat[at(r) + at(n) * at(c)]; };
    const auto O = [&st, n](int r, int c) -> cplx& { return st.omat[at(r) + at(n) * at(c)]; };
    for (int s1 = 1; s1 <= nspin; ++s1)
        for (int p = -N; p <= N; ++p)
            for (int m1 = 1; m1 <= w; ++m1) {
                const int I = st.basis_index(s1, p, m1), a1 = (m1 - 1) * nspin + s1 - 1;
                for (int s2 = 1; s2 <= nspin; ++s2)
                    for (int q = -N; q <= N; ++q) {
                        const std::size_t pq = at(p + N) + at(z) * at(q + N);
                        std::array<cplx, 3> E{};
                        for (std::size_t r = 0; r < 3; ++r) E[r] = alpha[r] * F1[pq] + beta[r] * F2[pq];
                        for (int m2 = 1; m2 <= w; ++m2) {
                            const int J = st.basis_index(s2, q, m2), a2 = (m2 - 1) * nspin + s2 - 1;
                            // 2 A.p = -2i A.grad = 2i (D_-1 A_+1 - D_0 A_0 + D_+1 A_-1).
                            cplx h = 2.0 * i * (D(a1, a2, -1) * E[2] - D(a1, a2, 0) * E[1] + D(a1, a2, 1) * E[0]);
                            // The squared terms do not change the band or the spin, so they enter
                            // between equal window states alone, though still between different
                            // zones.
                            if (a1 == a2) h += v1 * G1[pq] + v2 * G2[pq];
                            H(I, J) = h;
                        }
                    }
                const int band = st.window.bndlow + m1 - 1;
                // Has to follow the loops over J, which assign H(I, I) and would wipe out the
                // energy. A band at 0.3 with omgflo = 0.1 stands at 0.2 in zone 1 and at 0.4 in
                // zone -1.
                H(I, I) += ebnd_k[at((band - 1) * nspin + s1 - 1)] - p * flo.omgflo;
                O(I, I) = 1.0;
            }
    // The static bands of the k-point beside the quasi-energies.
    const int rows = st.sz.nband * nspin;
    // Stops at the shorter of the two lengths, so rows for which ebnd_k has no energy keep their
    // earlier value.
    for (int r = 0; r < rows && r < static_cast<int>(ebnd_k.size()); ++r)
        file_by_mode(st.eband, st.eband_wgt, rows, r, k, ebnd_k[at(r)], 0, st.meshes_equal());
}

// Solves the problem left by FLO_LMTMAT, overwriting hmat and omat, and files the quasi-energies
// in the main or the weights-mesh array as mode says. A failed solve stops the run with the number
// of the k-point.
void FLO_LMTEIG(FloquetState& st, int k, int mode, engine::MemoryBook* memory) {
    const int n = st.order(), nspin = st.sz.nspin;
    const std::size_t n2 = at(n) * at(n);
    // hmat_order may exceed order(), but FLO_LMTMAT packs its matrix with stride n, so the first n
    // * n elements are the whole problem.
    std::span<cplx> H = std::span<cplx>(st.hmat).first(n2), O = std::span<cplx>(st.omat).first(n2);
    hermiticity_repair(H, O, n, {"Hmat-->", "Omat-->"});
    std::vector<double> E(at(n));
    int fallbk = 0;
    if (numlib::LIB_EIGEN1C(n, H, O, E, nspin, st.sz.norbs, 1, fallbk, 0, 1e-7, memory) != numlib::kEigOk)
        engine::stop_in("FLO_LMTEIG", {" The Floquet eigenproblem of k-point " + std::to_string(k) + " has no solution."},
                        "<FLO_LMTEIG>: EIGENSOLVER FAILED AT K-POINT " + std::to_string(k));
    const bool equal = st.meshes_equal();
    for (int s = 1; s <= nspin; ++s)
        for (int j = 1; j <= st.nflo(); ++j) {
            const int r = st.state_row(s, j);
            file_by_mode(st.flo_eband, st.flo_eband_wgt, n, r, k, E[at(r)], mode, equal);
        }
}

}  // namespace floquet
