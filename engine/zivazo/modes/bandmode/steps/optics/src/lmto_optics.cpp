/*
 * Both entry points first remake the valence panel's parameters in the caller's arrays through
 * MomentumSetup, then take the structure constants of one k-point at a time from
 * OpticsStructureConstants and let OPTPAR_GET and OPTPAR_MAT make the momentum matrix from them.
 * The step feeds that matrix to the optics driver, then to the transport driver, which starts from
 * the Fermi level the first one found. The momentum pass gives it to a callback instead, with the
 * states of the point. The parameter arrays are shared with the band pass, so finish() runs only
 * after the last matrix is made.
 */
#include "bandmode/lmto_optics.h"

#include "bandmode/dmft_step.h"

#include "bandmode/optics_run.h"
#include "bandmode/transport_run.h"
#include "bands/band_arrays.h"
#include "bands/band_window.h"
#include "engine/run_stop.h"
#include "floquet/interstitial_momentum.h"
#include "floquet/optical_parameters.h"
#include "floquet/sphere_momentum.h"
#include "optics/velocity.h"
#include "potpar/basis_positions.h"
#include "potpar/bloch_sums.h"
#include "potpar/parameter_stage.h"
#include "potpar/real_space_screening.h"
#include "potpar/screening_transformation.h"
#include "runcontrol/step_gate.h"

#include <memory>

namespace bandmode {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The structure constants of the band-list points with the columns of one
// moment above the basis (and their energy derivatives): from the Bloch
// sums the loop kept, or summed here.  In the real-space screened
// representation the basis columns are then the Bloch sums of the
// clusters' screened constants (SCRSTR), as in the band pass; the columns
// above the basis keep the reciprocal-space sums.
class OpticsStructureConstants {
public:
    // bs_ holds the address of ewald_, and expansion_ is built from bs_, so the members must stay
    // declared in the order ewald_, bs_, expansion_.
    OpticsStructureConstants(const potpar::StageContext& ctx, const BandModeRun& d, potpar::BlochSumCache* kept,
                             const std::string& scratch)
        : d_(d), kept_(kept), ewald_(d.lattice_lists, d.lattice_geometry.A, ctx.setup.natom()),
          bs_{&d.lattice_lists, &ewald_, &d.gaunt.GAUNT, ctx.setup.avw},
          expansion_(ctx, bs_, 0, 1), scratch_(scratch) {
        // Only representation 3 (rspace) fills real_space_; in the others it stays as
        // default-built, and at_point still passes it to SCRSTR.
        if (ctx.setup.lmto == 3) {
            if (d.screened.records.empty())
                engine::TERMINATE("internal error: OpticsStructureConstants: lmto = rspace without the screened "
                                  "constants of the screening step (FTRFILE).");
            real_space_.valence = &d.screened;
            real_space_.clusters = &d.env;
            real_space_.step = &d.screening_step;
            real_space_.positions = d.screening_step.TAU;
        }
        sk_.allocate(ctx.setup.lmaxtmax, ctx.setup.lmaxbmax, ctx.setup.natom(), ctx.setup.nkapmax, true);
    }
    // The record file exists only if some point was missing from the kept sums and had to be
    // summed here.
    ~OpticsStructureConstants() {
        if (records_) records_->remove();
    }
    // A copy would carry a bs_ that still points at the ewald_ of the object it was copied from.
    OpticsStructureConstants(const OpticsStructureConstants&) = delete;
    OpticsStructureConstants& operator=(const OpticsStructureConstants&) = delete;

    // k counts from 1 to nk. The result refers to sk_, which the next call overwrites, so a caller
    // must finish with one point before asking for another.
    const potpar::StructureConstants& at_point(const potpar::StageContext& ctx, int k, int nk) {
        const lattice::Vec3& kp = d_.kmesh.XKP.at(0).at(at(k - 1));
        const std::vector<lattice::cplx> ekl = potpar::BlochSumCache::energies(ctx.setup, 0);
        potpar::BlochSumSource source;
        // An empty source means the cache has no sums for this point and these energies, and the
        // point is then summed below.
        if (kept_) source = kept_->find(0, 0, k, kp, ekl, d_.lattice_lists);
        if (!source) {
            if (!records_) records_ = potpar::create_bloch_sum_records(scratch_ + ".opb", d_.lattice_lists, ctx.setup.nkapmax);
            // The first flag is true at point 1 and wherever the previous point summed here was
            // not k - 1: after point 3, point 4 passes false, but point 5 passes true because
            // last_ is 3, not 4. Points served by the cache leave last_ alone, so a gap they make
            // also counts as a break.
            potpar::STRSUM(ctx, bs_, *records_, kp, 0, k == 1 || last_ != k - 1, k == nk);
            last_ = k;
            source = potpar::records_source(*records_, d_.lattice_lists);
        }
        // The three calls work on sk_ in turn: the expansion fills it from the sums, STRALP works
        // on that result, and SCRSTR comes last because it supplies the final basis columns of the
        // real-space representation.
        expansion_.apply(ctx, source, sk_);
        potpar::STRALP(ctx, sk_, 0);
        potpar::SCRSTR(ctx, real_space_, kp, sk_, 0);
        return sk_;
    }

private:
    const BandModeRun& d_;
    potpar::BlochSumCache* kept_;
    lattice::EwaldSums ewald_;
    potpar::BlochSumSetup bs_;
    potpar::StructureConstantExpansion expansion_;
    std::string scratch_;
    std::unique_ptr<potpar::RecordFile> records_;
    int last_ = -1;  // the point STRSUM summed last
    potpar::StructureConstants sk_;
    potpar::RealSpaceScreening real_space_;  // lmto = rspace only
};

// What the optics task and the momentum pass share: the valence panel's
// parameters made again (those the band pass left are kept aside), the
// optical parameter file, the basis positions and the band coefficients.
struct MomentumSetup {
    // Copied in the initialiser list, before the constructor body remakes the arrays; finish()
    // restores from it.
    potpar::ParameterArrays left;
    potpar::SearchReport report;
    potpar::StageContext ctx;
    std::unique_ptr<potpar::OneCentreRecords> optical;
    potpar::BasisPositions basis;
    optics::LmtoVelocityModel vm;
    int nband = 0, nk = 0;

    // The parameters must be remade before OPTPAR derives the optical ones from them, hence the
    // order of the calls; the 0 they take is the valence panel's index. ctx keeps a callback that
    // refers to run, so run must outlive this object.
    MomentumSetup(zivazo::RunState& run, BandModeRun& d, const LmtoOpticsInput& in, const char* routine)
        : left(*in.parameters),
          ctx{*in.setup, *in.potential, *in.parameters, report, [&run] { zivazo::CHECK_ABORT(run); }, &run.files.memory} {
        const potpar::OrbitalSetup& s = *in.setup;
        potpar::BND_POTPAR(ctx, 0);
        potpar::BND_PARALLOC(ctx, 0);
        potpar::BND_OVRPAR(ctx, 0);
        optical = std::make_unique<potpar::OneCentreRecords>(in.scratch + ".opp", floquet::optical_parameter_layout(s, 0));
        floquet::OPTPAR(ctx, d.gaunt.GAUNT, *optical, 0);
        basis = potpar::basis_positions(s, 0);
        nband = in.bands->counts().nband.at(0);
        // The momentum matrices are sized by the number of bands although their rows are basis
        // functions, so both counts have to agree.
        if (basis.nlmto != nband)
            engine::TERMINATE(std::string(routine) + ": the band pass solved " + std::to_string(nband) +
                              " bands of the valence panel, its basis has " + std::to_string(basis.nlmto) + " functions.");
        nk = static_cast<int>(d.kmesh.XKP.at(0).size());
        vm.natom = s.natom();
        vm.nkap = s.nkap.at(0);
        for (int atom = 0; atom < s.natom(); ++atom) vm.lmax.push_back(s.sort_of_atom(atom).lmaxb);
        const potpar::BasisPositions* b = &basis;
        // The velocity model counts from 1 and the basis table from 0: a request for (1, 1, 1, 1)
        // reads entry (0, 0, 0, 0), and the position found is raised by one again.
        vm.optidx = [b](int lm, int atom, int kap, int comp) { return (*b)(lm - 1, atom - 1, kap - 1, comp - 1) + 1; };
        const potpar::OrbitalSetup* sp = &s;
        // Only the atom and kappa are shifted to count from 0; l already does.
        vm.in_basis = [sp](int l, int atom, int kap) { return sp->is_atom_basis(l, atom - 1, kap - 1, 0); };
        vm.rows_per_spin = basis.nlmto;
        potpar::RecordFile* vectors = in.vectors;
        vm.read_record = [vectors](int k, std::span<optics::cplx> r) { vectors->read(k, r); };
    }
    // The callbacks in vm hold the address of this object's basis, so a copy would go on reading
    // the original's.
    MomentumSetup(const MomentumSetup&) = delete;
    MomentumSetup& operator=(const MomentumSetup&) = delete;
    // The optical parameter file goes with the task; the band pass's
    // parameters come back.
    void finish(const LmtoOpticsInput& in) {
        optical->remove();
        *in.parameters = left;
    }
};

}  // namespace

// The test for a requested task comes before the test of the pointers, so a run without OPTFILE
// and TRAFILE may pass an input left empty.
bool lmto_optics_step(zivazo::RunState& run, BandModeRun& d, const LmtoOpticsInput& in) {
    const bool optics = d.task.tasks.opt != 0, transport = d.task.tasks.tra != 0;
    if (!optics && !transport) return false;
    if (!in.setup || !in.parameters || !in.potential || !in.bands || !in.vectors || !in.ef)
        engine::TERMINATE("The optics task LMT_OPTICS found no band pass with the eigenvectors of every band.");
    const potpar::OrbitalSetup& s = *in.setup;
    MomentumSetup m(run, d, in, "LMT_OPTICS");
    const potpar::StageContext& ctx = m.ctx;
    potpar::OneCentreRecords& optical = *m.optical;
    const potpar::BasisPositions& basis = m.basis;
    const bands::BandPassArrays& a = *in.bands;
    const int nband = m.nband, nk = m.nk;
    const int ld = static_cast<int>(a.EBND.extent.at(0));
    OpticsBands b;
    // The span covers the first ld * nk energies, one column of length ld for each k-point.
    b.table.values = std::span<const double>(a.EBND.data.data(), at(ld) * at(nk));
    b.table.ld = ld;
    b.table.nband = nband;
    b.table.nspin = s.nspin;
    b.table.norbs = s.norbs;
    b.table.nk = nk;
    b.weights_mesh = a.EBNDW.data;
    b.method = s.method;
    b.ef_start = *in.ef;
    const bands::BandTable table = b.table;
    // The table is captured by value, so the callback stays usable in the copy of b made for
    // transport; the energies themselves still belong to the band pass.
    b.band_window = [table](double c, double lo, double hi) {
        const bands::BandWindow w = bands::GET_BAND_WINDOW(table, c, lo, hi);
        return std::pair{w.nbot, w.ntop};
    };
    optics::LmtoVelocityModel& vm = m.vm;

    // One object serves both tasks, so its buffers and any record file are shared; transport's
    // return to point 1 starts the summation afresh.
    OpticsStructureConstants constants(ctx, d, in.bloch_sums, in.scratch);
    // The level found replaces the run's own, so it is also where the transport task below starts.
    if (optics)
        *in.ef = run_optics_task(run, d, "LMT_OPTICS", b, [&](optics::OpticsTask& t, int k) {
            const potpar::StructureConstants& sk = constants.at_point(ctx, k, nk);
            // optmat is a view of the task's velmat: the two OPTPAR calls leave the matrix in the
            // LMTO basis there, and OPT_GETKPT must follow them to turn it into the band basis.
            const floquet::MomentumMatrix optmat{t.ndimb(), t.velmat};
            floquet::OPTPAR_GET(ctx, optical, sk, basis, optmat);
            floquet::OPTPAR_MAT(ctx, sk, basis, d.gaunt.GAUNT, optmat);
            optics::OPT_GETKPT(t, vm, k);
        });
    if (transport) {
        // LMT_TRANSP: the bands with the real-axis self-energy of the DMFT
        // scheme in HUBFILE's window, or the plain bands with the constant
        // broadening of TRAFILE; the states in the rows of the gradient
        // matrix.
        TransportBands tb;
        tb.bands = b;
        tb.bands.ef_start = *in.ef;
        // Declared outside the branch so that the window lives until run_transport_task returns,
        // as tb is filled from it.
        std::unique_ptr<RealAxisWindow> window;
        if (d.hub.ctrl.scheme == zivazo::hub::SCHEME_REA) {
            if (!in.work)
                engine::TERMINATE("internal error: lmto_optics_step: the real-axis self-energy needs the band pass the "
                                  "Bands step kept.");
            window = std::make_unique<RealAxisWindow>(run, d, *in.work);
            real_axis_bands(tb, *window, d, "LMT_TRANSP");
        } else {
            broadened_bands(tb, d.task.transport.damtra);
        }
        const int nspin = s.nspin, norbs = s.norbs;
        tb.vectors.band_vectors = [&vm, nspin, norbs, nband](int k) { return optics::lmto_state_matrix(vm, nspin, norbs, nband, k); };
        // With two spins and 9 bands nf is 18, and the matrix takes 18 * 18 * 3 = 972 complex
        // numbers, one square block for each direction.
        const int nf = nspin * nband;
        // Each call returns its own zeroed matrix, still in the LMTO basis; band_vectors supplies
        // the states in the same rows.
        tb.velocity = [&, nf](int k) {
            std::vector<optics::cplx> v(at(nf) * at(nf) * 3);
            const potpar::StructureConstants& sk = constants.at_point(ctx, k, nk);
            const floquet::MomentumMatrix optmat{nf, v};
            floquet::OPTPAR_GET(ctx, optical, sk, basis, optmat);
            floquet::OPTPAR_MAT(ctx, sk, basis, d.gaunt.GAUNT, optmat);
            return v;
        };
        run_transport_task(run, d, "LMT_TRANSP", tb);
    }
    // Both tasks need the remade parameters and the optical file, so this waits until they are
    // done.
    m.finish(in);
    return true;
}

// The Fermi level is not among the pointers tested, since nothing here searches for it or reads
// it.
void lmto_momentum_pass(zivazo::RunState& run, BandModeRun& d, const LmtoOpticsInput& in, const MomentumAtPoint& at_point) {
    if (!in.setup || !in.parameters || !in.potential || !in.bands || !in.vectors)
        engine::TERMINATE("The momentum matrix of the LMTO basis needs a band pass with the eigenvectors of every band.");
    MomentumSetup m(run, d, in, "FLO_LMTFLO");
    const int nspin = in.setup->nspin, norbs = in.setup->norbs, nf = nspin * m.nband;
    OpticsStructureConstants constants(m.ctx, d, in.bloch_sums, in.scratch);
    std::vector<optics::cplx> v(at(nf) * at(nf) * 3);
    for (int k = 1; k <= m.nk; ++k) {
        zivazo::CHECK_ABORT(run);
        // The buffer is reused from point to point, so clearing it gives each one the same zeroed
        // start as a new matrix.
        std::fill(v.begin(), v.end(), optics::cplx{});
        const potpar::StructureConstants& sk = constants.at_point(m.ctx, k, m.nk);
        const floquet::MomentumMatrix optmat{nf, v};
        floquet::OPTPAR_GET(m.ctx, *m.optical, sk, m.basis, optmat);
        floquet::OPTPAR_MAT(m.ctx, sk, m.basis, d.gaunt.GAUNT, optmat);
        const std::vector<optics::cplx> states = optics::lmto_state_matrix(m.vm, nspin, norbs, m.nband, k);
        // v is overwritten at the next point and states is gone by then, so the callback must copy
        // whatever it wants to keep.
        at_point(k, v, states, nf);
    }
    m.finish(in);
}

}  // namespace bandmode
