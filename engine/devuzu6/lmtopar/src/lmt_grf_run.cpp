/*
 * Runs over a mesh of real energies and adds one Green's function point per energy to a file. At
 * each energy the self-energy less vdc becomes one-centre records, SGMMAT adds them to the
 * k-matrices, and the poles of these give both the integration weights and the orbital
 * projections. The poles of all k-points have to be in the tables before VUR_TTRINT integrates,
 * and VUR_GRFPOINT comes last because it joins weights and projections.
 */
#include "lmtopar/lmt_grf_run.h"

#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "lmtopar/grf_weights.h"

#include <string>
#include <system_error>

namespace devuzu6 {
namespace {

// Points of the real axis are taken just above it.
constexpr double kZeroPlus = 1e-10;

}  // namespace

void LMT_GRFRUN(const LmtGrfInput& in) {
    const PassSettings& s = *in.settings;
    const PassLayout& layout = *in.layout;
    if (s.nkp2 < s.nkp)
        engine::stop_in("LMT_GRFRUN", {" The weights mesh has fewer points (" + std::to_string(s.nkp2) + ") than the G mesh (" +
                                           std::to_string(s.nkp) + ")."});
    check_grf_task(s);
    const int nmsb = in.nmsb, ie = nmsb + 1;
    const KMatrixShape shape{s.nspin, s.norbs, s.nbas, 0};
    GrfFile file(in.grffile, s, in.grf);
    PoleTables tables(s, layout, nmsb, in.memory);
    // The upper end is included: nenrgrf = 100 gives 101 points. All of them share the index ie,
    // so each has to be finished before the next begins.
    for (int i = 0; i <= in.grf.nenrgrf; ++i) {
        const double e = grf_mesh(in.grf, i) + 1e-9 - in.grf.efermi;
        const std::vector<impurity::AtomSlice> sigma = VUR_SIGINTP(s, in.sigma, e);
        HubbardRecords records(*in.sites);
        VUR_HUBPAR(
            *in.sites, in.projection,
            [&](int atom, int spin, int block, int l, int mv, int mu) -> cplx {
                // A zero here keeps uncorrelated atoms and shells out of the sums in SGMMAT, which
                // skip zero record elements.
                if (s.correlated_atom[static_cast<std::size_t>(atom - 1)] == 0 || !s.correlated_shell(l, atom)) return 0.0;
                const int x = harmonics::lblock_index(l, mv, mu);
                return sigma[static_cast<std::size_t>(atom - 1)](x, spin, block) - in.vdc(atom)(x, spin, block);
            },
            records);
        // Declared outside the block, since VUR_GRFPOINT still needs it after slot 53 is closed.
        GrfProjections proj;
        {
            // Slot 53 lives for one energy point.
            ProjectionRecords slot53(layout, in.slot53);
            std::vector<cplx> hb, sb;
            // Only a weights mesh denser than the G mesh needs its own poles; no projections are
            // formed on it. With nkp = nkp2 the loop below does everything.
            if (s.nkp < s.nkp2)
                for (int k = 1; k <= s.nkp2; ++k) {
                    if (in.check_abort) in.check_abort();
                    in.bands->get(k, false, hb, sb);
                    const PencilPoles poles = decompose_pencil(
                        shape, SGMMAT(*in.sites, shape, hb, sb, in.brd, records, in.structure_constants(k, false), in.row), k, ie);
                    store_weight_mesh_poles(s, poles, k, ie, nmsb, tables);
                }
            for (int k = 1; k <= s.nkp; ++k) {
                if (in.check_abort) in.check_abort();
                in.bands->get(k, true, hb, sb);
                const StructureConstants sk = in.structure_constants(k, true);
                const PencilPoles poles =
                    decompose_pencil(shape, SGMMAT(*in.sites, shape, hb, sb, in.brd, records, sk, in.row), k, ie);
                VUR_GRFEIG(s, layout, poles, k, ie, nmsb, in.method, *in.bands, tables, slot53, sk);
                VUR_GETLMT(layout, s, poles.l, poles.x, sk, in.sphere, proj, in.memory, {});
            }
        }
        std::error_code gone;
        // The block above has already ended slot53's life; the error code keeps a failed removal
        // from throwing.
        std::filesystem::remove(in.slot53, gone);
        GreenWeights w(tables.lattice);
        double tos = 0.0, dos = 0.0;
        VUR_TTRINT(in.ksum, tables.lattice, w, in.grf.efermi, ie, cplx(e, kZeroPlus), tos, dos, 1, 0, 2);
        GrfPointInput point;
        point.nkp = s.nkp;
        // Refers to this pass's w, so point must not be kept beyond the iteration.
        point.wgrf = [&w, ie](int n, int k) { return w.wgrf(n, k, ie); };
        point.bnorm = [&tables](int n, int k) { return tables.lattice.bnorm(n, k); };
        point.rot = in.rot;
        point.group = in.group;
        VUR_GRFPOINT(i, layout, s, in.grf, point, proj, file, in.memory);
    }
    file.finish();
}

}  // namespace devuzu6
