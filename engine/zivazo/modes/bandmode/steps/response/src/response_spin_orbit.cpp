/*
 * Computes the spin-orbit term between pairs of radial functions in a sphere and its first-order
 * change. spin_orbit_change gathers the spin-averaged potential, its change and the pair energies
 * into one record. spin_orbit_weights turns that into radial weights, which spin_orbit_parameter
 * integrates for a single ground-state value and add_spin_orbit_change for the change, spread over
 * the magnetic quantum numbers. An atom without the term has a record without potential, and the
 * other functions then give zero or add nothing.
 */
#include "bandmode/response_spin_orbit.h"

#include "engine/run_stop.h"
#include "potpar/spin_orbit.h"
#include "radial/mesh.h"
#include "radial/quadrature.h"

#include <cmath>
#include <string>

namespace bandmode {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

constexpr double kTwoC2 = 2.6625676e-5;  // 2/c^2, as the ground state's term takes it
constexpr double kSqrt4Pi = 3.5449077018110318;

// spin_orbit_change returns before filling v0 when the coupling is switched off, so the test for
// an empty v0 covers that early return.
bool active(const SpinOrbitChange& c) { return std::fabs(c.lsco) >= 1e-12 && std::fabs(c.znuc) >= 1e-5 && !c.v0.empty(); }

// The four slots of a pair of functions: bra head or tail, ket head or tail.
const std::vector<lrt_setup::cplx>& bra_function(const lrt_setup::ChannelFunctions& f, int slot, int l) {
    // Slot 0 is head with head, 1 bra tail with ket head, 2 bra head with ket tail, 3 tail with
    // tail. The four selectors below have to agree on this order.
    return slot == 0 || slot == 2 ? f.h[at(l)] : f.t[at(l)];
}
const std::vector<lrt_setup::cplx>& bra_change(const lrt_setup::ChannelFunctions& f, int slot, int l) {
    // The bra takes element 1 of the changes and the ket element 0, which is why the two sides
    // have separate selectors.
    return slot == 0 || slot == 2 ? f.dh[1][at(l)] : f.dt[1][at(l)];
}
const std::vector<lrt_setup::cplx>& ket_function(const lrt_setup::ChannelFunctions& f, int slot, int l) {
    return slot == 0 || slot == 1 ? f.h[at(l)] : f.t[at(l)];
}
const std::vector<lrt_setup::cplx>& ket_change(const lrt_setup::ChannelFunctions& f, int slot, int l) {
    return slot == 0 || slot == 1 ? f.dh[0][at(l)] : f.dt[0][at(l)];
}

// The slot's tail factors (one per tail function) and whether the ground
// state forms it: a head only of a basis channel.
double slot_factor(const SpinOrbitChange& c, int slot, int l) {
    // With a tail factor of 0.5 the slots 0 to 3 get 1, 0.5, 0.5 and 0.25.
    const double f = c.tailfac.at(at(l));
    return slot == 0 ? 1.0 : slot == 3 ? f * f : f;
}
bool slot_formed(const SpinOrbitChange& c, int slot, int k, int kp, int l) {
    // The test against lmaxb comes first, so a higher l has no head whatever in_basis says. Tail
    // with tail is formed for every l.
    const bool hb = l <= c.lmaxb && c.in_basis[at(k)][at(l)], hk = l <= c.lmaxb && c.in_basis[at(kp)][at(l)];
    return slot == 0 ? hb && hk : slot == 1 ? hk : slot == 2 ? hb : true;
}

double pair_energy(const SpinOrbitChange& c, int k, int kp, int l, int nk) {
    // l runs fastest, then the bra envelope, then the ket. With lmaxt = 3 and nk = 2, l = 1, k =
    // 1, kp = 1 is element 1 + 4 * 3 = 13 of 16. nk has to be the count used when ebar was filled.
    return c.ebar.at(at(l + (c.lmaxt + 1) * (k + nk * kp)));
}

}  // namespace

// Gives the weights on mesh points 0 to n for one pair energy. Point 0 stays zero because the
// formulas divide by r, and an inactive term gives zeros of full length.
void spin_orbit_weights(const SpinOrbitChange& c, double ebar, std::vector<double>& w, std::vector<lrt_setup::cplx>& dw) {
    const int n = c.mesh.nrad;
    const auto np = at(n + 1);
    w.assign(np, 0.0);
    dw.assign(np, {});
    if (!active(c)) return;
    // u = -r V and its first-order change; u(0) = 2Z, du(0) = 0.
    std::vector<double> u(np, 0.0), du(np, 0.0);
    std::vector<lrt_setup::cplx> d(np), dd(np);
    for (int i = 1; i <= n; ++i) {
        const double r = c.mesh.r[at(i)];
        // v0 is the coefficient of the spherical harmonic for l = 0, whose value is 1/sqrt(4 pi);
        // the division gives the potential itself.
        u[at(i)] = -(r / kSqrt4Pi) * c.v0[at(i)];
        d[at(i)] = -(r / kSqrt4Pi) * c.dv0[at(i)];
    }
    // The value at the origin is set by hand, as the loop starts at point 1, and it has to be
    // there before the derivative is taken.
    u[0] = 2.0 * c.znuc;
    radial::LIB_DERIV1(u, du, n, c.mesh.h, c.mesh.r, c.mesh.s());
    radial::LIB_CDERIV1(d, dd, n, c.mesh.h, c.mesh.r, c.mesh.s());
    for (int i = 1; i <= n; ++i) {
        const auto iu = at(i);
        const double r = c.mesh.r[iu];
        const double mass = 1.0 + (u[iu] / r + ebar) * radial::C2INV;
        // With u = -r V this is r dV/dr. For V = -2Z/r, u is 2Z, its derivative is zero and the
        // slope is 2Z/r. The change dw uses the same expression with d and dd.
        const double slope = u[iu] / r - du[iu];
        // The mesh's dr is part of the weight, so the integrals over the points need only the step
        // h.
        const double scale = kTwoC2 * c.lsco * c.mesh.dr[iu];
        w[iu] = scale * slope / (mass * mass);
        // The mass's own change, (dE - dV)/c^2 with the channel energies
        // following the potential, is of order 1e-5 of the slope's and is
        // left out: it vanishes for a shift of the energy zero, as the
        // term must.
        dw[iu] = scale * (d[iu] / r - dd[iu]) / (mass * mass);
    }
}

// Returns the ground-state integral of one slot, tail factors included. It is zero for l = 0,
// which has no orbital moment, and for a slot the ground state does not form.
lrt_setup::cplx spin_orbit_parameter(const SpinOrbitChange& c, const std::vector<lrt_setup::ChannelFunctions>& bra,
                                     const std::vector<lrt_setup::ChannelFunctions>& ket, int k, int kp, int l,
                                     int slot) {
    if (!active(c) || l == 0 || !slot_formed(c, slot, k, kp, l)) return {};
    std::vector<double> w;
    std::vector<lrt_setup::cplx> dw, f(at(c.mesh.nrad + 1));
    // The size of bra serves as nk in the energy index, so bra has to hold all envelopes of the
    // panel.
    spin_orbit_weights(c, pair_energy(c, k, kp, l, static_cast<int>(bra.size())), w, dw);
    const auto& x = bra_function(bra[at(k)], slot, l);
    const auto& y = ket_function(ket[at(kp)], slot, l);
    for (int i = 1; i <= c.mesh.nrad; ++i) f[at(i)] = std::conj(x[at(i)]) * y[at(i)] * w[at(i)];
    return slot_factor(c, slot, l) * radial::csimpson_total(c.mesh.h, f);
}

// s1 and s2 are the bra and ket spins counted from 0. The result is added to blocks, which must
// already hold the other one-centre terms or zeros.
void add_spin_orbit_change(const SpinOrbitChange& c, const std::vector<lrt_setup::ChannelFunctions>& bra,
                           const std::vector<lrt_setup::ChannelFunctions>& ket, int s1, int s2,
                           lrt_setup::OneCentreBlocks& blocks) {
    if (!active(c)) return;
    const int nk = static_cast<int>(bra.size());
    // blocks is indexed with the envelopes of both sides and with harmonics up to lmaxt, so all
    // three sizes are checked before anything is added.
    if (blocks.nk != nk || static_cast<int>(ket.size()) != nk || blocks.nlm < (c.lmaxt + 1) * (c.lmaxt + 1))
        engine::TERMINATE("internal error: <BND_RESPONSE>: the spin-orbit change found blocks of " +
                          std::to_string(blocks.nk) + " envelope indices for " + std::to_string(nk) + " functions.");
    const potpar::LsTable ls = potpar::make_ls_table(c.lmaxt);
    const int n = c.mesh.nrad;
    std::vector<double> w;
    std::vector<lrt_setup::cplx> dw, f(at(n + 1));
    for (int k = 0; k < nk; ++k)
        for (int kp = 0; kp < nk; ++kp)
            for (int l = 1; l <= c.lmaxt; ++l) {
                // The weights depend on the envelope pair and l but not on slot or m, so they are
                // formed once for the four slots.
                spin_orbit_weights(c, pair_energy(c, k, kp, l, nk), w, dw);
                for (int slot = 0; slot < 4; ++slot) {
                    if (!slot_formed(c, slot, k, kp, l)) continue;
                    const auto& x = bra_function(bra[at(k)], slot, l);
                    const auto& dx = bra_change(bra[at(k)], slot, l);
                    const auto& y = ket_function(ket[at(kp)], slot, l);
                    const auto& dy = ket_change(ket[at(kp)], slot, l);
                    // The bra's change is held conjugated, as in the
                    // radial overlaps' changes.
                    for (int i = 1; i <= n; ++i) {
                        const auto iu = at(i);
                        // This is the product rule: change of the bra, change of the ket, then
                        // change of the weight with both functions unchanged.
                        f[iu] = (y[iu] * dx[iu] + dy[iu] * std::conj(x[iu])) * w[iu] +
                                std::conj(x[iu]) * y[iu] * dw[iu];
                    }
                    const lrt_setup::cplx value = slot_factor(c, slot, l) * radial::csimpson_total(c.mesh.h, f);
                    for (int m2 = -l; m2 <= l; ++m2) {
                        // The sum of orbital and spin projection is kept. For s1 = 0, s2 = 1 the
                        // bra has m2 - 1, so with l = 1 the ket's m2 = -1 has no partner and is
                        // skipped. Equal spins give m1 = m2.
                        const int m1 = m2 + s1 - s2;
                        if (m1 < -l || m1 > l) continue;
                        // Harmonics count from 0 here: l = 1 takes 1 to 3, and l = 2 starts at 4.
                        const int p = l * (l + 1) + m1, q = l * (l + 1) + m2;
                        blocks.b[slot][blocks.index(p, q, k, kp)] += ls(q, s1, s2) * value;
                    }
                }
            }
}

// v0 and dv0 are the caller's storage and stay as they were when the term is off. atom and ipan
// count from 0.
SpinOrbitChange spin_orbit_change(const potpar::OrbitalSetup& setup, const potpar::ParameterArrays& arrays,
                                  const potpar::SphericalPotentialInput& potential, int atom, int ipan,
                                  const radial::MeshView& mesh, std::span<const lrt_setup::cplx> dv_up,
                                  std::span<const lrt_setup::cplx> dv_dn, const std::vector<double>& tailfac,
                                  const std::vector<std::vector<bool>>& in_basis, std::vector<double>& v0,
                                  std::vector<lrt_setup::cplx>& dv0) {
    SpinOrbitChange c;
    const potpar::SortOrbitals& so = setup.sort_of_atom(atom);
    const int t = setup.atom_sort.at(at(atom));
    // Without spinor orbitals the coupling is set to zero, whatever the sort holds, and the early
    // return below follows.
    c.lsco = setup.norbs == 2 ? so.lsco : 0.0;
    c.znuc = so.znuc;
    c.lmaxt = so.lmaxt;
    c.lmaxb = so.lmaxb;
    c.mesh = mesh;
    c.tailfac = tailfac;
    c.in_basis = in_basis;
    const int n = mesh.nrad, nspin = setup.nspin;
    if (std::fabs(c.lsco) < 1e-12) return c;
    const potpar::AtomPotential& v = potential.atoms.at(at(atom));
    const int e = v.harmonic(0);
    // Point n itself is read, so each span needs at least n + 1 values.
    if (e < 0 || v.nrad < n || static_cast<int>(dv_up.size()) <= n || static_cast<int>(dv_dn.size()) <= n)
        engine::TERMINATE("internal error: <BND_RESPONSE>: the spin-orbit change of atom " + std::to_string(atom + 1) +
                          " found no spherical potential on its sphere's mesh.");
    v0.assign(at(n + 1), 0.0);
    dv0.assign(at(n + 1), {});
    for (int i = 0; i <= n; ++i) {
        // The first and the last spin are averaged, so one potential serves all spin pairs. With a
        // single spin both terms are the same and the average changes nothing.
        v0[at(i)] = 0.5 * (v.at(i, e, 0, 0).real() + v.at(i, e, nspin - 1, 0).real());
        dv0[at(i)] = 0.5 * (dv_up[at(i)] + dv_dn[at(i)]);
    }
    // c is set only after both arrays are filled, so it has their final size and contents.
    c.v0 = v0;
    c.dv0 = dv0;
    const int nk = setup.nkap.at(at(ipan));
    c.ebar.assign(at((c.lmaxt + 1) * nk * nk), 0.0);
    for (int k = 0; k < nk; ++k)
        for (int kp = 0; kp < nk; ++kp)
            for (int l = 0; l <= c.lmaxt; ++l) {
                // The pair energy is the mean of an energy of the first spin and one of the last:
                // 0.2 and 0.4 give 0.3. With spin_orbit_ket_energy set, the first one is also
                // taken at the ket's envelope, so the result no longer depends on k.
                const int kbra = setup.spin_orbit_ket_energy ? kp : k;
                c.ebar[at(l + (c.lmaxt + 1) * (k + nk * kp))] =
                    (arrays.ENU(l, t, kbra, ipan, 0) + arrays.ENU(l, t, kp, ipan, nspin - 1)) / 2.0;
            }
    return c;
}

}  // namespace bandmode
