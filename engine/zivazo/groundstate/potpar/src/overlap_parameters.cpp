// Overlap-type one-centre parameters: sphere integrals of products of the
// augmented functions per spin block, the overlaps of the local projection,
// the one-centre integrals of the envelopes and the total overlaps.

#include "augmented_waves.h"
#include "potpar/parameter_stage.h"
#include "potpar/work_memory.h"

#include "lattice/envelopes.h"
#include "radial/quadrature.h"

#include <vector>

namespace potpar {

namespace {

// Sizes the result grids on every call but books their memory once. The OV grids have neither
// panel nor orbital-block index and are rewritten per panel, while the SP and PR grids keep each
// panel apart.
void allocate(const StageContext& ctx) {
    ParameterArrays& a = ctx.arrays;
    const OrbitalSetup& s = ctx.setup;
    const int ns = s.nsort(), nk = s.nkapmax;
    for (auto* g : {&a.OVHH, &a.OVJH, &a.OVHJ}) grow_grid(*g, {nk, nk, s.lmaxbmax + 1, ns, s.nspin});
    grow_grid(a.OVJJ, {nk, nk, s.lmaxtmax + 1, ns, s.nspin});
    for (auto* g : {&a.SPHH, &a.SPJH, &a.SPHJ, &a.PRHH, &a.PRJH, &a.PRHJ})
        grow_grid(*g, {nk, nk, s.lmaxbmax + 1, ns, s.npan, s.nspin, s.norbs});
    for (auto* g : {&a.SPJJ, &a.PRJJ}) grow_grid(*g, {nk, nk, s.lmaxtmax + 1, ns, s.npan, s.nspin, s.norbs});
    // One l more than the tails need, because the envelope integrals are stored up to lmaxt + 1.
    for (auto* g : {&a.ENHH, &a.ENJH, &a.ENHJ, &a.ENJJ}) grow_grid(*g, {nk, nk, s.lmaxtmax + 2, ns});
    if (a.ovrpar_allocated) return;
    a.ovrpar_allocated = true;
    if (ctx.memory) {
        // The leading 1.0 makes the products floating point, so large dimensions cannot overflow
        // an int.
        const double n5 = 1.0 * nk * nk * ns * s.nspin, n7 = n5 * s.npan * s.norbs;
        const double elements = n5 * (3 * (s.lmaxbmax + 1) + (s.lmaxtmax + 1)) +
                                n7 * (6 * (s.lmaxbmax + 1) + 2 * (s.lmaxtmax + 1)) +
                                4.0 * nk * nk * (s.lmaxtmax + 2) * ns;
        ctx.memory->add(engine::MemoryBook::megabytes(16.0 * elements), "BND_OVRPAR");
    }
}

// ∫₀^S conj(x) y r² dr over the mesh of the sort.
class SphereIntegral {
public:
    // Keeps a reference to the sphere, which must outlive this object; g_ is scratch space reused
    // by each call.
    explicit SphereIntegral(const SortSphere& sp) : sp_(sp), g_(static_cast<std::size_t>(sp.mesh.nrad + 1)) {}
    cplx operator()(const cplx* x, const cplx* y) {
        // The factor r² removes the centre from the integral, so x[0] and y[0] are not read. The
        // weight dr turns the integral over r into one over the mesh variable with constant step
        // h.
        g_[0] = 0.0;
        for (std::size_t i = 1; i < g_.size(); ++i) g_[i] = std::conj(x[i]) * y[i] * sp_.mesh.r[i] * sp_.mesh.r[i] * sp_.mesh.dr[i];
        return radial::csimpson_total(sp_.mesh.h, g_);
    }

private:
    const SortSphere& sp_;
    std::vector<cplx> g_;
};

}  // namespace

// Works in two passes. The first integrates products of the augmented waves on the mesh for each
// spin block; the second adds envelope integrals to the one-centre overlaps. It needs the
// coefficients and QALP from BND_POTPAR and the OHH, OJH, OHJ and OJJ that BND_PARALLOC computed
// for this same panel.
void BND_OVRPAR(const StageContext& ctx, int ipan) {
    ctx.poll_abort();
    allocate(ctx);
    const engine::MemoryCharge work(ctx.memory, augmented_waves_megabytes(ctx) + partial_waves_megabytes(ctx), "OVRPAR");
    ParameterArrays& a = ctx.arrays;
    const OrbitalSetup& s = ctx.setup;
    const int nk = s.nkap.at(static_cast<std::size_t>(ipan));
    for (int t = 0; t < s.nsort(); ++t) {
        const SortOrbitals& so = ctx.sort(t);
        if (so.lmaxt < 0) continue;
        // w and the pointers taken from it refer to data reached through shared_waves, which must
        // stay in scope for the whole sort.
        const auto shared_waves = detail::shared_augmented_waves(ctx, t, ipan);
        const detail::AugmentedWaves& w = *shared_waves;
        SphereIntegral integral(ctx.sphere(t));
        for (int b = 0; b < s.norbs; ++b)
            for (int s1 = 0; s1 < s.nspin; ++s1) {
                // Block 0 pairs equal spins, any later block opposite ones: with nspin = 2, b = 0
                // gives (0,0) and (1,1), and b = 1 gives (0,1) and (1,0). With a single spin s2 is
                // always 0.
                const int s2 = b == 0 ? s1 : s.nspin - 1 - s1;
                for (int k1 = 0; k1 < nk; ++k1)
                    for (int k2 = 0; k2 < nk; ++k2)
                        for (int l = 0; l <= so.lmaxt; ++l) {
                            const bool hb = s.is_basis(l, t, k1, ipan), hk = s.is_basis(l, t, k2, ipan);
                            const double q = a.QALP(l, t);
                            const cplx* h1 = &w.head[w.at(0, l, k1, s1)];
                            const cplx* j1 = &w.tail[w.at(0, l, k1, s1)];
                            const cplx* h2 = &w.head[w.at(0, l, k2, s2)];
                            const cplx* j2 = &w.tail[w.at(0, l, k2, s2)];
                            const cplx ah1 = a.AHK(l, t, k1, ipan, s1), aj1 = a.AJK(l, t, k1, ipan, s1);
                            const cplx ah2 = a.AHK(l, t, k2, ipan, s2), aj2 = a.AJK(l, t, k2, ipan, s2);
                            // With locpro equal to 1 the projected overlaps keep just the product
                            // of the φ coefficients, without the φ̇ parts or a radial integral;
                            // otherwise they equal the full sphere integrals.
                            const bool phis = s.locpro == 1;
                            if (l <= so.lmaxb) {
                                cplx sphh{}, spjh{}, sphj{}, prhh{}, prjh{}, prhj{};
                                if (hb && hk) {
                                    sphh = integral(h1, h2);
                                    prhh = phis ? std::conj(ah1) * ah2 : sphh;
                                }
                                // A mixed element depends only on whether its head is in the
                                // basis, here the ket's; the tail needs no such test.
                                if (hk) {
                                    spjh = q * integral(j1, h2);
                                    prjh = phis ? q * std::conj(aj1) * ah2 : spjh;
                                }
                                if (hb) {
                                    sphj = q * integral(h1, j2);
                                    prhj = phis ? q * std::conj(ah1) * aj2 : sphj;
                                }
                                // Written even when zero, so a head outside the basis leaves a
                                // defined entry.
                                a.SPHH(k1, k2, l, t, ipan, s1, b) = sphh, a.PRHH(k1, k2, l, t, ipan, s1, b) = prhh;
                                a.SPJH(k1, k2, l, t, ipan, s1, b) = spjh, a.PRJH(k1, k2, l, t, ipan, s1, b) = prjh;
                                a.SPHJ(k1, k2, l, t, ipan, s1, b) = sphj, a.PRHJ(k1, k2, l, t, ipan, s1, b) = prhj;
                            }
                            // Beyond lmaxb this is the sole block computed, since heads end there.
                            const cplx spjj = q * q * integral(j1, j2);
                            a.SPJJ(k1, k2, l, t, ipan, s1, b) = spjj;
                            a.PRJJ(k1, k2, l, t, ipan, s1, b) = phis ? q * q * std::conj(aj1) * aj2 : spjj;
                        }
            }
    }
    // Envelope integrals (spin-independent) and total overlaps.
    for (int spin = 0; spin < s.nspin; ++spin)
        for (int t = 0; t < s.nsort(); ++t) {
            const SortOrbitals& so = ctx.sort(t);
            if (so.lmaxt < 0) continue;
            // BND_POTPAR fills QALP up to lmaxt + 1 too, so the divisions below have a value for
            // this extra l.
            const int lx = so.lmaxt + 1;
            const double S = ctx.sphere(t).smt();
            std::vector<cplx> e(static_cast<std::size_t>(nk)), A(static_cast<std::size_t>((lx + 1) * nk)), AD(A.size());
            for (int k = 0; k < nk; ++k) {
                e[static_cast<std::size_t>(k)] = s.ek(k, ipan);
                for (int l = 0; l <= lx; ++l) {
                    // Dividing by QALP gives the same screening factor x with which BND_POTPAR
                    // forms the tail J − x·K. l runs fastest: for lx = 3, the entry l = 2 of k = 1
                    // is at 2 + 4·1 = 6.
                    A[static_cast<std::size_t>(l + (lx + 1) * k)] = s.alpha(l, t, k, ipan) / a.QALP(l, t);
                    AD[static_cast<std::size_t>(l + (lx + 1) * k)] =
                        s.alat * s.alat * s.alphadot(l, t, k, ipan) / a.QALP(l, t);
                }
            }
            const lattice::PairIntegrals en = lattice::BESDOTINT(S, S, e, lx, A, AD);
            for (int l = 0; l <= lx; ++l)
                for (int k1 = 0; k1 < nk; ++k1)
                    for (int k2 = 0; k2 < nk; ++k2) {
                        // The bra tail is screened in the second block, the ket tail in the third.
                        a.ENHH(k1, k2, l, t) = en.at(en.KK, k1, k2, l);
                        a.ENJH(k1, k2, l, t) = en.at(en.KJ, k1, k2, l);
                        a.ENHJ(k1, k2, l, t) = en.at(en.JK, k1, k2, l);
                        a.ENJJ(k1, k2, l, t) = en.at(en.JJ, k1, k2, l);
                    }
            // "sasa" overlaps keep the one-centre part alone.
            auto env = [&](cplx x) { return s.ovrmat == 1 ? cplx{} : x; };
            // Stops at lmaxt: the integrals at lmaxt + 1 stay in the EN grids and enter no total
            // overlap here.
            for (int l = 0; l <= so.lmaxt; ++l) {
                const double q = a.QALP(l, t);
                for (int k1 = 0; k1 < nk; ++k1)
                    for (int k2 = 0; k2 < nk; ++k2) {
                        const bool hb = s.is_basis(l, t, k1, ipan), hk = s.is_basis(l, t, k2, ipan);
                        if (l <= so.lmaxb) {
                            a.OVHH(k1, k2, l, t, spin) = hb && hk ? a.OHH(k1, k2, l, t, spin) +
                                                                      env(a.ENHH(k1, k2, l, t))
                                                                : cplx{};
                            // OJH already contains the tail's q but ENJH does not, so only the
                            // envelope term is multiplied. For alat/S = 4 and l = 2, q = 4/5 =
                            // 0.8.
                            a.OVJH(k1, k2, l, t, spin) =
                                hk ? a.OJH(k1, k2, l, t, spin) + env(q * a.ENJH(k1, k2, l, t)) : cplx{};
                            a.OVHJ(k1, k2, l, t, spin) =
                                hb ? a.OHJ(k1, k2, l, t, spin) + env(q * a.ENHJ(k1, k2, l, t)) : cplx{};
                        }
                        // Two tails need q² on the envelope term, 0.64 for q = 0.8, while OJJ has
                        // it from BND_PARALLOC.
                        a.OVJJ(k1, k2, l, t, spin) = a.OJJ(k1, k2, l, t, spin) + env(q * q * a.ENJJ(k1, k2, l, t));
                    }
            }
        }
}

}  // namespace potpar
