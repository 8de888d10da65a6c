/*
 * Fills the pass's energies on the weights mesh: the real band energies ebandf and the complex,
 * frequency-dependent ebndf. On a mesh of its own, weights_mesh_energies first seeds ebandf from
 * the band pass and marks ebndf with NaN, then lets VUR_GETQUP and VUR_GETPOL overwrite what their
 * files hold, and stops if a mark is left. When the weights mesh has as many points as the valence
 * mesh, only the file readers act. The order matters, because ebandf is copied into ebndf after
 * QUPFILE has been read.
 */
#include "dmft/weights_mesh_files.h"

#include "bands/band_file_reader.h"
#include "engine/run_stop.h"
#include "hubfile/hub_state.h"

#include <cmath>
#include <string>

namespace dmft {
namespace {

// The two readers differ here in nband, which sets how many values per spin they expect in a
// record: nt for QUPFILE, only the window's nb for POLFILE.
bands::BandFileRun file_run(const WeightsMeshFiles& f, const std::string& routine, const std::string& label,
                            const std::string& value, const std::string& identifier, int nband) {
    bands::BandFileRun r;
    r.routine = routine;
    r.label = label;
    r.value = value;
    r.project = f.project;
    r.identifier = identifier;
    r.folder = f.folder;
    r.natom = f.natom;
    r.nsort = f.nsort;
    r.nspin = f.nspin;
    r.norbs = f.norbs;
    r.is = f.is;
    r.lmaxb = f.lmaxb;
    r.natsort = f.natsort;
    r.nkapp1 = f.nkapp1;
    r.nband = nband;
    r.kptw = f.kptw;
    return r;
}

// The weights-mesh points must be the pass's: the readers place the
// records by them.
void check_points(const PassContext& c, const WeightsMeshFiles& f, const std::string& routine) {
    if (static_cast<int>(f.kptw.size()) != c.pass.z.nkf)
        engine::stop_in(routine, {" The weights mesh has " + std::to_string(c.pass.z.nkf) + " points but " +
                                  std::to_string(f.kptw.size()) + " coordinates were given."});
}

}  // namespace

// Does nothing unless qup is 2, so ebandf then keeps what it already held.
void VUR_GETQUP(PassContext& c, const WeightsMeshFiles& f) {
    if (f.qup != 2) return;
    check_points(c, f, "VUR_GETQUP");
    auto& p = c.pass;
    const int nt = p.z.nt(), ns = p.z.nspin;
    // A record lists all bands of spin 1, then those of spin 2, while ebandf runs over spin first.
    // With nt = 3 and ns = 2, band 2 of spin 2 is read from values[1 + 3] and stored in row 4.
    bands::read_band_files(file_run(f, "VUR_GETQUP", "QUPFILE", f.qupname, "qup", nt), {}, [&](const bands::BandRecord& r) {
        for (int s = 1; s <= ns; ++s)
            for (int b = 1; b <= nt; ++b) p.ebandf((b - 1) * ns + s, r.point) = r.values[static_cast<std::size_t>((b - 1) + nt * (s - 1))];
    });
}

void VUR_GETPOL(PassContext& c, const WeightsMeshFiles& f) {
    if (f.pol != 2) return;
    check_points(c, f, "VUR_GETPOL");
    auto& p = c.pass;
    const auto& z = p.z;
    const int nb = z.nb(), ns = z.nspin;
    const auto& zfrq = c.hub.meshes.zfrq;
    bands::BandFileLayout layout;
    layout.poles = true;
    // Matches a file frequency to the mesh within 1e-6, since printed values need not agree to the
    // last bit; the first match gives the slot, and -1 says that there is none.
    layout.frequency = [&zfrq](std::complex<double> w) {
        for (std::size_t i = 0; i < zfrq.size(); ++i)
            if (std::abs(zfrq[i] - w) <= 1e-6) return static_cast<int>(i);
        return -1;
    };
    bands::read_band_files(file_run(f, "VUR_GETPOL", "POLFILE", f.polname, "pol", nb), layout, [&](const bands::BandRecord& r) {
        for (int s = 1; s <= ns; ++s)
            for (int i = 1; i <= z.nt(); ++i) {
                const int e = (i - 1) * ns + s;
                cplx v;
                // The record covers the window alone; a state outside it takes the band pass's
                // real energy, the same at each frequency.
                if (!z.in_window(i)) {
                    v = c.bands.fine_energy((z.band_of(i) - 1) * ns + s, r.point);
                } else {
                    // Real parts come first, the imaginary parts nb * ns values later. With iblow
                    // = 3, nb = 2, ns = 2, state i = 4 of spin 2 has its real part at 1 + 2 = 3
                    // and its imaginary part at 7. The minus sign on the absolute value keeps each
                    // pole on or below the real axis, whatever sign the file has.
                    const std::size_t b = static_cast<std::size_t>((i - z.iblow) + nb * (s - 1));
                    v = cplx(r.values[b], -std::abs(r.values[b + static_cast<std::size_t>(nb * ns)]));
                }
                p.ebndf(e, r.point, r.frequency) = v;
            }
    });
}

void weights_mesh_energies(PassContext& c, const WeightsMeshFiles& f) {
    auto& p = c.pass;
    const auto& z = p.z;
    const bool own_mesh = z.nkf != z.nkx;
    const int nbd = z.nbd();
    // The rational and Gutzwiller schemes have static quasiparticle bands:
    // QUPFILE gives them at every frequency, and they read no POLFILE.
    const int scheme = c.hub.ctrl.scheme;
    const bool static_scheme = scheme == zivazo::hub::SCHEME_RAT || scheme == zivazo::hub::SCHEME_GUZ;
    if (own_mesh) {
        // The band pass's energies of the weights mesh, the extra states of
        // the window (none outside the rational scheme) at the top of it.
        for (int k = 1; k <= z.nkf; ++k)
            for (int s = 1; s <= z.nspin; ++s)
                for (int i = 1; i <= z.nt(); ++i) {
                    // Zero marks an extra state, which has no band to copy. With three bands, a
                    // window of band 2 alone and one extra state, i = 1, 2, 3, 4 give b = 1, 2, 0,
                    // 3.
                    const int b = !z.in_window(i) ? z.band_of(i) : i <= z.ibtop ? i : 0;
                    if (b > 0) p.ebandf((i - 1) * z.nspin + s, k) = c.bands.fine_energy((b - 1) * z.nspin + s, k);
                }
        // What POLFILE leaves out is found below.
        for (int k = 1; k <= z.nkf; ++k)
            for (int slot = 0; slot <= z.nw; ++slot)
                for (int e = 1; e <= nbd; ++e) p.ebndf(e, k, slot) = cplx(std::nan(""), 0.0);
    }
    // Read after the seeding, so that the file's energies win, and before ebandf is copied into
    // ebndf below.
    VUR_GETQUP(c, f);
    if (static_scheme) {
        if (!own_mesh) return;
        for (int k = 1; k <= z.nkf; ++k)
            for (int slot = 0; slot <= z.nw + 1; ++slot)
                for (int e = 1; e <= nbd; ++e) p.ebndf(e, k, slot) = cplx(p.ebandf(e, k), 0.0);
        return;
    }
    VUR_GETPOL(c, f);
    if (!own_mesh) return;
    // Testing state 1 is enough, because VUR_GETPOL writes the states of a point and frequency
    // together from one record. If pol is not 2, nothing was read and the run stops at the first
    // point.
    for (int slot = 0; slot <= z.nw; ++slot)
        for (int k = 1; k <= z.nkf; ++k)
            if (std::isnan(p.ebndf(1, k, slot).real()))
                engine::stop_in("VUR_GETPOL",
                                {" POLFILE " + f.polname + " holds no poles of weights-mesh point " + std::to_string(k) +
                                     " at frequency " + std::to_string(slot) + " of the mesh (" +
                                     std::to_string(c.hub.meshes.zfrq.at(static_cast<std::size_t>(slot)).real()) + ", " +
                                     std::to_string(c.hub.meshes.zfrq.at(static_cast<std::size_t>(slot)).imag()) + ");",
                                 " the k-sum on a weights mesh other than the valence mesh needs them all."},
                                "<VUR_GETPOL>: NOT ALL POLES READ");
    // Slot nw + 1 lies past the frequencies checked above and holds the real band energies; it was
    // not marked with NaN.
    for (int k = 1; k <= z.nkf; ++k)
        for (int e = 1; e <= nbd; ++e) p.ebndf(e, k, z.nw + 1) = cplx(p.ebandf(e, k), 0.0);
}

}  // namespace dmft
