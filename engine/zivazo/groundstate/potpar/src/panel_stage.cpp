#include "potpar/panel_stage.h"

#include "augmented_waves.h"

namespace potpar {

PanelFiles run_panel_stage(const StageContext& outer, const PanelStageInput& in, int ipan) {
    detail::AugmentedWavesMemo waves;
    StageContext ctx = outer;
    ctx.waves = &waves;
    SETENY(ctx, ipan);
    BND_ENYAUX(ctx, ipan);
    BND_POTPAR(ctx, ipan);
    KKRPAR(ctx, ipan);
    if (in.band_files && in.window && in.band_scratch) BND_BNDPAR(ctx, *in.band_files, *in.window, *in.band_scratch, ipan);
    BND_PARALLOC(ctx, ipan);
    BND_OVRPAR(ctx, ipan);
    PanelFiles f;
    // The record files live on disk from here; a stop (an abort polled in
    // the stage, or a fatal error) before the band pass holds them would
    // leave them behind, as the orderly stop knows only the run's own
    // scratch names.
    try {
        f.basis = basis_positions(ctx.setup, ipan);
        f.one_centre = std::make_unique<OneCentreRecords>(in.one_centre_path, one_centre_layout(ctx.setup, ipan));
        NMTPAR(ctx, *in.gaunt, *f.one_centre, ipan);
        if (in.interstitial) {
            f.interstitial = create_interstitial_records(in.interstitial_path, ctx.setup, *in.interstitial, f.basis.nlmto);
            INTPAR(ctx, *in.interstitial, f.basis, *f.interstitial, ipan);
        }
        if (in.hubbard) BND_PARIO(ctx, *in.hubbard, *f.one_centre, ipan);
        BND_ORBPAR(ctx, *f.one_centre, ipan);
        if (in.self_energy) in.self_energy(ctx, *f.one_centre, ipan);
    } catch (...) {
        f.remove();
        throw;
    }
    return f;
}

}  // namespace potpar
