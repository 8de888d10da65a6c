/*
 * Moves a density change between the run's arrays in memory and the response records of one fixed
 * pair, and hands Fermi-level values to the records of the active pairs. LRT_RHOFILES works with
 * differences against the density stored in the data file: SET files memory minus stored, GET puts
 * stored plus filed change back into memory. LRTFRM copies its values unchanged into the 'G'
 * slots. Both go through the same two walkers, one for sphere points and plane waves and one for
 * correlated shells, so the shifts between zero-based arrays and one-based layouts follow one
 * pattern.
 */
#include "lrt_loop/band_response_density.h"

#include "engine/run_stop.h"

#include <algorithm>
#include <string>

namespace lrt_chi {

namespace {

// LRT_RHOFILES takes no pair argument: its change goes through polarisation 2, perturbation 1, and
// code that works on the change between SET and GET has to use the same pair.
constexpr int kMy = 2, kIptb = 1;

// Every kept sphere value and every plane wave: f(rad, value in memory,
// value on file) per (point, lm, atom, spin, block), g likewise per wave.
template <class Sphere, class Waves>
void each_value(const density::Layout& lay, const density::SiteComponents& comps, Sphere&& sphere, Waves&& waves) {
    for (int a = 0; a < lay.NATOM; ++a) {
        const int lv = lay.lmaxv_of_atom(a), nr = lay.nrad_of_atom(a);
        for (int b = 0; b < lay.NORBS; ++b)
            for (int s = 0; s < lay.NSPIN; ++s)
                for (int lm = 1; lm <= (lv + 1) * (lv + 1); ++lm) {
                    // A negative c means that this lm has no slot in the arrays in memory, so a
                    // callback must test c before indexing with it. With lv = 2 the loop visits lm
                    // = 1 to 9.
                    const int c = comps.component(lm, a);
                    for (int i = 0; i <= nr; ++i) sphere(i, lm, a, s, b, c);
                }
    }
    if (lay.has_plane_waves())
        for (int b = 0; b < lay.NORBS; ++b)
            for (int s = 0; s < lay.NSPIN; ++s)
                for (int g = 0; g <= lay.NPLW; ++g) waves(g, s, b);
}

// Every element of the correlated shells' l blocks that both the run's
// matrices `m` and the files' local matrices hold: f(element from 1, atom,
// spin, block), atoms, spins and blocks from 1.
template <class F>
void each_correlated(const CorrelatedOccupations& occ, const zivazo::hub::LocalSet& m, const SphereSizes& z, F&& f) {
    // An element must exist on both sides, so the shorter length is the limit.
    const int reach = std::min(m.nlm(), z.nlbmat());
    for (int a = 0; a < z.natom && a < static_cast<int>(occ.shells.size()); ++a) {
        const auto& sh = occ.shells[static_cast<std::size_t>(a)];
        for (int l = 0; l < static_cast<int>(sh.size()); ++l) {
            // Uncorrelated shells leave before the length test, so one that lies beyond the limit
            // does not stop the run.
            if (sh[static_cast<std::size_t>(l)] == 0) continue;
            // Shell l owns the zero-based elements first to last - 1. The callback gets e + 1,
            // which suits the layout's mat(); for a LocalSet it has to take the 1 off again.
            const int first = lblocked_length(l - 1), last = lblocked_length(l);
            if (last > reach)
                engine::TERMINATE("internal error: <LRT_RHOFILES>: the correlated shell l = " + std::to_string(l) +
                                  " of atom " + std::to_string(a + 1) + " lies beyond the local matrices of the run.");
            for (int c = 1; c <= z.norbs; ++c)
                for (int s = 1; s <= z.nspin; ++s)
                    for (int e = first; e < last; ++e) f(e + 1, a + 1, s, c);
        }
    }
}

}  // namespace

// With a stored value of 3.0 and 3.2 in memory, SET files 0.2; if the iteration turns that into
// 0.25, GET leaves 3.25 in memory. The data file must therefore hold the same reference density at
// both calls. A mode other than these two reads the stored density and changes nothing.
void LRT_RHOFILES(const std::string& mode, const density::DataFileRun& file, density::DensityArrays& memory,
                  const CorrelatedOccupations* occ, ResponseFileSet& files) {
    if (occ != nullptr && (occ->occupations == nullptr || occ->input == nullptr))
        engine::TERMINATE("internal error: <LRT_RHOFILES>: the correlated shells came without their occupation matrices.");
    // each_correlated takes its limit from the new matrices alone, while the callback reads the
    // input matrices at the same indices; equal shapes make the limit hold for both.
    if (occ != nullptr && (occ->input->nlm() != occ->occupations->nlm() ||
                           occ->input->data().size() != occ->occupations->data().size()))
        engine::TERMINATE("internal error: <LRT_RHOFILES>: the input occupation matrices of the correlated shells do "
                          "not have the shape of the new ones.");
    const bool set = mode == "SET", get = mode == "GET";
    DroFiles& dro = files.dro(kMy, kIptb);
    DpsFiles& dps = files.dps(kMy, kIptb);
    if (set) {
        dro.call(ResponseFileSet::kDro, 'I');
        dro.call(ResponseFileSet::kDro2, 'I');
        dps.call(ResponseFileSet::kDps, 'I');
        dps.call(ResponseFileSet::kDps2, 'I');
    } else if (get) {
        // The change must be in the layouts before the walk below adds it to the stored density.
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
                // A component without a slot in memory is filed as zero, so no earlier content of
                // the layout goes out with the writes below. 'D' and 'T' start out equal.
                const cplx v = c >= 0 ? memory.RHO_MT(i, c, a, s, b) - stored.RHO_MT(i, c, a, s, b) : cplx{};
                d.rad('D', i, lm, a + 1, s + 1, b + 1) = d.rad('T', i, lm, a + 1, s + 1, b + 1) = v;
            } else if (get && c >= 0) {
                memory.RHO_MT(i, c, a, s, b) = stored.RHO_MT(i, c, a, s, b) + d.rad('D', i, lm, a + 1, s + 1, b + 1);
            }
        },
        [&](int g, int s, int b) {
            if (set)
                w.at('D', g, s + 1, b + 1) = w.at('T', g, s + 1, b + 1) = memory.RHO_PW(g, s, b) - stored.RHO_PW(g, s, b);
            else if (get)
                memory.RHO_PW(g, s, b) = stored.RHO_PW(g, s, b) + w.at('D', g, s + 1, b + 1);
        });
    if (occ != nullptr) {
        zivazo::hub::LocalSet& now = *occ->occupations;
        const zivazo::hub::LocalSet& in = *occ->input;
        each_correlated(*occ, now, d.sizes(), [&](int e, int a, int s, int c) {
            // The correlated change is measured from the input occupations passed by the caller,
            // not from the data file.
            if (set)
                d.mat('D', e, a, s, c) = d.mat('T', e, a, s, c) = now(e - 1, a, s, c) - in(e - 1, a, s, c);
            else if (get)
                now(e - 1, a, s, c) = in(e - 1, a, s, c) + d.mat('D', e, a, s, c);
        });
    }

    if (set) {
        dro.call(ResponseFileSet::kDro, 'W', 'A');
        dro.call(ResponseFileSet::kDro2, 'W', 'D');
        dps.call(ResponseFileSet::kDps, 'W', 'A');
        dps.call(ResponseFileSet::kDps2, 'W', 'D');
    } else if (get) {
        // These calls come last because the sums above still read the layouts.
        dro.call(ResponseFileSet::kDro, 'D');
        dps.call(ResponseFileSet::kDps, 'D');
        dro.call(ResponseFileSet::kDro2, 'D');
        dps.call(ResponseFileSet::kDps2, 'D');
        files.dsv(kMy, kIptb).call(ResponseFileSet::kDsv, 'D');
        files.dpv(kMy, kIptb).call(ResponseFileSet::kDpv, 'D');
    }
}

void LRTFRM(const density::Layout& layout, const density::SiteComponents& comps, const density::DensityArrays& fermi,
            const std::vector<PairKey>& active, const CorrelatedOccupations* occ,
            const zivazo::hub::LocalSet* fermi_local, ResponseFileSet& files) {
    if (occ != nullptr && fermi_local == nullptr)
        engine::TERMINATE("internal error: <LRTFRM>: the correlated shells came without their Fermi-level occupations.");
    for (const auto& [my, iptb] : active) {
        DroLayout& d = files.dro(my, iptb).layout();
        DpsLayout& w = files.dps(my, iptb).layout();
        each_value(
            layout, comps,
            [&](int i, int lm, int a, int s, int b, int c) {
                // The same Fermi-level values go to each active pair; a component that memory does
                // not keep becomes zero.
                d.rad('G', i, lm, a + 1, s + 1, b + 1) = c >= 0 ? fermi.RHO_MT(i, c, a, s, b) : cplx{};
            },
            [&](int g, int s, int b) { w.at('G', g, s + 1, b + 1) = fermi.RHO_PW(g, s, b); });
        if (occ != nullptr)
            each_correlated(*occ, *fermi_local, d.sizes(),
                            [&](int e, int a, int s, int c) { d.mat('G', e, a, s, c) = (*fermi_local)(e - 1, a, s, c); });
        files.dro(my, iptb).call(ResponseFileSet::kDro, 'W', 'G');
        files.dps(my, iptb).call(ResponseFileSet::kDps, 'W', 'G');
    }
}

}  // namespace lrt_chi
