/*
 * Spares a parse of the potential file when it is still the one just written. write_potential_kept
 * writes the file, then stores the values and the file's identity; read_potential_kept fills the
 * arrays from that copy if the identity still matches and otherwise reads the file. The stored
 * values are adjusted to what a read would return, so both routes should give the same result.
 */
#include "density/written_potential.h"

#include <algorithm>
#include <optional>

#include <sys/stat.h>

namespace density {

namespace {

// Device, inode, size and both timestamps together tell whether the path still leads to the same
// unchanged file; nullopt means stat failed.
std::optional<WrittenPotential::Identity> identity_of(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    WrittenPotential::Identity id;
    id.dev = static_cast<unsigned long long>(st.st_dev);
    id.ino = static_cast<unsigned long long>(st.st_ino);
    id.size = static_cast<long long>(st.st_size);
    id.mtime_s = static_cast<long long>(st.st_mtim.tv_sec);
    id.mtime_ns = static_cast<long long>(st.st_mtim.tv_nsec);
    id.ctime_s = static_cast<long long>(st.st_ctim.tv_sec);
    id.ctime_ns = static_cast<long long>(st.st_ctim.tv_nsec);
    return id;
}

// The writer prints a negative zero as zero.
cplx as_read_back(cplx z) {
    // −0.0 == 0.0 holds, so either zero becomes +0.0 and other values pass unchanged.
    return {z.real() == 0.0 ? 0.0 : z.real(), z.imag() == 0.0 ? 0.0 : z.imag()};
}
double as_read_back(double x) { return x == 0.0 ? 0.0 : x; }

// Calls f(i, c, atom, spin, block) for the sphere values a potential file
// holds: the atom's kept harmonics up to its LMAXV, points 0..NRAD.
template <class F>
void each_filed_sphere_value(const Layout& lay, const SiteComponents& comps, F&& f) {
    for (int a = 0; a < lay.NATOM; ++a) {
        const int lmax = lay.lmaxv_of_atom(a), n = lay.nrad_of_atom(a);
        for (int b = 0; b < lay.NORBS; ++b)
            for (int s = 0; s < lay.NSPIN; ++s)
                for (int lm = 1; lm <= std::min(comps.nlm(), (lmax + 1) * (lmax + 1)); ++lm) {
                    if (!comps.allowed(lm, a)) continue;
                    const int c = comps.component(lm, a);
                    for (int i = 0; i <= n; ++i) f(i, c, a, s, b);
                }
    }
}

}  // namespace

void write_potential_kept(const DataFileRun& run, PotentialArrays& p, WrittenPotential& w) {
    // Cleared first, so a write that fails midway cannot leave an older copy in use.
    w.kept = false;
    POTFILES(run, 'W', '!', p);
    if (const std::optional<WrittenPotential::Identity> id = identity_of(run.path)) {
        // Copied before the final POTFILES call, which also receives p.
        w.values = p;
        for (auto* f : {&w.values.V_MT.data(), &w.values.V_PW.data(), &w.values.VTH_PW.data()})
            for (cplx& v : *f) v = as_read_back(v);
        for (double& v : w.values.VSPH_POT.data()) v = as_read_back(v);
        w.file = *id;
        w.kept = true;
    }
    POTFILES(run, '!', 'D', p);
}

void read_potential_kept(const DataFileRun& run, PotentialArrays& p, WrittenPotential& w) {
    const std::optional<WrittenPotential::Identity> id = identity_of(run.path);
    // Any difference in identity leads to a real read.
    if (!w.kept || !id || !(*id == w.file)) {
        POTFILES(run, 'R', 'A', p);
        return;
    }
    // What the read fills, from the values it would read.
    POTFILES(run, '!', 'A', p);
    const Layout& lay = *run.layout;
    // The copy also holds entries that are not in the file; taking only the filed ones leaves the
    // rest as the call above set them.
    each_filed_sphere_value(lay, *run.comps, [&](int i, int c, int a, int s, int b) {
        p.V_MT(i, c, a, s, b) = w.values.V_MT(i, c, a, s, b);
    });
    for (int t = 0; t < lay.NSORT; ++t)
        for (int s = 0; s < lay.NSPIN; ++s)
            for (int i = 0; i <= lay.NRAD[static_cast<std::size_t>(t)]; ++i) p.VSPH_POT(i, t, s) = w.values.VSPH_POT(i, t, s);
    if (lay.has_plane_waves()) {
        p.V_PW.data() = w.values.V_PW.data();
        p.VTH_PW.data() = w.values.VTH_PW.data();
    }
    ++w.reuses;
}

}  // namespace density
