/*
 * Runs the tight-binding Floquet calculation on a shared FloquetState. Sizes and window come
 * first, because the allocation and the fat-band records depend on them. For each k-point the
 * matrix is then built, solved and handed to the fat-band step, in that order.
 */
#include "floquet/floquet_outputs.h"
#include "floquet/tight_binding_floquet.h"

#include "engine/run_stop.h"
#include "structure/floquet_settings.h"
#include "tbmodel/ftb_run.h"

#include <memory>

namespace floquet {

void FLO_FTBFLO(FloquetState& st, const tbmodel::FtbRun& tb, const zivazo::FloquetSettings& flo,
                const bands::WriterStructure& ws, const std::string& fat_path, bool weight_mesh,
                const std::function<void(const FloquetState&, const FloquetFatRecords*)>& outputs) {
    if (tb.s.hopmod > tbmodel::HOPMOD_HOPP) engine::TERMINATE("<FLO_FTBFLO> :: Hopping integrals must be preset");
    st.sz = tight_binding_sizes(tb, flo);
    tight_binding_window(st);
    FLO_ALLOCATE(st, "A");
    std::unique_ptr<FloquetFatRecords> fat;
    // An empty path leaves the pointer null, so FLO_FTBFAT and outputs receive nullptr.
    if (!fat_path.empty()) fat = std::make_unique<FloquetFatRecords>(fat_path, ws, st.nflo(), st.sz.nkpt);
    FLO_FLOMAT(st, tb, flo);
    for (int k = 1; k <= st.sz.nkpt; ++k) {
        FLO_FTBMAT(st, tb, flo, k, 0);
        FLO_FTBEIG(st, tb, flo, k, 0);
        FLO_FTBFAT(st, tb, ws, k, 0, fat.get());
    }
    // Equal meshes skip this pass; it solves without fat bands.
    if (weight_mesh && !st.meshes_equal())
        for (int k = 1; k <= st.sz.nkpt_wgt; ++k) {
            FLO_FTBMAT(st, tb, flo, k, 1);
            FLO_FTBEIG(st, tb, flo, k, 1);
        }
    FLO_ALLOCATE(st, "D");
    if (outputs) outputs(st, fat.get());
}

}  // namespace floquet
