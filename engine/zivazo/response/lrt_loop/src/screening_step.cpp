#include "lrt_loop/screening_step.h"

#include "engine/run_stop.h"
#include "hubfile/write_hub.h"
#include "lrt_scf/variation_report.h"
#include "lrt_setup/screened_charges.h"

#include <algorithm>
#include <string>

namespace lrt_chi {

namespace {

using lrt_scf::cplx;

// The step runs in the band-mode and magnon schemes up to start mode 2, in
// the phonon scheme only at 2.
bool gated_off(int scheme, int mode) { return scheme == lrt_scf::kPhonons ? mode != 2 : mode > 2; }

const std::vector<cplx>* stored(const std::map<std::pair<int, int>, std::vector<cplx>>& m, int my, int iptb) {
    const auto it = m.find({my, iptb});
    return it == m.end() ? nullptr : &it->second;
}

// The pair's output density in p screened by the polarizability set, and
// its coefficients kept with the pair's input density (the DROFILE's record
// set, whose parts are rewritten as they were read).  Returns the
// block-1 column charges the screened density must hold.
std::vector<cplx> screen_pair(int my, int iptb, const ScreeningInputs& in, ResponseFileSet& files, ScreeningState& st) {
    const lrt_scf::ResponseGeometry& geo = *in.geo;
    const PolarizabilityScreening& s = *in.screening;
    ResponsePair& p = st.work;
    // The column charges of the output density need its auxiliary charge;
    // its Coulomb potential on the set's waves is not wanted here.
    lrt_scf::ExcludedWaves set;
    set.plzshl = set.lplz = true;
    set.index = s.gcol;
    lrt_scf::LRT_PLWSPH(my, iptb, in.q, geo, p.f, in.ground, st.coulomb);
    lrt_scf::LRT_POISSON(my, iptb, in.q, 1, geo, set, in.ground, p.f, st.coulomb);
    const std::vector<cplx> out = column_charges(geo, p.f, s.gcol);
    const std::vector<cplx>* input = in.stores ? stored(in.stores->plz, my, iptb) : nullptr;
    if (!input || input->size() < static_cast<std::size_t>(s.nplz * geo.nspin))
        engine::stop_in("LRT_SCRPOT", {"The input column charges of perturbation (" + std::to_string(my) + ", " +
                                       std::to_string(iptb) + ") were not kept by the DelPot step."});
    const std::vector<cplx> w = screening_coefficients(s, geo.nspin, out, *input);
    for (int i = 1; i <= s.nplz; ++i) {
        ResponsePair& m = st.member;
        m.f.allocate(geo);
        m.dd = p.dd;
        m.dd.zero();
        s.read_member(i, m);
        add_member(p, m, w[static_cast<std::size_t>(i - 1)]);
    }
    files.write_density(my, iptb, p);

    // The iteration state the handler holds is the pair's current one (the
    // file's may be older): it stays.
    DroFiles& dro = files.dro(my, iptb);
    const IterationState state = dro.layout().state();
    dro.call(ResponseFileSet::kDro, 'R', 'A');
    dro.layout().state() = state;
    std::vector<cplx>& kept = dro.layout().plz();
    std::fill(kept.begin(), kept.end(), cplx{});
    std::copy_n(w.begin(), std::min(w.size(), kept.size()), kept.begin());
    dro.call(ResponseFileSet::kDro, 'W', 'A');
    st.coefficients[{my, iptb}] = w;
    return expected_columns(s, geo.nspin, out, w);
}

}  // namespace

void LRT_SCRPOT(const ScreeningInputs& in, ResponseFileSet& files, ScreeningState& st) {
    const lrt_scf::ResponseGeometry& geo = *in.geo;
    if (gated_off(geo.scheme, in.mode)) return;
    // The PolarZ step of the run leaves the screening whenever it keeps
    // shells (it switches Gamma and the zone boundary to none), so shells
    // without it are a fault of the driver's wiring, not of the input.
    if (in.plzshl >= 1 && !in.screening)
        engine::stop_in("LRT_SCRPOT", {"internal error: screening by the polarizability shells (\"plzshl\" " +
                                       std::to_string(in.plzshl) +
                                       ") was asked for without the polarizability set of the PolarZ step."});
    if (in.screening && (static_cast<int>(in.screening->gcol.size()) != in.screening->nplz ||
                         in.screening->gcol != in.gcol || !in.screening->read_member))
        engine::stop_in("LRT_SCRPOT", {"The screening by the polarizability set was given " +
                                       std::to_string(in.screening->gcol.size()) + " columns for " +
                                       std::to_string(in.screening->nplz) + " members, or no member files."});
    const lrt_scf::ExcludedWaves none;
    for (int iptb = 1; iptb <= in.nptb; ++iptb)
        for (int my = in.my_lowest; my <= in.my_highest; ++my) {
            if (in.activity && in.activity(my, iptb) <= 0) continue;
            ResponsePair& p = st.work;
            p.f.allocate(geo);
            // The occupancy change in the correlated shells' own shape.
            if (in.hubbard.hub != nullptr) {
                p.dd = in.hubbard.hub->mats.local[zivazo::hub::DHUB];
                p.dd.zero();
            } else {
                p.dd = {};
            }
            files.read_density(my, iptb, p);
            const std::vector<cplx> expected = in.screening ? screen_pair(my, iptb, in, files, st) : std::vector<cplx>{};
            lrt_scf::LRT_PLWSPH(my, iptb, in.q, geo, p.f, in.ground, st.coulomb);
            lrt_scf::LRT_POISSON(my, iptb, in.q, 0, geo, none, in.ground, p.f, st.coulomb);

            const lrt_scf::PairCoulomb& pc = st.coulomb.pair(my, iptb);
            const lrt_scf::CoulombState& cs = st.coulomb;
            const int nlm = cs.nlm();
            const std::vector<cplx>* sph = in.stores ? stored(in.stores->sphere, my, iptb) : nullptr;
            const std::vector<cplx>* plz = in.stores ? stored(in.stores->plz, my, iptb) : nullptr;
            const std::size_t ncol = in.gcol.size();
            lrt_setup::ScreenedCharges t;
            t.heading = lrt_scf::pair_header(iptb, geo, in.sort_name, in.letter ? in.letter(my) : 'v');
            t.natom = geo.natom;
            t.nspin = geo.nspin;
            t.norbs = geo.norbs;
            t.nplw = geo.nplw();
            t.vcell = geo.vcell;
            for (int a = 0; a < geo.natom; ++a) t.sort_label.push_back(in.sort_name.at(static_cast<std::size_t>(geo.sort_of(a))));
            // The l = 0 and l = 1 entries; a sort without l = 1 has zeros there.
            auto held = [&](int h, int a) { return h <= nlm && h <= (geo.ilsv_of(a) + 1) * (geo.ilsv_of(a) + 1); };
            t.dq_in = [&](int h, int a, int s) {
                const std::size_t k = static_cast<std::size_t>(h - 1 + nlm * (a + geo.natom * s));
                return held(h, a) && sph && k < sph->size() ? (*sph)[k] : cplx{};
            };
            t.dq_out = [&](int h, int a, int s) { return held(h, a) ? pc.true_moments[cs.at(h, a, s, 0)] : cplx{}; };
            t.pseudo = [&](int a, int s, int piece) {
                return geo.ilsv_of(a) >= 0 ? pc.pw_moments[static_cast<std::size_t>(piece)][cs.at(1, a, s, 0)] : cplx{};
            };
            t.density = [&](int g, int s, int b) { return p.f.rho_pw(g, s, b); };
            t.w1 = [&](int g, int s) { return p.f.aux(g, s, 0); };
            t.w2 = [&](int g, int s) { return p.f.aux(g, s, 1); };
            t.gcol = in.gcol;
            t.drin = [&](int j, int s, int b) {
                const std::size_t k = static_cast<std::size_t>(j) + ncol * static_cast<std::size_t>(s + geo.nspin * b);
                return plz && k < plz->size() ? (*plz)[k] : cplx{};
            };
            if (!expected.empty())
                t.expected = [&](int j, int s) { return expected[static_cast<std::size_t>(j) + ncol * static_cast<std::size_t>(s)]; };
            lrt_setup::PRINT4(2, t);
            if (in.hubbard.hub != nullptr)
                zivazo::hub::HUB_WRIREP(engine::output(), 9, *in.hubbard.run, *in.hubbard.hub, &p.dd);
        }
}

}  // namespace lrt_chi
