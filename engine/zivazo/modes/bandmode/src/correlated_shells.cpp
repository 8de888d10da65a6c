/*
 * Keeps the local matrices of the correlated shells in step with the iteration for the static
 * schemes LDAC and LDAU. CorrelatedShells makes the potentials, rebuilds the occupations from the
 * band-sum records, mixes and gives the energy, all on the hub state shared through the run data.
 * With any other scheme its methods return without touching that state. For tight-binding runs the
 * potentials are also spread into a table shaped like the hoppings.
 */
#include "bandmode/correlated_shells.h"

#include "bandmode/band_sum_density.h"
#include "bandmode/density_closing.h"
#include "harmonics/lblock.h"
#include "hubfile/write_hub.h"
#include "potential/lda_u.h"
#include "runcontrol/step_gate.h"

#include <vector>

namespace bandmode {

namespace {
std::size_t at(int i) { return static_cast<std::size_t>(i); }
}  // namespace

bool static_correlated_scheme(int scheme) {
    return scheme == zivazo::hub::SCHEME_LDAC || scheme == zivazo::hub::SCHEME_LDAU;
}

void HUBPOT_AUX(const zivazo::hub::HubState& hub, const hopping::HoppingArrays& t, const tbmodel::ModelBasis& b,
                std::vector<std::complex<double>>& aux) {
    if (!static_correlated_scheme(hub.ctrl.scheme)) return;
    // The table is cleared before the sets are tested, so empty sets give zeros. With a scheme
    // that is not static `aux` is left exactly as it came.
    aux.assign(t.hoppings.size(), std::complex<double>{});
    const auto& V = hub.mats.local[zivazo::hub::VHUB];
    const auto& Vdc = hub.mats.local[zivazo::hub::VDBC];
    const auto& Vc = hub.mats.local[zivazo::hub::VCNS];
    if (V.empty() || Vdc.empty() || Vc.empty()) return;
    // Block 2 (spin-orbit runs) is the spin-flip block of row spin s, in
    // both tables alike; the local sets carry the run's blocks, as the
    // hopping tables do.
    for (int o = 1; o <= t.norbs; ++o)
        for (int s = 1; s <= t.nspin; ++s)
            for (int a = 1; a <= b.natom; ++a)
                for (int l = 0; l <= b.lmax[at(a - 1)]; ++l) {
                    // Skips shells outside the basis and shells whose block would run past the end
                    // of the stored set.
                    if (!b.in_basis(l, a) || harmonics::lblock_offset(l + 1) > V.nlm()) continue;
                    for (int m = -l; m <= l; ++m)
                        for (int mp = -l; mp <= l; ++mp) {
                            const int e = harmonics::lblock_index(l, m, mp);
                            // The orbital index counts from 1 across all l: l = 2, m = -1 gives 4
                            // + 2 - 1 + 1 = 6. The double counting is subtracted and the
                            // constraint set VCNS added.
                            aux[t.at(l * l + l + m + 1, l * l + l + mp + 1, a, 0, s, o)] = V(e, a, s, o) - Vdc(e, a, s, o) + Vc(e, a, s, o);
                        }
                }
}

void tight_binding_hub_pot(zivazo::RunState& run, BandModeRun& d) {
    // potential() works on the sets in d.hub that HUBPOT_AUX reads next, so it has to run first.
    CorrelatedShells(run, d).potential();
    HUBPOT_AUX(d.hub, d.hop.hop, tbmodel::model_basis(d.hop, d.ini), d.hop.hop.hopaux1);
}

// The scheme is looked at once, here. A later change of it would not switch an existing object on
// or off.
CorrelatedShells::CorrelatedShells(zivazo::RunState& run, BandModeRun& d)
    : run_(run), d_(d), active_(static_correlated_scheme(d.hub.ctrl.scheme)) {
    if (active_) input_ = potpar::hubbard_input_from(d.hub, d.ini.natom);
}

void CorrelatedShells::mix(int mode, const MixingStep& m) {
    if (!active_) return;
    scfsetup::LocalMixContext c;
    c.cycle = &m.mixer->cycle();
    c.lbroy = m.lbroy;
    c.amixrho = m.state->alpha;
    c.amixmag = m.state->beta;
    // The limits are stored by sort but wanted by atom, so atoms of one sort repeat the same
    // value.
    for (int a = 0; a < d_.ini.natom; ++a) c.lmaxb_of_atom.push_back(d_.ini.sorts[at(d_.ini.sort_of(a))].lmaxb);
    c.nspin = d_.ini.nspin;
    c.norbs = d_.ini.norbs;
    // mixer_ belongs to the object, so one CorrelatedShells has to serve successive mixing calls
    // if they are to share its state.
    scfsetup::MIXHUB1(mixer_, mode, d_.hub, c);
}

void CorrelatedShells::potential() {
    if (!active_) return;
    potential::HUB_HUBPOT(d_.hub, d_.hub_in, d_.gaunt.GAUNT, &run_.files.memory, [this] { zivazo::CHECK_ABORT(run_); });
    for (int kind : {2, 3, 4}) zivazo::hub::HUB_WRIREP(run_.print_unit(), kind, d_.hub_in, d_.hub);
}

void CorrelatedShells::report_occupations() {
    if (active_) zivazo::hub::HUB_WRIREP(run_.print_unit(), 1, d_.hub_in, d_.hub);
}

void CorrelatedShells::occupations(BandSums& sums, const potpar::OrbitalSetup& o, const potpar::ParameterArrays& p) {
    if (!active_) return;
    zivazo::hub::LocalSet& dhub = d_.hub.mats.local[zivazo::hub::DHUB];
    // The matrices the iteration's potential was made of, which the
    // band-mode response measures the new ones against.
    input_occupations_ = dhub;
    // `dhub` refers to the stored set itself, so this call overwrites the matrices saved just
    // above; the two steps cannot be swapped.
    band_occupations(band_sum_records(sums), sums, o, p, dhub);
}

zivazo::hub::LocalSet CorrelatedShells::fermi_level_occupations(BandSums& sums, const potpar::OrbitalSetup& o,
                                                                const potpar::ParameterArrays& p) const {
    // The copy supplies the dimensions and is then zeroed, leaving the stored occupations
    // untouched. An inactive scheme gets the zero matrices back.
    zivazo::hub::LocalSet m = d_.hub.mats.local[zivazo::hub::DHUB];
    m.zero();
    if (active_) band_occupations(fermi_level_records(sums), sums, o, p, m);
    return m;
}

// Builds the matrices from the records of the valence panel, panel 1, whichever reader is passed
// in, and stores them in `dhub`.
void CorrelatedShells::band_occupations(const std::function<density::BandRecord(long long)>& records, BandSums& sums,
                                        const potpar::OrbitalSetup& o, const potpar::ParameterArrays& p,
                                        zivazo::hub::LocalSet& dhub) const {
    const auto& ini = d_.ini;
    OccupationInputs in;
    in.hub_scheme = d_.hub.ctrl.scheme;
    in.norbs = ini.norbs;
    in.nspin = ini.nspin;
    in.nkap = sums.layout.nkapp(1);
    in.natom = ini.natom;
    for (int a = 0; a < ini.natom; ++a) in.lmaxb_of_atom.push_back(ini.sorts[at(ini.sort_of(a))].lmaxb);
    // The band sums' records as the density step reads them.
    density::Layout lay;
    lay.NATOM = ini.natom;
    lay.NSPIN = ini.nspin;
    lay.NORBS = ini.norbs;
    std::vector<int> nkap;
    for (int q = 1; q <= sums.layout.npan; ++q) nkap.push_back(sums.layout.nkapp(q));
    in.record = [&](int c, int s, int a, int kp, int k) {
        // The callback receives kp before k, whereas band_record_number takes k first. Exchanging
        // them would read the transposed pair.
        const density::BandRecord b = records(density::band_record_number(lay, nkap, 0, c - 1, s - 1, a - 1, k - 1, kp - 1));
        return SiteRecord{b.lb, b.lt, b.hh, b.th, b.ht, b.tt};
    };
    in.overlap = [&](int l, int k, int kp, int a, int s, int c) {
        const int t = ini.sort_of(a - 1);
        // The order here is JJ, HH, HJ, JH, unlike the head-first order of SiteRecord.
        return OverlapParameters{p.PRJJ(k - 1, kp - 1, l, t, 0, s - 1, c - 1), p.PRHH(k - 1, kp - 1, l, t, 0, s - 1, c - 1),
                                 p.PRHJ(k - 1, kp - 1, l, t, 0, s - 1, c - 1), p.PRJH(k - 1, kp - 1, l, t, 0, s - 1, c - 1)};
    };
    in.head_channel = [&o](int l, int k, int a) { return o.is_atom_basis(l, a - 1, k - 1, 0); };
    std::vector<std::vector<cplx>> made(at(ini.norbs * ini.nspin * ini.natom));
    FULLRHO_AUX2(in, [&](int c, int s, int a) -> std::vector<cplx>& {
        // The atom runs fastest, then spin, then block. With 2 atoms and 2 spins, a = 2, s = 1, c
        // = 2 gives 1 + 2 * (0 + 2 * 1) = 5. The loop below must use the same formula.
        return made[at((a - 1) + ini.natom * ((s - 1) + ini.nspin * (c - 1)))];
    });
    for (int c = 1; c <= ini.norbs; ++c)
        for (int s = 1; s <= ini.nspin; ++s)
            for (int a = 1; a <= ini.natom; ++a) {
                const std::vector<cplx>& m = made[at((a - 1) + ini.natom * ((s - 1) + ini.nspin * (c - 1)))];
                // Copies no further than the shorter of the two; elements of `dhub` beyond the end
                // of `m` keep what they held.
                for (std::size_t e = 0; e < m.size() && static_cast<int>(e) < dhub.nlm(); ++e)
                    dhub(static_cast<int>(e), a, s, c) = m[e];
            }
}

double CorrelatedShells::energy() const {
    if (!active_) return 0.0;
    return potential::FRC_HUBRENER(d_.hub, d_.hub_in, d_.gaunt.GAUNT, &run_.files.memory, d_.hubbard_energy_exponent_form);
}

}  // namespace bandmode
