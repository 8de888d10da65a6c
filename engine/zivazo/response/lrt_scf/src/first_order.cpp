/*
 * Supplies what the rest of a first-order response builds on: harmonics of a wave vector, the
 * density and potential arrays, and the Coulomb moments kept per pair (my, iptb). The geometry
 * object supplies the counts that size both arrays and moments. The non-const pair() creates a
 * pair's moments and must run before the const pair() reads them. The pairs also hold moved terms,
 * which keeps_moved_terms_of() drops once the ground state or geometry they belong to has changed.
 */
#include "lrt_scf/first_order.h"

#include "engine/run_stop.h"
#include "harmonics/ylm.h"
#include "kernels/same_bits.h"

#include <algorithm>
#include <cmath>

namespace lrt_scf {

// Leaves (lmax + 1)^2 values in y, so lmax = 2 gives 9 and a negative lmax an empty vector. Below
// ZERO_WAVE the direction k / klen is undefined, so only the l = 0 entry is set and the others
// stay zero.
void wave_harmonics(const lattice::Vec3& k, double klen, int lmax, std::vector<cplx>& y) {
    y.assign(static_cast<std::size_t>(std::max(lmax + 1, 0) * std::max(lmax + 1, 0)), cplx{});
    if (lmax < 0) return;
    if (klen < ZERO_WAVE) {
        y[0] = Y00;
        return;
    }
    harmonics::LIB_YLM(k[0] / klen, k[1] / klen, k[2] / klen, lmax, y);
}

int ResponseGeometry::lmax() const {
    // With no atoms the result stays -1, which wave_harmonics answers with an empty vector.
    int l = -1;
    for (int a = 0; a < natom; ++a) l = std::max(l, ilsv_of(a));
    return l;
}

lattice::Vec3 ResponseGeometry::wave(const lattice::Vec3& q, int g) const {
    const double f = TWO_PI / par;
    const lattice::Vec3& G = gplw[static_cast<std::size_t>(g)];
    return {(q[0] + G[0]) * f, (q[1] + G[1]) * f, (q[2] + G[2]) * f};
}

void FirstOrderFields::allocate(const ResponseGeometry& geo) {
    const int nlm = std::max(geo.nlm(), 1);
    rho_mt.allocate(geo.mesh->NRADMAX, nlm, geo.natom, geo.nspin, geo.norbs);
    v_mt.allocate(geo.mesh->NRADMAX, nlm, geo.natom, geo.nspin, geo.norbs);
    rho_pw.allocate(geo.nplw(), geo.nspin, geo.norbs);
    v_pw.allocate(geo.nplw(), geo.nspin, geo.norbs);
    aux.allocate(geo.nplw(), geo.nspin, 2);
}

std::size_t FirstOrderFields::bytes() const {
    return sizeof(cplx) * (rho_mt.size() + v_mt.size() + rho_pw.size() + v_pw.size() + aux.size());
}

PairCoulomb& CoulombState::pair(int my, int iptb, const ResponseGeometry& geo) {
    const int nlm = std::max(geo.nlm(), 1);
    // The first pair fixes the counts for the whole state; later calls must bring the same ones,
    // because all pairs share one array layout.
    if (pairs_.empty()) {
        nlm_ = nlm;
        natom_ = geo.natom;
        nspin_ = geo.nspin;
        norbs_ = geo.norbs;
    } else if (nlm != nlm_ || geo.natom != natom_ || geo.nspin != nspin_ || geo.norbs != norbs_) {
        engine::stop_in("LRT_PLWSPH", {"The moment arrays of the response were made for other counts."});
    }
    auto [it, made] = pairs_.try_emplace({my, iptb});
    PairCoulomb& p = it->second;
    // Only a new pair is zeroed; a known one comes back with its moments intact. aux_coef and
    // boundary have no orbital dimension, unlike the moments.
    if (made) {
        const std::size_t per_spin = static_cast<std::size_t>(nlm_ * natom_ * nspin_);
        p.true_moments.assign(per_spin * static_cast<std::size_t>(norbs_), cplx{});
        for (auto& v : p.pw_moments) v.assign(per_spin * static_cast<std::size_t>(norbs_), cplx{});
        for (auto& v : p.aux_coef) v.assign(per_spin, cplx{});
        for (auto& v : p.boundary) v.assign(per_spin, cplx{});
    }
    return p;
}

const PairCoulomb& CoulombState::pair(int my, int iptb) const {
    const auto it = pairs_.find({my, iptb});
    if (it == pairs_.end())
        engine::stop_in("LRT_POISSON", {"The multipole moments of pair (" + std::to_string(my) + ", " +
                                        std::to_string(iptb) + ") were not made."});
    return it->second;
}

bool CoulombState::keeps_moved_terms_of(const GroundCharge& ground, const ResponseGeometry& geo) {
    std::vector<double> shape{static_cast<double>(geo.natom), geo.par};
    for (const lattice::Vec3& g : geo.gplw) shape.insert(shape.end(), g.begin(), g.end());
    for (const lattice::Vec3& t : geo.tau) shape.insert(shape.end(), t.begin(), t.end());
    shape.insert(shape.end(), geo.smt.begin(), geo.smt.end());
    for (int a = 0; a < geo.natom; ++a) shape.push_back(static_cast<double>(geo.sort_of(a)));
    const std::vector<cplx>& rho0 = ground.rho_pw->data();
    const std::vector<cplx>& aux0 = ground.aux_pw->data();
    // Compared as bits: a ±0 or NaN that differs makes new terms.
    using kernels::same_bits;
    if (same_bits<double>(shape, moved_geometry_) && same_bits<cplx>(rho0, moved_rho0_) &&
        same_bits<cplx>(aux0, moved_aux0_))
        return true;
    // The stored terms of every pair go together, since they all depend on the same geometry and
    // ground-state charge. The caller has to rebuild them after a false return.
    for (auto& [key, p] : pairs_) {
        p.moved_moments.clear();
        for (auto& b : p.moved_boundary) b.clear();
    }
    moved_geometry_ = std::move(shape);
    moved_rho0_ = rho0;
    moved_aux0_ = aux0;
    return false;
}

// For k = (1, 0, 0) this gives +0.707 for my = -1, 0 for my = 0 and -0.707 for my = 1; any other
// my gives zero.
cplx spherical_component(const lattice::Vec3& k, int my) {
    constexpr double R2 = 0.7071067811865475;
    switch (my) {
        case -1: return cplx(k[0], -k[1]) * R2;
        case 0: return {k[2], 0.0};
        case 1: return -cplx(k[0], k[1]) * R2;
        default: return {};
    }
}

}  // namespace lrt_scf
