// The sums over k-points and band states of the window that give the local
// matrices of the correlated shells: the local Green function, the
// impurity levels and inverse overlap and the occupation matrices.
#include "step_support.h"

#include "engine/run_stop.h"
#include "numlib/cfinv.h"
#include "numlib/helpers.h"

#include <cmath>

namespace impurity {

using detail::CorrelatedShell;
using detail::element;
using zivazo::hub::LocalSet;

namespace {

// Size of the projections at one k-point. The leading 2 covers the left and right factors and 16
// is the bytes of a complex number. With ncororb 10, nspin 2 and 50 bands in all, cols is 100 and
// the charge is 2 * 20 * 100 * 16 = 64000 bytes.
double projection_megabytes(const StepContext& c, const LatticeSums& b) {
    const double cols = static_cast<double>(b.nbnd_window() + b.nbnd_extra) * c.run.nspin;
    return engine::MemoryBook::megabytes(2.0 * c.hub.corr.ncororb * c.run.nspin * cols * 16.0);
}

// target(m, m') += w * P1(o + m, j, col) * P2(o + m', jp, col): a plain product.
void add_outer(LocalSet& target, const Projections& pr, const CorrelatedShell& sh, int col, int p, int j, int jp, cplx w) {
    // The rows of a shell are 1-based and start after its offset: l = 2 with offset 5 uses rows 6
    // to 10. Nothing is conjugated here, so the left factor must come in the form the product
    // needs.
    const int l = sh.l;
    for (int m2 = -l; m2 <= l; ++m2)
        for (int m1 = -l; m1 <= l; ++m1)
            target(element(l, m1, m2), sh.atom, j, p) +=
                w * pr.right(sh.offset + l + 1 + m1, j, col) * pr.left(sh.offset + l + 1 + m2, jp, col);
}

}  // namespace

// Works one frequency at a time: third_w is cleared, summed over k-points and bands, symmetrised
// and then stored in the records of the correlated atoms. The memory charge is held until the
// method returns.
void VUR_GRFLOC(StepContext& c, const LatticeSums& b, int islot) {
    detail::poll(c);
    engine::MemoryCharge charge(c.memory, projection_megabytes(c, b), "VUR_GRFLOC");
    const auto shells = detail::correlated_shells(c);
    const auto atoms = detail::correlated_atoms(c);
    const auto& mesh = c.hub.meshes;
    LocalSet& grf = c.hub.mats.third_w;
    const double mu = c.hub.mesh.chem;
    for (int i = 0; i <= mesh.nfrq; ++i) {
        const cplx z = mesh.zfrq[static_cast<std::size_t>(i)];
        detail::zero_blocks(c, grf);
        for (int k = 1; k <= b.nkpt; ++k) {
            // With islot 0 all frequencies share the projections of slot 0; any other value takes
            // the slot of the frequency itself.
            const Projections pr = b.projections(islot == 0 ? 0 : i, k);
            detail::for_band_projections(c, b, shells, [&](int e, int col, int p, int j, int jp, const CorrelatedShell& sh) {
                cplx g{};
                if (c.hub.gloc.keysum == 0) {
                    // Here zttr already contains the k-point weight and the energy denominator, so
                    // wkpt must not be applied again. The direct sum below forms both itself, and
                    // a keysum other than 0 or 1 leaves g at zero.
                    g = b.wbnd(e, k, sh.l, sh.atom) * b.zttr(e, k, i);
                } else if (c.hub.gloc.keysum == 1) {
                    cplx x = mu + z - b.zbnd(e, k, i);
                    // Keeps the division finite when a band energy meets the frequency. With wbnd
                    // 1, wkpt 0.02 and nspin 2 the term is then 0.01 / 1e-10 = 1e8 instead of
                    // infinite.
                    if (std::abs(x) <= 1e-10) x = 1e-10;
                    g = b.wbnd(e, k, sh.l, sh.atom) * (b.wkpt[static_cast<std::size_t>(k - 1)] / c.run.nspin) / x;
                }
                add_outer(grf, pr, sh, col, p, j, jp, g);
            });
        }
        // The factor is 0.5 for one spin and 1 for two. Multiplied by the 1 / nspin of the direct
        // sum it gives one half in both cases, the factor VUR_GRFLEV passes for its own sums.
        detail::symmetrise(c, grf, c.run.nspin * 0.5);
        // Reading a record refills the shared matrices, third_w among them, so the new sum is put
        // aside first. For each atom the record is read, its third_w block replaced from the copy
        // and the record written, which carries the other matrices over unchanged.
        const LocalSet computed = grf;
        for (std::size_t r = 0; r < atoms.size(); ++r) {
            const int rank = static_cast<int>(r) + 1;
            detail::read_record(c, i, rank);
            const int a = atoms[r];
            for (int p = 1; p <= c.run.norbs; ++p)
                for (int s = 1; s <= c.run.nspin; ++s)
                    for (int e = 0; e < grf.nlm(); ++e) grf(e, a, s, p) = computed(e, a, s, p);
            detail::write_record(c, i, rank);
        }
    }
}

// Gathers the overlap O and the band-energy weighted sum H of the projections, then stores a
// result that depends on the scheme. The DMFT schemes get the inverse of O and O^-1 H O^-1; a
// scheme that is neither DMFT nor SCHEME_GUZ leaves OINV and EIMP as they were.
void VUR_GRFLEV(StepContext& c, const LatticeSums& b, int islot) {
    detail::poll(c);
    engine::MemoryCharge charge(c.memory, projection_megabytes(c, b), "VUR_GRFLEV");
    const auto shells = detail::correlated_shells(c);
    const int nlm = c.hub.mats.local[zivazo::hub::OINV].nlm();
    LocalSet o(nlm, c.run.natom, c.run.nspin, c.run.norbs), h = o;
    for (int k = 1; k <= b.nkpt; ++k) {
        const Projections pr = b.projections(islot, k);
        detail::for_band_projections(c, b, shells, [&](int e, int col, int p, int j, int jp, const CorrelatedShell& sh) {
            const double w = b.wkpt[static_cast<std::size_t>(k - 1)] * b.wbnd(e, k, sh.l, sh.atom);
            add_outer(o, pr, sh, col, p, j, jp, w);
            add_outer(h, pr, sh, col, p, j, jp, w * b.ebndv(e, k));
        });
    }
    detail::symmetrise(c, o, 0.5);
    detail::symmetrise(c, h, 0.5);
    LocalSet& oinv = c.hub.mats.local[zivazo::hub::OINV];
    LocalSet& eimp = c.hub.mats.local[zivazo::hub::EIMP];
    const int scheme = c.hub.ctrl.scheme;
    if (scheme == zivazo::hub::SCHEME_GUZ) {
        // In this scheme nothing is inverted: OINV receives the overlap itself and EIMP the plain
        // weighted sum. Code that reads these sets has to look at the scheme first.
        for (const auto& sh : shells)
            for (int p = 1; p <= c.run.norbs; ++p)
                for (int s = 1; s <= c.run.nspin; ++s)
                    for (int e = harmonics::lblock_offset(sh.l); e < harmonics::lblock_offset(sh.l + 1); ++e) {
                        eimp(e, sh.atom, s, p) = h(e, sh.atom, s, p);
                        oinv(e, sh.atom, s, p) = o(e, sh.atom, s, p);
                    }
        return;
    }
    if (!zivazo::hub::dmft_scheme(scheme)) return;
    // Two spins without spin mixing (norbs 1) give two independent blocks, otherwise there is one.
    // For l = 2 and nspin 2 the order N is 5 with norbs 1, and 10 with norbs 2, where both spins
    // must be inverted together.
    const int nspin = c.run.nspin, norbs = c.run.norbs, blocks = nspin - norbs + 1;
    for (const auto& sh : shells) {
        const int l = sh.l, d = 2 * l + 1;
        if ((nspin * d) % blocks != 0) engine::TERMINATE("<GRFIMP>: error in dimension");
        const int N = nspin * d / blocks;
        for (int q = 1; q <= blocks; ++q) {
            // (row, column) in the block of order N for element (m, m') of spin j, part p.
            auto for_elements = [&](auto&& f) {
                for (int p = 1; p <= (norbs == 1 ? 1 : norbs); ++p)
                    for (int j = (norbs == 1 ? q : 1); j <= (norbs == 1 ? q : nspin); ++j) {
                        // Part 1 holds the spin-diagonal blocks and part 2 the off-diagonal ones.
                        // For l = 2, p = 2 and j = 1, jp is 2 and the elements land in rows 1 to 5
                        // and columns 6 to 10.
                        const int jp = p == 1 ? j : nspin + 1 - j;
                        const int rb = norbs == 1 ? 0 : j - 1, cb = norbs == 1 ? 0 : jp - 1;
                        for (int m2 = -l; m2 <= l; ++m2)
                            for (int m1 = -l; m1 <= l; ++m1)
                                f(rb * d + m1 + l + 1, cb * d + m2 + l + 1, element(l, m1, m2), j, p);
                    }
            };
            std::vector<cplx> z(static_cast<std::size_t>(N * N)), hq(z.size());
            auto at = [N](std::vector<cplx>& v, int r, int t) -> cplx& { return v[static_cast<std::size_t>((r - 1) + N * (t - 1))]; };
            for_elements([&](int r, int t, int e, int j, int p) {
                at(z, r, t) = o(e, sh.atom, j, p);
                at(hq, r, t) = h(e, sh.atom, j, p);
            });
            std::vector<int> piv(static_cast<std::size_t>(N));
            int info = 0;
            // The inverse replaces the overlap in z, and the products below rely on that. A
            // nonzero info ends in TERMINATE before z is used.
            numlib::LIB_CFINV(N, z, N, piv, info);
            if (info != 0) engine::TERMINATE("<HYBFUN>:: Error in inversion program");
            std::vector<cplx> zh(z.size()), ezh(z.size());
            // Two plain products give Z (H Z), with Z the inverse overlap. For order 1 with O =
            // 0.8 and H = 0.4, Z is 1.25, zh is 0.5 and the level is 0.625.
            for (int t = 1; t <= N; ++t)
                for (int r = 1; r <= N; ++r) {
                    cplx s1{};
                    for (int u = 1; u <= N; ++u) s1 += at(hq, r, u) * at(z, u, t);
                    at(zh, r, t) = s1;
                }
            for (int t = 1; t <= N; ++t)
                for (int r = 1; r <= N; ++r) {
                    cplx s2{};
                    for (int u = 1; u <= N; ++u) s2 += at(z, r, u) * at(zh, u, t);
                    at(ezh, r, t) = s2;
                }
            // The same walk that filled the matrices takes them apart, so each element returns to
            // the place it came from.
            for_elements([&](int r, int t, int e, int j, int p) {
                oinv(e, sh.atom, j, p) = at(z, r, t);
                eimp(e, sh.atom, j, p) = at(ezh, r, t);
            });
        }
    }
}

void VUR_OCCMAT(StepContext& c, const LatticeSums& b) {
    detail::poll(c);
    engine::MemoryCharge charge(c.memory, projection_megabytes(c, b), "VUR_OCCMAT");
    const auto shells = detail::correlated_shells(c);
    const auto& mesh = c.hub.meshes;
    const int scheme = c.hub.ctrl.scheme, kqup = c.hub.mesh.kqup, nfrq = mesh.nfrq;
    const double T = c.hub.mesh.temp;
    constexpr double kPi = 3.141592653589793;
    // A dynamic run makes nfrq + 2 passes: one for each frequency 0 to nfrq, and a last one for
    // the remainder that the frequency sum does not hold. All other runs make a single pass with
    // the band occupations.
    const bool dynamic = (scheme == zivazo::hub::SCHEME_IMA || scheme == zivazo::hub::SCHEME_REA) && kqup == 0;
    const int last = dynamic ? nfrq + 1 : 0;
    LocalSet& dhub = c.hub.mats.local[zivazo::hub::DHUB];
    for (int i = 0; i <= last; ++i) {
        // Cleared on the first pass only, since the later passes add to the same matrix.
        if (i == 0) detail::zero_blocks(c, dhub);
        int record_slot = i;
        // Without the frequency sum, the two frequency schemes still take their projections from
        // the slot after the last frequency; the others use slot 0.
        if (!dynamic) record_slot = (scheme == zivazo::hub::SCHEME_IMA || scheme == zivazo::hub::SCHEME_REA) ? nfrq + 1 : 0;
        for (int k = 1; k <= b.nkpt; ++k) {
            const Projections pr = b.projections(record_slot, k);
            detail::for_band_projections(c, b, shells, [&](int e, int col, int p, int j, int jp, const CorrelatedShell& sh) {
                cplx w{};
                const double wb = b.wbnd(e, k, sh.l, sh.atom);
                if (!dynamic) {
                    // Half the occupation, because the accumulation below adds each term together
                    // with a conjugate partner that supplies the other half.
                    if (zivazo::hub::dmft_scheme(scheme) || scheme == zivazo::hub::SCHEME_GUZ) w = b.wocc(e, k) / 2.0;
                } else if (scheme == zivazo::hub::SCHEME_IMA) {
                    if (i <= nfrq) w = T * b.zttr(e, k, i) * wb * mesh.sfrq[static_cast<std::size_t>(i)];
                    else w = wb * (b.wocc(e, k) / 2.0 - T * b.zttrs(e, k));
                } else {
                    if (i <= nfrq)
                        w = -numlib::LIB_FERMI(mesh.zfrq[static_cast<std::size_t>(i)].real(), T) * b.zttr(e, k, i).imag() /
                            (2.0 * kPi) * wb * mesh.sfrq[static_cast<std::size_t>(i)];
                    else
                        w = b.zttrs(e, k).imag() / (2.0 * kPi) + b.wocc(e, k) / 2.0;
                }
                const int l = sh.l;
                for (int m2 = 0; m2 <= 2 * l; ++m2)
                    for (int m1 = 0; m1 <= 2 * l; ++m1) {
                        // Adding the conjugate with the two orbitals exchanged keeps the matrix
                        // Hermitian. On a diagonal element with w = 0.5 and a product of 0.6 +
                        // 0.1i, the sum is 0.3 + 0.05i + 0.3 - 0.05i = 0.6. The row goes with the
                        // left factor here, the reverse of add_outer.
                        const int o1 = sh.offset + m1 + 1, o2 = sh.offset + m2 + 1;
                        dhub(element(l, m1 - l, m2 - l), sh.atom, j, p) +=
                            w * pr.right(o2, jp, col) * pr.left(o1, j, col) +
                            std::conj(w * pr.right(o1, j, col) * pr.left(o2, jp, col));
                    }
            });
        }
    }
    detail::symmetrise_occupation(c, dhub, 1.0);
}

}  // namespace impurity
