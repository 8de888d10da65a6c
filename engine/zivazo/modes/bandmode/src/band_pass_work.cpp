#include "bandmode/band_pass_work.h"

#include "bandmode/band_pass_forces.h"
#include "bandmode/plane_wave_setup.h"
#include "bands/band_symmetrisation.h"
#include "bands/dos_velocities.h"
#include "bands/k_point_input.h"
#include "engine/k_point_threads.h"
#include "engine/run_stop.h"
#include "engine/size_check.h"
#include "kmesh/tetra_grid.h"
#include "potpar/basis_positions.h"
#include "potpar/bloch_sums.h"
#include "potpar/k_matrices.h"
#include "potpar/parameter_stage.h"
#include "potpar/record_file.h"
#include "potpar/screening_transformation.h"
#include "scfsetup/space_group_setup.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>

namespace bandmode {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

int kpoints(const std::vector<std::vector<lattice::Vec3>>& lists, int p) {
    return at(p - 1) < lists.size() ? static_cast<int>(lists[at(p - 1)].size()) : 0;
}

}  // namespace

potpar::SphericalPotentialInput iteration_potential(const scfsetup::RadialMeshes& meshes, const density::Layout& layout,
                                                    const density::SiteComponents& comps,
                                                    const density::PotentialArrays& p) {
    potpar::SphericalPotentialInput out;
    for (int t = 0; t < layout.NSORT; ++t) {
        potpar::SortSphere sphere;
        radial::RadialMesh& m = sphere.mesh;
        m.nrad = meshes.NRAD.at(at(t));
        m.h = meshes.HRAD.at(at(t));
        m.b = meshes.drdx(0, t);  // r = b (exp(x) - 1), so dr/dx = r + b
        for (int i = 0; i <= m.nrad; ++i) {
            m.r.push_back(meshes.r(i, t));
            m.dr.push_back(meshes.drdx(i, t));
        }
        for (int s = 0; s < layout.NSPIN; ++s) {
            std::vector<double> rv;
            for (int i = 0; i <= m.nrad; ++i) rv.push_back(meshes.vsph(i, t, s));
            sphere.rv.push_back(std::move(rv));
        }
        out.sorts.push_back(std::move(sphere));
    }
    for (int a = 0; a < layout.NATOM; ++a) {
        const int nrad = layout.nrad_of_atom(a);
        potpar::AtomPotential v;
        v.allocate(nrad, comps.NLMC_AT.at(at(a)), layout.NSPIN, layout.NORBS, comps.lmax);
        v.harmonic_of.assign(at(comps.nlm()), -1);
        for (int lm = 1; lm <= comps.nlm(); ++lm) {
            const int c = comps.component(lm, a);
            if (c < 0) continue;
            v.harmonic_of[at(lm - 1)] = c;
            for (int s = 0; s < layout.NSPIN; ++s)
                for (int b = 0; b < layout.NORBS; ++b)
                    for (int i = 0; i <= nrad; ++i) v.at(i, c, s, b) = p.V_MT(i, c, a, s, b);
        }
        out.atoms.push_back(std::move(v));
    }
    return out;
}

BandPassWork::BandPassWork(const BandPassWorkInput& in) : in_(in) {
    if (!in.setup || !in.potential || !in.parameters || !in.geometry || !in.lists || !in.gaunt || !in.kmesh)
        engine::TERMINATE("The band pass was started without its orbitals, potential, lattice or k-mesh.");
    const potpar::OrbitalSetup& s = *in.setup;
    // The real-space screened representation makes every k-point's
    // constants as a Bloch sum of the clusters' screened ones (SCRSTR).
    if (s.lmto == 3) {
        if (!in.screened || !in.clusters || !in.screening_step || in.screened->records.empty())
            engine::TERMINATE("internal error: BandPassWork: lmto = rspace without the screened constants of the "
                              "screening step (FTRFILE).");
        real_space_.valence = in.screened;
        real_space_.clusters = in.clusters;
        real_space_.step = in.screening_step;
        real_space_.positions = in.screening_step->TAU;
    }
    if (static_cast<int>(in.kmesh->XKP.size()) < s.npan)
        engine::TERMINATE("The band pass needs the k-points of every panel: " + std::to_string(in.kmesh->XKP.size()) +
                          " lists for " + std::to_string(s.npan) + " panels.");
    sums_ = std::make_unique<lattice::EwaldSums>(*in.lists, in.geometry->A, s.natom());
    if (!in.confile.empty()) open_mesh_sums();
    potpar::ensure_orbital_tables(*in.parameters, s);

    counts_.npan = counts_.npanmx = s.npan;
    counts_.natom = s.natom();
    counts_.nsort = s.nsort();
    counts_.nspin = s.nspin;
    counts_.norbs = s.norbs;
    for (const auto& sort : s.sorts) {
        counts_.lmaxb.push_back(sort.lmaxb);
        counts_.lmaxt.push_back(sort.lmaxt);
        counts_.lmaxv.push_back(std::max(sort.lmaxv, 0));
    }
    counts_.nkap = s.nkap.empty() ? 1 : s.nkap[0];
    counts_.frsvec = in.frsvec;
    for (int p = 1; p <= s.npan; ++p) {
        positions_.push_back(potpar::basis_positions(s, p - 1));
        counts_.nband.push_back(positions_.back().nlmto);
        counts_.nboff.push_back(0);
        counts_.nkpt = std::max(counts_.nkpt, kpoints(in.kmesh->XKP, p));
    }
    counts_.nkptw = std::max(kpoints(in.kmesh->XKW, 1), kpoints(in.kmesh->XKP, 1));
    const bool plane_waves = in.plane_waves && in.plane_waves->active();
    if (plane_waves) {
        if (!in.plane_wave_list || !in.pseudo_density)
            engine::TERMINATE("The band pass of the plane-wave method was started without its plane-wave list.");
        interstitial_ = &in.plane_waves->interstitial;
        counts_.nplw = in.plane_waves->nplw;
        counts_.nkg = std::min(in.plane_waves->nghan(), in.plane_waves->ngtei());
    }
    if (!in.sums) engine::TERMINATE("The band pass was started without a place for its band sums.");
    in.sums->clear();
    in.sums->arrays = std::make_unique<bands::BandPassArrays>(counts_, in.memory);
    arrays_ = in.sums->arrays.get();

    solver_settings_.lmtorep = s.lmto;
    solver_settings_.norbs = s.norbs;
    solver_settings_.hub_scheme = in.hub_scheme;
    if (in.hub_scheme > 2) {
        // The projection of a band on a correlated orbital is its weight on
        // the partial wave phi at the linearisation energy: the heads enter
        // as AHK phi, the one-centre tails as -QALP AJK phi.
        bands::CorrelatedProjection& c = in_.correlated;
        const potpar::ParameterArrays* par = in.parameters;
        c.potpb = [par](int l, int sort, int ikap, int spin) { return par->AHK(l, sort - 1, ikap - 1, 0, spin - 1); };
        c.potpa = [par](int l, int sort, int ikap, int spin) { return par->AJK(l, sort - 1, ikap - 1, 0, spin - 1); };
        c.potpr = [par](int l, int sort) { return par->QALP(l, sort - 1); };
        if (c.ncorb <= 0) engine::TERMINATE("<BND_BNDPAR> :: Correlated subset not defined");
        solver_settings_.correlated = &in_.correlated;
    }
    for (int p = 1; p <= s.npan; ++p) {
        const int nk = kpoints(in.kmesh->XKP, p);
        solver_settings_.nk.push_back(nk);
        solver_settings_.nkw.push_back(p == 1 ? std::max(kpoints(in.kmesh->XKW, 1), nk) : nk);
        // A window from "nfull" left at -1 starts at band 0: its bands are
        // those from the first up to the window's top.
        const int first = std::max(in.window.nbfirst, 1);
        const bool valence = p == 1 && in.window.nblast >= first;
        // A semicore panel holds its semicore states alone: every band of it
        // is filled, and the first pass sums them all (those below ibot).
        solver_settings_.ibot.push_back(valence ? first : (p == 1 ? 1 : counts_.nband[at(p - 1)] + 1));
        solver_settings_.itop.push_back(valence ? std::min(in.window.nblast, counts_.nband[at(p - 1)]) : counts_.nband[at(p - 1)]);
    }
    // The window bands' coefficients of panel 1 are kept per k-point for the
    // re-accumulation at the new chemical potential.
    solver_settings_.psiflag = 1;
    // RUNMODE psk keeps the coefficients of every band.
    solver_settings_.pskflag = in.psk_file.empty() && !in.keep_all_bands ? 0 : 1;
    // The band sums read the bands up to the window top only; the forces'
    // terms are left to the full set.
    if (in.run_level > 2 && in.frcpul == 0) solver_settings_.vectors = solver_settings_.itop[0];
    alpha_ = [this](int l, int sort, int ikap, int ipan) { return in_.setup->alpha(l, sort - 1, ikap - 1, ipan - 1); };
    solver_settings_.alpha = &alpha_;
    // A self-consistent pass stops on a state that nearly dependent orbitals
    // make of garbage: its density would be garbage too.  The passes of
    // tasks keep the Cholesky warning alone.
    if (in.run_level > 2) {
        basis_names_.sort_names = in.sort_names;
        for (int p = 1; p <= s.npan; ++p) {
            std::vector<bands::cplx>& ek = basis_names_.ek.emplace_back();
            for (int k = 0; k < s.nkap.at(at(p - 1)); ++k) ek.push_back(s.ek(k, p - 1));
        }
        basis_names_.lowest_linearisation = [this](int p) { return lowest_linearisation_energy(p); };
        solver_settings_.dependence_names = &basis_names_;
    }
    solver_ = std::make_unique<bands::LmtBandSolver>(solver_settings_, in.memory);
    threads_ = engine::k_point_threads();
    batch_held_.set_book(in.memory);
    mesh_sums_held_.set_book(in.memory);
    // A bands-only pass over a task's drawing cube integrates nothing.
    meshes_ = in.kmesh->has_weights || in.run_level > 2
                  ? kmesh::band_pass_meshes(*in.kmesh, in.geometry->PAR, "BND_BANDS")
                  : kmesh::point_meshes(*in.kmesh, in.geometry->PAR);

    bands::ScratchLayout lay;
    lay.natom = s.natom();
    lay.nspin = s.nspin;
    lay.norbs = s.norbs;
    lay.npan = s.npan;
    lay.nband = counts_.nband;
    for (int a = 0; a < s.natom(); ++a) lay.is.push_back(s.atom_sort[at(a)] + 1);
    lay.lmaxb = counts_.lmaxb;
    lay.lmaxt = counts_.lmaxt;
    lay.nkap = counts_.nkap;
    lay.nplw = counts_.nplw;
    lay.keyt = plane_waves ? in.plane_waves->interstitial.keyt : 0;
    lay.ngexp = plane_waves ? counts_.nkg : -1;
    lay.dynmat = in.frcpul != 0 ? 1 : 0;
    in.sums->layout = lay;
    in.sums->density_path = in.scratch + ".d21";
    in.sums->files = std::make_unique<bands::BandScratchFiles>(lay, in.sums->density_path, in.scratch + ".p19", in.scratch + ".f20");
    scratch_ = in.sums->files.get();
    scratch_->set_book(in.memory);
    pw_kept_.set_book(in.memory);
    const bands::PanelBasis basis1 = bands::panel_basis(s, positions_[0], 1);
    const int nwin = solver_settings_.itop[0] - solver_settings_.ibot[0] + 1;
    {
        const std::string path = in.scratch + ".psi";
        const auto bytes =
            static_cast<std::int64_t>(sizeof(bands::cplx) * bands::coefficient_record_length(basis1, s.norbs, nwin));
        std::unique_ptr<potpar::RecordFile>& records = in.sums->window_records;
        if (records && records->path() == path) {
            records->restart(bytes, kpoints(in.kmesh->XKP, 1));
        } else {
            if (records) records->remove();
            records = std::make_unique<potpar::RecordFile>(path, bytes, kpoints(in.kmesh->XKP, 1));
        }
        window_coefficients_ = records.get();
    }
    if (in.hub_scheme > 2) {
        const std::int64_t length = static_cast<std::int64_t>(sizeof(bands::cplx)) * counts_.nband[0] * s.nspin * s.norbs *
                                    in.correlated.ncorb;
        projections_ = std::make_unique<potpar::RecordFile>(in.scratch + ".p14", length, kpoints(in.kmesh->XKP, 1));
    }
    sum_settings_.run_level = in.run_level;
    sum_settings_.hub_scheme = in.hub_scheme;
    sum_settings_.norbs = s.norbs;
    sum_settings_.ibot = solver_settings_.ibot;
    sum_settings_.itop = solver_settings_.itop;
    for (int p = 1; p <= s.npan; ++p) sum_settings_.wkpt.push_back(in.kmesh->WKP.at(at(p - 1)));
    in_.integration.nspin = s.nspin;
    in_.integration.below_structure = in_.group && in_.group->below_structure(s.nspin);
    in_.integration.norbs = s.norbs;

    for (int p = 1; p <= s.npan; ++p) panel_bases_.push_back(bands::panel_basis(s, positions_[at(p - 1)], p));
    if (solver_settings_.pskflag != 0) {
        // Every band of every panel, one record a k-point, the panels one
        // after the other.
        std::size_t length = 0;
        std::int64_t records = 0;
        for (int p = 1; p <= s.npan; ++p) {
            length = std::max(length, bands::coefficient_record_length(panel_bases_[at(p - 1)], s.norbs, counts_.nband[at(p - 1)]));
            records += kpoints(in.kmesh->XKP, p);
        }
        all_band_coefficients_bytes_ = static_cast<std::int64_t>(sizeof(bands::cplx) * length);
        all_band_coefficients_ = std::make_unique<potpar::RecordFile>(in.scratch + ".psk", all_band_coefficients_bytes_, records);
    }
    pw_sums_.nplw = counts_.nplw;
    pw_sums_.hub_scheme = in.hub_scheme;
    if (plane_waves) {
        const PlaneWaveSetup& pw = *in.plane_waves;
        pw_sums_.run_level = in.run_level;
        pw_sums_.keyt = pw.interstitial.keyt;
        pw_sums_.norbs = s.norbs;
        pw_sums_.nghan = pw.nghan();
        pw_sums_.ngtei = pw.ngtei();
        pw_sums_.envelopes = &pw.envelopes;
        pw_sums_.box = &pw.box;
        pw_sums_.memory = in.memory;
        bands::prepare_differences(pw_sums_);
        for (const auto& r : pw.interstitial.positions) pw_sums_.ratom.push_back({r[0], r[1], r[2]});
        for (int p = 1; p <= s.npan; ++p) {
            std::vector<std::array<double, 3>> list;
            for (const auto& k : in.kmesh->XKP.at(at(p - 1))) list.push_back({k[0], k[1], k[2]});
            pw_sums_.kpt.push_back(std::move(list));
            // The k-points of the band lists carry their panel's shift.
            pw_sums_.kshift.push_back({0.0, 0.0, 0.0});
        }
        pw_sums_.wkpt = sum_settings_.wkpt;
        pw_sums_.ibot = sum_settings_.ibot;
        pw_sums_.itop = sum_settings_.itop;
        for (const auto& b : panel_bases_) pw_sums_.panels.push_back(&b);
        pw_sums_.scratch = scratch_;
        pw_sums_.window_records = window_coefficients_;
        // The pass's density is averaged over the run's group (symmetrise):
        // the closing leaves it the pairs of plane waves whose part the
        // group's translations cancel.
        if (in.group && s.norbs == 1)
            pw_sums_.wave_class = bands::translation_classes(bands::pure_translations(in.group->group, in.group->rot),
                                                             pw.envelopes.gplw, std::max(pw_sums_.nghan, pw_sums_.ngexp()) + 1);
    }
    if (in.frcpul != 0) {
        // The force sums are those of the plane-wave method: its interstitial
        // terms need the plane-wave envelopes.
        // The settings check refuses forces with atomic spheres (TESTINP),
        // and the response set-up refuses atomic spheres.
        if (!plane_waves)
            engine::TERMINATE("internal error: BandPassWork: Pulay force sums without the plane-wave method.");
        PulaySumInput f;
        f.setup = in.setup;
        f.potential = in.potential;
        f.parameters = in.parameters;
        f.gaunt = in.gaunt;
        f.alat = in.geometry->PAR;
        f.ibot = solver_settings_.ibot;
        f.itop = solver_settings_.itop;
        f.nk1 = kpoints(in.kmesh->XKP, 1);
        f.scratch = in.scratch;
        const auto& v = *in.plane_waves->interstitial.vpwi;
        f.vplw = std::span<const bands::cplx>(v.data(), static_cast<std::size_t>(s.nspin) * static_cast<std::size_t>(counts_.nplw + 1));
        pulay_ = std::make_unique<PulaySums>(f);
    }
}

void BandPassWork::save_coefficient_files() {
    if (!in_.psi_file.empty() && window_coefficients_) window_coefficients_->save_as(in_.psi_file);
    if (!in_.psk_file.empty() && all_band_coefficients_) all_band_coefficients_->save_as(in_.psk_file);
}

std::vector<dmft::StateFiles::Kept> BandPassWork::kept_state_files(int extra_states) const {
    std::vector<dmft::StateFiles::Kept> kept;
    if (!in_.psi_file.empty() && window_coefficients_)
        kept.push_back({in_.psi_file, ".q15", solver_settings_.ibot[0], solver_settings_.itop[0]});
    // The band pass's PSKFILE holds the records of every panel; the DMFT
    // pass's holds those of its states, which are the valence panel's.
    if (!in_.psk_file.empty() && all_band_coefficients_bytes_ > 0)
        kept.push_back({in_.psk_file, ".q11", 1, counts_.nband[0] + extra_states});
    return kept;
}

BandPassWork::~BandPassWork() {
    if (all_band_coefficients_) all_band_coefficients_->remove();
    if (projections_) projections_->remove();
    if (window_coefficients_) window_coefficients_->forget_last_read();
    files_.remove();
    if (bloch_) bloch_->remove();
    // The density-matrix records outlive the pass (BandSums); the panel's
    // plane-wave and force records do not.
    if (scratch_) scratch_->close_panel_files();
}

BandSums::~BandSums() {
    clear();
    if (window_records) window_records->remove();
}

void BandSums::clear() {
    complete = false;
    files.reset();
    arrays.reset();
    panels.clear();
    if (!density_path.empty()) {
        std::error_code ignored;
        std::filesystem::remove(density_path, ignored);
    }
}

potpar::StageContext BandPassWork::context() {
    return {*in_.setup, *in_.potential, *in_.parameters, report_, in_.check_abort, in_.memory};
}

const lattice::Vec3& BandPassWork::kpoint(int k, int p, int mode) const {
    const auto& lists = mode == 1 ? in_.kmesh->XKW : in_.kmesh->XKP;
    const auto& list = lists.at(at(p - 1));
    if (k < 1 || k > static_cast<int>(list.size()))
        engine::TERMINATE("The band pass asked for k-point " + std::to_string(k) + " of panel " + std::to_string(p) +
                          ", which has " + std::to_string(list.size()) + ".");
    return list[at(k - 1)];
}

// The Strmsh step summed the Bloch sums of every band-mesh point once for
// the run; the pass reads them back instead of summing them at every point
// of every iteration.  A file made for another lattice, k-point list or set
// of tail energies (its fingerprint differs) is not used: the pass then sums
// as if the run kept none.
void BandPassWork::open_mesh_sums() {
    const potpar::OrbitalSetup& s = *in_.setup;
    // CONFILE holds the sums at the energies EK PAR^2; the pass would sum
    // them at EK ALAT^2.
    if (s.alat != in_.geometry->PAR) return;
    lattice::StrmshSetup& m = mesh_sums_setup_;
    m.geometry = in_.geometry;
    m.lists = in_.lists;
    m.lmto = s.lmto;
    m.NDIV = in_.kmesh->NDIV;
    m.NDIC = in_.kmesh->NDIC;
    for (int p = 0; p < s.npan; ++p) {
        const int nkap = at(p) < s.nkap.size() ? s.nkap[at(p)] : 1;
        std::vector<lattice::cplx> ek;
        for (int i = 0; i < nkap; ++i) ek.push_back(s.ek(i, p));
        m.EK.push_back(std::move(ek));
    }
    m.XKP = in_.kmesh->XKP;
    m.confile_mode = lattice::kConfileCheck;
    m.confile = in_.confile;
    try {
        mesh_sums_ = std::make_unique<lattice::ConfileReader>(m.confile, m);
    } catch (const lattice::CacheFileError&) {
        mesh_sums_.reset();
    }
}

namespace {

template <typename T>
std::size_t vector_bytes(const std::vector<T>& v) {
    return sizeof(T) * v.capacity();
}

// A point's structure constants once read: their storage serves the
// slot's next point, whose constants are written over it.
void keep_spare(bands::BandArray<bands::cplx>& used, bands::BandArray<bands::cplx>& spare) {
    if (used.data.empty()) return;
    std::swap(used, spare);
    used.release();
}

// Frees a vector's storage (clear() keeps it).
template <typename T>
void give_back(std::vector<T>& v) {
    std::vector<T>().swap(v);
}

template <typename T>
std::size_t vector_bytes(const std::vector<std::vector<T>>& v) {
    std::size_t b = 0;
    for (const auto& x : v) b += vector_bytes(x);
    return b;
}

std::size_t panel_table_bytes(const potpar::StructureConstants& sk, const potpar::InterstitialPanelTables& t) {
    return vector_bytes(sk.SK) + vector_bytes(sk.SKDOT) + vector_bytes(t.vmat) + vector_bytes(t.vreal) +
           vector_bytes(t.vintm) + vector_bytes(t.vintpw) + t.work.bytes();
}

}  // namespace

void BandPassWork::open_panel(int p) {
    terms_count_ = solved_count_ = 0;
    arrays_->BND_ALLOCATE('A', p);
    scratch_->BND_NULFILES(p, 0, *arrays_);
    scratch_->BND_WRIREC1(p, *arrays_);
    if (pulay_) scratch_->BND_WRIREC2(p, *arrays_);
    const potpar::OrbitalSetup& s = *in_.setup;
    basis_ = bands::panel_basis(s, positions_[at(p - 1)], p);
    sk_.allocate(s.lmaxtmax, s.lmaxbmax, s.natom(), s.nkapmax);
    const potpar::BlochSumSetup bs{in_.lists, sums_.get(), in_.gaunt, s.avw};
    expansion_ = std::make_unique<potpar::StructureConstantExpansion>(context(), bs, p - 1, 0);
}

void BandPassWork::response_parameters(int p) {
    const potpar::StageContext ctx = context();
    potpar::BND_POTPAR(ctx, p - 1);
    potpar::BND_PARALLOC(ctx, p - 1);
}

potpar::PanelFiles BandPassWork::response_panel_files(int p, const std::string& suffix) {
    potpar::PanelStageInput stage;
    stage.gaunt = in_.gaunt;
    stage.interstitial = interstitial_;
    stage.hubbard = in_.hubbard;
    stage.self_energy = in_.self_energy;
    stage.one_centre_path = in_.scratch + suffix + ".nmt";
    stage.interstitial_path = in_.scratch + suffix + ".itr";
    return potpar::run_panel_stage(context(), stage, p - 1);
}

void BandPassWork::note_kept_tables() {
    const std::size_t bytes = (in_.coefficients ? in_.coefficients->bytes() : 0) + (in_.bloch_sums ? in_.bloch_sums->bytes() : 0);
    if (bytes == kept_table_bytes_) return;
    kept_table_bytes_ = bytes;
    if (in_.kept_tables_grew) in_.kept_tables_grew();
}

void BandPassWork::point_structure_constants(int k, int p, potpar::StructureConstants& out) {
    const potpar::OrbitalSetup& s = *in_.setup;
    // The cluster sums give no rows beyond the tails' cut-off; the phonon
    // run's storage check refuses lmto = rspace before any pass.
    if (s.lmto == 3)
        engine::TERMINATE("internal error: point_structure_constants: lmto = rspace (the phonon set-up refuses it).");
    const potpar::StageContext ctx = context();
    // The energy derivatives one row further than the band pass's, for the
    // second gradients of the heads' interstitial overlap.
    const lattice::LatticeLists lists = potpar::second_gradient_lists(*in_.lists);
    const potpar::BlochSumSetup bs{&lists, sums_.get(), in_.gaunt, s.avw};
    const potpar::StructureConstantExpansion expansion(ctx, bs, p - 1, potpar::kSecondGradientRows);
    std::unique_ptr<potpar::RecordFile> records = potpar::create_bloch_sum_records(in_.scratch + ".phb", lists, s.nkapmax);
    try {
        potpar::STRSUM(ctx, bs, *records, kpoint(k, p, 0), p - 1, true, true);
        out.allocate(s.lmaxtmax, s.lmaxbmax, s.natom(), s.nkapmax, false, 2);
        expansion.apply(ctx, potpar::records_source(*records, lists), out);
    } catch (...) {
        records->remove();
        throw;
    }
    records->remove();
    potpar::STRALP(ctx, out, p - 1);
}

void BandPassWork::panel_parameters(int p) {
    // A non-finite potential would come out of the radial solutions as
    // parameters that no later check can trace back; stop here instead.
    const auto& sorts = in_.potential->sorts;
    for (std::size_t t = 0; t < sorts.size(); ++t)
        for (const auto& rv : sorts[t].rv)
            if (!std::all_of(rv.begin(), rv.end(), [](double v) { return std::isfinite(v); }))
                engine::TERMINATE("The step Bands received a non-finite potential for sort " + std::to_string(t + 1) + ".");
    potpar::PanelStageInput stage;
    stage.gaunt = in_.gaunt;
    stage.interstitial = interstitial_;
    stage.hubbard = in_.hubbard;
    stage.self_energy = in_.self_energy;
    stage.one_centre_path = in_.scratch + ".nmt";
    stage.interstitial_path = in_.scratch + ".itr";
    files_ = potpar::run_panel_stage(context(), stage, p - 1);
    // The one-centre part of the k-point matrices is the same at every point
    // of the panel, and only a panel that keeps it whole makes its points
    // side by side (the records are read one point at a time).  It grows
    // about as the atoms squared (3 MB for the 16-atom fcc Cu cell, 45 MB
    // for 64 atoms, against several hundred MB for each point of a batch
    // there), so it is kept up to a sixteenth of the free memory, at least
    // 8 MB.
    const auto one_centre_bound =
        std::max(std::size_t{8} << 20, static_cast<std::size_t>(engine::available_memory() / 16.0));
    one_centre_ = std::make_unique<potpar::KMatrixOneCentre>(context(), *files_.one_centre, positions_[at(p - 1)], p - 1,
                                                             one_centre_bound);
    if (interstitial_)
        interstitial_tables_ =
            potpar::interstitial_panel_tables(context(), *interstitial_, positions_[at(p - 1)], files_.interstitial.get());
    // The plane-wave parts of the k-point matrices are cut and approximated
    // in ways the little group of a zone-boundary point does not keep; the
    // sphere and structure-constant parts keep it by themselves.  Spin-orbit
    // coupling would need the spin rotations as well.
    symmetry_.reset();
    if (interstitial_ && in_.group && in_.setup->norbs == 1) {
        symmetry_ = std::make_unique<bands::KMatrixSymmetry>(in_.group->group, in_.group->rot, in_.geometry->A,
                                                             positions_[at(p - 1)], in_.setup->nspin);
        if (!symmetry_->active()) symmetry_.reset();
    }
    translations_.reset();
    if (in_.group && in_.setup->norbs == 1) {
        translations_ = std::make_unique<bands::TranslationBlocks>(in_.group->group, in_.group->rot, positions_[at(p - 1)]);
        if (!translations_->active()) translations_.reset();
    }
}

void BandPassWork::structure_constants(const potpar::StageContext& ctx, int k, int p, int mode, PointSums* later) {
    const potpar::BlochSumSetup bs{in_.lists, sums_.get(), in_.gaunt, in_.setup->avw};
    const lattice::Vec3& kp = kpoint(k, p, mode);
    if (in_.setup->lmto == 3) {
        // Points go one by one (no batches), in k order: SCRSTR keeps the
        // blocks of the panel it screened last.
        if (later) engine::TERMINATE("internal error: structure_constants: lmto = rspace in a batch of points.");
        potpar::SCRSTR(ctx, real_space_, kp, sk_, p - 1);
        return;
    }
    const int last = mode == 1 ? kpoints(in_.kmesh->XKW, p) : kpoints(in_.kmesh->XKP, p);
    // A source that serves this point only is read now; the kept sums stay
    // where they are, read only until the point is expanded.
    auto take = [&](const potpar::BlochSumSource& source, bool kept) {
        if (!later) {
            expansion_->apply(ctx, source, sk_);
        } else if (kept) {
            later->kept = source;
        } else {
            later->kept = nullptr;
            expansion_->gather(source, later->gathered);
        }
    };
    bool from_file = false;
    if (mode == 0 && mesh_sums_) {
        try {
            take(potpar::confile_source(*mesh_sums_, p - 1, k - 1), false);
            from_file = true;
            mesh_sums_held_.hold(engine::MemoryBook::megabytes(static_cast<double>(mesh_sums_->buffer_bytes())), "STRMSH");
        } catch (const lattice::CacheFileError& e) {
            // A file damaged since the run checked it: the pass sums this
            // point and the rest itself, and the next run rebuilds the file.
            engine::warning_from("BANDS", {"The structure constants " + in_.confile + " " + e.what(),
                                           "(k-point " + std::to_string(k) + " of panel " + std::to_string(p) +
                                               "): they are summed anew."});
            mesh_sums_.reset();
            mesh_sums_held_.hold(0.0, "STRMSH");
        }
    }
    if (!from_file) {
        // Without CONFILE the sums of an earlier pass are taken when the loop
        // kept them; otherwise they are summed and kept for the next pass.
        const std::vector<lattice::cplx> ekl = potpar::BlochSumCache::energies(*in_.setup, p - 1);
        potpar::BlochSumSource kept;
        if (in_.bloch_sums) kept = in_.bloch_sums->find(p - 1, mode, k, kp, ekl, *in_.lists);
        if (kept) {
            take(kept, true);
        } else {
            if (!bloch_) bloch_ = potpar::create_bloch_sum_records(in_.scratch + ".blc", *in_.lists, in_.setup->nkapmax);
            // The sums keep their energy tables from the first point of a
            // run of consecutive points; after a kept point they start anew.
            const std::array<int, 3> point{p, mode, k};
            const bool first = k == 1 || last_summed_ != std::array<int, 3>{p, mode, k - 1};
            potpar::STRSUM(ctx, bs, *bloch_, kp, p - 1, first, k == last);
            last_summed_ = point;
            if (in_.bloch_sums) {
                in_.bloch_sums->keep(p - 1, mode, k, kp, ekl, *in_.lists, *bloch_);
                note_kept_tables();
            }
            take(potpar::records_source(*bloch_, *in_.lists), false);
        }
    }
    if (!later) potpar::STRALP(ctx, sk_, p - 1);
}

void BandPassWork::point_expansion(const potpar::StageContext& ctx, PointMatrices& made) const {
    // The elements the expansion and the screening write are the same at
    // every point; the others stay zero, as in sk_.
    const potpar::OrbitalSetup& s = *in_.setup;
    potpar::StructureConstants& sk = made.sk;
    if (sk.SK.size() != sk_.SK.size() || sk.SKDOT.size() != sk_.SKDOT.size() || sk.nrow_sk != sk_.nrow_sk ||
        sk.ncol != sk_.ncol)
        sk.allocate(s.lmaxtmax, s.lmaxbmax, s.natom(), s.nkapmax);
    if (made.sums.kept)
        expansion_->apply(ctx, made.sums.kept, sk);
    else
        expansion_->apply(ctx, made.sums.gathered, sk);
    made.sums.kept = nullptr;
    made.sums.gathered = {};
    potpar::STRALP(ctx, sk, made.p - 1);
}

void BandPassWork::k_matrices(int k, int p, int mode) {
    handed_ = nullptr;
    if (built_count_ > 0 && k >= built_first_ && k < built_first_ + built_count_) {
        // A point of the batch made side by side: its turn to be handed over.
        PointMatrices& made = built_[at(k - built_first_)];
        if (made.k == k && made.p == p && made.mode == mode) {
            if (k == built_first_ + built_count_ - 1) built_count_ = 0;
            if (!made.printed.empty()) {
                engine::output() << made.printed;
                engine::output().flush();
            }
            panel_tables_.set_book(in_.memory);
            panel_tables_.hold(engine::MemoryBook::megabytes(static_cast<double>(
                                   panel_table_bytes(sk_, interstitial_tables_) + (symmetry_ ? symmetry_->bytes() : 0))),
                               "BND_BANDS");
            // A point staged beside its matrices hands them over at its
            // turn in k_bands.
            if (made.staged) {
                made.staged = false;
                const PointArrays& kept = batch_arrays_.at(at(k - built_first_));
                if (!kept.staged || kept.k != k || kept.p != p || kept.mode != mode)
                    engine::TERMINATE("The band pass staged k-point " + std::to_string(kept.k) + " where " +
                                      std::to_string(k) + " was due.");
                handed_ = &kept;
                return;
            }
            bands::load_k_matrices(std::move(made.km), p, *arrays_);
            bands::load_structure_constants(made.sk, *arrays_);
            return;
        }
    }
    // One abort poll a k-point: the main loop polls after each of its points,
    // the points of the tetrahedron mesh matched before it (mode 1) poll here.
    // The stage routines of the point do not poll again.
    if (mode == 1 && in_.check_abort) in_.check_abort();
    auto ctx = context();
    ctx.check_abort = nullptr;
    const lattice::Vec3& kp = kpoint(k, p, mode);
    structure_constants(ctx, k, p, mode);
    const potpar::BasisPositions& pos = positions_[at(p - 1)];
    if (interstitial_) {
        // The envelopes' plane-wave coefficients of the point do not change
        // from one pass to the next: the loop keeps them when it can.
        potpar::EnvelopeCoefficients made;
        const potpar::EnvelopeCoefficients* coefficients = &made;
        if (in_.coefficients) {
            coefficients = &in_.coefficients->at(ctx, *interstitial_, pos, kp, p - 1, mode, k);
            note_kept_tables();
        } else {
            made = potpar::envelope_coefficients(ctx, *interstitial_, pos, kp, p - 1);
        }
        potpar::INTMAT(ctx, *interstitial_, pos, interstitial_tables_, *coefficients, sk_, km_, p - 1);
    } else {
        km_.clear(in_.setup->nspin * pos.nlmto);
    }
    potpar::BND_KMATS(ctx, *one_centre_, sk_, pos, km_, p - 1);
    panel_tables_.set_book(in_.memory);
    panel_tables_.hold(engine::MemoryBook::megabytes(static_cast<double>(panel_table_bytes(sk_, interstitial_tables_) +
                                                                         (symmetry_ ? symmetry_->bytes() : 0))),
                       "BND_BANDS");
    if (symmetry_) symmetry_->apply(kp, km_.HAMK, km_.OVLK);
    bands::load_k_matrices(std::move(km_), p, *arrays_);
    bands::load_structure_constants(sk_, *arrays_);
}

BandPassWork::PointMatrixView BandPassWork::point_matrices() const {
    if (handed_) return {handed_->hmat, handed_->omat, &handed_->skv};
    return {arrays_->HMAT.data, arrays_->OMAT.data, &arrays_->SKV};
}

void BandPassWork::k_prepare(int k, int p, int mode) {
    // Without every one-centre pair kept, BND_KMATS reads the panel's
    // records at each point: such a panel's points are made one by one.
    if (!one_centre_ || !one_centre_->kept_whole()) return;
    if (built_count_ == 0 || k != built_first_ + built_count_) {
        built_first_ = k;
        built_count_ = 0;
    }
    const std::size_t i = at(built_count_);
    if (built_.size() <= i) built_.resize(i + 1);
    PointMatrices& made = built_[i];
    made.k = k;
    made.p = p;
    made.mode = mode;
    if (mode == 1 && in_.check_abort) in_.check_abort();
    auto ctx = context();
    ctx.check_abort = nullptr;
    // The point's Bloch sums are read here, in k-point order; k_build
    // expands them side by side.
    structure_constants(ctx, k, p, mode, &made.sums);
    made.coefficients = nullptr;
    made.coefficients_due = false;
    if (interstitial_) {
        const potpar::BasisPositions& pos = positions_[at(p - 1)];
        const lattice::Vec3& kp = kpoint(k, p, mode);
        if (in_.coefficients && !interstitial_->plane_waves) {
            made.made = in_.coefficients->at(ctx, *interstitial_, pos, kp, p - 1, mode, k);
            note_kept_tables();
        } else if (in_.coefficients) {
            // Coefficients the cache keeps serve as they are; the others are
            // made in k_build.
            made.coefficients = in_.coefficients->look_up(*interstitial_, pos, kp, p - 1, mode, k);
            made.coefficients_due = made.coefficients == nullptr;
            note_kept_tables();
        } else {
            made.coefficients_due = true;
        }
    }
    ++built_count_;
}

void BandPassWork::batch_coefficients(const potpar::StageContext& ctx, int count, int threads) {
    std::vector<int> due;
    for (int i = 0; i < count; ++i)
        if (built_[at(i)].coefficients_due) due.push_back(i);
    if (due.empty()) return;
    std::vector<std::string> printed;
    batch_points(static_cast<int>(due.size()), std::min(threads, static_cast<int>(due.size())), printed, [&](int j, int) {
        PointMatrices& made = built_[at(due[at(j)])];
        made.made = potpar::envelope_coefficients(ctx, *interstitial_, positions_[at(made.p - 1)],
                                                  kpoint(made.k, made.p, made.mode), made.p - 1);
    });
    std::ostream& out = engine::output();
    for (const std::string& lines : printed) out << lines;
    out.flush();
    // The cache takes them in k-point order, as it would point by point.
    for (const int i : due) {
        PointMatrices& made = built_[at(i)];
        made.coefficients_due = false;
        if (!in_.coefficients) continue;
        made.coefficients = in_.coefficients->keep(made.p - 1, made.mode, made.k, made.made);
        note_kept_tables();
    }
}

std::size_t BandPassWork::build_point(const potpar::StageContext& ctx, PointMatrices& made, ThreadMatrixWork& work) const {
    // Each stage's work arrays go before the next stage takes its own: a
    // point holds one stage's at a time, so that every point of a batch
    // is made at once within the memory of the points in flight.
    const potpar::BasisPositions& pos = positions_[at(made.p - 1)];
    std::size_t most = 0;
    if (interstitial_) {
        potpar::INTMAT(ctx, *interstitial_, pos, interstitial_tables_, made.coefficients ? *made.coefficients : made.made,
                       made.sk, made.km, made.p - 1, work.intmat);
        most = work.intmat.bytes();
        work.intmat = {};
    } else {
        made.km.clear(in_.setup->nspin * pos.nlmto);
    }
    potpar::BND_KMATS(ctx, *one_centre_, made.sk, pos, made.km, made.p - 1, work.kmats);
    most = std::max(most, vector_bytes(work.kmats.S) + vector_bytes(work.kmats.Sh) + vector_bytes(work.kmats.ho) +
                              vector_bytes(work.kmats.w));
    work.kmats = {};
    if (symmetry_) {
        symmetry_->apply(kpoint(made.k, made.p, made.mode), made.km.HAMK, made.km.OVLK, work.symmetry);
        most = std::max(most, work.symmetry.bytes());
        work.symmetry = {};
    }
    return most;
}

void BandPassWork::stage_built_point(PointMatrices& made, PointArrays& kept, bands::StagedProblem& problem) const {
    bands::load_point_arrays(std::move(made.km), made.sk, made.p, *arrays_, kept.hmat, kept.omat, kept.skv, kept.skb);
    const int n = in_.setup->nspin * counts_.nband[at(made.p - 1)];
    solver_->stage(made.k, made.p, made.mode, n, kept.hmat, kept.omat, kpoint(made.k, made.p, made.mode), problem);
    if (overlap_at_turn(made.p, made.mode)) kept.overlap = kept.omat;
    else give_back(kept.overlap);
    problem.coefficients = made.mode == 0;
    kept.k = made.k;
    kept.p = made.p;
    kept.mode = made.mode;
    kept.staged = true;
    made.staged = true;
    // What the point was made from is copied into its batch arrays and
    // problem now: its structure constants, envelope coefficients and the
    // matrix storage the swap above handed back go, so that a point in
    // flight holds each of them once.
    made.sk = {};
    made.made = {};
    give_back(made.km.HAMK);
    give_back(made.km.OVLK);
}

void BandPassWork::batch_loop(int count, int threads, const std::function<void(int index, int thread)>& body) const {
    if (small_points_) engine::parallel_points(count, threads, body);
    else engine::sharing_points(count, threads, body);
}

void BandPassWork::batch_points(int count, int threads, std::vector<std::string>& printed,
                                const std::function<void(int i, int thread)>& body) {
    printed.assign(static_cast<std::size_t>(count), std::string());
    std::vector<char> failed(static_cast<std::size_t>(count), 0);
    std::ostream& out = engine::output();
    try {
        // A batch has fewer points than threads (20 points go as 10 and 10 on
        // 16 threads): the threads without a point take blocks of the
        // points' products.
        batch_loop(count, threads, [&body, &printed, &failed](int i, int t) {
            std::ostringstream lines;
            std::ostream* const before = &engine::output();
            engine::set_output(&lines);
            try {
                body(i, t);
            } catch (...) {
                engine::set_output(before);
                printed[at(i)] = lines.str();
                failed[at(i)] = 1;
                throw;
            }
            engine::set_output(before);
            printed[at(i)] = lines.str();
        });
    } catch (...) {
        for (int i = 0; i < count; ++i) {
            out << printed[at(i)];
            if (failed[at(i)]) break;
        }
        out.flush();
        built_count_ = 0;
        throw;
    }
}

void BandPassWork::k_build() {
    const int count = built_count_;
    if (count == 0) return;
    {
        // The last batch's solutions and structure constants went at their
        // points' turns: the book keeps what is left of them.
        std::size_t left = 0;
        for (const bands::StagedProblem& problem : batch_problems_) left += problem.bytes();
        for (const PointArrays& kept : batch_arrays_)
            left += sizeof(bands::cplx) * (kept.skv.data.capacity() + kept.skb.data.capacity() +
                                           kept.spare_skv.data.capacity() + kept.spare_skb.data.capacity());
        for (const bands::CoefficientWork& w : coefficient_work_) left += w.bytes();
        batch_held_.hold(engine::MemoryBook::megabytes(static_cast<double>(left)), "BND_LMTBND");
    }
    const int threads = std::min(threads_, count);
    if (static_cast<int>(matrix_work_.size()) < threads) matrix_work_.resize(static_cast<std::size_t>(threads));
    // The threads share the panel's tables, read only; what a point writes
    // is its own, and so are each thread's work arrays.  Nothing on a
    // thread touches the book: the batch is booked here as a whole.
    auto ctx = context();
    ctx.check_abort = nullptr;
    ctx.memory = nullptr;
    // The engine's output is the thread's own.  The structure constants of
    // every point come first, as they did when the points were prepared one
    // by one: a stop there prints what the points before it printed and
    // ends the batch.  What making the matrices prints is kept and goes to
    // the run's output at the point's turn, up to the first point that
    // failed, as the points made one by one print it.
    std::vector<std::string> printed;
    batch_points(count, threads, printed, [this, &ctx](int i, int) { point_expansion(ctx, built_[at(i)]); });
    std::ostream& out = engine::output();
    for (const std::string& lines : printed) out << lines;
    out.flush();
    // The envelopes' plane-wave coefficients the loop does not keep yet.
    batch_coefficients(ctx, count, threads);
    // Each point's matrices then go to its batch arrays, its eigenproblem
    // is staged there (the checks' reports after what making the matrices
    // printed, as at the point's turn), and the band arrays are left as they
    // are until k_bands hands the point's arrays over.
    if (batch_arrays_.size() < static_cast<std::size_t>(count)) {
        batch_arrays_.resize(static_cast<std::size_t>(count));
        batch_problems_.resize(static_cast<std::size_t>(count));
    }
    for (int i = 0; i < count; ++i) batch_arrays_[at(i)].staged = false;
    // A thread's work arrays go stage by stage as its point's matrices are
    // made, all before the point is staged (the most they held at once is
    // booked below).  Every point of the batch is made at once, each on its
    // own thread with the threads left over taking blocks of their
    // products: made half at a time, the products of two points in blocks
    // kept the threads waiting at each product's end (on the 16-atom fcc Cu
    // cell the matrices were a third of the band step on 8 threads).
    std::vector<std::size_t> work_bytes(static_cast<std::size_t>(count), 0);
    const int builders = threads;
    batch_points(count, builders, printed, [this, &ctx, &work_bytes](int i, int t) {
        ThreadMatrixWork& w = matrix_work_[at(t)];
        work_bytes[at(i)] = build_point(ctx, built_[at(i)], w);
        PointArrays& kept = batch_arrays_[at(i)];
        // The point's structure constants are written whole (or zeroed
        // first) when they are loaded: they take the storage the slot's
        // last point left, or new storage of the band arrays' shape.
        for (auto [mine, spare, band] : {std::tuple{&kept.skv, &kept.spare_skv, &arrays_->SKV},
                                         std::tuple{&kept.skb, &kept.spare_skb, &arrays_->SKB}}) {
            if (mine->extent == band->extent) continue;
            if (spare->extent == band->extent) std::swap(*mine, *spare);
            else mine->shape_as(*band);
            spare->release();
        }
        stage_built_point(built_[at(i)], kept, batch_problems_[at(i)]);
    });
    for (int i = 0; i < count; ++i) built_[at(i)].printed = std::move(printed[at(i)]);
    one_centre_->account(in_.memory);
    std::size_t bytes = 0;
    for (int i = 0; i < count; ++i) {
        const PointMatrices& made = built_[at(i)];
        bytes += vector_bytes(made.sk.SK) + vector_bytes(made.sk.SKDOT) + vector_bytes(made.km.HAMK) +
                 vector_bytes(made.km.OVLK) + made.made.bytes() + made.sums.gathered.bytes();
    }
    if (in_.setup->lmto == 2) {
        // STRALP's screening matrix and derivative product on each thread.
        const double nb = static_cast<double>((in_.setup->lmaxbmax + 1) * (in_.setup->lmaxbmax + 1)) * in_.setup->natom();
        bytes += static_cast<std::size_t>(threads) * static_cast<std::size_t>(32.0 * nb * nb);
    }
    // The work arrays of the points made at the same time.
    std::sort(work_bytes.begin(), work_bytes.end(), std::greater<>());
    for (int i = 0; i < std::min(builders, count); ++i) bytes += work_bytes[at(i)];
    built_held_.set_book(in_.memory);
    built_held_.hold(engine::MemoryBook::megabytes(static_cast<double>(bytes)), "BND_KMATS");
    std::size_t left = 0;
    for (int i = 0; i < count; ++i) left += built_[at(i)].made.bytes() + built_[at(i)].sums.gathered.bytes();
    built_held_.hold(engine::MemoryBook::megabytes(static_cast<double>(left)), "BND_KMATS");
}

void BandPassWork::k_stage(int k, int p, int mode) {
    // A point that does not follow the last one kept starts a batch.
    if (batch_count_ == 0 || k != batch_first_ + batch_count_) {
        batch_first_ = k;
        batch_count_ = 0;
    }
    const std::size_t i = at(batch_count_);
    if (batch_arrays_.size() <= i) {
        batch_arrays_.resize(i + 1);
        batch_problems_.resize(i + 1);
    }
    PointArrays& kept = batch_arrays_[i];
    bands::StagedProblem& problem = batch_problems_[i];
    // The solve takes its translations from the solver.
    solver_->set_translations(translations_.get(), kpoint(k, p, mode));
    if (kept.staged) {
        kept.staged = false;
        if (kept.k != k || kept.p != p || kept.mode != mode)
            engine::TERMINATE("The band pass staged k-point " + std::to_string(kept.k) + " where " + std::to_string(k) +
                              " was due.");
        ++batch_count_;
        return;
    }
    // The solve takes the staged copies of the matrices (the band arrays'
    // HMAT and OMAT serve the next point), so the point keeps none of its own.
    give_back(kept.hmat);
    give_back(kept.omat);
    if (overlap_at_turn(p, mode)) kept.overlap = arrays_->OMAT.data;
    else give_back(kept.overlap);
    kept.skv = arrays_->SKV;
    kept.skb = arrays_->SKB;
    solver_->stage(k, p, mode, *arrays_, problem);
    // The points of the band mesh make their coefficients beside their
    // eigenvectors, in arrays of the band arrays' shape up to the states
    // they form.
    problem.coefficients = mode == 0;
    if (problem.coefficients) take_coefficient_arrays(problem);
    ++batch_count_;
}

void BandPassWork::take_coefficient_arrays(bands::StagedProblem& problem) const {
    const long long formed = solver_->formed_states(problem.ipan, problem.n, in_.setup->nspin);
    for (auto [mine, band] : {std::pair{&problem.clmb, &arrays_->CLMB}, std::pair{&problem.clmbd, &arrays_->CLMBD},
                              std::pair{&problem.clmv, &arrays_->CLMV}})
        mine->shape_as(*band, formed);
}

double BandPassWork::coefficient_bytes(const bands::StagedProblem& problem) const {
    const long long formed = solver_->formed_states(problem.ipan, problem.n, in_.setup->nspin);
    double b = 0.0;
    for (const bands::BandArray<bands::cplx>* band : {&arrays_->CLMB, &arrays_->CLMBD, &arrays_->CLMV})
        if (band->exists()) b += static_cast<double>(sizeof(bands::cplx) * band->stride(band->extent.size() - 1)) * formed;
    return b;
}

void BandPassWork::k_solve() {
    const int count = batch_count_;
    if (count == 0) return;
    // The book holds every point's arrays and problem, and the eigensolver's
    // work once a thread.
    const int nspin = in_.setup->nspin;
    const int n = batch_problems_[0].n;
    const double n2 = 16.0 * static_cast<double>(n) * static_cast<double>(n);
    // Every point's matrices were handed on (k_matrices) and staged: the
    // solve works on the staged copies alone.
    for (int i = 0; i < count; ++i) {
        give_back(batch_arrays_[at(i)].hmat);
        give_back(batch_arrays_[at(i)].omat);
    }
    // What the points hold, with the solve's six matrices of the order
    // each while it runs (solving) or their solutions alone (after).
    const auto held_bytes = [this, count, n2](bool solving) {
        double b = 0.0;
        for (int i = 0; i < count; ++i) {
            const PointArrays& kept = batch_arrays_[at(i)];
            const bands::StagedProblem& problem = batch_problems_[at(i)];
            b += static_cast<double>(sizeof(bands::cplx) * (kept.skv.data.capacity() + kept.skb.data.capacity() +
                                                            kept.spare_skv.data.capacity() +
                                                            kept.spare_skb.data.capacity() + kept.overlap.capacity()));
            // A point of the band mesh makes its coefficients in arrays of
            // the band arrays' shape up to the states it forms.
            const double coefficients = problem.coefficients ? coefficient_bytes(problem) : 0.0;
            const double own = static_cast<double>(problem.bytes()) - coefficients;
            b += (solving ? std::max(own, 6.0 * n2) : own) + coefficients;
        }
        return b;
    };
    const double bytes = held_bytes(true);
    const int threads = std::min(threads_, count);
    if (static_cast<int>(coefficient_work_.size()) < threads) coefficient_work_.resize(static_cast<std::size_t>(threads));
    const double solver_work = threads * bands::LmtBandSolver::staged_work_megabytes(n, nspin, in_.setup->norbs);
    auto coefficient_work = [this, threads] {
        std::size_t b = 0;
        for (int t = 0; t < threads; ++t) b += coefficient_work_[at(t)].bytes();
        return engine::MemoryBook::megabytes(static_cast<double>(b));
    };
    batch_held_.hold(engine::MemoryBook::megabytes(bytes) + solver_work + coefficient_work(), "BND_LMTBND");
    solved_first_ = batch_first_;
    solved_count_ = count;
    solved_p_ = batch_problems_[0].ipan;
    solved_mode_ = batch_problems_[0].mode;
    batch_loop(count, threads, [this, nspin](int i, int t) {
        bands::StagedProblem& problem = batch_problems_[at(i)];
        PointArrays& kept = batch_arrays_[at(i)];
        // Only the force sums read the energy derivatives of the structure
        // constants after the matrices (at the point's turn, from the band
        // arrays), and the coefficients the constants themselves.
        if (!pulay_) kept.skb.release();
        solver_->solve_staged(problem, nspin);
        for (std::vector<bands::cplx>* v : {&problem.h, &problem.o, &problem.hb, &problem.ob, &problem.ob_split})
            give_back(*v);
        // The coefficient arrays are taken once the solve's matrices went.
        if (problem.coefficients) take_coefficient_arrays(problem);
        solver_->stage_coefficients(problem, *arrays_, kept.skv, basis_, coefficient_work_[at(t)]);
        if (!pulay_) keep_spare(kept.skv, kept.spare_skv);
    });
    // The threads' coefficient work goes with the solve; the solutions stay
    // until their points' turns.
    give_back(coefficient_work_);
    batch_held_.hold(engine::MemoryBook::megabytes(held_bytes(false)), "BND_LMTBND");
}

void BandPassWork::k_bands(int k, int p, int mode) {
    handed_ = nullptr;  // the batch arrays change hands below
    bands::LmtbndRecords records;
    if (p == 1) records.window = window_coefficients_;
    if (p == 1) records.projections = projections_.get();
    records.all_bands = all_band_coefficients_.get();
    bands::StagedProblem* solved = nullptr;
    if (batch_count_ > 0 && k >= batch_first_ && k < batch_first_ + batch_count_) {
        // The point's turn in its batch: the band arrays as its matrices
        // left them, and its solution.
        PointArrays& kept = batch_arrays_[at(k - batch_first_)];
        // Its matrices went with the solve, and its structure constants
        // too where no force sums read them: the band arrays keep theirs.
        if (!kept.skv.data.empty()) arrays_->SKV.data.swap(kept.skv.data);
        if (!kept.skb.data.empty()) arrays_->SKB.data.swap(kept.skb.data);
        hand_over_overlap(kept);
        solved = &batch_problems_[at(k - batch_first_)];
        if (k == batch_first_ + batch_count_ - 1) batch_count_ = 0;
    }
    solver_->set_translations(translations_.get(), kpoint(k, p, mode));
    solver_->BND_LMTBND(k, p, mode, *arrays_, basis_, records, solved);
    if (solved) {
        // The band arrays took the point's structure constants and
        // coefficients; what they held before goes.
        PointArrays& kept = batch_arrays_[at(k - batch_first_)];
        keep_spare(kept.skv, kept.spare_skv);
        keep_spare(kept.skb, kept.spare_skb);
        solved->clmb.release();
        solved->clmbd.release();
        solved->clmv.release();
        give_back(solved->z);
    }
    const int n = in_.setup->nspin * counts_.nband[at(p - 1)];
    for (int i = 1; i <= n; ++i) {
        const double e = mode == 1 ? arrays_->EBNDW(i, k, p) : arrays_->EBND(i, k, p);
        if (!std::isfinite(e))
            engine::TERMINATE("The step Bands produced a non-finite band energy at k-point " + std::to_string(k) +
                              " of panel " + std::to_string(p) + ".");
    }
    if (in_.setup->lmto == 3) real_space_bands_check(k, p, mode);
}

double BandPassWork::lowest_linearisation_energy(int p) const {
    const auto& enu = in_.parameters->ENU;
    double lowest = std::nan("");
    for (int l = 0; l < enu.extent(0); ++l)
        for (int so = 0; so < enu.extent(1); ++so)
            for (int kap = 0; kap < enu.extent(2); ++kap)
                for (int sp = 0; sp < enu.extent(4); ++sp) {
                    const double e = enu(l, so, kap, std::min(p - 1, enu.extent(3) - 1), sp);
                    if (std::isnan(lowest) || e < lowest) lowest = e;
                }
    return lowest;
}

void BandPassWork::hand_over_overlap(PointArrays& kept) {
    if (kept.overlap.empty()) return;
    if (kept.overlap.size() != arrays_->OMAT.data.size())
        engine::TERMINATE("internal error: <BND_LMTBND>: the overlap kept for k-point " + std::to_string(kept.k) +
                          " is not of the band arrays' order.");
    // The band arrays' overlap was a later point's, or stale: the point's
    // own goes in, and the storage that held the other goes.
    arrays_->OMAT.data.swap(kept.overlap);
    give_back(kept.overlap);
}

void BandPassWork::real_space_bands_check(int k, int p, int mode) const {
    // Cluster sums cut off too early leave the screened constants' Bloch
    // sums with states tens of Ry below the valence bands.  A linearised
    // basis describes no state that far below every linearisation energy,
    // so such a band is the cut-off's, never the crystal's.
    constexpr double kFarBelow = 3.0;  // Ry
    const double lowest = lowest_linearisation_energy(p);
    if (std::isnan(lowest)) return;
    double e = 0.0;
    for (int i = 1; i <= in_.setup->nspin * counts_.nband[at(p - 1)]; ++i) {
        const double b = mode == 1 ? arrays_->EBNDW(i, k, p) : arrays_->EBND(i, k, p);
        if (i == 1 || b < e) e = b;
    }
    if (e >= lowest - kFarBelow) return;
    std::ostringstream msg;
    msg.setf(std::ios::fixed);
    msg.precision(3);
    double radius = 0.0;
    for (double r : in_.clusters->RLOC) radius = std::max(radius, r);
    msg << "With lmto = rspace the band energy " << e << " Ry at k-point " << k << " of panel " << p
        << " lies far below every linearisation energy (the lowest is " << lowest
        << " Ry): the clusters of the screened structure constants (rloc = " << radius
        << " lattice parameters) are too small for their real-space sums to converge. Raise rloc of the sorts in "
           "INIFILE (rloc = 1.75 converges fcc copper's bands to 1e-4 Ry) or use lmto = screened.";
    engine::TERMINATE(msg.str());
}

void BandPassWork::release_batches() {
    // The coefficient arrays of the solutions stay: the re-accumulation
    // reads its points ahead into them.
    double coefficients = 0.0;
    for (bands::StagedProblem& problem : batch_problems_) {
        for (std::vector<bands::cplx>* v : {&problem.h, &problem.o, &problem.hb, &problem.ob, &problem.ob_split, &problem.z})
            give_back(*v);
        give_back(problem.e);
        give_back(problem.eb);
        problem.translation_work = {};
        coefficients += static_cast<double>(sizeof(bands::cplx) * (problem.clmb.data.capacity() +
                                                                  problem.clmbd.data.capacity() +
                                                                  problem.clmv.data.capacity()));
    }
    give_back(batch_arrays_);
    give_back(built_);
    give_back(matrix_work_);
    give_back(coefficient_work_);
    batch_count_ = built_count_ = 0;
    handed_ = nullptr;
    built_held_.hold(0.0, "BND_KMATS");
    batch_held_.hold(engine::MemoryBook::megabytes(coefficients), "BND_LMTBND");
}

void BandPassWork::flush_gathered_sums() {
    if (!gathered_sums_ || gathered_sums_->empty()) return;
    gathered_sums_->flush(sum_inputs());
    gathered_held_.hold(engine::MemoryBook::megabytes(static_cast<double>(gathered_sums_->bytes())), "LMTBND");
}

void BandPassWork::close_panel(int p) {
    // The panel's points are all made: what its batches held goes before
    // the panel's closing sums take their work, and the products its
    // points gathered go to the density records.
    release_batches();
    flush_gathered_sums();
    pw_kept_.flush(*arrays_, pw_sums_);
    // A self-consistent pass re-accumulates panel 1 (or closes it in
    // symmetrise); its unit-19 records stay open until then.  The force
    // sums, the correlated schemes and a pass of several panels (whose
    // records share the file) close as they go.
    panel1_closing_pending_ = p == 1 && in_.setup->npan == 1 && sum_settings_.run_level > 2 &&
                              sum_settings_.hub_scheme <= 2 && !pulay_;
    if (!panel1_closing_pending_) {
        bands::BND_TOSEND(p, 0, *arrays_, pw_sums_);
        if (pulay_) pulay_->close_panel(p, *arrays_, pw_sums_);
        scratch_->close_panel_files();
    }
    files_.remove();
    files_ = {};
    interstitial_tables_ = {};
    expansion_.reset();
    one_centre_.reset();
    symmetry_.reset();
    solver_->set_translations(nullptr, {});
    translations_.reset();
    if (bloch_) bloch_->remove();
    bloch_.reset();
    arrays_->BND_ALLOCATE('D', p);
}

void BandPassWork::close_confile(bool keep) {
    // The Bloch sums the pass summed itself (the tetrahedron-mesh pass, a
    // run without CONFILE) are scratch: their records go.
    if (bloch_) bloch_->remove();
    bloch_.reset();
    // A kept CONFILE stays on disk, closed until the next pass opens it.
    if (keep) {
        mesh_sums_.reset();
        mesh_sums_held_.hold(0.0, "STRMSH");
    }
}

const bands::OneCentreInputs& BandPassWork::sum_inputs() {
    if (sum_inputs_) return *sum_inputs_;
    bands::OneCentreInputs& in = sum_inputs_.emplace();
    in.settings = &sum_settings_;
    in.basis = &basis_;
    in.scratch = scratch_;
    in.window_records = window_coefficients_;
    in.lsum = bands::band_lsum(*in_.setup, *in_.parameters, *arrays_);
    in.memory = in_.memory;
    return in;
}

void BandPassWork::k_sums(int k, int p, int mode) {
    if (terms_ahead(k, p, mode)) {
        add_point_terms(k, p, mode);
        return;
    }
    if (pulay_) pulay_->sphere_terms(k, p, mode, *arrays_, basis_, files_);
    // In the window pass the one-centre and the plane-wave sums take the
    // same coefficients of the point: read and unpacked once, here.
    const bool unpacked = mode == 1 && p == 1 && sum_settings_.run_level > 2 && sum_settings_.hub_scheme <= 2;
    if (unpacked)
        bands::read_coefficients(*window_coefficients_, k, *arrays_, basis_, sum_settings_.norbs, sum_settings_.ibot[0],
                                 sum_settings_.itop[0], false);
    bands::LMTBND(k, p, mode, *arrays_, sum_inputs(), unpacked, gathered_sums_.get());
    if (gathered_sums_) {
        gathered_held_.set_book(in_.memory);
        gathered_held_.hold(engine::MemoryBook::megabytes(static_cast<double>(gathered_sums_->bytes())), "LMTBND");
    }
    if (pulay_) pulay_->interstitial_terms(k, p, mode, *arrays_, pw_sums_, files_);
    // The envelopes' plane-wave coefficients the interstitial matrix kept for
    // this point of the band mesh serve as the plane-wave factors.
    const potpar::EnvelopeCoefficients* envelope =
        in_.coefficients ? in_.coefficients->find(p - 1, 0, k, kpoint(k, p, 0), positions_[at(p - 1)].nlmto) : nullptr;
    bands::BND_TOSINT(k, p, mode, *arrays_, pw_sums_, &pw_kept_, unpacked, envelope);
    if (pulay_) pulay_->accumulate(k, p, mode, *arrays_, pw_sums_);
}

// The occupations of the window bands at the chemical potential: the
// tetrahedron weights of every state and k-point, and their density-of-states
// planes, as the band sums read them.
bands::TtrvelResult BandPassWork::occupations(double ef, int iquiet) {
    const int ld = static_cast<int>(arrays_->EBND.extent.at(0));
    bands::TtrvelInputs t;
    t.meshes = &meshes_;
    t.settings = &in_.integration;
    t.bands.nband = counts_.nband.at(0);
    t.bands.on_tetrahedron_mesh = {std::span<const double>(arrays_->EBND.data.data(), static_cast<std::size_t>(ld) * static_cast<std::size_t>(meshes_.coarse.points)), ld};
    t.bands.on_weights_mesh = {std::span<const double>(arrays_->EBNDW.data.data(), static_cast<std::size_t>(ld) * static_cast<std::size_t>(meshes_.fine.points)), ld};
    t.volume = in_.volume;
    t.geometry = &tetra_geometry().for_meshes(meshes_, "<TTRINT1>:: INTERNAL ERROR: W=0", "BND_TTRVEL");
    t.velocity_bound = in_.velocity_bound ? in_.velocity_bound : &own_velocity_bound_;
    // The velocity sums over the irreducible wedge take the crystal's form
    // only once averaged over its point group.
    if (in_.group) {
        const numkernels::SpaceGroup& g = in_.group->group;
        t.rotations = &in_.group->rot;
        t.irgrp = std::span<const int>(g.IRGRP).first(static_cast<std::size_t>(g.NGRP));
    }
    const bands::TtrvelResult r = bands::BND_TTRVEL(ef, iquiet, t, weights_);
    const int nstate = in_.setup->nspin * counts_.nband.at(0);
    for (int k = 1; k <= meshes_.coarse.points; ++k)
        for (int st = 1; st <= nstate; ++st) {
            arrays_->WBND(st, k) = weights_.tos(st, k);
            for (int c = 0; c < tetrahedra::BandWeights::kDosComponents; ++c)
                arrays_->WBNDM(st, k, c) = bands::dos_plane(weights_, st, k, c);
        }
    return r;
}

CrossingBands BandPassWork::weighted_bands() const {
    // A weight counts when it differs from filled or empty by more than the
    // rounding of the integration's sums.
    constexpr double kTolerance = 1e-6;
    const int nspin = in_.setup->nspin;
    const int nband = counts_.nband.at(0);
    const std::vector<double>& wkpt = sum_settings_.wkpt.at(0);
    const int nk = std::min(meshes_.coarse.points, static_cast<int>(wkpt.size()));
    CrossingBands c{nband + 1, 0};
    for (int k = 1; k <= nk; ++k) {
        const double filled = wkpt[at(k - 1)] / nspin;
        for (int b = 1; b <= nband; ++b)
            for (int s = 1; s <= nspin; ++s) {
                const double w = arrays_->WBND((b - 1) * nspin + s, k);
                if (std::fabs(w - filled) > kTolerance * std::max(filled, 1e-300)) c.first = std::min(c.first, b);
                if (std::fabs(w) > kTolerance * std::max(filled, 1e-300)) c.last = std::max(c.last, b);
            }
    }
    if (c.first > nband) c.first = 0;
    return c;
}

void BandPassWork::open_reaccumulation() {
    terms_count_ = 0;
    arrays_->BND_ALLOCATE('A', 1);
    if (!panel1_closing_pending_) scratch_->BND_WRIREC1(1, *arrays_);
    if (pulay_) scratch_->BND_WRIREC2(1, *arrays_);
    basis_ = bands::panel_basis(*in_.setup, positions_[0], 1);
}

void BandPassWork::close_reaccumulation() {
    flush_gathered_sums();
    // The coefficients read ahead are all summed.
    std::size_t terms = 0;
    for (PointTerms& t : point_terms_) {
        for (bands::BandArray<bands::cplx>* c : {&t.clmb, &t.clmbd, &t.clmv}) c->release();
        t.coefficients = {};
        terms += t.one_centre.bytes() + t.plane_waves.bytes();
    }
    terms_held_.hold(engine::MemoryBook::megabytes(static_cast<double>(terms)), "LMTBND");
    pw_kept_.flush(*arrays_, pw_sums_);
    bands::BND_TOSEND(1, 0, *arrays_, pw_sums_);
    if (pulay_) pulay_->close_panel(1, *arrays_, pw_sums_);
    scratch_->close_panel_files();
    arrays_->BND_ALLOCATE('D', 1);
    panel1_closing_pending_ = false;
}

void BandPassWork::open_correlated_sums() { open_reaccumulation(); }

void BandPassWork::reopen_valence_sums() {
    if (panel1_closing_pending_) engine::TERMINATE("The valence panel's sums are reopened before the pass closed them.");
    open_reaccumulation();
    scratch_->clear_panel(1, 0, *arrays_);
}

void BandPassWork::open_point_coefficients() {
    arrays_->BND_ALLOCATE('A', 1);
    basis_ = bands::panel_basis(*in_.setup, positions_[0], 1);
}

void BandPassWork::close_point_coefficients() { arrays_->BND_ALLOCATE('D', 1); }

void BandPassWork::open_point_coefficients(int p) {
    if (arrays_->open_panel() == p) return;
    if (arrays_->panel_arrays()) arrays_->BND_ALLOCATE('D', arrays_->open_panel());
    arrays_->BND_ALLOCATE('A', p);
    basis_ = bands::panel_basis(*in_.setup, positions_.at(at(p - 1)), p);
}

void BandPassWork::read_point_coefficients(int k) {
    bands::read_coefficients(*window_coefficients_, k, *arrays_, basis_, sum_settings_.norbs, sum_settings_.ibot[0],
                             sum_settings_.itop[0], false);
}

void BandPassWork::close_correlated_sums(const std::function<void()>& between) {
    pw_kept_.flush(*arrays_, pw_sums_);
    bands::BND_TOSEND(1, 1, *arrays_, pw_sums_);
    scratch_->close_panel_files();
    arrays_->BND_ALLOCATE('D', 1);
    if (between) between();
    symmetrise();
}

// The k-points of the pass cover the irreducible wedge only; averaging the
// one-centre density matrices and the Pulay sums over the space group gives
// them the full crystal symmetry the new density must have.
void BandPassWork::symmetrise() {
    if (!in_.group) engine::TERMINATE("The band pass was started without the space group of the run.");
    if (panel1_closing_pending_) {
        // No window was re-accumulated: panel 1 closes with its first sums.
        arrays_->BND_ALLOCATE('A', 1);
        close_reaccumulation();
    }
    BandSums& sums = *in_.sums;
    sums.panels.clear();
    for (int p = 1; p <= in_.setup->npan; ++p)
        sums.panels.push_back(bands::panel_basis(*in_.setup, positions_[at(p - 1)], p));
    const bands::SymmetrisationInputs s = symmetrisation_inputs();
    const bool plane_waves = sums.layout.nplw >= 0;
    bands::BandArray<bands::cplx> rhopws;
    bands::BND_SYMTOS(0, *arrays_, s, rhopws);
    if (plane_waves) {
        // The symmetrised smooth density is the interstitial part of the new
        // density, which the density step completes inside the spheres.
        density::PlaneWaveField& rho = *in_.pseudo_density;
        if (!rho.allocated() || rho.nplw() != sums.layout.nplw)
            engine::TERMINATE("The band pass found no plane-wave density array for its smooth density.");
        for (int b = 1; b <= sums.layout.norbs; ++b)
            for (int sp = 1; sp <= sums.layout.nspin; ++sp)
                for (int g = 0; g <= sums.layout.nplw; ++g) rho(g, sp - 1, b - 1) = rhopws(g, sp, b);
    }
    sums.complete = true;
}

bands::SymmetrisationInputs BandPassWork::symmetrisation_inputs() {
    BandSums& sums = *in_.sums;
    bands::SymmetrisationInputs s;
    s.layout = &sums.layout;
    s.scratch = scratch_;
    for (const auto& b : sums.panels) s.panels.push_back(&b);
    s.group = &in_.group->group;
    s.rotations = &in_.group->rot;
    s.images = &sums.plane_wave_images;
    s.memory = in_.memory;
    // Without plane waves (layout nplw -1) neither the translations nor the
    // plane-wave table are read.
    if (sums.layout.nplw >= 0) {
        for (int g = 1; g <= in_.group->group.NGRP; ++g) s.trans.push_back(in_.group->group.taugrp(g));
        s.plane_waves = in_.plane_wave_list;
        for (int c = 0; c < 3; ++c)
            for (int x = 0; x < 3; ++x) s.rbas[at(c)][at(x)] = in_.geometry->A[at(c)][at(x)];
    }
    return s;
}

bands::BandArray<bands::cplx> BandPassWork::fermi_level_sums() {
    if (!in_.sums->complete)
        engine::TERMINATE("The Fermi-level pass found no band sums of a completed band pass.");
    // Only the Response step of lrtscf asks for this pass.  Its set-up
    // refuses HUBFILE's DMFT schemes (whose DMFT step sums the bands
    // itself), and the LRTFILE reader turns the Pulay forces off for it:
    // the pass sums the density records alone and leaves the force sums
    // of the pass as they were.
    if (sum_settings_.hub_scheme > 2)
        engine::TERMINATE("internal error: <BandPassWork::fermi_level_sums>: the response set-up let HUBFILE's DMFT "
                          "scheme " + std::to_string(sum_settings_.hub_scheme) + " through to the Fermi-level pass.");
    if (pulay_)
        engine::TERMINATE("internal error: <BandPassWork::fermi_level_sums>: the Fermi-level pass was given a band "
                          "pass with Pulay force sums, which the response settings turn off.");
    // The states below the window are filled at every point: their weight
    // at the Fermi level is zero, and only the window bands are summed.
    arrays_->BND_ALLOCATE('A', 1);
    basis_ = bands::panel_basis(*in_.setup, positions_[0], 1);
    scratch_->BND_NULFILES(1, 2, *arrays_);
    scratch_->BND_WRIREC1(1, *arrays_);
    const int nk = kpoints(in_.kmesh->XKP, 1);
    for (int k = 1; k <= nk; ++k) {
        bands::read_coefficients(*window_coefficients_, k, *arrays_, basis_, sum_settings_.norbs, sum_settings_.ibot[0],
                                 sum_settings_.itop[0], false);
        bands::LMTBND(k, 1, 2, *arrays_, sum_inputs(), true);
        const potpar::EnvelopeCoefficients* envelope =
            in_.coefficients ? in_.coefficients->find(0, 0, k, kpoint(k, 1, 0), positions_[0].nlmto) : nullptr;
        bands::BND_TOSINT(k, 1, 2, *arrays_, pw_sums_, &pw_kept_, true, envelope);
        if (in_.check_abort) in_.check_abort();
    }
    pw_kept_.flush(*arrays_, pw_sums_);
    bands::BND_TOSEND(1, 0, *arrays_, pw_sums_);
    scratch_->close_panel_files();
    arrays_->BND_ALLOCATE('D', 1);
    bands::BandArray<bands::cplx> rhopws;
    bands::BND_SYMTOS(2, *arrays_, symmetrisation_inputs(), rhopws);
    return rhopws;
}

double BandPassWork::sphere_charge(int l, int panel) const {
    double q = 0.0;
    const int nk = counts_.nkapp(panel);
    for (int s = 1; s <= counts_.nspin; ++s)
        for (int sort = 1; sort <= counts_.nsort; ++sort)
            if (l <= counts_.lmaxt[at(sort - 1)])
                for (int k1 = 1; k1 <= nk; ++k1)
                    for (int k2 = 1; k2 <= nk; ++k2) q += arrays_->TOSMOM(l, sort, k1, k2, panel, s, 0).real();
    return q;
}

double BandPassWork::summed_charge(int panel) const {
    double q = 0.0;
    for (int s = 1; s <= counts_.nspin; ++s) q += arrays_->TOSPAN(panel, 0, s).real();
    return q;
}

std::vector<int> BandPassWork::points_per_panel() const {
    std::vector<int> nk;
    for (int p = 1; p <= in_.setup->npan; ++p) nk.push_back(kpoints(in_.kmesh->XKP, p));
    return nk;
}

int BandPassWork::weights_mesh_points() const { return kpoints(in_.kmesh->XKW, 1); }

bands::BandTable BandPassWork::panel1_bands() const { return panel_bands(1); }

bands::BandTable BandPassWork::panel_bands(int p) const {
    if (p < 1 || at(p) > counts_.nband.size())
        engine::TERMINATE("The band energies of panel " + std::to_string(p) + " were asked for; the pass has " +
                          std::to_string(counts_.nband.size()) + " panels.");
    bands::BandTable t;
    t.ld = static_cast<int>(arrays_->EBND.extent.at(0));
    t.nband = counts_.nband.at(at(p - 1));
    t.nspin = counts_.nspin;
    t.norbs = counts_.norbs;
    t.nk = kpoints(in_.kmesh->XKP, p);
    // EBND(state, point, panel): panel p's energies after the earlier panels'.
    const std::size_t column = static_cast<std::size_t>(t.ld) * static_cast<std::size_t>(arrays_->EBND.extent.at(1));
    t.values = std::span<const double>(arrays_->EBND.data.data() + column * at(p - 1),
                                       static_cast<std::size_t>(t.ld) * static_cast<std::size_t>(t.nk));
    return t;
}

std::vector<std::array<double, 3>> BandPassWork::panel1_kpoints() const {
    std::vector<std::array<double, 3>> k;
    for (const auto& v : in_.kmesh->XKP.at(0)) k.push_back({v[0], v[1], v[2]});
    return k;
}

tetrahedra::TrialCount BandPassWork::count(double ef) {
    const int ld = static_cast<int>(arrays_->EBND.extent.at(0));
    tetrahedra::BandPassBands b;
    b.nband = counts_.nband.at(0);
    b.on_tetrahedron_mesh = {std::span<const double>(arrays_->EBND.data.data(), static_cast<std::size_t>(ld) * static_cast<std::size_t>(meshes_.coarse.points)), ld};
    b.on_weights_mesh = {std::span<const double>(arrays_->EBNDW.data.data(), static_cast<std::size_t>(ld) * static_cast<std::size_t>(meshes_.fine.points)), ld};
    const tetrahedra::FineInCoarse& geometry =
        tetra_geometry().for_meshes(meshes_, "<TTRINT>:: INTERNAL ERROR: W=0", "BND_TTRINT");
    const tetrahedra::LevelCount c =
        tetrahedra::BND_TTRINT(ef, 0, meshes_, in_.integration, b, weights_, in_.memory, &geometry);
    tally_.record(c);
    return {c.tos, c.dos};
}

tetrahedra::FineInCoarseCache& BandPassWork::tetra_geometry() {
    return in_.tetra_geometry ? *in_.tetra_geometry : own_tetra_geometry_;
}

// The smallest band problem (bands over both spins) whose points are made
// one a thread in a batch, and whose band sums are made side by side too:
// the basis of about four atoms.
constexpr int kSmallestBatchedOrder = 64;
// The points of a smaller problem a thread takes in a batch.  Such a point
// (fcc Cu's order 18) is some 0.1 ms of matrices and eigenproblem, less
// than waking the threads on a busy machine: a batch of a few dozen
// points a thread wakes them once for all.
constexpr int kSmallPointsPerThread = 32;

BandPassSteps BandPassWork::steps() {
    BandPassSteps s;
    s.open_panel = [this](int p) { open_panel(p); };
    s.panel_parameters = [this](int p) { panel_parameters(p); };
    s.k_matrices = [this](int k, int p, int mode) { k_matrices(k, p, mode); };
    s.k_bands = [this](int k, int p, int mode) { k_bands(k, p, mode); };
    // A batch point holds its problem (the solve's six matrices of the
    // largest panel's order), the two matrices and the structure constants
    // it is made from, and its coefficients, counted below as twelve
    // matrices, the constants and the coefficients: a batch takes at most
    // half the free memory, and fewer points than threads when that is less.
    int order = 1;
    for (int nb : counts_.nband) order = std::max(order, in_.setup->nspin * nb);
    const potpar::OrbitalSetup& set = *in_.setup;
    const double rows = (set.lmaxtmax + 2) * (set.lmaxtmax + 2) + (set.lmaxbmax + 2) * (set.lmaxbmax + 2);
    const double sk_bytes = 16.0 * rows * (set.lmaxbmax + 1) * (set.lmaxbmax + 1) * set.natom() * set.natom() * set.nkapmax;
    // Its coefficients (CLMB, CLMBD, CLMV) are made beside its eigenvectors,
    // for the states it forms (the band sums read those up to the window's
    // top only).
    int formed = 1;
    for (std::size_t p = 0; p < counts_.nband.size(); ++p)
        formed = std::max(formed, solver_->formed_states(static_cast<int>(p) + 1, set.nspin * counts_.nband[p], set.nspin));
    const double coefficient_bytes = 16.0 * (2.0 * counts_.nlmb() + counts_.nlmv2()) * set.natom() * counts_.nkap *
                                     set.nspin * static_cast<double>(formed);
    const double point_bytes =
        192.0 * static_cast<double>(order) * static_cast<double>(order) + sk_bytes + coefficient_bytes;
    // Each array of a point goes once it is copied on or used (its matrices
    // once staged, the solve's once solved, its coefficients and structure
    // constants at its turn, its terms once added), and the threads' work
    // arrays with each point's build; what one more point in flight adds
    // to the run's peak came to 0.7-0.8 times this count on the 16-atom fcc
    // Cu cell: the batch is bounded by 0.8 times it.
    constexpr double kHeldOverCounted = 0.8;
    const double held = kHeldOverCounted * point_bytes;
    const int fit = static_cast<int>(std::min(0.5 * engine::available_memory() / held, 1e6));
    // The points in flight beyond the first are bounded by the memory book:
    // together they hold no more than a share of what the run holds with
    // one point (the book's arrays now, and one point's), so that the peak
    // on many threads stays near the one-thread figure.  The book holds the
    // large arrays only, some 40 % of the one-thread run's resident memory
    // on the 16-atom cell.  The threads the points leave go to the work
    // inside them (sharing_points).  At 0.6 the 16-atom fcc Cu cell has five
    // points in flight on 8 and 16 threads after its first pass (peak 1.23 to
    // 1.27 times the one-thread figure; four took 1.16, six or more above
    // 1.3), the 64-atom cell two (about 1.05).
    constexpr double kInFlightShare = 0.6;
    const double one_point_run = (in_.memory ? in_.memory->current() * 1048576.0 : 0.0) + held;
    const int in_flight = 1 + static_cast<int>(std::min(kInFlightShare * one_point_run / held, 1e6));
    // Each batch wakes the threads a few times (matrices, then
    // eigenproblems) and waits for the last of them: the points of a small
    // problem go many a thread.  Their band sums follow one by one at each
    // point's turn, in the arrays the sums keep from point to point: made
    // side by side, each point's terms (an atom's product of its tails and
    // heads, far larger than the point's coefficients) would be held apart
    // for the whole batch and added afterwards, slower than summing them in
    // place.  The real-space screened constants are made point by point.
    const bool batched = threads_ > 1 && in_.setup->lmto != 3;
    const bool small = order < kSmallestBatchedOrder;
    const int batch =
        batched ? std::max(1, std::min({threads_ * (small ? kSmallPointsPerThread : 1), fit, in_flight})) : 1;
    sum_batch_ = batch;
    small_points_ = small;
    // The density-matrix products of a small problem's points are gathered
    // on any number of threads: a point's alone is a narrow product.  The
    // force sums read the records point by point.
    gathered_sums_ = small && !pulay_ ? std::make_unique<bands::GatheredOneCentreProducts>() : nullptr;
    if (batched) {
        s.k_stage = [this](int k, int p, int mode) { k_stage(k, p, mode); };
        s.k_solve = [this] { k_solve(); };
        s.k_prepare = [this](int k, int p, int mode) { k_prepare(k, p, mode); };
        s.k_build = [this] { k_build(); };
        s.batch = batch;
    }
    s.check_abort = in_.check_abort;
    s.k_sums = [this](int k, int p) { k_sums(k, p, 0); };
    s.close_panel = [this](int p) { close_panel(p); };
    s.close_confile = [this](bool keep) { close_confile(keep); };
    s.velocities = [this](double ef) { occupations(ef); };
    s.weighted_bands = [this] { return weighted_bands(); };
    s.open_reaccumulation = [this] { open_reaccumulation(); };
    s.reaccumulate_point = [this](int k) { k_sums(k, 1, 1); };
    s.close_reaccumulation = [this] { close_reaccumulation(); };
    s.count = [this](double ef) { return count(ef); };
    s.close_pass = [this] { symmetrise(); };
    return s;
}

}  // namespace bandmode
