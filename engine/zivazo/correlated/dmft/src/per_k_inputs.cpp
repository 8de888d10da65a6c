/*
 * Fills HMAT and OMAT for one k-point and frequency slot from band energies, orbital projections
 * and local matrices kept per atom. VUR_FRQSET sets sigma_w for the slot and VUR_SIGMAK loads the
 * k-resolved part; VUR_GETKVEC then clears both matrices and builds the window block from them.
 * VUR_GETKRAT adds pole states to matrices already built, so it has to follow that clearing.
 * quasiparticle_window is the alternative route, which clears the matrices itself and works from
 * sigma_w and delta_w.
 */
#include "dmft/per_k_inputs.h"
#include "dmft/quasiparticle.h"

#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "hubfile/hub_state.h"

#include <cmath>
#include <string>

namespace dmft {

namespace {

using zivazo::hub::LocalSet;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// PRJ(j, t, c): orbital j, orbital spin t, band state c, all from 1.
struct BandProjections {
    int ncor = 0, nspin = 1;
    std::vector<cplx> v;
    // Orbital runs fastest, then orbital spin, then band state. With ncor = 5 and nspin = 2, (3,
    // 2, 4) is element 2 + 5 * (1 + 2 * 3) = 37.
    cplx operator()(int j, int t, int col) const {
        return v[at((j - 1) + ncor * ((t - 1) + nspin * (col - 1)))];
    }
};

BandProjections read_band_projections(const PassContext& c, int k) {
    const auto& z = c.pass.z;
    BandProjections p{z.ncororb, z.nspin, {}};
    // Zeroed before the callback, so without one the projections are zero and the terms built from
    // them vanish.
    p.v.assign(at(z.ncororb) * at(z.nspin) * at(z.nbnds * z.nspin), cplx{});
    if (c.bands.projections) c.bands.projections(k, p.v);
    return p;
}

// Row of window band n (absolute) of spin s in HMAT and OMAT.
int window_row(const PassSizes& z, int n, int s) { return (s - 1) * z.nb() + (n - z.iblow) + 1; }

// The local block (u, v) that couples orbital spins t1 and t2.
std::pair<int, int> local_block(int t1, int t2) { return t1 == t2 ? std::pair{t1, 1} : std::pair{t1, 2}; }

std::vector<CorrelatedShell> shells_of(const PassContext& c);

// M(r1, r2) += sum over the correlated shells and the orbital spins the
// coupling admits of conj(PRJ(m1, t1, c1)) A(m1, m2) PRJ(m2, t2, c2) over the
// window states (b1, s1), (b2, s2), with A = a (+ b) (- 1 on equal spins
// when `minus_unit`).
void add_projected(const PassContext& c, const BandProjections& prj, const LocalSet& a, const LocalSet* b,
                   bool minus_unit, std::vector<cplx>& M) {
    const auto& z = c.pass.z;
    const int n = z.order();
    for (int s1 = 1; s1 <= z.nspin; ++s1)
        for (int s2 = 1; s2 <= z.nspin; ++s2) {
            if (z.norbs == 1 && s1 != s2) continue;
            for (int t1 = 1; t1 <= z.nspin; ++t1)
                for (int t2 = 1; t2 <= z.nspin; ++t2) {
                    if (z.norbs == 1 && (t1 != s1 || t2 != s2)) continue;
                    const auto [u, v] = local_block(t1, t2);
                    for (const auto& sh : shells_of(c)) {
                        const int l = sh.l, j0 = sh.offset;
                        for (int b2 = z.iblow; b2 <= z.ibtop; ++b2) {
                            // c2 counts states from band 1, r2 from the window's first band. With
                            // nspin = 2 and iblow = 5, band 6 of spin 2 is c2 = 12 but row nb() +
                            // 2.
                            const int c2 = s2 + z.nspin * (b2 - 1), r2 = window_row(z, b2, s2);
                            // Holds A PRJ for one shell and one column; the rows b1 below reuse
                            // it, so the double sum over m1 and m2 runs once per column.
                            std::vector<cplx> y(at(2 * l + 1));
                            for (int m1 = -l; m1 <= l; ++m1)
                                for (int m2 = -l; m2 <= l; ++m2) {
                                    const int e = harmonics::lblock_index(l, m1, m2);
                                    cplx x = a(e, sh.atom, u, v);
                                    if (b) x += (*b)(e, sh.atom, u, v);
                                    if (minus_unit && m1 == m2 && t1 == t2) x -= 1.0;
                                    y[at(m1 + l)] += x * prj(j0 + l + 1 + m2, t2, c2);
                                }
                            for (int b1 = z.iblow; b1 <= z.ibtop; ++b1) {
                                const int c1 = s1 + z.nspin * (b1 - 1);
                                cplx sum{};
                                for (int m1 = -l; m1 <= l; ++m1) sum += std::conj(prj(j0 + l + 1 + m1, t1, c1)) * y[at(m1 + l)];
                                // Adds to M, so shells and orbital spins accumulate and the caller
                                // supplies the starting value: ones on the diagonal for Y, zeros
                                // for the local term.
                                M[at((window_row(z, b1, s1) - 1) + n * (r2 - 1))] += sum;
                            }
                        }
                    }
                }
        }
}

}  // namespace

std::vector<CorrelatedShell> correlated_shells(const PassContext& c) { return zivazo::hub::correlated_shells(c.run, c.hub.corr); }

namespace {
std::vector<CorrelatedShell> shells_of(const PassContext& c) { return correlated_shells(c); }
}  // namespace

// Prepares sigma_w for slot iw in layers: the static value, the stored record for slots 0 to nw,
// then the splitting field. The field is added in place, so the layers below it are laid again on
// each call; otherwise it would build up from slot to slot.
void VUR_FRQSET(PassContext& c, int iw) {
    c.poll();
    auto& hub = c.hub;
    auto& m = hub.mats;
    const auto& run = c.run;
    const int scheme = hub.ctrl.scheme, nw = c.pass.z.nw;
    // The static self-energy of the scheme stands in everywhere first.
    const LocalSet* stat = scheme == zivazo::hub::SCHEME_REA ? &m.sigma_0
                           : (scheme == zivazo::hub::SCHEME_IMA || scheme == zivazo::hub::SCHEME_RAT ||
                              scheme == zivazo::hub::SCHEME_GUZ)
                               ? &m.sigma_inf
                               : nullptr;
    if (stat)
        for (int t = 1; t <= run.norbs; ++t)
            for (int s = 1; s <= run.nspin; ++s)
                for (int a = 1; a <= run.natom; ++a) {
                    const int L = run.lmaxb_of_atom(a);
                    for (int e = 0; e < harmonics::lblock_length(L); ++e) m.sigma_w(e, a, s, t) = (*stat)(e, a, s, t);
                }
    // The mesh points have their own record in the frequency scratch.
    if (iw >= 0 && iw <= nw) {
        const int ncor = hub.scratch.atoms();
        for (int j = 1; j <= ncor; ++j) hub.scratch.read(iw, j, m);
    }
    // The splitting field along each shell's axis, once or always.
    auto& corr = hub.corr;
    for (const auto& sh : correlated_shells(c)) {
        const double h = corr.split(sh.l, sh.atom);
        const auto& ax = corr.axmag(sh.l, sh.atom);
        for (int mm = -sh.l; mm <= sh.l; ++mm) {
            const int e = harmonics::lblock_index(sh.l, mm, mm);
            // Adds h times the Pauli matrices projected on the axis. The axis (0, 0, 1) gives +h
            // for spin 1, -h for spin 2 and no off-diagonal part; (1, 0, 0) gives h in both
            // off-diagonal blocks. With nspin = 1 the two diagonal lines hit the same element and
            // cancel.
            m.sigma_w(e, sh.atom, 1, 1) += h * ax[2];
            m.sigma_w(e, sh.atom, run.nspin, 1) -= h * ax[2];
            if (run.norbs == 2) {
                m.sigma_w(e, sh.atom, 1, 2) += h * cplx(ax[0], -ax[1]);
                m.sigma_w(e, sh.atom, run.nspin, 2) += h * cplx(ax[0], ax[1]);
            }
        }
        // Unless ispl is 1, the field is cleared once slot nw + 1 has received it, so calls after
        // that add zero until split is set again.
        if (iw == nw + 1 && corr.ispl(sh.l, sh.atom) != 1) corr.split(sh.l, sh.atom) = 0.0;
    }
}

// Loads the self-energy matrix of this k-point and slot into the pass for VUR_GETKVEC, and checks
// that the point stored with it is the one in use.
void VUR_SIGMAK(PassContext& c, int k, int iw) {
    c.poll();
    if (c.hub.sigmak != 1 || iw == c.pass.z.nw + 1) return;
    const auto& rec = c.hub.sigk.files.records;
    auto& sigk = c.pass.sigk;
    sigk.assign(rec.matrix_size(), cplx{});
    const Vec3 stored = rec.read(k, iw, sigk);
    const Vec3& here = c.bands.kpoints[at(k - 1)];
    const double d = std::abs(stored[0] - here[0]) + std::abs(stored[1] - here[1]) + std::abs(stored[2] - here[2]);
    // The three coordinate differences are summed: 0.000004 in each gives 0.000012 and stops the
    // run. The negated test also stops on a NaN, which d > 0.00001 would let through.
    if (!(d <= 0.00001)) engine::TERMINATE("<VUR_SIGMAK>:: Self-energy point not found!");
}

// Builds H = E + P^H (Sigma - Vdc) P and a unit overlap on the band window. sigma_w has to be set
// for slot iw first, and with sigmak = 1 the k-resolved sigk as well. Rows outside the window stay
// zero here; VUR_GETKRAT fills them in the scheme with poles.
void VUR_GETKVEC(PassContext& c, int k, int iw) {
    c.poll();
    auto& p = c.pass;
    const auto& z = p.z;
    const auto& hub = c.hub;
    std::fill(p.hmat.begin(), p.hmat.end(), cplx{});
    std::fill(p.omat.begin(), p.omat.end(), cplx{});
    // The imaginary shift is never positive, whatever the sign of damgrf: 0.01 and -0.01 both give
    // E - 0.01i. The slot past the mesh and a nonzero hermit keep the band energies real.
    const double d = iw == z.nw + 1 ? 0.0 : -std::abs(hub.gloc.damgrf);
    const bool hermit = hub.gloc.hermit != 0;
    for (int s = 1; s <= z.nspin; ++s)
        for (int n = z.iblow; n <= z.ibtop; ++n) {
            const int r = window_row(z, n, s);
            p.o(r, r) = 1.0;
            p.h(r, r) = cplx(c.bands.energy(s + z.nspin * (n - 1), k), hermit ? 0.0 : d);
        }
    if (z.norbs != 1 && z.norbs != 2) return;
    const BandProjections prj = read_band_projections(c, k);
    const auto shells = correlated_shells(c);
    const auto& sig = hub.mats.sigma_w;
    const auto& vdc = hub.mats.local[zivazo::hub::VDBC];
    std::vector<cplx> y;  // one shell's (Sigma - Vdc) PRJ, kept across the loops
    for (int s1 = 1; s1 <= z.nspin; ++s1)
        for (int s2 = 1; s2 <= z.nspin; ++s2) {
            if (z.norbs == 1 && s1 != s2) continue;
            for (int t1 = 1; t1 <= z.nspin; ++t1)
                for (int t2 = 1; t2 <= z.nspin; ++t2) {
                    if (z.norbs == 1 && (t1 != s1 || t2 != s2)) continue;
                    const auto [u, v] = local_block(t1, t2);
                    for (int b2 = z.iblow; b2 <= z.ibtop; ++b2) {
                        const int c2 = s2 + z.nspin * (b2 - 1), r2 = window_row(z, b2, s2);
                        for (const auto& sh : shells) {
                            const int l = sh.l, j0 = sh.offset;
                            // Y(m1) = sum_m2 (Sigma - Vdc)(m1, m2) PRJ(j0 + m2, t2, c2).
                            y.resize(at(2 * l + 1));
                            for (int m1 = -l; m1 <= l; ++m1) {
                                cplx sum{};
                                for (int m2 = -l; m2 <= l; ++m2) {
                                    const int e = harmonics::lblock_index(l, m1, m2);
                                    sum += (sig(e, sh.atom, u, v) - vdc(e, sh.atom, u, v)) * prj(j0 + l + 1 + m2, t2, c2);
                                }
                                y[at(m1 + l)] = sum;
                            }
                            for (int b1 = z.iblow; b1 <= z.ibtop; ++b1) {
                                const int c1 = s1 + z.nspin * (b1 - 1);
                                cplx sum{};
                                for (int m1 = -l; m1 <= l; ++m1) sum += std::conj(prj(j0 + l + 1 + m1, t1, c1)) * y[at(m1 + l)];
                                p.h(window_row(z, b1, s1), r2) += sum;
                            }
                        }
                        // Stands outside the shell loop because j1 and j2 already run over all
                        // ncororb orbitals; inside it the term would be added once per shell.
                        if (hub.sigmak == 1) {
                            // The k-resolved self-energy couples every pair of correlated orbitals.
                            const auto& rec = hub.sigk.files.records;
                            for (int b1 = z.iblow; b1 <= z.ibtop; ++b1) {
                                const int c1 = s1 + z.nspin * (b1 - 1);
                                cplx sum{};
                                for (int j1 = 1; j1 <= z.ncororb; ++j1)
                                    for (int j2 = 1; j2 <= z.ncororb; ++j2)
                                        sum += std::conj(prj(j1, t1, c1)) * p.sigk[rec.index(j1, j2, u, v)] * prj(j2, t2, c2);
                                p.h(window_row(z, b1, s1), r2) += sum;
                            }
                        }
                    }
                }
        }
}

// Widens the window problem by extra states, 2l + 1 per pole in each spin block, which couple to
// the window bands through V and W. The P and O blocks are assigned, but the couplings are added
// with +=, so those elements have to be zero on entry, as VUR_GETKVEC leaves them.
void VUR_GETKRAT(PassContext& c, int k, double mu) {
    c.poll();
    if (c.hub.ctrl.scheme != zivazo::hub::SCHEME_RAT) return;
    auto& p = c.pass;
    const auto& z = p.z;
    const auto& hub = c.hub;
    const auto& rat = hub.mats.srat;  // V, W, P (energies), O (overlaps) per pole
    const auto shells = correlated_shells(c);
    // Extra state x of spin block b, counted shell by shell, pole by pole, m by m.
    auto extra_row = [&](int block, int x) { return (block - 1) * z.nb() + z.nbwin() + x; };
    // first is the number of extra states ahead of this pole, and sh points into shells, which
    // must stay unchanged while poles is in use. Each spin block holds nb() rows, window bands
    // first: with nb() = 18 and nbwin() = 8, state x = 1 of block 2 is row 18 + 8 + 1 = 27.
    struct PoleBlock {
        const CorrelatedShell* sh;
        int pole, first;
    };
    std::vector<PoleBlock> poles;
    int count = 0;
    for (const auto& sh : shells)
        for (int q = 1; q <= hub.corr.npol(sh.l, sh.atom); ++q) {
            // The offset is taken before count grows: a single shell with l = 2 and two poles gets
            // first = 0 and 5, and count ends at 10.
            poles.push_back({&sh, q, count});
            count += 2 * sh.l + 1;
        }
    for (int t = 1; t <= z.norbs; ++t)
        for (int s = 1; s <= z.nspin; ++s) {
            const int cb = t == 1 ? s : z.nspin + 1 - s;
            for (const auto& pb : poles) {
                const int l = pb.sh->l, a = pb.sh->atom;
                const auto& ratp = rat[2][at(pb.pole - 1)];
                const auto& rato = rat[3][at(pb.pole - 1)];
                for (int m1 = -l; m1 <= l; ++m1)
                    for (int m2 = -l; m2 <= l; ++m2) {
                        const int e = harmonics::lblock_index(l, m1, m2);
                        const int r = extra_row(s, pb.first + m1 + l + 1), col = extra_row(cb, pb.first + m2 + l + 1);
                        // The shift by mu multiplies the overlap, not the unit matrix, so each
                        // eigenvalue of the pair (P, O) moves by exactly mu.
                        p.h(r, col) = ratp(e, a, s, t) + mu * rato(e, a, s, t);
                        p.o(r, col) = rato(e, a, s, t);
                    }
            }
        }
    const BandProjections prj = read_band_projections(c, k);
    for (int s = 1; s <= z.nspin; ++s)
        for (int n = z.iblow; n <= z.ibtop; ++n) {
            const int cn = s + z.nspin * (n - 1), r = window_row(z, n, s);
            for (int t = 1; t <= z.nspin; ++t)
                for (int sigma = 1; sigma <= z.nspin; ++sigma) {
                    if (z.norbs == 1 && (t != s || sigma != s)) continue;
                    const auto [u, v] = local_block(t, sigma);
                    // W leads from window to extra state, so its spins are swapped against V: t =
                    // 1, sigma = 2 reads V from block (1, 2) and W from block (2, 2).
                    const auto [u2, v2] = local_block(sigma, t);
                    for (const auto& pb : poles) {
                        const int l = pb.sh->l, a = pb.sh->atom, j0 = pb.sh->offset;
                        const auto& ratv = rat[0][at(pb.pole - 1)];
                        const auto& ratw = rat[1][at(pb.pole - 1)];
                        for (int mp = -l; mp <= l; ++mp) {
                            const int x = extra_row(sigma, pb.first + mp + l + 1);
                            cplx right{}, left{};
                            for (int mm = -l; mm <= l; ++mm) {
                                right += std::conj(prj(j0 + l + 1 + mm, t, cn)) * ratv(harmonics::lblock_index(l, mm, mp), a, u, v);
                                left += ratw(harmonics::lblock_index(l, mp, mm), a, u2, v2) * prj(j0 + l + 1 + mm, t, cn);
                            }
                            p.h(r, x) += right;
                            p.h(x, r) += left;
                        }
                    }
                }
        }
}

}  // namespace dmft

namespace dmft {

void VUR_GETKMAT(PassContext& c, int k, int) { quasiparticle_window(c, k, c.hub.mesh.eguz); }

// Sets up the static quasiparticle problem on the window: it clears both matrices, then writes a
// unit overlap and H. sigma_w and delta_w have to hold what VUR_LMTMAS stores, which slot_problem
// arranges. With zero projections Y is the unit matrix and H falls back to the band energies.
void quasiparticle_window(PassContext& c, int k, double eguz) {
    c.poll();
    auto& p = c.pass;
    const auto& z = p.z;
    const auto& m = c.hub.mats;
    const int n = z.order();
    std::fill(p.hmat.begin(), p.hmat.end(), cplx{});
    std::fill(p.omat.begin(), p.omat.end(), cplx{});
    if (z.norbs != 1 && z.norbs != 2) return;
    const BandProjections prj = read_band_projections(c, k);
    // Y = 1 + P^H (B - 1) P on the window.
    std::vector<cplx> Y(at(n) * at(n));
    for (int s = 1; s <= z.nspin; ++s)
        for (int b = z.iblow; b <= z.ibtop; ++b) {
            const int r = window_row(z, b, s);
            Y[at((r - 1) * (n + 1))] += 1.0;
        }
    add_projected(c, prj, m.local[zivazo::hub::BMAS], nullptr, true, Y);
    // HMAT = eguz + Y (E - eguz) Y + P^H (SIGMA_W + DELTA_W) P.
    for (int s = 1; s <= z.nspin; ++s)
        for (int b = z.iblow; b <= z.ibtop; ++b) {
            const int r = window_row(z, b, s);
            p.o(r, r) = 1.0;
            p.h(r, r) += eguz;
        }
    for (int s = 1; s <= z.nspin; ++s)
        for (int b = z.iblow; b <= z.ibtop; ++b) {
            const int q = window_row(z, b, s);
            const double w = c.bands.energy(s + z.nspin * (b - 1), k) - eguz;
            for (int r2 = 1; r2 <= n; ++r2) {
                // q is the state summed over and r2 the column: each q adds Y(r1, q) w Y(q, r2). Y
                // stands on both sides without conjugation, so this part of H is Hermitian when
                // BMAS is.
                const cplx right = Y[at((q - 1) + n * (r2 - 1))] * w;
                if (right == cplx{}) continue;
                for (int r1 = 1; r1 <= n; ++r1) p.h(r1, r2) += Y[at((r1 - 1) + n * (q - 1))] * right;
            }
        }
    std::vector<cplx> local(at(n) * at(n));
    add_projected(c, prj, m.sigma_w, &m.delta_w, false, local);
    for (std::size_t i = 0; i < local.size(); ++i) p.hmat[i] += local[i];
}

}  // namespace dmft
