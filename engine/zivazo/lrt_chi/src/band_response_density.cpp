/*
 * Moves a band-mode density response between the density in memory and the files of pair (2, 1),
 * and copies a Fermi-level density into the files of the listed pairs. SET files the difference of
 * memory and the stored density; GET adds the filed difference to the stored density and puts the
 * sum into memory. Both entry points go through one traversal, so their sphere and wave ranges
 * agree. The traversal works on the file layouts, so reads come before it and writes after it.
 */
#include "lrt_chi/band_response_density.h"

#include "engine/run_stop.h"

namespace lrt_chi {

namespace {

constexpr int kMy = 2, kIptb = 1;

// Every kept sphere value and every plane wave: f(rad, value in memory,
// value on file) per (point, lm, atom, spin, block), g likewise per wave.
template <class Sphere, class Waves>
void each_value(const density::Layout& lay, const density::SiteComponents& comps, Sphere&& sphere, Waves&& waves) {
    // The handlers receive indices, not values. Atoms, spins and blocks count from 0 here while
    // the file layouts count from 1, hence the + 1 in the callers; lm counts from 1 in both, and
    // lv = 2 gives lm = 1 to 9.
    for (int a = 0; a < lay.NATOM; ++a) {
        const int lv = lay.lmaxv_of_atom(a), nr = lay.nrad_of_atom(a);
        for (int b = 0; b < lay.NORBS; ++b)
            for (int s = 0; s < lay.NSPIN; ++s)
                for (int lm = 1; lm <= (lv + 1) * (lv + 1); ++lm) {
                    const int c = comps.component(lm, a);
                    for (int i = 0; i <= nr; ++i) sphere(i, lm, a, s, b, c);
                }
    }
    if (lay.has_plane_waves())
        for (int b = 0; b < lay.NORBS; ++b)
            for (int s = 0; s < lay.NSPIN; ++s)
                for (int g = 0; g <= lay.NPLW; ++g) waves(g, s, b);
}

}  // namespace

void LRT_RHOFILES(const std::string& mode, const density::DataFileRun& file, density::DensityArrays& memory,
                  int hub_scheme, ResponseFileSet& files) {
    // Stops before any file is touched, so a refused scheme leaves the pair's files as they were.
    if (hub_scheme == 1 || hub_scheme == 2)
        engine::stop_in("LRT_RHOFILES", {"The band-mode response of the correlated occupations (lda+c, lda+u) is not available "
                                         "in this build."});
    const bool set = mode == "SET", get = mode == "GET";
    DroFiles& dro = files.dro(kMy, kIptb);
    DpsFiles& dps = files.dps(kMy, kIptb);
    if (set) {
        dro.call(ResponseFileSet::kDro, 'I');
        dro.call(ResponseFileSet::kDro2, 'I');
        dps.call(ResponseFileSet::kDps, 'I');
        dps.call(ResponseFileSet::kDps2, 'I');
    } else if (get) {
        dro.call(ResponseFileSet::kDro, 'R', 'D');
        dro.call(ResponseFileSet::kDro, 'R', 'T');
        dps.call(ResponseFileSet::kDps, 'R', 'D');
        dps.call(ResponseFileSet::kDps, 'R', 'T');
    }

    density::DensityArrays stored;
    density::RHOFILES(file, 'R', 'A', stored);
    DroLayout& d = dro.layout();
    DpsLayout& w = dps.layout();
    each_value(
        *file.layout, *file.comps,
        [&](int i, int lm, int a, int s, int b, int c) {
            if (set) {
                // With 1.5 in memory and 1.2 stored, D and T both become 0.3, and a later GET
                // gives back 1.2 + 0.3 = 1.5. A component without a slot in memory (negative c) is
                // filed as zero.
                const cplx v = c >= 0 ? memory.RHO_MT(i, c, a, s, b) - stored.RHO_MT(i, c, a, s, b) : cplx{};
                d.rad('D', i, lm, a + 1, s + 1, b + 1) = d.rad('T', i, lm, a + 1, s + 1, b + 1) = v;
            } else if (get && c >= 0) {
                // Only D is added back. A negative c has no place in memory and is passed over.
                memory.RHO_MT(i, c, a, s, b) = stored.RHO_MT(i, c, a, s, b) + d.rad('D', i, lm, a + 1, s + 1, b + 1);
            }
        },
        [&](int g, int s, int b) {
            if (set)
                w.at('D', g, s + 1, b + 1) = w.at('T', g, s + 1, b + 1) = memory.RHO_PW(g, s, b) - stored.RHO_PW(g, s, b);
            else if (get)
                memory.RHO_PW(g, s, b) = stored.RHO_PW(g, s, b) + w.at('D', g, s + 1, b + 1);
        });

    if (set) {
        // The main unit takes all parts, the second unit only D; that second copy is the one
        // LRT_FRMCOUL reads, corrects and writes again.
        dro.call(ResponseFileSet::kDro, 'W', 'A');
        dro.call(ResponseFileSet::kDro2, 'W', 'D');
        dps.call(ResponseFileSet::kDps, 'W', 'A');
        dps.call(ResponseFileSet::kDps2, 'W', 'D');
    } else if (get) {
        dro.call(ResponseFileSet::kDro, 'D');
        dps.call(ResponseFileSet::kDps, 'D');
        dro.call(ResponseFileSet::kDro2, 'D');
        dps.call(ResponseFileSet::kDps2, 'D');
        files.dsv(kMy, kIptb).call(ResponseFileSet::kDsv, 'D');
        files.dpv(kMy, kIptb).call(ResponseFileSet::kDpv, 'D');
    }
}

void LRTFRM(const density::Layout& layout, const density::SiteComponents& comps, const density::DensityArrays& fermi,
            const std::vector<PairKey>& active, int hub_scheme, ResponseFileSet& files) {
    if (hub_scheme == 1 || hub_scheme == 2)
        engine::stop_in("LRTFRM", {"The Fermi-level local matrices of the correlated shells (lda+c, lda+u) are not "
                                   "available in this build."});
    // The Fermi-level density does not depend on the pair, so each listed pair gets the same G
    // part. LRT_FRMCOUL reads it from the main unit, so this must have run before it.
    for (const auto& [my, iptb] : active) {
        DroLayout& d = files.dro(my, iptb).layout();
        DpsLayout& w = files.dps(my, iptb).layout();
        each_value(
            layout, comps,
            [&](int i, int lm, int a, int s, int b, int c) {
                d.rad('G', i, lm, a + 1, s + 1, b + 1) = c >= 0 ? fermi.RHO_MT(i, c, a, s, b) : cplx{};
            },
            [&](int g, int s, int b) { w.at('G', g, s + 1, b + 1) = fermi.RHO_PW(g, s, b); });
        files.dro(my, iptb).call(ResponseFileSet::kDro, 'W', 'G');
        files.dps(my, iptb).call(ResponseFileSet::kDps, 'W', 'G');
    }
}

}  // namespace lrt_chi
