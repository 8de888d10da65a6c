/*
 * Averages response quantities over the operations of a symmetry group: sphere densities,
 * plane-wave arrays, the dynamical matrix and the electron-phonon sums. The two density routines
 * share each_source, which picks the operations and source displacements that feed a target, and
 * combine, which merges the raw sum with the saved array. The other two loop over atom pairs and
 * pull values from the image atoms with conjugated l = 1 elements and a phase in q. The mode
 * decides who acts: in mode 5 only PHN_SYMEPI works, and PHN_SYMDYN needs mode 4. Inputs are
 * overwritten last, because they serve as sources until then.
 */
#include "phonons/phonon_symmetry.h"

#include "harmonics/lblock.h"

#include <cmath>
#include <numbers>

namespace phonons {

namespace {

// Unit complex number exp(i x), x in radians; callers supply the 2 pi and the sign.
cplx phase(double x) { return {std::cos(x), std::sin(x)}; }
double dot(const std::array<double, 3>& a, const std::array<double, 3>& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// Zero-based place of component ipol (-1, 0, 1) of a one-based atom: slot(-1, 1) = 0 and slot(1,
// 2) = 5. The densities and their saved copies must both follow this order.
std::size_t slot(int ipol, int atom) { return static_cast<std::size_t>(ipol + 1 + 3 * (atom - 1)); }

// D = TOLD + renormv W / NG; in the dynmat mode the change alone, formed as
// (TOLD + delta) - TOLD so that it carries the rounding of the sum.
void combine(std::vector<cplx>& w, const std::vector<cplx>& told, const PhononSymmetry& g) {
    // The group order is a divisor, so the element list must not be empty.
    const double ng = static_cast<double>(g.elements.size());
    for (std::size_t k = 0; k < w.size(); ++k) {
        // told may be shorter than w, or empty: the entries it lacks count as zero.
        const cplx t = k < told.size() ? told[k] : cplx();
        const cplx delta = g.renormv * w[k] / ng;
        w[k] = g.mode == 4 ? (t + delta) - t : t + delta;
    }
}

// The operations that carry source (d, o) onto target (i, b), each with
// its conj(D1(i, d)); those with a vanishing element add nothing (and still
// count in the group order).
template <class Add>
void each_source(const PerturbationTable& ptbtask, const PhononSymmetry& g, int i, int b, Add&& add) {
    const int natom = ptbtask.natom;
    for (int o = 1; o <= natom; ++o)
        for (int d = -1; d <= 1; ++d) {
            // A source that is not selected, or whose coupling to the target is 1e-6 or less, is
            // dropped before the loop over the operations.
            if (ptbtask.at(d, o) <= 0 || g.coupling(i, b, d, o, natom) <= 1e-6) continue;
            for (const PhononGroupElement& el : g.elements) {
                // iatr holds the image of the target atom b, and the operation qualifies when that
                // image is the source atom o. With b = 1 and iatr[0] = 2, this operation serves
                // sources on atom 2 alone.
                if (el.iatr[static_cast<std::size_t>(b - 1)] != o) continue;
                const cplx e = el.rot[static_cast<std::size_t>(harmonics::lblock_index(1, i, d))];
                if (std::abs(e) <= 1e-10) continue;
                add(el, std::conj(e), slot(d, o));
            }
        }
}

}  // namespace

// Gathers the rotated source densities of each selected target (i, b) in fresh arrays and merges
// them with the saved ones through combine. Targets that are not selected keep their present
// densities. The saved arrays need an entry for each selected slot.
void PHN_SYMDRO(const responsesums::SphereRecordShape& s, const PerturbationTable& ptbtask, const PhononSymmetry& g,
                SphereDensities& rho) {
    if (g.mode == 5) return;
    // Results are staged here because the densities of one target are sources for the others;
    // writing in place would feed averaged values back into later sums.
    std::vector<std::vector<cplx>> new_r(rho.radial.size()), new_l(rho.local.size());
    for (int b = 1; b <= ptbtask.natom; ++b)
        for (int i = -1; i <= 1; ++i) {
            if (ptbtask.at(i, b) <= 0) continue;
            std::vector<cplx> wr(s.radial_size()), wl(s.local_size());
            each_source(ptbtask, g, i, b, [&](const PhononGroupElement& el, cplx ce, std::size_t src) {
                responsesums::LittleGroupOp op;
                op.rot = el.rot;
                op.uspin = el.uspin;
                op.image = el.iatr;
                const auto& tb = el.tau[static_cast<std::size_t>(b - 1)];
                for (int J = 1; J <= s.natom; ++J) {
                    const auto& tj = el.tau[static_cast<std::size_t>(J - 1)];
                    const std::array<double, 3> dt{tj[0] - tb[0], tj[1] - tb[1], tj[2] - tb[2]};
                    // The phase differs from sphere to sphere, so atom_factor gets one entry per
                    // atom, in atom order. At J = b the difference dt is zero and the factor is ce
                    // alone; for q = (0.5, 0, 0) and dt = (1, 0, 0) the phase is exp(i pi) = -1.
                    op.atom_factor.push_back(ce * phase(2.0 * std::numbers::pi * dot(g.q, dt)));
                }
                responsesums::add_rotated_sphere(s, op, rho.radial[src], rho.local[src], wr, wl, "PHN_SYMDRO");
            });
            combine(wr, rho.told_radial[slot(i, b)], g);
            combine(wl, rho.told_local[slot(i, b)], g);
            new_r[slot(i, b)] = std::move(wr);
            new_l[slot(i, b)] = std::move(wl);
        }
    // An empty entry marks a slot that was not computed; moving it would wipe the density there.
    for (std::size_t k = 0; k < new_r.size(); ++k)
        if (!new_r[k].empty()) {
            rho.radial[k] = std::move(new_r[k]);
            rho.local[k] = std::move(new_l[k]);
        }
}

// Plane-wave counterpart of PHN_SYMDRO, with the same choice of sources and the same staging. An
// operation needs a single factor here instead of one per atom, and its fractional shift is handed
// on in op.shift.
void SYMDPS(const responsesums::PlaneWaveLattice& lat, int nspin, int norbs, const PerturbationTable& ptbtask,
            const PhononSymmetry& g, std::vector<std::vector<cplx>>& dps, const std::vector<std::vector<cplx>>& told) {
    if (g.mode == 5) return;
    // With NPLW = 100, nspin = 2 and norbs = 1 a work array holds 101 * 2 = 202 values.
    const auto size = static_cast<std::size_t>(lat.pw->NPLW + 1) * static_cast<std::size_t>(nspin * norbs);
    std::vector<std::vector<cplx>> out(dps.size());
    for (int b = 1; b <= ptbtask.natom; ++b)
        for (int i = -1; i <= 1; ++i) {
            if (ptbtask.at(i, b) <= 0) continue;
            std::vector<cplx> w(size);
            each_source(ptbtask, g, i, b, [&](const PhononGroupElement& el, cplx ce, std::size_t src) {
                responsesums::LittleGroupOp op;
                op.rot = el.rot;
                op.uspin = el.uspin;
                op.shift = el.tfrac;
                // q meets the target atom's tau and the operation's fractional shift, both with a
                // negative sign. When both vectors vanish the factor is just ce.
                op.factor = ce * phase(-2.0 * std::numbers::pi * dot(g.q, el.tau[static_cast<std::size_t>(b - 1)])) *
                            phase(-2.0 * std::numbers::pi * dot(g.q, el.tfrac));
                responsesums::add_rotated_interstitial(lat, op, nspin, norbs, dps[src], w, "SYMDPS");
            });
            combine(w, told[slot(i, b)], g);
            out[slot(i, b)] = std::move(w);
        }
    for (std::size_t k = 0; k < out.size(); ++k)
        if (!out[k].empty()) dps[k] = std::move(out[k]);
}

// Replaces kinds 1 to 10 of each panel by their group average. The element (m1 a1, m2 a2) is
// gathered from the image atoms (b1, b2) over the selected displacements of both. In other modes
// the panels stay untouched.
void PHN_SYMDYN(const PerturbationTable& ptbtask, const PhononSymmetry& g, std::vector<responsesums::DynamicalSums>& dband) {
    if (g.mode != 4) return;
    const int natom = ptbtask.natom;
    const double ng = static_cast<double>(g.elements.size());
    for (auto& panel : dband) {
        for (int a1 = 1; a1 <= natom; ++a1)
            for (int a2 = 1; a2 <= natom; ++a2)
                for (int m1 = -1; m1 <= 1; ++m1)
                    for (int m2 = -1; m2 <= 1; ++m2) {
                        // Kind 10 is rebuilt as the total of kinds 1 to 6 before the averaging, so
                        // that it is rotated along with its parts; its earlier value is discarded.
                        // Kinds 7 to 9 are averaged too but do not enter the total.
                        cplx& c10 = panel.at(m1, a1, m2, a2, 10);
                        c10 = 0.0;
                        for (int c = 1; c <= 6; ++c) c10 += panel.at(m1, a1, m2, a2, c);
                    }
        responsesums::DynamicalSums w;
        w.resize(panel.natom);
        for (int a1 = 1; a1 <= natom; ++a1)
            for (int a2 = 1; a2 <= natom; ++a2)
                for (int m1 = -1; m1 <= 1; ++m1)
                    for (int m2 = -1; m2 <= 1; ++m2) {
                        // Elements with an unselected displacement receive no sum, yet the
                        // write-back below covers them too, so their earlier panel values do not
                        // survive.
                        if (ptbtask.at(m1, a1) <= 0 || ptbtask.at(m2, a2) <= 0) continue;
                        for (const PhononGroupElement& el : g.elements) {
                            const int b1 = el.iatr[static_cast<std::size_t>(a1 - 1)], b2 = el.iatr[static_cast<std::size_t>(a2 - 1)];
                            const auto& t1 = el.tau[static_cast<std::size_t>(a1 - 1)];
                            const auto& t2 = el.tau[static_cast<std::size_t>(a2 - 1)];
                            // Only the difference of the two atoms' tau enters, so the phase is 1
                            // whenever a1 = a2.
                            const cplx f = phase(2.0 * std::numbers::pi *
                                                 dot(g.q, {t2[0] - t1[0], t2[1] - t1[1], t2[2] - t1[2]}));
                            auto D = [&](int m, int mp) {
                                return el.rot[static_cast<std::size_t>(harmonics::lblock_index(1, m, mp))];
                            };
                            for (int p1 = -1; p1 <= 1; ++p1) {
                                if (ptbtask.at(p1, b1) <= 0) continue;
                                for (int p2 = -1; p2 <= 1; ++p2) {
                                    if (ptbtask.at(p2, b2) <= 0) continue;
                                    // Both displacement indices carry a conjugated element, like
                                    // the single index in each_source.
                                    const cplx h = f * std::conj(D(m1, p1)) * std::conj(D(m2, p2));
                                    for (int c = 1; c <= 10; ++c) w.at(m1, a1, m2, a2, c) += h * panel.at(p1, b1, p2, b2, c);
                                }
                            }
                        }
                    }
        // The write-back waits until the last target is summed, since panel is the source
        // throughout.
        for (int c = 1; c <= 10; ++c)
            for (int a2 = 1; a2 <= natom; ++a2)
                for (int m2 = -1; m2 <= 1; ++m2)
                    for (int a1 = 1; a1 <= natom; ++a1)
                        for (int m1 = -1; m1 <= 1; ++m1) panel.at(m1, a1, m2, a2, c) = w.at(m1, a1, m2, a2, c) / ng;
    }
}

namespace {

// Cartesian to spherical components of a vector, rows mu = -1, 0, 1; and
// back (its inverse, the conjugate transpose).
const double kR = 1.0 / std::numbers::sqrt2;
// The array index runs 0 to 2 for mu = -1, 0, 1. The vector (1, 0, 0) becomes (kR, 0, -kR), and S
// brings its x component back as kR * kR + kR * kR = 1.
const cplx kT[3][3] = {{{kR, 0.0}, {0.0, -kR}, {0.0, 0.0}}, {{0.0, 0.0}, {0.0, 0.0}, {1.0, 0.0}}, {{-kR, 0.0}, {0.0, -kR}, {0.0, 0.0}}};
cplx S(int alpha, int mu) { return std::conj(kT[mu][alpha]); }

}  // namespace

// Averages episum over its displacement and harmonic indices, and trn over its displacement and
// velocity indices. No perturbation table enters, so the displacements of all natom atoms take
// part. uharm holds one column per operation, found through the one-based irot.
void PHN_SYMEPI(int natom, int lwav, std::span<const cplx> uharm, const PhononSymmetry& g,
                responsesums::ElectronPhononSums& epi) {
    if (g.mode != 5 || natom < 1) return;
    // A negative lwav leaves no harmonic blocks: col is then 1 and only the first column of episum
    // is averaged.
    const int nlbh = lwav >= 0 ? harmonics::lblock_length(lwav) : 0;
    const auto col = static_cast<std::size_t>(nlbh + 1);
    const double ng = static_cast<double>(g.elements.size());
    // The velocity indices in spherical components: (block, kind, mu, nu).
    const std::size_t nb = epi.blocks();
    // Three kinds times three mu times three nu make the 27 columns of wtrs and wtra. For k = 2,
    // mu = 1, nu = 2 the column is 1 + 3 * (1 + 6) = 22, and the largest is 26.
    auto sph = [&](std::size_t b, int k, int mu, int nu) { return b + nb * static_cast<std::size_t>((k - 1) + 3 * (mu + 3 * nu)); };
    std::vector<cplx> wtrs(nb * 27), wtra(nb * 27), wharm(epi.episum.size());
    for (int a1 = 1; a1 <= natom; ++a1)
        for (int a2 = 1; a2 <= natom; ++a2)
            for (int m1 = -1; m1 <= 1; ++m1)
                for (int m2 = -1; m2 <= 1; ++m2)
                    for (int k = 1; k <= 3; ++k)
                        for (int mu = 0; mu < 3; ++mu)
                            for (int nu = 0; nu < 3; ++nu) {
                                cplx s;
                                // Both velocity indices go to spherical components, so that the l
                                // = 1 elements of el.rot can turn them just like the
                                // displacements.
                                for (int al = 0; al < 3; ++al)
                                    for (int be = 0; be < 3; ++be)
                                        s += kT[mu][al] * kT[nu][be] * epi.trn(m1, a1, m2, a2, k, al + 1, be + 1);
                                wtrs[sph(epi.block(m1, a1, m2, a2), k, mu, nu)] = s;
                            }
    for (int a1 = 1; a1 <= natom; ++a1)
        for (int a2 = 1; a2 <= natom; ++a2)
            for (int m1 = -1; m1 <= 1; ++m1)
                for (int m2 = -1; m2 <= 1; ++m2) {
                    const std::size_t tb = epi.block(m1, a1, m2, a2);
                    for (const PhononGroupElement& el : g.elements) {
                        const int b1 = el.iatr[static_cast<std::size_t>(a1 - 1)], b2 = el.iatr[static_cast<std::size_t>(a2 - 1)];
                        const auto& t1 = el.tau[static_cast<std::size_t>(a1 - 1)];
                        const auto& t2 = el.tau[static_cast<std::size_t>(a2 - 1)];
                        const cplx f = phase(2.0 * std::numbers::pi * dot(g.q, {t2[0] - t1[0], t2[1] - t1[1], t2[2] - t1[2]}));
                        auto D = [&](int m, int mp) { return el.rot[static_cast<std::size_t>(harmonics::lblock_index(1, m, mp))]; };
                        const auto U = uharm.subspan(col * static_cast<std::size_t>(el.irot - 1), col);
                        for (int p1 = -1; p1 <= 1; ++p1)
                            for (int p2 = -1; p2 <= 1; ++p2) {
                                const cplx h = f * std::conj(D(m1, p1)) * std::conj(D(m2, p2));
                                const std::size_t sb = epi.block(p1, b1, p2, b2);
                                // The first column has no harmonic indices and takes only the
                                // displacement factor h.
                                wharm[tb] += h * epi.episum[sb];
                                for (int l = 0; l <= lwav; ++l)
                                    for (int p = -l; p <= l; ++p)
                                        for (int pp = -l; pp <= l; ++pp) {
                                            cplx s;
                                            // One harmonic index turns with the conjugated matrix
                                            // and the other with the plain one. The work grows as
                                            // (2l + 1)^4: for l = 2 it is 625 terms per source
                                            // pair and operation.
                                            for (int q = -l; q <= l; ++q)
                                                for (int qq = -l; qq <= l; ++qq)
                                                    s += std::conj(U[static_cast<std::size_t>(1 + harmonics::lblock_index(l, p, q))]) *
                                                         U[static_cast<std::size_t>(1 + harmonics::lblock_index(l, pp, qq))] *
                                                         epi.episum[sb + nb * static_cast<std::size_t>(1 + harmonics::lblock_index(l, q, qq))];
                                            wharm[tb + nb * static_cast<std::size_t>(1 + harmonics::lblock_index(l, p, pp))] += h * s;
                                        }
                                for (int k = 1; k <= 3; ++k)
                                    for (int mu = -1; mu <= 1; ++mu)
                                        for (int nu = -1; nu <= 1; ++nu) {
                                            cplx s;
                                            for (int mq = -1; mq <= 1; ++mq)
                                                for (int nq = -1; nq <= 1; ++nq)
                                                    s += std::conj(D(mu, mq)) * std::conj(D(nu, nq)) * wtrs[sph(sb, k, mq + 1, nq + 1)];
                                            wtra[sph(tb, k, mu + 1, nu + 1)] += h * s;
                                        }
                            }
                    }
                }
    for (int a1 = 1; a1 <= natom; ++a1)
        for (int a2 = 1; a2 <= natom; ++a2)
            for (int m1 = -1; m1 <= 1; ++m1)
                for (int m2 = -1; m2 <= 1; ++m2) {
                    const std::size_t b = epi.block(m1, a1, m2, a2);
                    // Only the first col columns are replaced; any further ones in episum keep
                    // their values.
                    for (std::size_t n = 0; n < col; ++n) epi.episum[b + nb * n] = wharm[b + nb * n] / ng;
                    for (int k = 1; k <= 3; ++k)
                        for (int al = 0; al < 3; ++al)
                            for (int be = 0; be < 3; ++be) {
                                cplx s;
                                // Returns to Cartesian velocity indices with the inverse matrix
                                // and divides by the group order in the same step.
                                for (int mu = 0; mu < 3; ++mu)
                                    for (int nu = 0; nu < 3; ++nu) s += S(al, mu) * S(be, nu) * wtra[sph(b, k, mu, nu)] / ng;
                                epi.trn(m1, a1, m2, a2, k, al + 1, be + 1) = s;
                            }
                }
}

}  // namespace phonons
