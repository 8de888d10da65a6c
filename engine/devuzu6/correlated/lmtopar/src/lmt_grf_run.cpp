#include "lmtopar/lmt_grf_run.h"

#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "lmtopar/grf_weights.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

namespace devuzu6 {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

}  // namespace

FtbPassInput lmto_pass_input(const LmtoPassInput& in) {
    const PassSettings& s = *in.settings;
    const KMatrixShape shape{s.nspin, s.norbs, s.nbas, in.layout->nextra()};
    FtbPassInput pass;
    pass.settings = &s;
    pass.layout = in.layout;
    pass.bands = in.bands;
    pass.brd = in.brd;
    pass.nmsb = in.nmsb;
    pass.vdc = in.vdc;
    pass.check_abort = in.check_abort;
    // The structure constants SGMMAT reads do not change from one energy
    // point of the pass to the next: each k-point keeps its own while the
    // records reach the same tails (the G mesh's points first, then the
    // weights mesh's; a point's entry is touched only by its own step).
    auto kept_tails = std::make_shared<std::vector<std::optional<KPointTails>>>(at(s.nkp) + at(std::max(s.nkp2, 0)));
    pass.k_matrices = [&in, shape, kept_tails](const std::vector<impurity::AtomSlice>& sigma, const AtomTable& vdc) {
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
        auto terms = std::make_shared<const SigmaRecordTerms>(*in.sites, *records);
        return [&in, shape, records, terms, kept_tails](int k, bool own_list) {
            std::vector<cplx> hb, sb;
            in.bands->get(k, own_list, hb, sb);
            const std::size_t i = own_list ? at(k - 1) : at(in.settings->nkp + k - 1);
            if (k < 1 || i >= kept_tails->size())
                engine::stop_in("SGMMAT", {" No k-point " + std::to_string(k) + " in the pass's " + (own_list ? "G" : "weights") + " mesh."});
            std::optional<KPointTails>& t = (*kept_tails)[i];
            if (!t || !t->serves(*terms)) t.emplace(*in.sites, *terms, in.structure_constants(k, own_list));
            return SGMMAT(*in.sites, shape, hb, sb, in.brd, *records, *terms, *t, in.row);
        };
    };
    if (s.scheme == 4)
        pass.rational_blocks = [&in](int k, bool own_list, const RationalSigma& sigma, double ef, KPointMatrices& km) {
            VUR_MATLMT(*in.settings, *in.layout, in.phi, in.structure_constants(k, own_list), sigma, ef, km, in.check_abort);
        };
    pass.method = in.method;
    pass.tails = [&in](int k) { return TailExpansion(in.structure_constants(k, true)); };
    // Block `part` of spin `spin` pairs the row spin with the column spin
    // (the other spin in a spin-flip block).
    pass.overlap = [&in](int which, int k1, int k2, int l, int sort, int spin, int part) {
        const int nspin = in.settings->nspin;
        const SphereOverlaps o = in.projection(k1, k2, l, sort, spin, part == 1 ? spin : nspin + 1 - spin);
        return which == 1 ? o.jj : which == 2 ? o.hj : which == 3 ? o.jh : o.hh;
    };
    return pass;
}

void LMT_GRFRUN(const LmtGrfInput& in) {
    const PassSettings& s = *in.settings;
    if (s.nkp2 < s.nkp)
        engine::stop_in("LMT_GRFRUN", {" The weights mesh has fewer points (" + std::to_string(s.nkp2) + ") than the G mesh (" +
                                           std::to_string(s.nkp) + ")."});
    // The tight-binding task's energy loop, on the LMTO k-matrices, with
    // the weights of the basis's heads and tails.
    FtbGrfInput g;
    g.pass = lmto_pass_input(in);
    g.grf = in.grf;
    g.sigma = in.sigma;
    g.ksum = in.ksum;
    g.rot = in.rot;
    g.group = in.group;
    g.grffile = in.grffile;
    g.slot53 = in.slot53;
    g.memory = in.memory;
    g.point_weights = [&in, &s](int k, const PencilPoles& poles, GrfProjections& proj) {
        VUR_GETLMT(*in.layout, s, poles.l, poles.x, in.structure_constants(k, true), in.sphere, proj, in.memory, {});
    };
    FTB_GRFRUN(g);
}

}  // namespace devuzu6
