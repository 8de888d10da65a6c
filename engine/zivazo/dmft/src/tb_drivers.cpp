// The DMFT step of the tight-binding loop: the real-axis and Matsubara
// drivers (one procedure, two scheme codes) and the rational-scheme driver.
#include "dmft/step_drivers.h"

#include "dmft/green_bands.h"
#include "dmft/green_ksum.h"
#include "dmft/per_k_inputs.h"
#include "step_support.h"
#include "dmftmesh/tb_density_matrix.h"
#include "engine/run_stop.h"
#include "hubfile/hub_state.h"
#include "numlib/helpers.h"

#include <cmath>
#include <numbers>

namespace dmft {

namespace {

// Turns the one-based numbers used for states, points and slots into a vector index; callers
// subtract 1 themselves where the array starts at 1.
std::size_t at(int i) { return static_cast<std::size_t>(i); }
constexpr double kPi = std::numbers::pi;

// The weight of state e of point k at slot iw in the density matrix.
cplx density_weight(const PassContext& c, int e, int k, int iw) {
    const auto& p = c.pass;
    const auto& z = p.z;
    const auto& s = p.sums;
    const auto& hub = c.hub;
    const int scheme = hub.ctrl.scheme, nw = z.nw;
    // States come in groups of nspin per band. With nspin = 2, states 1 and 2 belong to band 1 and
    // states 3 and 4 to band 2.
    const int band = (e - 1) / z.nspin + 1;
    const bool window = z.in_window(band);
    const double T = hub.mesh.temp;
    // Only half the occupation is used, because VUR_FTBEXP adds each product together with the
    // conjugate of its mirrored product, and the two halves make up the whole.
    const double half = 0.5 * s.wocc(e, k);
    if (scheme == zivazo::hub::SCHEME_RAT || scheme == zivazo::hub::SCHEME_GUZ || hub.mesh.kqup == 1)
        return iw == 0 ? cplx(half) : cplx{};
    // A band outside the window has no frequency dependence here, so slot 0 carries its entire
    // weight and the later slots must give zero, or it would be counted once per slot.
    if (!window) return iw == 0 ? cplx(half) : cplx{};
    const auto& mesh = hub.meshes;
    if (scheme == zivazo::hub::SCHEME_IMA) {
        if (iw <= nw) return T * mesh.sfrq[at(iw)] * s.zttr(e, k, iw);
        // Slot nw + 1 closes the Matsubara sum: it brings in the half occupation and takes off T
        // times zttrs.
        return half - T * s.zttrs(e, k);
    }
    // On the real axis the weight is the Fermi function times the imaginary part of zttr. The
    // divisor 2 pi, not pi, holds the same factor one half as above.
    if (iw <= nw)
        return -numlib::LIB_FERMI(mesh.zfrq[at(iw)].real(), T) * s.zttr(e, k, iw).imag() / (2.0 * kPi) * mesh.sfrq[at(iw)];
    return s.zttrs(e, k).imag() / (2.0 * kPi) + half;
}

// VUR_FTBEXP for the states of point k at slot iw.
void add_density(DmftStep& st, int k, int iw) {
    auto& c = st.pass;
    // Without both the matrix and the pair list there is nothing to add to, so the call does
    // nothing.
    if (!st.tb_density || !st.tb_pairs) return;
    c.poll();
    const auto& p = c.pass;
    const int nbd = p.z.nbd();
    std::vector<cplx> w(at(nbd));
    for (int e = 1; e <= nbd; ++e) w[at(e - 1)] = density_weight(c, e, k, iw);
    const int rows = p.z.nspin * p.z.ntborb;
    // These coefficients are read without a point or slot index, so this must directly follow
    // VUR_GRFBND for the same k and iw. Rows run fastest.
    const auto& pr = p.tbcof_r;
    const auto& pl = p.tbcof_l;
    dmftmesh::VUR_FTBEXP(
        *st.tb_density, *st.tb_pairs, c.bands.kpoints[at(k - 1)], w,
        [&](int row, int e) { return pr[at(row - 1) + at(rows) * at(e - 1)]; },
        [&](int row, int e) { return pl[at(row - 1) + at(rows) * at(e - 1)]; });
}

void lattice_pass(DmftStep& st) {
    auto& c = st.pass;
    const int nw = c.pass.z.nw;
    for (int k = 1; k <= c.pass.z.nkx; ++k) {
        // Slots 0 to nw + 1 are nw + 2 in number; density_weight treats the last one as the tail.
        for (int iw = 0; iw <= nw + 1; ++iw) {
            VUR_FRQSET(c, iw);
            VUR_SIGMAK(c, k, iw);
            VUR_GETKVEC(c, k, iw);
            VUR_GRFBND(c, k, iw, 0, 0);
        }
    }
}

void post_pass(DmftStep& st) {
    auto& c = st.pass;
    const int nw = c.pass.z.nw;
    VUR_SCRFTB(c);
    // VUR_FTBEXP only adds to the matrix, so the old content has to go before the first point.
    if (st.tb_density) st.tb_density->clear();
    for (int k = 1; k <= c.pass.z.nkx; ++k)
        for (int iw = 0; iw <= nw + 1; ++iw) {
            VUR_FRQSET(c, iw);
            VUR_SIGMAK(c, k, iw);
            VUR_GETKVEC(c, k, iw);
            VUR_GRFBND(c, k, iw, 0, 1);
            add_density(st, k, iw);
        }
}

void rational_lattice_pass(DmftStep& st, double mu0, int final) {
    auto& c = st.pass;
    // The frequency is set once for all points, since each point then needs a single slot, 0, into
    // which density_weight puts the whole occupation for this scheme.
    VUR_FRQSET(c, c.pass.z.nw + 1);
    for (int k = 1; k <= c.pass.z.nkx; ++k) {
        VUR_GETKVEC(c, k, 0);
        VUR_GETKRAT(c, k, mu0);
        VUR_GRFBND(c, k, 0, 0, final);
        if (final == 1) add_density(st, k, 0);
    }
}

void real_or_imaginary(DmftStep& st, int code) {
    auto& c = st.pass;
    auto& hub = c.hub;
    // Each driver returns at once unless its own scheme is selected.
    if (hub.ctrl.scheme != code) return;
    refuse_missing(st);
    set_band_window(c);
    VUR_ALLOCATE(c, 'A');
    bind_lattice_sums(c);
    const int nw = c.pass.z.nw;
    int converged = 0;
    for (int it = 1; it <= hub.iter.ndit; ++it) {
        iteration_line(it);
        MIXSIG(c, st.mixer, it, converged, 0);
        VUR_SCRFTB(c);
        lattice_pass(st);
        if (st.tasks.img && st.write_image) st.write_image();
        if (st.lift == 2 && !st.tasks.grf && !st.tasks.hyb) return end_early(st);
        k_sums(st, nw + 1, 0);
        local_side(st, nw + 1);
        // With grf or hyb set the step ends after the local part, before the chemical potential is
        // searched and without the density pass.
        if (st.tasks.grf || st.tasks.hyb) return end_early(st);
        search_chemical_potential(st, 0, false);
        // The lattice sums are taken again after the search, so that finish_iteration does not
        // work from those made before it.
        k_sums(st, nw + 1, 0);
        if (!finish_iteration(st, it, converged)) break;
    }
    // Reached after a break as well as after the last allowed iteration.
    post_pass(st);
    VUR_FTBPRT(st);
    end_step(st);
}

}  // namespace

void VUR_FTBREA(DmftStep& s) { real_or_imaginary(s, zivazo::hub::SCHEME_REA); }
void VUR_FTBIMA(DmftStep& s) { real_or_imaginary(s, zivazo::hub::SCHEME_IMA); }

void VUR_FTBRAT(DmftStep& st) {
    auto& c = st.pass;
    auto& hub = c.hub;
    if (hub.ctrl.scheme != zivazo::hub::SCHEME_RAT) return;
    refuse_missing(st);
    set_band_window(c);
    VUR_ALLOCATE(c, 'A');
    bind_lattice_sums(c);
    const int nw = c.pass.z.nw;
    double mu0 = hub.mesh.chem;
    int converged = 0;
    for (int it = 1; it <= hub.iter.ndit; ++it) {
        iteration_line(it);
        MIXSIG(c, st.mixer, it, converged, 0);
        VUR_SCRFTB(c);
        rational_lattice_pass(st, mu0, 0);
        if (st.lift == 2 && !st.tasks.grf && !st.tasks.hyb) return end_early(st);
        k_sums(st, 0, 1);
        local_side(st, 0);
        if (st.tasks.grf || st.tasks.hyb) return end_early(st);
        search_chemical_potential(st, nw + 1, true);
        k_sums(st, 0, 1);
        const bool more = finish_iteration(st, it, converged);
        if (!more) break;
        // Taken over only if another iteration is wanted; after a break mu0 keeps the value of the
        // last lattice pass, and the final pass uses it again.
        mu0 = hub.mesh.chem;
    }
    VUR_SCRFTB(c);
    if (st.tb_density) st.tb_density->clear();
    rational_lattice_pass(st, mu0, 1);
    VUR_FTBPRT(st);
    end_step(st);
}

}  // namespace dmft
