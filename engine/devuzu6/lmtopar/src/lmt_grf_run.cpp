#include "lmtopar/lmt_grf_run.h"

#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "lmtopar/grf_weights.h"

#include <memory>
#include <string>
#include <system_error>

namespace devuzu6 {
namespace {

// Points of the real axis are taken just above it.
constexpr double kZeroPlus = 1e-10;

}  // namespace

FtbPassInput lmto_pass_input(const LmtoPassInput& in) {
    const PassSettings& s = *in.settings;
    const KMatrixShape shape{s.nspin, s.norbs, s.nbas, 0};
    FtbPassInput pass;
    pass.settings = &s;
    pass.layout = in.layout;
    pass.bands = in.bands;
    pass.brd = in.brd;
    pass.nmsb = in.nmsb;
    pass.vdc = in.vdc;
    pass.check_abort = in.check_abort;
    pass.k_matrices = [&in, shape](const std::vector<impurity::AtomSlice>& sigma, const AtomTable& vdc) {
        const PassSettings& s = *in.settings;
        auto records = std::make_shared<HubbardRecords>(*in.sites);
        VUR_HUBPAR(
            *in.sites, in.projection,
            [&](int atom, int spin, int block, int l, int mv, int mu) -> cplx {
                if (s.correlated_atom[static_cast<std::size_t>(atom - 1)] == 0 || !s.correlated_shell(l, atom)) return 0.0;
                const int x = harmonics::lblock_index(l, mv, mu);
                return sigma[static_cast<std::size_t>(atom - 1)](x, spin, block) - vdc(atom)(x, spin, block);
            },
            *records);
        return [&in, shape, records](int k, bool own_list) {
            std::vector<cplx> hb, sb;
            in.bands->get(k, own_list, hb, sb);
            return SGMMAT(*in.sites, shape, hb, sb, in.brd, *records, in.structure_constants(k, own_list), in.row);
        };
    };
    pass.method = in.method;
    pass.tails = [&in](int k) { return TailExpansion(in.structure_constants(k, true)); };
    pass.overlap = [&in](int which, int k1, int k2, int l, int sort, int spin, int) {
        const SphereOverlaps o = in.projection(k1, k2, l, sort, spin, spin);
        return which == 1 ? o.jj : which == 2 ? o.hj : which == 3 ? o.jh : o.hh;
    };
    return pass;
}

void LMT_GRFRUN(const LmtGrfInput& in) {
    const PassSettings& s = *in.settings;
    const PassLayout& layout = *in.layout;
    if (s.nkp2 < s.nkp)
        engine::stop_in("LMT_GRFRUN", {" The weights mesh has fewer points (" + std::to_string(s.nkp2) + ") than the G mesh (" +
                                           std::to_string(s.nkp) + ")."});
    check_grf_task(s);
    const int nmsb = in.nmsb, ie = nmsb + 1;
    const FtbPassInput pass = lmto_pass_input(in);
    GrfFile file(in.grffile, s, in.grf);
    PoleTables tables(s, layout, nmsb, in.memory);
    for (int i = 0; i <= in.grf.nenrgrf; ++i) {
        const double e = grf_mesh(in.grf, i) + 1e-9 - in.grf.efermi;
        GrfProjections proj;
        {
            // Slot 53 lives for one energy point.
            ProjectionRecords slot53(layout, in.slot53);
            ftb_kpoint_steps(pass, VUR_SIGINTP(s, in.sigma, e), ie, tables, slot53, [&](int k, const PencilPoles& poles) {
                VUR_GETLMT(layout, s, poles.l, poles.x, in.structure_constants(k, true), in.sphere, proj, in.memory, {});
            });
        }
        std::error_code gone;
        std::filesystem::remove(in.slot53, gone);
        GreenWeights w(tables.lattice);
        double tos = 0.0, dos = 0.0;
        VUR_TTRINT(in.ksum, tables.lattice, w, in.grf.efermi, ie, cplx(e, kZeroPlus), tos, dos, 1, 0, 2);
        GrfPointInput point;
        point.nkp = s.nkp;
        point.wgrf = [&w, ie](int n, int k) { return w.wgrf(n, k, ie); };
        point.bnorm = [&tables](int n, int k) { return tables.lattice.bnorm(n, k); };
        point.rot = in.rot;
        point.group = in.group;
        VUR_GRFPOINT(i, layout, s, in.grf, point, proj, file, in.memory);
    }
    file.finish();
}

}  // namespace devuzu6
