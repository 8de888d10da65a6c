#include "lrt_loop/delpot.h"

#include "engine/run_stop.h"
#include "hubfile/write_hub.h"

namespace lrt_chi {

namespace {

// Step 1: the pair's potential arrays set to zero (the density arrays are
// overwritten by the read that follows the applied field).
void clear_potential(const DelPotInputs& in, ResponsePair& p) {
    const lrt_scf::ResponseGeometry& geo = *in.geo;
    p.f.allocate(geo);
    p.dvstp.allocate(geo.nplw(), geo.nspin, geo.norbs);
    if (in.hubbard.hub != nullptr) {
        p.dd = in.hubbard.hub->mats.local[zivazo::hub::DHUB];
        p.dd.zero();
        p.dv = p.dd;
    } else {
        p.dd = {};
        p.dv = {};
    }
}

// The ground state measures its potential from the mean l = 0 value on
// the sphere boundaries (over atoms and spins) and subtracts that level from
// the interstitial G = 0 wave and every sphere's l = 0 part in each
// iteration; the channel energies and the Fermi level follow that zero.  At
// q = 0 the linear twin of that step is the same subtraction of the
// first-order mean boundary value.  Without it the loop answers the part
// of its potential that is a constant with a density change of its own,
// which the ground state, measuring from its zero, never sees (in fcc Al the
// screened change of the first star under a potential on that star came
// out 2.75 % below the central difference of two ground states, 0.63 %
// with the level taken out).
void remove_constant_level(const lrt_scf::ResponseGeometry& geo, lrt_scf::FirstOrderFields& f) {
    lrt_scf::cplx level = 0.0;
    int count = 0;
    for (int s = 0; s < geo.nspin; ++s)
        for (int a = 0; a < geo.natom; ++a)
            if (const int n = geo.nrad_of(a); n >= 0) {
                level += f.v_mt(n, 0, a, s, 0) / lrt_scf::SQRT4PI;
                ++count;
            }
    if (count == 0) return;
    level /= static_cast<double>(count);
    for (int s = 0; s < geo.nspin; ++s) {
        if (geo.nplw() >= 0) f.v_pw(0, s, 0) -= level;
        for (int a = 0; a < geo.natom; ++a)
            for (int i = 0; i <= geo.nrad_of(a); ++i) f.v_mt(i, 0, a, s, 0) -= level * lrt_scf::SQRT4PI;
    }
}

void run_pair(int my, int iptb, const DelPotInputs& in, DelPotFiles& files, DelPotState& st) {
    const lrt_scf::ResponseGeometry& geo = *in.geo;
    ResponsePair& p = st.work;
    clear_potential(in, p);

    const lrt_scf::AppliedField field = in.field ? in.field(my, iptb) : lrt_scf::AppliedField{};
    if (in.field && field.pfield / 10 == 0) {
        const lrt_scf::CorrelatedField* correlated = in.correlated ? in.correlated(p) : nullptr;
        lrt_scf::LRT_EXTPOT(my, iptb, in.q, geo, field, in.splitting, correlated, p.f);
    }
    if (in.added_potential) in.added_potential(my, iptb, p.f);

    files.read_density(my, iptb, p);

    lrt_scf::LRT_PLWSPH(my, iptb, in.q, geo, p.f, in.ground, st.coulomb);
    lrt_scf::LRT_POISSON(my, iptb, in.q, 1, geo, in.excluded, in.ground, p.f, st.coulomb);
    lrt_scf::LRT_RADPOT(my, iptb, geo, st.coulomb, p.f);
    lrt_scf::SphereXcInputs sxc = in.sphere_xc;
    sxc.geo = &geo;
    lrt_scf::LRT_VEXCH(1, sxc, p.f);

    lrt_scf::LRT_POTSUM(in.q, 1, geo, in.excluded, p.f);
    lrt_scf::LRT_VXCPLW(in.q, 1, geo, in.plane_wave_xc, p.f);
    const std::span<const lrt_scf::cplx> screened =
        in.screened ? in.screened(my, iptb) : std::span<const lrt_scf::cplx>{};
    lrt_scf::LRT_GVECPOT(geo, in.excluded, screened, in.start, p.f);
    if (in.remove_level) remove_constant_level(geo, p.f);
    if (in.finished_potential) in.finished_potential(my, iptb, p.f);
    lrt_scf::DELVZERO(my, iptb, in.lrwf, in.delrad, geo, p.f, st.spherical);
    // The step product is taken of the finished interstitial potential.
    lrt_scf::LRT_STEPPOT(my, iptb - 1, in.q, geo, in.step, p.f, p.dvstp);
    if (in.hubbard.hub != nullptr)
        lrt_scf::LRT_HUBPOT(*in.hubbard.hub, *in.hubbard.run, *in.hubbard.gaunt, p.dd, p.dv);

    lrt_scf::VariationInputs report = in.report;
    report.geo = &geo;
    report.coulomb = &st.coulomb;
    report.spherical = &st.spherical;
    if (in.letter) report.letter = in.letter(my);
    lrt_scf::LRT_PRTVAR(my, iptb, in.q, report, p.f, st.stores);
    if (in.hubbard.hub != nullptr)
        zivazo::hub::HUB_WRIREP(engine::output(), 10, *in.hubbard.run, *in.hubbard.hub, &p.dv);

    files.write_potential(my, iptb, p);
}

}  // namespace

void LRT_DELPOT(const DelPotInputs& in, DelPotFiles& files, DelPotState& state) {
    for (int iptb = 1; iptb <= in.nptb; ++iptb)
        for (int my = in.my_lowest; my <= in.my_highest; ++my) {
            if (in.activity && in.activity(my, iptb) <= 0) continue;
            run_pair(my, iptb, in, files, state);
        }
}

}  // namespace lrt_chi
